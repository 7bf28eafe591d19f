#include "ui/plugineditor/FileLoader.h"

#include "plugin/processor/VelmoraAudioProcessor.h"
#include "tests/plugin/processor/SilentAudioThread.h"
#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/GoldenFiles.h"
#include "tests/ui/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::ui
{
namespace
{
FileLoadRequest requestFor (const juce::File& file)
{
    FileLoadRequest request;
    request.file = file;
    return request;
}

/** A real processor, no audio device unless a test starts one, and a loader whose completions the
    test collects; the message loop is pumped as the editor's timer would run, 33 ms apart. */
class FileLoaderThreaded : public plugin::test::VelmoraAudioProcessorRender
{
protected:
    void SetUp() override
    {
        processor = makePrepared (48000.0, 256);
        loader = std::make_unique<FileLoader> (*processor, [this] (const FileLoadOutcome& outcome)
                                               { outcomes.push_back (outcome); });
    }

    void TearDown() override
    {
        audio.reset();
        loader.reset();
    }

    /** An SFZ of this program with regions on as many one-second samples, named prefix0.wav ... */
    juce::File writeKit (const juce::String& name, int numSamples)
    {
        juce::String text = "// Velmora: Tone\n<group> group_label=" + name + "\n";
        for (int i = 0; i < numSamples; ++i)
        {
            velmora::test::TestWavSpec spec;
            spec.numFrames = 48000;
            spec.waveform = velmora::test::TestWaveform::sine;
            velmora::test::writeTestWav (files, name + juce::String (i) + ".wav", spec);
            text << "<region> sample=" << name << i << ".wav key=" << (36 + i % 60) << "\n";
        }
        return files.writeText (name + ".sfz", text);
    }

    /** Pumps messages and calls the timer's step until done() or 10 s passed. */
    bool pumpUntil (const std::function<bool()>& done, const std::function<void()>& onTick = {})
    {
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            test::pumpMessages (1);
            if (onTick)
                onTick();
            loader->finishParkedLoad();
        }
        return true;
    }

    /** The file name of the playing instrument's first sample. */
    juce::String playingSampleName() const
    {
        const auto instrument = processor->getEngine().getInstrument();
        return instrument != nullptr && ! instrument->regions.empty()
                   ? instrument->regions[0].region.sampleFile.getFileNameWithoutExtension()
                   : juce::String();
    }

    std::unique_ptr<plugin::VelmoraAudioProcessor> processor;
    std::unique_ptr<FileLoader> loader;
    std::unique_ptr<plugin::test::SilentAudioThread> audio;
    std::vector<FileLoadOutcome> outcomes;
};

TEST_F (FileLoaderThreaded, ProgressRisesThroughItsStagesUntilTheLoadPlays)
{
    const auto kit = writeKit ("kit", 48);
    loader->load (requestFor (kit));
    EXPECT_TRUE (loader->isLoading());
    EXPECT_EQ (loader->getProgress().getTitle(), "kit");
    // The progress is indeterminate until the loader's first report, which its thread may already have
    // made by now: what it shows from then on is checked below.

    std::vector<std::pair<double, juce::String>> seen;
    ASSERT_TRUE (pumpUntil ([&] { return ! outcomes.empty(); },
                            [&]
                            {
                                const auto& progress = loader->getProgress();
                                if (progress.isIndeterminate())
                                    return;
                                const std::pair<double, juce::String> now{ progress.getFraction(), progress.getStage() };
                                if (seen.empty() || seen.back() != now)
                                    seen.push_back (now);
                            }));

    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_TRUE (outcomes[0].success) << outcomes[0].error;
    EXPECT_FALSE (outcomes[0].isImport());
    EXPECT_EQ (outcomes[0].regionCount, 48);
    EXPECT_FALSE (loader->isLoading());
    EXPECT_EQ (processor->getEngine().getInstrument()->regions.size(), 48u);
    EXPECT_EQ (processor->getEngine().document.sourceFile, kit); // taken over: edits and saves see it

    juce::StringArray stages;
    for (size_t i = 0; i < seen.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_GE (seen[i].first, seen[i - 1].first) << seen[i].second;
        }
        stages.addIfNotAlreadyThere (seen[i].second);
    }
    EXPECT_GE (stages.size(), 2) << stages.joinIntoString (" | ");
    EXPECT_DOUBLE_EQ (loader->getProgress().getFraction(), seen.back().first);
    EXPECT_GE (seen.back().first, 0.97) << stages.joinIntoString (" | ");
}

// Two loads asked for one right after the other: whichever finishes preparing first, only the second
// is reported and plays, with audio running (the swap) and without (activated at once).
TEST_F (FileLoaderThreaded, OfTwoQuickLoadsTheSecondWins)
{
    const auto big = writeKit ("big", 40);
    const auto small = writeKit ("small", 1);
    struct Case
    {
        const char* name;
        juce::File first, second;
        const char* playing;
        bool audioRuns;
    };
    const Case cases[] = {
        { "the first finishes last, no audio", big, small, "small0", false },
        { "the first finishes first, no audio", small, big, "big0", false },
        { "the first finishes last, audio runs", big, small, "small0", true },
        { "the first finishes first, audio runs", small, big, "big0", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor->getEngine().clearInstrument();
        outcomes.clear();
        audio.reset();

        // Audio starts after both requests: a load that is swapped in before the next one is asked
        // for has rightly played, and on a slow machine the first could otherwise get that far.
        loader->load (requestFor (c.first));
        loader->load (requestFor (c.second));
        audio = c.audioRuns ? std::make_unique<plugin::test::SilentAudioThread> (*processor) : nullptr;
        // The first load never plays, not even until the second is ready.
        const auto firstLabel = c.first.getFileNameWithoutExtension() + "0";
        bool firstPlayed = false;
        ASSERT_TRUE (pumpUntil ([&] { return ! outcomes.empty(); },
                                [&] { firstPlayed = firstPlayed || playingSampleName() == firstLabel; }));
        EXPECT_FALSE (firstPlayed);
        // The first load's thread has long ended once the loader is replaced (its destructor joins).
        loader = std::make_unique<FileLoader> (*processor, [this] (const FileLoadOutcome& o) { outcomes.push_back (o); });
        test::pumpMessages (50);

        ASSERT_EQ (outcomes.size(), 1u);
        EXPECT_EQ (outcomes[0].request.file, c.second);
        EXPECT_TRUE (outcomes[0].success) << outcomes[0].error;
        EXPECT_EQ (playingSampleName(), c.playing);
        EXPECT_EQ (processor->getEngine().pendingSfzLoad.load(), nullptr);
        audio.reset();
    }
}

// Audio ran a moment ago and then stopped: the completion finds the load still waiting for a swap that
// never comes, parks it, and the timer activates it directly once the callback counts as stalled.
TEST_F (FileLoaderThreaded, AParkedLoadIsActivatedDirectlyOnceAudioStalls)
{
    const auto kit = writeKit ("kit", 1);
    render (*processor, 256); // one audio callback: audio counts as running for the next 250 ms
    loader->load (requestFor (kit));

    bool parkedSeen = false;
    ASSERT_TRUE (pumpUntil ([&] { return ! outcomes.empty(); },
                            [&]
                            {
                                if (processor->isDeferredSfzLoadPending())
                                    parkedSeen = true;
                            }));
    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_TRUE (outcomes[0].success) << outcomes[0].error;
    EXPECT_TRUE (processor->hasAudioCallbackStalled());
    EXPECT_FALSE (processor->isDeferredSfzLoadPending());
    EXPECT_EQ (playingSampleName(), "kit0");
    if (! parkedSeen)
        GTEST_LOG_ (INFO) << "the load prepared only after the audio had stalled";
}

TEST_F (FileLoaderThreaded, AFailedLoadKeepsTheInstrumentThatPlays)
{
    loader->load (requestFor (writeKit ("good", 1)));
    ASSERT_TRUE (pumpUntil ([&] { return ! outcomes.empty(); }));
    const auto before = processor->getEngine().getInstrument();
    ASSERT_NE (before, nullptr);
    ASSERT_TRUE (files.getFolder().getChildFile ("folder.sfz").createDirectory());

    struct Case
    {
        const char* name;
        FileLoadRequest request;
    };
    const Case cases[] = {
        { "a missing SFZ file", requestFor (files.getFolder().getChildFile ("missing.sfz")) },
        { "a folder named like an SFZ file", requestFor (files.getFolder().getChildFile ("folder.sfz")) },
        { "a file of no known kind", requestFor (files.writeText ("notes.txt", "nothing")) },
        { "a broken SoundFont", requestFor (files.writeText ("broken.sf2", "RIFF....sfbk")) },
        { "a DecentSampler preset that is no XML", requestFor (files.writeText ("bad.dspreset", "<DecentSampler")) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        outcomes.clear();
        loader->load (c.request);
        ASSERT_TRUE (pumpUntil ([&] { return ! outcomes.empty(); }));
        EXPECT_FALSE (outcomes[0].success);
        EXPECT_TRUE (outcomes[0].error.isNotEmpty());
        EXPECT_FALSE (loader->isLoading());
        EXPECT_EQ (processor->getEngine().getInstrument(), before);
    }
}

TEST_F (FileLoaderThreaded, AnImportIsActivatedOnTheMessageThread)
{
    const auto tone = velmora::test::testDataFile ("ui/tone.wav");
    ASSERT_TRUE (tone.copyFileTo (files.getFolder().getChildFile ("tone.wav")));
    const auto preset = files.writeText ("Tone.dspreset",
                                         "<DecentSampler><groups><group>"
                                         "<sample path=\"tone.wav\" rootNote=\"69\" loNote=\"0\" hiNote=\"127\"/>"
                                         "</group></groups></DecentSampler>");
    audio = std::make_unique<plugin::test::SilentAudioThread> (*processor);
    loader->load (requestFor (preset));
    ASSERT_TRUE (pumpUntil ([&] { return ! outcomes.empty(); }));

    ASSERT_EQ (outcomes.size(), 1u);
    EXPECT_TRUE (outcomes[0].success) << outcomes[0].error;
    EXPECT_TRUE (outcomes[0].isImport());
    EXPECT_EQ (outcomes[0].regionCount, 1);
    EXPECT_EQ (playingSampleName(), "tone");
    EXPECT_FALSE (loader->getProgress().isIndeterminate());
}

TEST_F (FileLoaderThreaded, ADestroyedLoaderGetsNoCompletion)
{
    loader->load (requestFor (writeKit ("kit", 4)));
    loader.reset(); // waits for the loader thread, whose completion is already posted or about to be
    test::pumpMessages (100);
    EXPECT_TRUE (outcomes.empty());
}
} // namespace
} // namespace velmora::ui
