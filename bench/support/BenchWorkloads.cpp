#include "bench/support/BenchWorkloads.h"

#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace velmora::bench
{
namespace
{
bool runGenerator (const juce::File& generator, const juce::File& outputFolder)
{
    juce::ChildProcess process;
    juce::StringArray command ("python3");
    command.add (generator.getFullPathName());
    command.add (outputFolder.getFullPathName());

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;

    // Reading to the end keeps the pipe from filling up and returns when the generator exits.
    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (120 * 1000) || process.getExitCode() != 0)
    {
        std::cerr << "The bench workload generator " << generator.getFileName() << " failed:\n" << output << "\n";
        return false;
    }
    return true;
}
} // namespace

juce::File benchWorkloadFolder()
{
    static const juce::File folder = []
    {
        const auto generators = juce::File (VELMORA_SHARED_DIR).getChildFile ("bench-workloads");
        const auto cache =
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("bench-workloads");

        const auto complete = [] (const juce::File& candidate)
        {
            for (const auto* name : { "synth352.sfz", "big10k.sfz", "dense60.mid", "light60.mid", "empty.mid" })
                if (! candidate.getChildFile (name).existsAsFile())
                    return false;
            return true;
        };

        if (complete (cache))
            return cache;

        const auto instrumentGenerator = generators.getChildFile ("gen_instrument.py");
        const auto midiGenerator = generators.getChildFile ("gen_midi.py");
        if (! instrumentGenerator.existsAsFile() || ! midiGenerator.existsAsFile())
            return juce::File();

        // Benchmark programs started side by side (the test command runs several) each generate into
        // a folder of their own and move it into place; one that finds the place taken uses that one.
        const auto scratch = cache.getSiblingFile ("bench-workloads-partial-" + juce::String ((int) ::getpid()));
        scratch.deleteRecursively();

        if (! runGenerator (instrumentGenerator, scratch) || ! runGenerator (midiGenerator, scratch) ||
            ! complete (scratch))
        {
            scratch.deleteRecursively();
            return complete (cache) ? cache : juce::File();
        }

        if (complete (cache))
        {
            scratch.deleteRecursively();
            return cache;
        }
        // A rename never replaces a folder another program moved into place meanwhile (unlike
        // File::moveFileTo, which deletes the target first); what is left of a run cut short goes first.
        if (cache.exists() && ! complete (cache))
            cache.deleteRecursively();
        if (::rename (scratch.getFullPathName().toRawUTF8(), cache.getFullPathName().toRawUTF8()) == 0 || complete (cache))
        {
            scratch.deleteRecursively();
            return cache;
        }
        scratch.deleteRecursively();
        return juce::File();
    }();

    return folder;
}
juce::File sharedTestDataFile (const juce::String& relativePath)
{
    return juce::File (VELMORA_SHARED_DIR).getChildFile ("testdata").getChildFile (relativePath);
}
} // namespace velmora::bench
