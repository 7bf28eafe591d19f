#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"

#include <functional>

namespace velmora::plugin::test
{
namespace
{
float peakOf (const juce::AudioBuffer<float>& buffer)
{
    return std::max (buffer.getMagnitude (0, 0, buffer.getNumSamples()),
                     buffer.getMagnitude (1, 0, buffer.getNumSamples()));
}

struct AuditionCase
{
    const char* name;
    std::function<bool (VelmoraAudioProcessor&)> start, stop;
    int blocksToSilence; // after the stop
};

const AuditionCase auditionCases[] = {
    { "a note of the editor's keyboard", [] (auto& p) { return p.pushUiNoteOn (60, 100); },
      [] (auto& p) { return p.pushUiNoteOff (60); }, 200 },
    { "a region preview, stopped with the short fade", [] (auto& p) { return p.startRegionPreview (0, 100); },
      [] (auto& p) { return p.stopRegionPreview(); }, 2 },
};

class VelmoraAudioProcessorAudition : public VelmoraAudioProcessorRender
{
protected:
    /** Renders until a silent block, at most the case's count; how many sounded. */
    static int blocksUntilSilent (VelmoraAudioProcessor& processor, const AuditionCase& c)
    {
        auto blocks = 0;
        while (blocks < c.blocksToSilence && peakOf (render (processor, 512)) > 0.0f)
            ++blocks;
        return blocks;
    }
};

TEST_F (VelmoraAudioProcessorAudition, SoundsInTheNextBlockAndStops)
{
    for (const auto& c : auditionCases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makePrepared (48000.0, 512);
        publishConstant (*processor, 0.25f);
        ASSERT_EQ (peakOf (render (*processor, 512)), 0.0f);

        ASSERT_TRUE (c.start (*processor));
        EXPECT_GT (peakOf (render (*processor, 512)), 0.1f) << "heard in the next block";
        EXPECT_GT (peakOf (render (*processor, 512)), 0.1f) << "and held";

        ASSERT_TRUE (c.stop (*processor));
        EXPECT_LT (blocksUntilSilent (*processor, c), c.blocksToSilence) << "still sounding";
        EXPECT_EQ (processor->getEngine().voiceManager.getActiveVoiceCount(), 0);
        EXPECT_EQ (processor->getEngine().voiceManager.getActiveNoteCount(), 0);
    }
}

TEST_F (VelmoraAudioProcessorAudition, AReleaseAskedForWhileTheAudioPausesStopsItWhenTheAudioRunsAgain)
{
    // The device stops calling back while the key is held (a host that suspends the plug-in, a stalled
    // driver) and the key is let go in that pause: once the blocks come again the audition ends, it
    // does not play on with nothing left to stop it. A start in the pause is still refused.
    for (const auto& c : auditionCases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makePrepared (48000.0, 512);
        publishConstant (*processor, 0.25f);
        render (*processor, 512);
        ASSERT_TRUE (c.start (*processor));
        ASSERT_GT (peakOf (render (*processor, 512)), 0.1f);

        juce::Thread::sleep ((int) VelmoraAudioProcessor::audioCallbackStallMs + 50);
        ASSERT_TRUE (processor->hasAudioCallbackStalled());
        EXPECT_FALSE (processor->pushUiNoteOn (64, 100)) << "a start would sound out of its moment";
        EXPECT_TRUE (c.stop (*processor)) << "the release waits for the next block";

        EXPECT_LT (blocksUntilSilent (*processor, c), c.blocksToSilence) << "still sounding";
        EXPECT_EQ (processor->getEngine().voiceManager.getActiveVoiceCount(), 0);
        EXPECT_EQ (processor->getEngine().voiceManager.getActiveNoteCount(), 0);
    }
}

TEST_F (VelmoraAudioProcessorAudition, APreviewIsNotEndedByTheHostsKeys)
{
    auto processor = makePrepared (48000.0, 512);
    publishConstant (*processor, 0.25f);
    render (*processor, 512);

    ASSERT_TRUE (processor->startRegionPreview (0, 100));
    render (*processor, 512, midiOf ({ { 0, noteOn (60) } }));
    render (*processor, 512, midiOf ({ { 0, noteOff (60) }, { 10, pedal (true) }, { 20, pedal (false) } }));
    for (int i = 0; i < 100; ++i)
        render (*processor, 512);
    EXPECT_GT (peakOf (render (*processor, 512)), 0.1f);
    EXPECT_EQ (processor->getEngine().voiceManager.getActiveVoiceCount(), 1);
}

TEST_F (VelmoraAudioProcessorAudition, DroppedWhenNothingWouldPlayIt)
{
    auto processor = makePrepared (48000.0, 512);
    publishConstant (*processor, 0.25f);

    EXPECT_FALSE (processor->pushUiNoteOn (60, 100)) << "no audio callback ran yet";
    EXPECT_FALSE (processor->startRegionPreview (0, 100));
    render (*processor, 512);

    EXPECT_FALSE (processor->pushUiNoteOn (128, 100));
    EXPECT_FALSE (processor->pushUiNoteOff (-1));
    EXPECT_FALSE (processor->startRegionPreview (-1, 100));

    // A full ring refuses; the next block empties it.
    auto accepted = 0;
    while (processor->pushUiNoteOff (60) && accepted < 1000)
        ++accepted;
    EXPECT_EQ (accepted, (int) AuditionRing::capacity);
    render (*processor, 512);
    EXPECT_TRUE (processor->pushUiNoteOff (60));

    // What waited when the audio stopped does not sound once it runs again.
    EXPECT_TRUE (processor->pushUiNoteOn (60, 100));
    processor->releaseResources();
    EXPECT_FALSE (processor->pushUiNoteOn (62, 100)) << "released";
    processor->prepareToPlay (48000.0, 512);
    EXPECT_EQ (peakOf (render (*processor, 512)), 0.0f);
    EXPECT_EQ (processor->getEngine().voiceManager.getActiveVoiceCount(), 0);
}

TEST_F (VelmoraAudioProcessorAudition, PlayingThemAddsNoAllocationOrLockToTheBlock)
{
    auto processor = makePrepared (48000.0, 512);
    publishConstant (*processor, 0.25f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer none;
    const auto lockedBlock = [&]
    {
        velmora::test::AllocationProbe allocations;
        velmora::test::LockProbe locks;
        processAtDevicePace (*processor, buffer, none);
        EXPECT_EQ (allocations.getAllocationCount(), 0);
        EXPECT_EQ (allocations.getFreeCount(), 0);
        return locks.getLockCount();
    };

    // Warm up every path once.
    processor->pushUiNoteOn (60, 100);
    processor->startRegionPreview (0, 100);
    processor->processBlock (buffer, none);
    processor->pushUiNoteOff (60);
    processor->stopRegionPreview();
    for (int i = 0; i < 4; ++i)
        processor->processBlock (buffer, none);

    // A silent block takes the short path; a block that renders (a key held) is what the auditions are
    // measured against.
    const auto quiet = lockedBlock();
    auto held = midiOf ({ { 0, noteOn (72) } });
    processor->processBlock (buffer, held);
    const auto rendering = lockedBlock();
    EXPECT_LE (quiet, rendering);
    for (const auto note : { 60, 64, 67 })
        ASSERT_TRUE (processor->pushUiNoteOn (note, 100));
    ASSERT_TRUE (processor->startRegionPreview (0, 90));
    const auto withAuditions = lockedBlock();
    EXPECT_GT (peakOf (buffer), 0.1f);

    for (const auto note : { 60, 64, 67 })
        ASSERT_TRUE (processor->pushUiNoteOff (note));
    ASSERT_TRUE (processor->stopRegionPreview());
    const auto withStops = lockedBlock();

    EXPECT_EQ (withAuditions, rendering) << "the ring and the starts take no lock";
    EXPECT_EQ (withStops, rendering);
}
} // namespace
} // namespace velmora::plugin::test
