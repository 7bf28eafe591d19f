#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora::plugin::test
{
namespace
{
using VelmoraAudioProcessorDeferredActivationThreaded = VelmoraAudioProcessorRender;

// A loader thread preparing loads, the audio thread swapping them in and the message thread taking them
// over (and editing in between) never leave the document apart from the instrument that plays.
TEST_F (VelmoraAudioProcessorDeferredActivationThreaded, LoaderAudioAndMessageThreadsKeepDocumentAndInstrumentInStep)
{
    auto processor = makePrepared (48000.0, 64);
    const juce::File instruments[] = { writeInstrument ("a"), writeInstrument ("b") };
    std::atomic<bool> loading{ true }, playing{ true };
    std::atomic<int> loads{ 0 };

    std::thread loader (
        [&]
        {
            juce::String loadError, loadWarnings;
            for (int i = 0; i < 40; ++i)
            {
                if (processor->prepareSfzFileForDeferredActivation (instruments[i % 2], InstrumentPlaybackMode::tone,
                                                                    &loadError, &loadWarnings, {}, {}, {}))
                    ++loads;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            loading = false;
        });

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            int block = 0;
            while (playing)
            {
                // Now and then a short note, so that some fades turn round.
                juce::MidiBuffer midi;
                if (block % 37 == 0)
                    midi.addEvent (noteOn(), 0);
                if (block % 37 == 3)
                    midi.addEvent (noteOff(), 0);
                processor->processBlock (buffer, midi);
                ++block;
            }
        });

    int takeovers = 0;
    auto& engine = processor->getEngine();
    while (loading || processor->isDeferredSfzLoadPending())
    {
        if (processor->consumeDeferredSfzActivationFlag())
            ++takeovers;
        if (takeovers % 5 == 4)
            engine.setPlaybackMode (InstrumentPlaybackMode::tone);
        engine.collectRetiredSnapshots();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    playing = false;
    audio.join();
    loader.join();

    processor->consumeDeferredSfzActivationFlag();
    EXPECT_EQ (loads.load(), 40);
    EXPECT_GT (takeovers, 0);
    const auto instrument = engine.getInstrument();
    ASSERT_NE (instrument, nullptr);
    EXPECT_EQ (engine.document.sourceFile, instrument->sourceFile);
    EXPECT_FALSE (processor->consumeDeferredSfzActivationFlag());
}
} // namespace
} // namespace velmora::plugin::test
