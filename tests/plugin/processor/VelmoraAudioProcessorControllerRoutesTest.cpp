#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"

#include <gtest/gtest.h>

namespace velmora::plugin::test
{
namespace
{
class VelmoraAudioProcessorControllerRoutes : public VelmoraAudioProcessorRender
{
protected:
    /** The instrument text beside a looped stereo sine "tone.wav" of a second. */
    juce::File writeWithTone (const juce::String& name, const juce::String& text)
    {
        velmora::test::TestWavSpec spec;
        spec.numFrames = 48000;
        spec.numChannels = 2;
        spec.waveform = velmora::test::TestWaveform::sine;
        velmora::test::writeTestWav (files, "tone.wav", spec);
        return files.writeText (name, text);
    }
};

// A region of another player's file with controller routes, a curve, smoothing and start variations:
// following the controllers in the audio callback allocates and frees nothing.
TEST_F (VelmoraAudioProcessorControllerRoutes, FollowingRoutesAllocatesNothing)
{
    const auto file = writeWithTone (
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

// The region equaliser moved by a controller and the velocity, routes and conditions on the note
// events' controllers, the region's own sustain controller, the sostenuto pedal and amplitude envelope
// stages that follow their controllers while the note plays, with bent stages: playing them in
// the audio callback allocates and frees nothing, and locks no more than the same MIDI on a region
// without them.
TEST_F (VelmoraAudioProcessorControllerRoutes, EqNoteControllersAndPedalsAllocateAndLockNothing)
{
    const juce::String region = "<region> sample=tone.wav loop_mode=loop_continuous loop_start=0 loop_end=47999 ";
    const auto plainFile = writeWithTone ("plain.sfz", region + "\n" + region + "volume=-6\n");
    const auto modulatedFile = writeWithTone (
        "modulated.sfz", "<global> sustain_cc=90\n" + region +
                             "eq1_freq=800 eq1_gain=-12 eq1_gain_oncc20=12 eq2_vel2gain=6 eq2_vel2freq=300 "
                             "eq3_bw_oncc21=2 eq3_gain=3 eq1_freq_oncc22=2000 volume_oncc131=-6 cutoff_oncc131=1200 "
                             "fil_type=lpf_2p cutoff=3000 ampeg_decay_oncc133=-1 ampeg_hold_oncc133=0.1 "
                             "pan_oncc136=20 tune_oncc140=5 amplitude_oncc137=50 volume_oncc134=-3 "
                             "hicc130=120 locc141=0 hicc141=127 ampeg_dynamic=1 ampeg_release=0.05 "
                             "ampeg_release_oncc20=0.2 ampeg_sustain_oncc21=-50 ampeg_release_shape=-4 "
                             "ampeg_decay_shape=3\n" +
                             region + "sustain_sw=off sostenuto_sw=off locc135=64 volume=-6\n" + region +
                             "sustain_lo=20 sostenuto_cc=67 sostenuto_lo=30 volume=-12\n");

    const auto blockOf = [] (int b)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, (b * 13) % 128), 5);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, (b * 29) % 128), 50);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 22, (b * 7) % 128), 100);
        midi.addEvent (juce::MidiMessage::aftertouchChange (1, 60, (b * 11) % 128), 120);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 90, b % 8 < 4 ? 127 : 0), 150);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 66, b % 6 < 3 ? 127 : 0), 180);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, (b * 19) % 128), 190);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 67, b % 5 < 2 ? 100 : 10), 195);
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (b * 5) % 24, (juce::uint8) (30 + (b * 17) % 97)), 200);
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (b * 3) % 24), 400);
        return midi;
    };

    // Each block's locks, for each file; every path played once before the counting.
    const auto play = [&] (const juce::File& file)
    {
        std::vector<std::int64_t> locksPerBlock;
        auto processor = makePrepared (48000.0, 512);
        EXPECT_TRUE (prepareDeferred (*processor, file)) << error;
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer none;
        for (int b = 0; b < 20; ++b)
            processor->processBlock (buffer, none);
        for (int b = 0; b < 12; ++b)
        {
            auto midi = blockOf (b);
            processor->processBlock (buffer, midi);
        }

        std::vector<juce::MidiBuffer> blocks;
        for (int b = 0; b < 40; ++b)
            blocks.push_back (blockOf (b));
        for (auto& midi : blocks)
        {
            velmora::test::AllocationProbe allocations;
            velmora::test::LockProbe locks;
            processAtDevicePace (*processor, buffer, midi);
            EXPECT_EQ (allocations.getAllocationCount(), 0);
            EXPECT_EQ (allocations.getFreeCount(), 0);
            locksPerBlock.push_back (locks.getLockCount());
        }
        EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
        return locksPerBlock;
    };

    const auto plain = play (plainFile);
    const auto modulated = play (modulatedFile);
    ASSERT_EQ (plain.size(), modulated.size());
    for (size_t b = 0; b < plain.size(); ++b)
        EXPECT_LE (modulated[b], plain[b]) << "block " << b;
}

// Every LFO and envelope another player's file can state, its rates and depths on controllers that move
// while notes play: the audio callback allocates and frees nothing, and takes no lock the callback of
// a plain region does not take.
TEST_F (VelmoraAudioProcessorControllerRoutes, FollowingLfosAndFlexEnvelopesAllocatesAndLocksNothing)
{
    const auto play = [this] (const juce::String& modulation)
    {
        const auto file = files.writeText ("lfos.sfz", "<region> sample=*saw " + modulation + "\n");
        auto processor = makePrepared (48000.0, 512);
        EXPECT_TRUE (prepareDeferred (*processor, file)) << error;
        for (int b = 0; b < 20; ++b)
            render (*processor, 512);
        render (*processor, 512, midiOf ({ { 0, juce::MidiMessage::controllerEvent (1, 1, 64) }, { 10, noteOn (60) } }));

        std::vector<juce::MidiBuffer> blocks (40);
        for (int b = 0; b < 40; ++b)
        {
            auto& midi = blocks[(size_t) b];
            for (const auto number : { 1, 2, 7 })
                midi.addEvent (juce::MidiMessage::controllerEvent (1, number, (b * 13 + number * 31) % 128), 5 * number);
            if (b % 10 == 3)
                midi.addEvent (noteOn (60 + b % 3), 200);
            if (b % 10 == 7)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + (b + 1) % 3), 100);
        }

        juce::AudioBuffer<float> buffer (2, 512);
        velmora::test::AllocationProbe probe;
        velmora::test::LockProbe locks;
        for (auto& midi : blocks)
            processAtDevicePace (*processor, buffer, midi);
        EXPECT_EQ (probe.getAllocationCount(), 0);
        EXPECT_EQ (probe.getFreeCount(), 0);
        EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
        return locks.getLockCount();
    };

    const auto plainLocks = play ({});
    const char* const modulations[] = {
        "pitchlfo_freq=5 pitchlfo_depth=50 pitchlfo_depthcc1=20 pitchlfo_freqcc2=4 pitchlfo_delay=0.01 "
        "amplfo_freq=3 amplfo_depth=6 amplfo_depth_oncc7=3 amplfo_fade=0.05 "
        "fillfo_freq=2 fillfo_depth=2400 fillfo_depthcc1=600 fillfo_freq_oncc2=3 fil_type=lpf_2p cutoff=800",
        "lfo1_freq=5 lfo1_pitch_oncc1=100 lfo2_freq=3 lfo2_volume=6 lfo2_pan_oncc7=40 lfo3_freq=1 lfo3_cutoff=1200 "
        "lfo3_resonance=6 lfo4_wave=3 lfo4_freq=7 lfo4_pitch=20 lfo4_cutoff=300 lfo6_freq=0.5 lfo6_volume=2 "
        "lfo6_freq_oncc2=4 fil_type=lpf_2p cutoff=800",
        "lfo1_freq=5 lfo1_pitch=30 lfo1_phase=0.3 lfo1_count=3 lfo2_wave=3 lfo2_freq=1 lfo2_volume=2 "
        "lfo2_freq_lfo1=3 lfo3_freq=2 lfo3_volume=3 lfo4_freq=2 lfo4_pan=20 lfo5_freq=1 lfo5_cutoff=600 "
        "lfo6_freq=1 lfo6_resonance=3 fil_type=lpf_2p cutoff=800",
        "lfo1_freq=4 lfo1_eq1gain=-12 lfo1_eq1freq=500 lfo1_eq2bw=0.5 lfo2_freq=2 lfo2_width=-60 lfo2_pitch=10 "
        "lfo3_freq=1 lfo3_freq_lfo2=2 lfo3_eq3gain=6 eq1_freq=800",
        "lfo1_freq=5 lfo1_pitch_oncc131=40 lfo1_phase_oncc135=1 lfo1_delay_oncc1=0.05 lfo1_fade_oncc133=0.1 "
        "lfo2_freq=3 lfo2_amplitude=30 lfo2_amplitude_oncc7=20 lfo2_volume_oncc136=2 lfo3_freq=1 lfo3_freq_oncc131=2 "
        "lfo3_cutoff_oncc131=600 lfo3_width_oncc2=-40 lfo3_eq1gain_oncc7=-6 lfo4_wave=3 lfo4_freq=2 "
        "lfo4_freq_lfo1_oncc2=2 fil_type=lpf_2p cutoff=800",
        "lfo1_freq=4 lfo1_pitch=300 lfo1_steps=5 lfo1_step1=10 lfo1_step2=-40 lfo1_step3=80 lfo1_step4=0 "
        "lfo1_step5=-100 lfo1_smooth=30 lfo2_freq=7 lfo2_volume=3 lfo2_steps=2 lfo2_step1=100 lfo2_step2=-50",
        "eg01_pitch=1200 eg01_time1=0.01 eg01_level1=1 eg01_time2=0.02 eg01_level2=0.5 eg01_sustain=2 "
        "eg01_time3=0.05 eg01_level3=0 eg02_cutoff=2400 eg02_time0=0.01 eg02_time1=0.02 eg02_level1=1 "
        "eg02_sustain=1 fil_type=lpf_2p cutoff=800",
        "eg01_amplitude=90 eg01_time1=0.01 eg01_level1=1 eg01_shape1=3 eg01_time2=0.05 eg01_level2=0.4 "
        "eg01_shape2=-6 eg01_sustain=2 eg01_time1_oncc1=0.02 eg01_level2_oncc2=0.3 eg01_time2_oncc133=0.1 "
        "eg02_pitch=300 eg02_time1=0.02 eg02_level1=1 eg02_shape1=-2 eg02_sustain=1 eg02_time1_oncc131=0.05 "
        "eg03_volume=-9 eg03_time1=0.03 eg03_level1=1 eg03_time2=0.2 eg03_level2=0.3 eg03_shape2=4 eg03_sustain=2 "
        "eg03_time3=0.1 eg03_level3=0",
        // Eight LFOs, three past the five: their depths, controller forms, steps and equaliser, and rate
        // swings between them and the five.
        "lfo1_freq=5 lfo1_pitch=50 lfo2_freq=2 lfo2_volume=6 lfo3_freq=3 lfo3_pan=60 lfo4_freq=1.5 lfo4_cutoff=2400 "
        "lfo5_freq=4 lfo5_amplitude=50 lfo6_freq=4.5 lfo6_width=40 lfo6_eq2gain_oncc7=-6 lfo6_freq_lfo1=1 "
        "lfo7_freq=8 lfo7_pitch=30 lfo7_pitch_oncc1=20 lfo7_freq_oncc2=2 lfo7_freq_lfo8=1 lfo8_wave=3 lfo8_freq=7 "
        "lfo8_volume=3 lfo8_steps=3 lfo8_step2=-50 lfo8_step3_oncc1=40 lfo8_delay_oncc131=0.01 lfo1_freq_lfo7=0.5 "
        "fil_type=lpf_2p cutoff=800 eq2_freq=800",
        // Point envelopes on every target, their points and depths on controllers, released and restarted.
        "eg01_pitch=700 eg01_level0=0.5 eg01_time1=0.01 eg01_level1=1 eg01_time2=0.02 eg01_level2=0.2 "
        "eg01_time3=0.02 eg01_level3=0.6 eg01_sustain=3 eg01_time4=0.05 eg01_level4=0 eg01_time1_oncc1=0.02 "
        "eg01_pitch_oncc131=-200 eg02_pan=80 eg02_width=-50 eg02_level0=-1 eg02_time1=0.03 eg02_level1=1 "
        "eg02_time2=0.02 eg02_level2=0.5 eg02_time3=0.02 eg02_level3=0.9 eg03_eq1gain=-12 eg03_eq2freq=300 "
        "eg03_eq3bw=0.5 eg03_cutoff=1200 eg03_resonance=6 eg03_time1=0.02 eg03_level1=1 eg03_time2=0.01 "
        "eg03_level2=0.1 eg03_time3=0.01 eg03_level3=0.8 eg03_level3_oncc7=-0.3 eg04_volume=-6 eg04_amplitude=80 "
        "eg04_level0=1 eg04_time1=0.02 eg04_level1=0.3 eg04_time2=0.02 eg04_level2=1 ampeg_attack=0.001 "
        "fil_type=lpf_2p cutoff=800 eq1_freq=800",
        // Eight point envelopes, one with its times, levels and depth on 32 controllers, beside the filter
        // envelope's controller forms on the group's filter.
        "eg01_pan=20 eg01_level0=1 eg01_time1=0.02 eg01_level1=-1 eg01_sustain=1 eg02_pan=-20 eg02_level0=1 "
        "eg02_time1=0.03 eg02_level1=0 eg03_width=-30 eg03_level0=1 eg03_time1=0.02 eg03_level1=0 "
        "eg04_pitch=50 eg04_level0=1 eg04_time1=0.04 eg04_level1=0 eg05_volume=-3 eg05_level0=1 eg05_time1=0.02 "
        "eg05_level1=0 eg06_eq1gain=-6 eg06_level0=1 eg06_time1=0.05 eg06_level1=0 eg07_resonance=3 "
        "eg07_level0=1 eg07_time1=0.02 eg07_level1=0 eg08_amplitude=90 eg08_level0=1 eg08_time1=0.06 "
        "eg08_level1=0.5 eg08_sustain=1 eg08_time1_oncc1=0.02 eg08_level1_oncc2=0.2 eg08_amplitude_oncc7=5 "
        "eg01_pan_oncc20=1 eg01_pan_oncc21=1 eg01_pan_oncc22=1 eg01_pan_oncc23=1 eg01_pan_oncc24=1 "
        "eg01_pan_oncc25=1 eg01_pan_oncc26=1 eg01_pan_oncc27=1 eg01_pan_oncc28=1 eg01_pan_oncc29=1 "
        "eg01_pan_oncc30=1 eg01_pan_oncc31=1 eg01_pan_oncc32=1 eg01_pan_oncc33=1 eg01_pan_oncc34=1 "
        "eg01_pan_oncc35=1 eg01_pan_oncc36=1 eg01_pan_oncc37=1 eg01_pan_oncc38=1 eg01_pan_oncc39=1 "
        "eg01_pan_oncc40=1 eg01_pan_oncc41=1 eg01_pan_oncc42=1 eg01_pan_oncc43=1 eg01_pan_oncc44=1 "
        "eg01_pan_oncc45=1 eg01_pan_oncc46=1 eg01_pan_oncc47=1 eg01_pan_oncc48=1 eg01_pan_oncc49=1 "
        "eg01_pan_oncc50=1 eg01_pan_oncc51=1 "
        "fil_type=lpf_2p cutoff=500 fileg_depth=1200 fileg_depth_oncc1=1200 fileg_attack=0.01 "
        "fileg_attack_oncc2=0.02 fileg_decay_oncc7=0.05 fileg_sustain=50 fileg_release_oncc1=0.05 "
        "cutoff_oncc2=600 pitcheg_depth_oncc1=100 pitcheg_decay=0.05 ampeg_release_oncc7=0.05 eq1_freq=800",
    };
    for (const auto* modulation : modulations)
    {
        SCOPED_TRACE (modulation);
        EXPECT_EQ (play (modulation), plainLocks);
    }
}
} // namespace
} // namespace velmora::plugin::test
