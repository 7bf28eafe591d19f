// The controller forms of the SFZ v1 envelopes ("fileg_depth_onccN", "fileg_attack_onccN",
// "pitcheg_decay_onccN", "ampeg_release_onccN" and the rest) in files written for other players: each
// moves the envelope that plays, wherever the file states its filter, rendered through the audio processor.
#include "tests/plugin/render/RegionPlayRenderFixture.h"

#include <functional>

namespace velmora::plugin::test
{
namespace
{
constexpr int onFrame = 4800;

class SfzEnvelopeControllerRenderTest : public RegionPlayRenderTest
{
protected:
    struct Case
    {
        const char* name;
        juce::String text;   // the whole file but its control header
        double seconds;      // when to compare, after the note-on
        bool moreWhenUp;     // the wheel up gives more of the measure there than the wheel down
        int holdFrames = 48000;
    };

    using Measure = std::function<double (const Rendered&, int frame)>;

    /** A note of the text, played once CC 1 took its value, held for holdFrames and then released. */
    Rendered played (const juce::String& text, int wheel, int holdFrames = 48000)
    {
        return renderText (text + "\n",
                           { { 0, cc (1, wheel) }, { onFrame, noteOn (60) }, { onFrame + holdFrames, noteOff (60) } },
                           onFrame + holdFrames + 48000);
    }

    static int at (double secondsAfterNoteOn) { return onFrame + (int) std::lround (secondsAfterNoteOn * rate); }

    /** Each case renders with the wheel down and up: the measure differs by more than a factor of
        minimumRatio at its time, the way the case says, and the load names nothing as not played. */
    void expectWheelMoves (const std::vector<Case>& cases, const Measure& measure, double minimumRatio)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto down = played (c.text, 0, c.holdFrames);
            const auto up = played (c.text, 127, c.holdFrames);
            EXPECT_EQ (notPlayed (up.warnings), "") << up.warnings;
            const auto frame = at (c.seconds);
            ASSERT_GT (down.level (frame) + up.level (frame), 0.001);
            const auto ratio = measure (up, frame) / std::max (measure (down, frame), 1.0e-9);
            if (c.moreWhenUp)
                EXPECT_GT (ratio, minimumRatio) << measure (up, frame) << " against " << measure (down, frame);
            else
                EXPECT_LT (ratio, 1.0 / minimumRatio) << measure (up, frame) << " against " << measure (down, frame);
        }
    }

    const juce::String noise = loopedRegion ("noise.wav", 47999);
    const juce::String tone = loopedRegion ("tone.wav", 47);
    const juce::String dc = loopedRegion ("dc.wav", 63);
};

// Each form of the filter envelope opens or closes the low-pass at the time it concerns: the centroid of
// noise there moves by more than a factor 1.5. The filter and the envelope stand on the region, or the
// filter on its group.
TEST_F (SfzEnvelopeControllerRenderTest, FilterEnvelopeFormsMoveTheSweepThatPlays)
{
    const juce::String lowPass = "fil_type=lpf_2p cutoff=300 ";
    const auto onGroup = [this] (const char* opcodes) { return "<group> fil_type=lpf_2p cutoff=300\n" + noise + opcodes; };
    const std::vector<Case> cases{
        { "depth", noise + lowPass + "fileg_depth_oncc1=2400", 0.3, true },
        { "depth added to a stated one", noise + lowPass + "fileg_depth=1200 fileg_depth_oncc1=1200", 0.3, true },
        { "attack", noise + lowPass + "fileg_depth=2400 fileg_attack=0.01 fileg_attack_oncc1=2", 0.2, false },
        { "SFZ v1 attack", noise + lowPass + "fileg_depth=2400 fileg_attack=0.01 fileg_attackcc1=2", 0.2, false },
        { "delay", noise + lowPass + "fileg_depth=2400 fileg_delay_oncc1=0.6", 0.3, false },
        { "hold", noise + lowPass + "fileg_depth=2400 fileg_decay=0.05 fileg_sustain=0 fileg_hold_oncc1=1", 0.4, true },
        { "decay", noise + lowPass + "fileg_depth=2400 fileg_decay=0.05 fileg_sustain=0 fileg_decay_oncc1=4", 0.4, true },
        { "sustain", noise + lowPass + "fileg_depth=2400 fileg_decay=0.05 fileg_sustain=0 fileg_sustain_oncc1=100", 0.4,
          true },
        { "release", noise + lowPass + "ampeg_release=1 fileg_depth=2400 fileg_release=0.05 fileg_release_oncc1=4", 0.7,
          true, 24000 },
        { "start", noise + lowPass + "fileg_depth=2400 fileg_attack=3 fileg_start_oncc1=100", 0.1, true },
        { "attack, filter on the group", onGroup ("fileg_depth=2400 fileg_attack=0.01 fileg_attack_oncc1=2"), 0.2, false },
        { "depth, filter on the group", onGroup ("fileg_depth_oncc1=2400"), 0.3, true },
        { "cutoff route beside an envelope", noise + lowPass + "fileg_depth=100 cutoff_oncc1=2400", 0.3, true },
        { "flex envelope's depth", noise + lowPass + "eg01_cutoff=1200 eg01_time1=0.01 eg01_level1=1 eg01_sustain=1 "
                                                     "eg01_cutoff_oncc1=1200", 0.3, true },
        { "flex envelope's time", noise + lowPass + "eg01_cutoff=2400 eg01_time1=0.01 eg01_level1=1 eg01_sustain=1 "
                                                    "eg01_time1_oncc1=2", 0.2, false },
    };
    expectWheelMoves (cases, [] (const Rendered& r, int frame) { return r.centroid (frame); }, 1.5);

    // The depth a controller gives opens the filter as far as the same depth stated does, over SFZ's own
    // envelope (no attack, full sustain).
    const auto formed = played (noise + lowPass + "fileg_depth_oncc1=2400", 127);
    const auto stated = played (noise + lowPass + "fileg_depth=2400", 127);
    for (const auto seconds : { 0.05, 0.3, 0.9 })
        EXPECT_NEAR (formed.centroid (at (seconds)) / stated.centroid (at (seconds)), 1.0, 0.01) << seconds;
}

// Each form of the pitch envelope moves the pitch of a 1 kHz tone at the time it concerns.
TEST_F (SfzEnvelopeControllerRenderTest, PitchEnvelopeFormsMoveThePitch)
{
    const std::vector<Case> cases{
        { "depth", tone + "pitcheg_depth_oncc1=1200", 0.3, true },
        { "attack", tone + "pitcheg_depth=1200 pitcheg_attack=0.01 pitcheg_attack_oncc1=2", 0.2, false },
        { "delay", tone + "pitcheg_depth=1200 pitcheg_delay_oncc1=0.6", 0.3, false },
        { "hold", tone + "pitcheg_depth=1200 pitcheg_decay=0.05 pitcheg_sustain=0 pitcheg_hold_oncc1=1", 0.4, true },
        { "decay", tone + "pitcheg_depth=1200 pitcheg_decay=0.05 pitcheg_sustain=0 pitcheg_decay_oncc1=4", 0.4, true },
        { "sustain", tone + "pitcheg_depth=1200 pitcheg_decay=0.05 pitcheg_sustain=0 pitcheg_sustain_oncc1=100", 0.4,
          true },
        { "release", tone + "ampeg_release=1 pitcheg_depth=1200 pitcheg_release=0.05 pitcheg_release_oncc1=4", 0.7, true,
          24000 },
        { "start", tone + "pitcheg_depth=1200 pitcheg_attack=3 pitcheg_start_oncc1=100", 0.1, true },
    };
    expectWheelMoves (cases, [] (const Rendered& r, int frame)
                      { return velmora::test::estimateHz (r.left.data() + frame, 2400, rate); }, 1.3);
}

// Each form of the amplitude envelope moves the level of a constant at the time it concerns.
TEST_F (SfzEnvelopeControllerRenderTest, AmplitudeEnvelopeFormsMoveTheLevel)
{
    const std::vector<Case> cases{
        { "attack", dc + "ampeg_attack=0.01 ampeg_attack_oncc1=2", 0.2, false },
        { "delay", dc + "ampeg_delay_oncc1=0.6", 0.3, false },
        { "hold", dc + "ampeg_decay=0.05 ampeg_sustain=0 ampeg_hold_oncc1=1", 0.4, true },
        { "decay", dc + "ampeg_decay=0.05 ampeg_sustain=0 ampeg_decay_oncc1=4", 0.4, true },
        { "sustain", dc + "ampeg_sustain=0 ampeg_sustain_oncc1=100", 0.4, true },
        { "release", dc + "ampeg_release=0.05 ampeg_release_oncc1=4", 0.7, true, 24000 },
        { "start", dc + "ampeg_attack=3 ampeg_start_oncc1=100", 0.1, true },
    };
    expectWheelMoves (cases, [] (const Rendered& r, int frame) { return r.level (frame); }, 1.5);
}
// A save plays the forms back as the file did: the filter's on its group and on a region, beside the
// pitch's and the amplitude's.
TEST_F (SfzEnvelopeControllerRenderTest, FormsSavedAndReopenedRenderTheSame)
{
    const juce::String file = R"(<group> fil_type=lpf_2p cutoff=400
<region> sample=noise.wav lokey=0 hikey=63 pitch_keycenter=60 loop_mode=loop_continuous loop_start=0 loop_end=47999
 fileg_depth=600 fileg_depth_oncc1=1800 fileg_attack=0.05 fileg_attack_oncc1=0.3 fileg_decay_oncc2=0.5 fileg_sustain=0
 fileg_release_oncc1=0.4 ampeg_release=0.5 cutoff_oncc2=600
<group>
<region> sample=tone.wav lokey=64 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous loop_start=0 loop_end=47
 fil_type=lpf_2p cutoff=2000 fileg_depth=-1200 fileg_hold_oncc1=0.2 fileg_sustain_oncc2=30 pitcheg_depth_oncc1=300
 pitcheg_decay=0.2 pitcheg_sustain=0 pitcheg_decay_oncc2=0.3 ampeg_sustain=60 ampeg_decay=0.3 ampeg_decay_oncc1=0.2
)";
    const Score score{ { 0, cc (1, 90) },           { 0, cc (2, 40) },          { 100, noteOn (48, 100) },
                       { 2000, noteOn (72, 80) },   { 12000, cc (1, 10) },      { 14000, noteOn (50, 60) },
                       { 24000, noteOff (48) },     { 30000, noteOff (72) },    { 36000, noteOff (50) } };

    juce::String saved;
    const auto original = render (writeSfz ("forms.sfz", file), score, 60000, &saved);
    EXPECT_EQ (notPlayed (original.warnings), "") << original.warnings;
    ASSERT_TRUE (saved.startsWith ("// Velmora: Tone")) << saved;
    EXPECT_TRUE (saved.contains ("fileg_depth_oncc1=")) << saved;

    const auto reopened = render (folder.writeText ("saved-forms.sfz", saved), score, 60000);
    ASSERT_EQ (reopened.left.size(), original.left.size());
    EXPECT_GT (original.peak(), 0.01);
    EXPECT_LT (original.largestDifference (reopened), 1.0e-6) << saved;
}
} // namespace
} // namespace velmora::plugin::test
