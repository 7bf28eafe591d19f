/*
 * Drives the sample editor hand-off end to end: a real processor with an instrument loaded, a
 * shell script in the editor's place, and a message queue pumped by the test itself. A hand-off
 * answers through a callback, so the tests pump messages until its result arrives and then look at
 * the disk. There they compare the copies under the exchange folder and the arguments the script
 * wrote down. The program has to be set and an instrument loaded before handing over; the last
 * test leaves out one or the other and expects a message instead of a start.
 */
#include "ui/plugineditor/SampleEditorHandOff.h"

#include "plugin/processor/VelmoraAudioProcessor.h"
#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/GoldenFiles.h"
#include "tests/ui/support/MessagePump.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <vector>

namespace velmora::ui
{
namespace
{
/** A processor playing the shared test tone under a temporary settings folder, a fake sample editor (a
    shell script that writes its argument count and arguments to a file) and the hand-off. */
class SampleEditorHandOffThreaded : public plugin::test::VelmoraAudioProcessorRender
{
protected:
    void SetUp() override
    {
        // The processor comes first because the hand-off is built on a reference to it.
        processor = makePrepared (48000.0, 256);
        handOff = std::make_unique<SampleEditorHandOff> (*processor, [this] (const SampleEditorHandOff::Result& r)
                                                         { result = r; });
        record = files.getFolder().getChildFile ("arguments.txt");
        // The script writes the argument count and then each argument on a line of its own, so one
        // argument gives "1", a newline, the path and a newline. The blank in "fake editor" makes
        // the start cope with a program path that holds a space.
        program = files.writeText ("fake editor/editor.sh",
                                   "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record.getFullPathName() + "'\n");
        ::chmod (program.getFullPathName().toRawUTF8(), 0755);
    }

    // The callback writes to result, which is declared after handOff and so would be destroyed
    // before it. Ending the hand-off here keeps the callback from outliving its target.
    void TearDown() override { handOff.reset(); }

    void loadTone()
    {
        for (const auto* name : { "tone.sfz", "tone.wav" })
            ASSERT_TRUE (velmora::test::testDataFile (juce::String ("ui/") + name)
                             .copyFileTo (files.getFolder().getChildFile (name)));
        // Loading takes two steps: the instrument is prepared first, and the next call makes the
        // prepared one current.
        ASSERT_TRUE (prepareDeferred (*processor, files.getFolder().getChildFile ("tone.sfz"))) << error;
        ASSERT_TRUE (processor->activatePendingSfzLoadDirectly());
    }

    /** Hands the instrument over and waits for the completion (and for the program's record). */
    SampleEditorHandOff::Result run (const juce::String& name)
    {
        // An empty result is what the wait below takes for "not finished", and a missing record
        // for "not run yet". Leftovers of an earlier call would end both waits too soon.
        result.reset();
        record.deleteFile();
        handOff->handOff (name);
        for (int i = 0; i < 1000 && ! result.has_value(); ++i)
            test::pumpMessages (5);
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
        // yields a value. After a timeout the caller gets a default Result.
        EXPECT_TRUE (result.has_value());
        // The script runs in its own process and may still be busy when the start is reported. The
        // wait is for content, not existence, because the shell creates the file before printf
        // fills it. It gives up after 1000 sleeps of 5 ms, about 5 seconds.
        if (result.has_value() && result->started)
            for (int i = 0; i < 1000 && record.loadFileAsString().isEmpty(); ++i)
                juce::Thread::sleep (5);
        return result.value_or (SampleEditorHandOff::Result{});
    }

    // Declared ahead of the processor and the hand-off, so it is destroyed after both.
    velmora::test::ScopedEnvironment cache{ { "XDG_CACHE_HOME", root.getChildFile ("cache").getFullPathName() } };
    std::unique_ptr<plugin::VelmoraAudioProcessor> processor;
    std::unique_ptr<SampleEditorHandOff> handOff;
    std::optional<SampleEditorHandOff::Result> result;
    juce::File record, program;
};

// The program gets the copy's SFZ path as its one argument, whatever characters the instrument's name
// holds (it is no shell command), and every sample the copy names is there.
TEST_F (SampleEditorHandOffThreaded, StartsTheProgramOnACompleteCopy)
{
    loadTone();
    ASSERT_TRUE (SampleEditorHandOff::setProgram (program.getFullPathName()));
    EXPECT_EQ (SampleEditorHandOff::getProgram(), program.getFullPathName());

    const auto exchange = SampleEditorHandOff::getExchangeFolder();
    EXPECT_TRUE (exchange.isAChildOf (root.getChildFile ("cache")));
    const auto pwned = files.getFolder().getChildFile ("pwned");
    struct Case
    {
        const char* name;
        // The folder name expected for that instrument name: the semicolon is dropped while
        // quotes, dollar signs and brackets stay, and "../../escape" loses its dots and slashes,
        // so it cannot climb out of the exchange folder.
        const char* folder;
    };
    const Case cases[] = {
        { "Tone", "Tone" },
        { "Tone", "Tone" }, // again: the earlier copy is replaced
        { "Lead; touch pwned $(touch pwned) 'x'", "Lead touch pwned $(touch pwned) 'x'" },
        { "../../escape", "escape" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto handed = run (c.name);
        ASSERT_TRUE (handed.started) << handed.message;
        const auto sfz = exchange.getChildFile (c.folder).getChildFile (juce::String (c.folder) + ".sfz");
        EXPECT_EQ (handed.sfzFile, sfz);
        // A count of 1 shows that blanks and quotes in the path did not split it into several
        // arguments.
        EXPECT_EQ (record.loadFileAsString(), "1\n" + sfz.getFullPathName() + "\n");

        const auto text = sfz.loadFileAsString();
        // The heading reads Tone even for the copy named "escape", so it does not follow the name
        // handed over.
        EXPECT_TRUE (text.startsWith ("// Velmora: Tone")) << text;
        int samples = 0;
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith ("sample="))
            {
                ++samples;
                EXPECT_TRUE (sfz.getParentDirectory().getChildFile (line.fromFirstOccurrenceOf ("=", false, false))
                                 .existsAsFile())
                    << line;
            }
        // Without this count, a copy with no sample lines at all would pass the loop above.
        EXPECT_EQ (samples, 1);
    }
    EXPECT_FALSE (pwned.exists());

    // Only the finished copies: no folder being written or replaced is left behind.
    juce::StringArray names;
    for (const auto& child : exchange.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add (child.getFileName());
    // Sorting ignores case, which puts "escape" before "Lead"; the four cases leave three folders
    // because Tone was handed over twice.
    names.sort (true);
    EXPECT_EQ (names.joinIntoString ("|"), "escape|Lead touch pwned $(touch pwned) 'x'|Tone");
    // The listing above skips hidden entries, so names starting with a dot are searched for
    // separately.
    EXPECT_EQ (exchange.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0);
}

// A program that ends at once with a failing status is reported after its start; one that succeeds is not.
TEST_F (SampleEditorHandOffThreaded, SaysWhenTheProgramFails)
{
    loadTone();
    for (const auto& [status, fails] : { std::pair{ 3, true }, std::pair{ 0, false } })
    {
        SCOPED_TRACE (status);
        const auto failing = files.writeText ("fake editor/exits.sh", "#!/bin/sh\nexit " + juce::String (status) + "\n");
        ::chmod (failing.getFullPathName().toRawUTF8(), 0755);
        ASSERT_TRUE (SampleEditorHandOff::setProgram (failing.getFullPathName()));

        std::vector<SampleEditorHandOff::Result> reports;
        // The fixture's own callback keeps just the latest result, so this one collects them all
        // to tell the start from the later failure.
        handOff = std::make_unique<SampleEditorHandOff> (*processor, [&reports] (const SampleEditorHandOff::Result& r)
                                                         { reports.push_back (r); });
        handOff->handOff ("Tone");
        for (int i = 0; i < 400 && reports.size() < (fails ? 2u : 1u); ++i)
            test::pumpMessages (10);
        test::pumpMessages (300); // nothing more comes
        // The loop stops once the expected number is in; the extra pumping gives a surplus report,
        // such as one for status 0, time to show up here.
        ASSERT_EQ (reports.size(), fails ? 2u : 1u);
        EXPECT_TRUE (reports[0].started) << reports[0].message;
        if (fails)
        {
            // In this second report a false started marks the failure, although the program did
            // start.
            EXPECT_FALSE (reports[1].started);
            EXPECT_TRUE (reports[1].message.contains ("\"" + failing.getFullPathName() + "\" ended with exit status 3"))
                << reports[1].message;
            EXPECT_TRUE (reports[1].message.contains ("Tone.sfz")) << reports[1].message;
        }
    }
}

// One copy per instrument: handed over under a new name, its copy under the old one goes; another
// instrument's copy stays, and so does a copy another instrument shares the old name with.
TEST_F (SampleEditorHandOffThreaded, KeepsOneCopyPerInstrument)
{
    loadTone();
    ASSERT_TRUE (SampleEditorHandOff::setProgram (program.getFullPathName()));
    const auto exchange = SampleEditorHandOff::getExchangeFolder();
    // The key tells instruments apart, not the loaded sound: the same tone stays loaded
    // throughout.
    const auto handTo = [this] (const char* name, const char* key)
    {
        result.reset();
        handOff->handOff (name, key);
        for (int i = 0; i < 1000 && ! result.has_value(); ++i)
            test::pumpMessages (5);
        ASSERT_TRUE (result.has_value() && result->started);
    };
    const auto folders = [&exchange]
    {
        juce::StringArray names;
        for (const auto& child : exchange.findChildFiles (juce::File::findDirectories, false, "*"))
            names.add (child.getFileName());
        names.sort (true);
        return names.joinIntoString ("|");
    };

    handTo ("Kit", "/songs/kit.sfz");
    handTo ("Piano", "/songs/piano.sfz");
    handTo ("Kit", "/songs/kit.sfz");
    EXPECT_EQ (folders(), "Kit|Piano") << "a copy of the same name is replaced";
    handTo ("Kit 2", "/songs/kit.sfz");
    EXPECT_EQ (folders(), "Kit 2|Piano") << "the instrument's earlier copy is removed";

    handTo ("Shared", "/a/shared.sfz");
    handTo ("Shared", "/b/shared.sfz");
    // The folder Shared was last written for /b/shared.sfz, so moving /a/shared.sfz to a new name
    // must leave it alone.
    handTo ("Renamed", "/a/shared.sfz");
    EXPECT_EQ (folders(), "Kit 2|Piano|Renamed|Shared") << "the other instrument's copy stays";
}

TEST_F (SampleEditorHandOffThreaded, SaysWhatIsMissing)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        const char* phrase;
    };
    const Case cases[] = {
        { "no program set", [this] { loadTone(); }, "\"SampleEditor\" section" },
        { "a program that is not there",
          [this]
          {
              loadTone();
              SampleEditorHandOff::setProgram (files.getFolder().getChildFile ("none.sh").getFullPathName());
          },
          "was not found" },
        { "a name on no folder of the PATH",
          [this]
          {
              loadTone();
              SampleEditorHandOff::setProgram ("velmora-no-such-editor");
          },
          "was not found" },
        { "no instrument", [this] { SampleEditorHandOff::setProgram (program.getFullPathName()); },
          "Load an instrument" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The processor and the program setting carry over from case to case, so both are cleared
        // before prepare puts back what the case needs.
        processor->getEngine().clearInstrument();
        SampleEditorHandOff::setProgram ({});
        c.prepare();
        const auto handed = run ("Tone");
        EXPECT_FALSE (handed.started);
        EXPECT_TRUE (handed.message.contains (c.phrase)) << handed.message;
        // run() deleted the record beforehand, so its absence shows that the script was not
        // started in this round.
        EXPECT_FALSE (record.exists());
    }
}
} // namespace
} // namespace velmora::ui
