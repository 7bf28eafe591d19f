#include "bench/support/BenchWorkloads.h"

#include <iostream>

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

        const auto scratch = cache.getSiblingFile ("bench-workloads-partial");
        scratch.deleteRecursively();

        if (! runGenerator (instrumentGenerator, scratch) || ! runGenerator (midiGenerator, scratch) ||
            ! complete (scratch))
            return juce::File();

        cache.deleteRecursively();
        return scratch.moveFileTo (cache) ? cache : juce::File();
    }();

    return folder;
}
} // namespace velmora::bench
