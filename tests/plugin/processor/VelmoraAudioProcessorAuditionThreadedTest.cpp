#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"

#include <atomic>
#include <thread>

namespace velmora::plugin::test
{
namespace
{
using VelmoraAudioProcessorAuditionThreaded = VelmoraAudioProcessorRender;

// The editor pushes auditions on its thread while the audio thread renders: every command that was
// accepted is played, and once the last stops are in, the processor falls silent.
TEST_F (VelmoraAudioProcessorAuditionThreaded, EditorPushesWhileTheAudioThreadDrains)
{
    auto processor = makePrepared (48000.0, 128);
    publishConstant (*processor, 0.25f);
    render (*processor, 128);

    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 128);
            juce::MidiBuffer midi;
            while (! stop.load())
            {
                processor->processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });

    while (blocks.load() == 0)
        std::this_thread::yield();

    auto accepted = 0;
    for (int i = 0; i < 400; ++i)
    {
        const auto note = 48 + i % 24;
        accepted += processor->pushUiNoteOn (note, 1 + i % 127) ? 1 : 0;
        accepted += processor->startRegionPreview (0, 100) ? 1 : 0;
        accepted += processor->pushUiNoteOff (note) ? 1 : 0;
        accepted += processor->stopRegionPreview() ? 1 : 0;
        // Every few commands the audio thread gets a block in, so the two really overlap and the ring
        // never fills.
        if (i % 8 == 7)
            for (const auto seen = blocks.load(); blocks.load() == seen;)
                std::this_thread::yield();
    }

    stop.store (true);
    audio.join();
    EXPECT_EQ (accepted, 4 * 400);

    // The editor's last word: every key up and the audition stopped; this thread now plays the audio.
    for (int note = 48; note < 72; ++note)
        processor->pushUiNoteOff (note);
    processor->stopRegionPreview();
    for (int i = 0; i < 1000 && processor->getEngine().voiceManager.getActiveVoiceCount() > 0; ++i)
        render (*processor, 128);
    EXPECT_EQ (processor->getEngine().voiceManager.getActiveVoiceCount(), 0);
    EXPECT_EQ (processor->getEngine().voiceManager.getActiveNoteCount(), 0);
}
} // namespace
} // namespace velmora::plugin::test
