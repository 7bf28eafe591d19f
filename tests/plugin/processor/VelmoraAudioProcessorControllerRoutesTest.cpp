#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/AllocationProbe.h"

#include <gtest/gtest.h>

namespace velmora::plugin::test
{
namespace
{
using VelmoraAudioProcessorControllerRoutes = VelmoraAudioProcessorRender;

// A region of another player's file with controller routes, a curve, smoothing and start variations:
// following the controllers in the audio callback allocates and frees nothing.
TEST_F (VelmoraAudioProcessorControllerRoutes, FollowingRoutesAllocatesNothing)
{
    velmora::test::TestWavSpec spec;
    spec.numFrames = 48000;
    spec.numChannels = 2;
    spec.waveform = velmora::test::TestWaveform::sine;
    velmora::test::writeTestWav (files, "tone.wav", spec);
    const auto file = files.writeText (
        "routes.sfz", "<curve> curve_index=8 v000=0 v064=0.8 v127=1\n"
                      "<region> sample=tone.wav loop_mode=loop_continuous loop_start=0 loop_end=47999 "
                      "amplitude_oncc7=100 amplitude_curvecc7=8 amplitude_smoothcc7=30 pan_oncc10=50 "
                      "tune_oncc1=100 cutoff_oncc74=1200 fil_type=lpf_2p cutoff=500 width_oncc2=-50 "
                      "ampeg_attack_oncc73=0.1 delay=0.001 amp_random=1 sw_last=24 sw_default=24 "
                      "note_polyphony=2 group=1 off_by=2 off_mode=time off_time=0.02\n");

    auto processor = makePrepared (48000.0, 512);
    ASSERT_TRUE (prepareDeferred (*processor, file)) << error;
    for (int b = 0; b < 20; ++b)
        render (*processor, 512);

    render (*processor, 512, midiOf ({ { 0, juce::MidiMessage::controllerEvent (1, 7, 100) }, { 10, noteOn (60) } }));

    std::vector<juce::MidiBuffer> blocks (40);
    for (int b = 0; b < 40; ++b)
    {
        auto& midi = blocks[(size_t) b];
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 40 + (b * 13) % 88), 5);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 10, (b * 29) % 128), 100);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 2, (b * 7) % 128), 300);
        if (b % 10 == 3)
            midi.addEvent (noteOn (60 + b % 3), 200);
    }

    juce::AudioBuffer<float> buffer (2, 512);
    velmora::test::AllocationProbe probe;
    for (auto& midi : blocks)
        processor->processBlock (buffer, midi);
    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
}
} // namespace
} // namespace velmora::plugin::test
