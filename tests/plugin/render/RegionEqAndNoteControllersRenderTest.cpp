// The region equaliser ("eqN_freq", "eqN_bw", "eqN_gain" with their velocity and controller forms), the
// controllers a note event gives (131 to 141) and the pedal opcodes ("sustain_cc", "sustain_sw",
// "sostenuto_sw" and the sostenuto pedal), in files of other players rendered through the audio processor.
#include "tests/plugin/render/RegionPlayRenderFixture.h"

namespace velmora::plugin::test
{
namespace
{
constexpr int onFrame = 4800;

class RegionEqAndNoteControllersRenderTest : public RegionPlayRenderTest
{
protected:
    const juce::String dcRegion = loopedRegion ("dc.wav", 63);
    const juce::String noiseRegion = loopedRegion ("noise.wav", 47999);

    /** A note of the region with its opcodes, held for a second, after the controllers took their values. */
    Rendered held (const juce::String& region, const juce::String& opcodes, int note = 60, int velocity = 127,
                   const Score& before = {})
    {
        Score score = before;
        score.push_back ({ onFrame, noteOn (note, velocity) });
        return renderText (region + opcodes + "\n", score, onFrame + 48000);
    }

    /** The energy in dB of the left channel within a quarter octave around hz, summed over eight windows
        of 2048 frames from start on (a Hann window each). */
    static double bandDb (const Rendered& r, int start, double hz)
    {
        constexpr int n = 2048;
        const auto pi = juce::MathConstants<double>::pi;
        const auto low = (int) std::floor (hz * std::exp2 (-0.125) * n / rate);
        const auto high = (int) std::ceil (hz * std::exp2 (0.125) * n / rate);
        double energy = 0.0;
        for (int w = 0; w < 8; ++w)
            for (int bin = low; bin <= high; ++bin)
            {
                double re = 0.0, im = 0.0;
                for (int i = 0; i < n; ++i)
                {
                    const auto x = (0.5 - 0.5 * std::cos (2.0 * pi * i / (n - 1))) * r.left[(size_t) (start + w * n + i)];
                    re += x * std::cos (2.0 * pi * bin * i / n);
                    im -= x * std::sin (2.0 * pi * bin * i / n);
                }
                energy += re * re + im * im;
            }
        return 10.0 * std::log10 (std::max (energy, 1.0e-30));
    }

    static constexpr int at = onFrame + 9600;

    // A stereo sample of 0.5 on the left and -0.25 on the right, looped.
    const juce::String stereo = "<region> sample=stereo.wav pitch_keycenter=60 loop_mode=loop_continuous "
                                "loop_start=0 loop_end=63 ";

    /** The signed mean of 10 ms of a channel from a frame on. */
    static double mean (const std::vector<float>& samples, int from)
    {
        double sum = 0.0;
        for (int i = from; i < from + 480; ++i)
            sum += samples[(size_t) i];
        return sum / 480.0;
    }
};

TEST_F (RegionEqAndNoteControllersRenderTest, EqBandsCutWhereTheyAreSet)
{
    const auto plain = held (noiseRegion, "");
    ASSERT_GT (plain.peak(), 0.1);

    struct Case
    {
        const char* name;
        const char* opcodes;
        int velocity;
        Score controllers;
        double cutHz, keptHz;
        double minimumCutDb; // how much lower the cut frequency lies against the kept one than without the band
    };
    const Case cases[]{
        { "gain", "eq1_freq=1000 eq1_bw=1 eq1_gain=-24", 127, {}, 1000.0, 4000.0, 12.0 },
        { "default frequency of the third band", "eq3_gain=-24", 127, {}, 5000.0, 1000.0, 12.0 },
        { "velocity to gain, at 127", "eq2_freq=1000 eq2_vel2gain=-24", 127, {}, 1000.0, 4000.0, 12.0 },
        { "velocity to frequency", "eq1_freq=250 eq1_vel2freq=3750 eq1_gain=-24", 127, {}, 4000.0, 1000.0, 12.0 },
        { "controller to gain", "eq1_freq=1000 eq1_gain_oncc20=-24", 127, { { 0, cc (20, 127) } }, 1000.0, 4000.0, 12.0 },
        { "SFZ v1 controller form", "eq1_freq=1000 eq1_gaincc20=-24", 127, { { 0, cc (20, 127) } }, 1000.0, 4000.0, 12.0 },
        { "controller to frequency", "eq1_freq=1000 eq1_gain=-24 eq1_freq_oncc21=3000", 127, { { 0, cc (21, 127) } },
          4000.0, 1000.0, 12.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rendered = held (noiseRegion, c.opcodes, 60, c.velocity, c.controllers);
        const auto reference = held (noiseRegion, "", 60, c.velocity, c.controllers);
        const auto cut = (bandDb (reference, at, c.cutHz) - bandDb (reference, at, c.keptHz)) -
                         (bandDb (rendered, at, c.cutHz) - bandDb (rendered, at, c.keptHz));
        EXPECT_GT (cut, c.minimumCutDb);
        EXPECT_EQ (notPlayed (rendered.warnings), "") << rendered.warnings;
    }

    // The bands at 0 dB (or moved to nothing) leave the sound as it is, sample for sample.
    for (const auto* neutral : { "eq1_freq=1000 eq1_bw=2", "eq1_freq=1000 eq1_gain_oncc20=-24" })
    {
        SCOPED_TRACE (neutral);
        EXPECT_EQ (held (noiseRegion, neutral).largestDifference (plain), 0.0);
    }

    // Soft notes move the band by their share of the velocity form's amount: little at velocity 16.
    const auto soft = held (noiseRegion, "eq2_freq=1000 eq2_vel2gain=-24", 60, 16);
    const auto softPlain = held (noiseRegion, "", 60, 16);
    const auto softCut = (bandDb (softPlain, at, 1000.0) - bandDb (softPlain, at, 4000.0)) -
                         (bandDb (soft, at, 1000.0) - bandDb (soft, at, 4000.0));
    EXPECT_LT (softCut, 6.0);
    EXPECT_GT (softCut, 0.5);
}

// An LFO swings the region equaliser's bands and the stereo width: a square held high over its first

// The controller forms of an LFO's equaliser and width amounts follow their controllers: a square held
// high over its first second puts on them what the controller's value gives, and nothing at 0.
TEST_F (RegionEqAndNoteControllersRenderTest, LfoControllerFormsSwingTheEqualiserAndTheWidth)
{
    const auto early = onFrame + 2400;
    const auto longHeld = [&] (const juce::String& region, const juce::String& opcodes, int value, int velocity = 127)
    { return renderText (region + opcodes + "\n", { { 0, cc (20, value) }, { onFrame, noteOn (60, velocity) } }, onFrame + 48000); };
    const auto reference = longHeld (noiseRegion, "", 0);
    const auto cutAgainst = [&] (const Rendered& r, double cutHz, double keptHz)
    {
        return (bandDb (reference, early, cutHz) - bandDb (reference, early, keptHz)) -
               (bandDb (r, early, cutHz) - bandDb (r, early, keptHz));
    };

    struct Case
    {
        const char* opcodes;
        int value, velocity;
        double cutHz, keptHz, lowestCutDb, highestCutDb;
    };
    const Case cases[]{
        { "lfo1_wave=3 lfo1_freq=0.5 lfo1_eq1gain_oncc20=-24 eq1_freq=1000", 127, 127, 1000.0, 4000.0, 12.0, 100.0 },
        { "lfo1_wave=3 lfo1_freq=0.5 lfo1_eq1gain_oncc20=-24 eq1_freq=1000", 0, 127, 1000.0, 4000.0, -3.0, 3.0 },
        { "lfo2_wave=3 lfo2_freq=0.5 lfo2_eq3gain_oncc131=-24", 0, 127, 5000.0, 1000.0, 12.0, 100.0 },
        { "lfo1_wave=3 lfo1_freq=0.5 lfo1_eq1freq_oncc20=3000 eq1_freq=1000 eq1_gain=-24", 127, 127, 4000.0, 1000.0,
          12.0, 100.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.opcodes) + " at " + juce::String (c.value));
        const auto rendered = longHeld (noiseRegion, c.opcodes, c.value, c.velocity);
        EXPECT_EQ (notPlayed (rendered.warnings), "") << rendered.warnings;
        const auto cut = cutAgainst (rendered, c.cutHz, c.keptHz);
        EXPECT_GT (cut, c.lowestCutDb);
        EXPECT_LT (cut, c.highestCutDb);
    }

    // The width on a sample 0.5 left and -0.25 right: 100 % less the LFO's share at the controller's value.
    const auto plainLeft = mean (longHeld (stereo, "", 0).left, early);
    struct WidthCase
    {
        int value;
        double leftShare, rightShare; // of the plain left level, signed
    };
    const WidthCase widths[]{ { 127, 0.25, 0.25 }, { 0, 1.0, -0.5 }, { 64, 0.25 + 0.75 * 63.0 / 127, 0.25 - 0.75 * 63.0 / 127 } };
    for (const auto& c : widths)
    {
        SCOPED_TRACE (c.value);
        const auto rendered = longHeld (stereo, "lfo1_wave=3 lfo1_freq=0.5 lfo1_width_oncc20=-100", c.value);
        EXPECT_EQ (notPlayed (rendered.warnings), "") << rendered.warnings;
        EXPECT_NEAR (mean (rendered.left, early) / plainLeft, c.leftShare, 0.02);
        EXPECT_NEAR (mean (rendered.right, early) / plainLeft, c.rightShare, 0.02);
    }
}
// second puts its full amount on them there, and its low half the amount turned round.
TEST_F (RegionEqAndNoteControllersRenderTest, LfosSwingTheEqualiserAndTheWidth)
{
    const auto early = onFrame + 2400, late = onFrame + 50400;
    const auto longHeld = [&] (const juce::String& region, const juce::String& opcodes)
    { return renderText (region + opcodes + "\n", { { onFrame, noteOn (60) } }, onFrame + 96000); };
    const auto reference = longHeld (noiseRegion, "");
    const auto cutAgainst = [&] (const Rendered& r, int start, double cutHz, double keptHz)
    {
        return (bandDb (reference, start, cutHz) - bandDb (reference, start, keptHz)) -
               (bandDb (r, start, cutHz) - bandDb (r, start, keptHz));
    };

    struct Case
    {
        const char* name;
        const char* opcodes;
        int start;
        double cutHz, keptHz;
    };
    const Case cases[]{
        { "gain, high half", "lfo1_wave=3 lfo1_freq=0.5 lfo1_eq1gain=-24 eq1_freq=1000", early, 1000.0, 4000.0 },
        { "gain, low half", "lfo1_wave=3 lfo1_freq=0.5 lfo1_eq1gain=24 eq1_freq=1000", late, 1000.0, 4000.0 },
        { "gain on a band at 0 dB", "lfo2_wave=3 lfo2_freq=0.5 lfo2_eq3gain=-24", early, 5000.0, 1000.0 },
        { "frequency swept up", "lfo1_wave=3 lfo1_freq=0.5 lfo1_eq1freq=3000 eq1_freq=1000 eq1_gain=-24", early,
          4000.0, 1000.0 },
        { "frequency swept back", "lfo1_wave=3 lfo1_freq=0.5 lfo1_eq1freq=-3000 eq1_freq=4000 eq1_gain=-24", early,
          1000.0, 4000.0 },
        { "with a pitch target on the same LFO",
          "lfo1_wave=3 lfo1_freq=0.5 lfo1_pitch=1 lfo1_eq2gain=-24 eq2_freq=2000", early, 2000.0, 500.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rendered = longHeld (noiseRegion, c.opcodes);
        EXPECT_EQ (notPlayed (rendered.warnings), "") << rendered.warnings;
        EXPECT_GT (cutAgainst (rendered, c.start, c.cutHz, c.keptHz), 12.0);
    }

    // Without the LFO the band stays where the region puts it.
    const auto still = longHeld (noiseRegion, "eq1_freq=1000 eq1_gain=-24");
    EXPECT_LT (cutAgainst (still, early, 4000.0, 1000.0), 3.0);

    // The width: 100 % less the LFO's share, on a sample 0.5 left and -0.25 right.
    const auto plain = longHeld (stereo, "");
    const auto plainLeft = mean (plain.left, early);
    struct WidthCase
    {
        const char* opcodes;
        int at;
        double leftShare, rightShare; // of the plain left level, signed
    };
    const WidthCase widths[]{
        { "lfo1_wave=3 lfo1_freq=0.5 lfo1_width=-50", early, 0.625, -0.125 },
        { "lfo1_wave=3 lfo1_freq=0.5 lfo1_width=-100", early, 0.25, 0.25 },
        { "lfo1_wave=3 lfo1_freq=0.5 lfo1_width=-200", early, -0.5, 1.0 },
        { "lfo1_wave=3 lfo1_freq=0.5 lfo1_width=100", late, 0.25, 0.25 },
        { "lfo1_wave=3 lfo1_freq=0.5 lfo1_width=-100 width=50", early, 0.25 - 0.375, 0.25 + 0.375 },
    };
    for (const auto& c : widths)
    {
        SCOPED_TRACE (c.opcodes);
        const auto rendered = longHeld (stereo, c.opcodes);
        EXPECT_EQ (notPlayed (rendered.warnings), "") << rendered.warnings;
        EXPECT_NEAR (mean (rendered.left, c.at) / plainLeft, c.leftShare, 0.02);
        EXPECT_NEAR (mean (rendered.right, c.at) / plainLeft, c.rightShare, 0.02);
    }
}

TEST_F (RegionEqAndNoteControllersRenderTest, NoteEventControllersMoveRoutes)
{
    const auto level = [&] (const juce::String& opcodes, int note, int velocity)
    { return held (dcRegion, "amp_veltrack=0 " + opcodes, note, velocity).level (onFrame + 24000); };

    struct Case
    {
        const char* opcodes;
        int note, velocity;
        double expectedDb; // against the same note without the route
    };
    const Case cases[]{
        { "volume_oncc131=-12", 60, 127, -12.0 },
        { "volume_oncc131=-12", 60, 64, -12.0 * 64.0 / 127.0 },
        { "volume_oncc133=-12", 127, 100, -12.0 },
        { "volume_oncc133=-12", 0, 100, 0.0 },
        { "amplitude_oncc131=100 amplitude_curvecc131=4", 60, 64, 20.0 * std::log10 (std::pow (64.0 / 127.0, 2.0)) },
        { "volume_oncc134=-12", 60, 100, 0.0 }, // no other key held
        { "volume_oncc140=-1", 60, 100, 0.0 },  // the first note has no key delta
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.opcodes) + " note " + juce::String (c.note) + " velocity " + juce::String (c.velocity));
        const auto rendered = held (dcRegion, "amp_veltrack=0 " + juce::String (c.opcodes), c.note, c.velocity);
        EXPECT_NEAR (decibels (rendered.level (onFrame + 24000) / level ("", c.note, c.velocity)), c.expectedDb, 0.15);
        EXPECT_EQ (notPlayed (rendered.warnings), "") << rendered.warnings;
    }

    // The key delta counts keys from the last note-on: a fifth up takes 7 dB off with -1 dB a key, an
    // octave down 12 with the absolute delta; the gate is on while another key is held.
    const auto second = [&] (const juce::String& opcodes, int first, int then)
    {
        return renderText (dcRegion + "amp_veltrack=0 " + opcodes + "\n",
                           { { onFrame, noteOn (first) }, { onFrame + 2400, noteOff (first) },
                             { onFrame + 4800, noteOn (then) } },
                           onFrame + 48000)
            .level (onFrame + 24000);
    };
    const auto withoutRoute = second ("", 60, 67);
    EXPECT_NEAR (decibels (second ("volume_oncc140=-1", 60, 67) / withoutRoute), -7.0, 0.15);
    EXPECT_NEAR (decibels (second ("volume_oncc141=-1", 72, 60) / second ("", 72, 60)), -12.0, 0.15);

    const auto gated = renderText (dcRegion + "amp_veltrack=0 volume_oncc134=-12\n",
                                   { { onFrame, noteOn (48) }, { onFrame + 4800, noteOn (60) } }, onFrame + 48000);
    const auto ungated = renderText (dcRegion + "amp_veltrack=0\n",
                                     { { onFrame, noteOn (48) }, { onFrame + 4800, noteOn (60) } }, onFrame + 48000);
    // Both notes sound, the first at full level and the second 12 dB down: 1 + 0.25 of the plain pair's half.
    EXPECT_NEAR (gated.level (onFrame + 24000) / ungated.level (onFrame + 24000), (1.0 + std::pow (10.0, -0.6)) / 2.0,
                 0.01);
}

TEST_F (RegionEqAndNoteControllersRenderTest, EnvelopeAndFilterFollowNoteAndVelocity)
{
    // A decay shortened up the keyboard, as electric pianos write it: the higher note has fallen further.
    const juce::String decaying = "ampeg_attack=0 ampeg_decay=2 ampeg_sustain=0 ampeg_decay_oncc133=-1.8 "
                                  "ampeg_hold=0.2 ampeg_hold_oncc133=-0.2";
    const auto low = held (dcRegion, decaying, 36);
    const auto high = held (dcRegion, decaying, 96);
    ASSERT_GT (low.level (onFrame + 24000), 0.01);
    EXPECT_LT (high.level (onFrame + 24000), 0.5 * low.level (onFrame + 24000));
    EXPECT_EQ (notPlayed (high.warnings), "") << high.warnings;
    // The hold shortens as well: just past the high note's hold the low one is still at full level.
    const auto highHold = 0.2 - 0.2 * 96.0 / 127.0;
    const auto justAfter = onFrame + (int) ((highHold + 0.02) * rate);
    const auto full = low.level (onFrame + 480, 240);
    EXPECT_NEAR (low.level (justAfter, 240) / full, 1.0, 0.001);
    EXPECT_LT (high.level (justAfter, 240) / full, 0.99);

    // The cutoff opens with the velocity.
    const auto bright = held (noiseRegion, "fil_type=lpf_2p cutoff=300 cutoff_oncc131=4800", 60, 127);
    const auto dark = held (noiseRegion, "fil_type=lpf_2p cutoff=300 cutoff_oncc131=4800", 60, 20);
    EXPECT_GT (bright.centroid (onFrame + 24000), 2.0 * dark.centroid (onFrame + 24000));
}

TEST_F (RegionEqAndNoteControllersRenderTest, ConditionsOnNoteEventControllers)
{
    struct Case
    {
        const char* name;
        const char* opcodes;
        Score score;
        std::vector<bool> sounds; // per note-on of the score, whether the region played it
    };
    // Each note-on 0.1 s after the last, each note-off just before the next.
    const auto notes = [] (std::initializer_list<std::pair<int, int>> keysAndVelocities, Score before = {})
    {
        Score score = std::move (before);
        int frame = onFrame;
        for (const auto& [key, velocity] : keysAndVelocities)
        {
            score.push_back ({ frame, noteOn (key, velocity) });
            score.push_back ({ frame + 4000, noteOff (key) });
            frame += 4800;
        }
        std::stable_sort (score.begin(), score.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        return score;
    };
    const Case cases[]{
        { "note number", "locc133=60 hicc133=72", notes ({ { 59, 100 }, { 60, 100 }, { 72, 100 }, { 73, 100 } }),
          { false, true, true, false } },
        { "note-on velocity", "hicc131=64", notes ({ { 60, 64 }, { 60, 65 }, { 60, 1 } }), { true, false, true } },
        { "alternate", "locc137=64", notes ({ { 60, 100 }, { 60, 100 }, { 60, 100 }, { 60, 100 } }),
          { false, true, false, true } },
        { "key delta", "locc140=1", notes ({ { 60, 100 }, { 62, 100 }, { 61, 100 }, { 70, 100 } }),
          { false, true, false, true } },
        { "polyphonic aftertouch, the last message's value", "hicc130=10",
          notes ({ { 60, 100 }, { 61, 100 } }, { { onFrame + 4700, juce::MidiMessage::aftertouchChange (1, 46, 100) } }),
          { true, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rendered = renderText (dcRegion + "amp_veltrack=0 ampeg_release=0.001 " + c.opcodes + "\n", c.score,
                                          onFrame + 4800 * (int) c.sounds.size() + 4800);
        EXPECT_EQ (notPlayed (rendered.warnings), "") << rendered.warnings;
        for (size_t k = 0; k < c.sounds.size(); ++k)
        {
            SCOPED_TRACE ((int) k);
            const auto sounding = rendered.level (onFrame + (int) k * 4800 + 1200, 1200) > 0.1;
            EXPECT_EQ (sounding, c.sounds[k]);
        }
    }

    // The random controllers split the notes between two regions without overlap or gap.
    const auto split = renderText (dcRegion + "ampeg_release=0.001 hicc135=63\n" + dcRegion +
                                       "ampeg_release=0.001 locc135=64 volume=-6\n",
                                   notes ({ { 60, 100 }, { 60, 100 }, { 60, 100 }, { 60, 100 }, { 60, 100 }, { 60, 100 },
                                            { 60, 100 }, { 60, 100 } }),
                                   onFrame + 4800 * 9);
    int first = 0, second = 0;
    auto loudest = 0.0;
    for (int k = 0; k < 8; ++k)
        loudest = std::max (loudest, split.level (onFrame + k * 4800 + 1200, 1200));
    for (int k = 0; k < 8; ++k)
    {
        const auto share = split.level (onFrame + k * 4800 + 1200, 1200) / loudest;
        first += std::abs (share - 1.0) < 0.01;
        second += std::abs (share - std::pow (10.0, -6.0 / 20.0)) < 0.01;
    }
    EXPECT_EQ (first + second, 8);
    EXPECT_GT (first, 0);
    EXPECT_GT (second, 0);
}

TEST_F (RegionEqAndNoteControllersRenderTest, SustainControllerSwitchesAndSostenuto)
{
    const auto afterKeyUp = [&] (const juce::String& opcodes, const Score& pedals)
    {
        Score score = pedals;
        score.push_back ({ onFrame, noteOn (60) });
        score.push_back ({ onFrame + 4800, noteOff (60) });
        return renderText (dcRegion + "ampeg_release=0.01 " + opcodes + "\n", score, onFrame + 24000)
            .level (onFrame + 14400);
    };
    const Score sustainDown{ { 0, cc (64, 127) } };
    const Score ninetyDown{ { 0, cc (90, 127) } };

    struct Case
    {
        const char* name;
        const char* opcodes;
        Score pedals;
        bool holds;
    };
    const Case cases[]{
        { "plain, pedal down", "", sustainDown, true },
        { "plain, no pedal", "", {}, false },
        { "sustain_cc=90, CC 64 down", "sustain_cc=90", sustainDown, false },
        { "sustain_cc=90, CC 90 down", "sustain_cc=90", ninetyDown, true },
        { "sustain_sw=off, pedal down", "sustain_sw=off", sustainDown, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (afterKeyUp (c.opcodes, c.pedals) > 0.1, c.holds);
    }

    // CC 90 coming up ends the note it held.
    const auto lifted = renderText (dcRegion + "ampeg_release=0.01 sustain_cc=90\n",
                                    { { 0, cc (90, 127) }, { onFrame, noteOn (60) }, { onFrame + 4800, noteOff (60) },
                                      { onFrame + 9600, cc (90, 0) } },
                                    onFrame + 24000);
    EXPECT_GT (lifted.level (onFrame + 7200), 0.1);
    EXPECT_LT (lifted.level (onFrame + 14400), 0.001);

    // The sostenuto pedal holds the note whose key was down when it went down, not one pressed later.
    const auto sostenuto = [&] (const juce::String& opcodes)
    {
        return renderText (dcRegion + "ampeg_release=0.01 " + opcodes + "\n",
                           { { onFrame, noteOn (48) }, { onFrame + 2400, cc (66, 127) }, { onFrame + 4800, noteOn (72) },
                             { onFrame + 7200, noteOff (48) }, { onFrame + 7200, noteOff (72) },
                             { onFrame + 19200, cc (66, 0) } },
                           onFrame + 28800);
    };
    const auto pedalled = sostenuto ("");
    const auto both = pedalled.level (onFrame + 6000);
    ASSERT_GT (both, 0.1);
    EXPECT_NEAR (pedalled.level (onFrame + 12000) / both, 0.5, 0.01); // one of the two notes held
    EXPECT_LT (pedalled.level (onFrame + 24000), 0.001);             // gone once the pedal is up
    EXPECT_LT (sostenuto ("sostenuto_sw=off").level (onFrame + 12000), 0.001);
}

// The pedals' down values and the sostenuto's controller: a note is held past its key-up only while the
// pedal its region names is at or above the value the region gives it.
TEST_F (RegionEqAndNoteControllersRenderTest, PedalDownValuesAndSostenutoController)
{
    // Pedal moves before the note, its key-up 0.1 s in, then what the case moves after it; the level is
    // taken 0.2 s after the key-up.
    const auto heldAfterKeyUp = [&] (const juce::String& opcodes, const Score& before, const Score& after)
    {
        Score score = before;
        score.push_back ({ onFrame, noteOn (60) });
        score.push_back ({ onFrame + 4800, noteOff (60) });
        for (const auto& event : after)
            score.push_back ({ onFrame + 7200 + event.first, event.second });
        return renderText (dcRegion + "ampeg_release=0.01 " + opcodes + "\n", score, onFrame + 24000)
                   .level (onFrame + 14400) > 0.1;
    };
    const auto pedal = [&] (int controller, int value) { return Score{ { 0, cc (controller, value) } }; };
    // The sostenuto pedal goes down while the key is held.
    const auto sostenutoOn = [&] (const juce::String& opcodes, int controller, int value)
    {
        return renderText (dcRegion + "ampeg_release=0.01 " + opcodes + "\n",
                           { { onFrame, noteOn (60) }, { onFrame + 2400, cc (controller, value) },
                             { onFrame + 4800, noteOff (60) } },
                           onFrame + 24000)
                   .level (onFrame + 14400) > 0.1;
    };

    struct Case
    {
        const char* name;
        bool held, expected;
    };
    const Case cases[]{
        { "CC 64 at 80 holds as MIDI has it", heldAfterKeyUp ("", pedal (64, 80), {}), true },
        { "CC 64 at 40 does not", heldAfterKeyUp ("", pedal (64, 40), {}), false },
        { "sustain_lo=100: 80 does not hold", heldAfterKeyUp ("sustain_lo=100", pedal (64, 80), {}), false },
        { "sustain_lo=100: 110 holds", heldAfterKeyUp ("sustain_lo=100", pedal (64, 110), {}), true },
        { "sustain_lo=10: a half pedal of 30 holds", heldAfterKeyUp ("sustain_lo=10", pedal (64, 30), {}), true },
        { "sustain_lo=10: coming to 5 lets go", heldAfterKeyUp ("sustain_lo=10", pedal (64, 30), pedal (64, 5)), false },
        { "sustain_lo=100: 127 to 90 lets go", heldAfterKeyUp ("sustain_lo=100", pedal (64, 127), pedal (64, 90)), false },
        { "sustain_cc=90 sustain_lo=20: 30 holds", heldAfterKeyUp ("sustain_cc=90 sustain_lo=20", pedal (90, 30), {}), true },
        { "sustain_cc=90 sustain_lo=20: 10 does not", heldAfterKeyUp ("sustain_cc=90 sustain_lo=20", pedal (90, 10), {}), false },
        { "sostenuto on CC 66 as MIDI has it", sostenutoOn ("", 66, 127), true },
        { "sostenuto_cc=67: CC 67 holds", sostenutoOn ("sostenuto_cc=67", 67, 127), true },
        { "sostenuto_cc=67: CC 66 does not", sostenutoOn ("sostenuto_cc=67", 66, 127), false },
        { "sostenuto_lo=100: 80 does not hold", sostenutoOn ("sostenuto_lo=100", 66, 80), false },
        { "sostenuto_lo=100: 110 holds", sostenutoOn ("sostenuto_lo=100", 66, 110), true },
        { "sostenuto_cc=67 sostenuto_lo=10: 20 holds", sostenutoOn ("sostenuto_cc=67 sostenuto_lo=10", 67, 20), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.held, c.expected) << c.name;

    // The own sostenuto lets its note go when its controller comes back under the region's value.
    const auto lifted = renderText (dcRegion + "ampeg_release=0.01 sostenuto_cc=67 sostenuto_lo=50\n",
                                    { { onFrame, noteOn (60) }, { onFrame + 2400, cc (67, 60) },
                                      { onFrame + 4800, noteOff (60) }, { onFrame + 9600, cc (67, 40) } },
                                    onFrame + 24000);
    EXPECT_GT (lifted.level (onFrame + 7200), 0.1);
    EXPECT_LT (lifted.level (onFrame + 14400), 0.001);
    EXPECT_EQ (notPlayed (lifted.warnings), "") << lifted.warnings;
}

TEST_F (RegionEqAndNoteControllersRenderTest, EveryOpcodeSavedAndReopenedRendersTheSame)
{
    const juce::String file = R"(<global> sustain_cc=90 eq1_freq=800 eq1_bw=0.5 eq1_gain=-12
<group> eq2_vel2gain=6 eq2_vel2freq=500 sostenuto_sw=off fil_type=lpf_2p cutoff=2000 cutoff_oncc131=1200 sustain_lo=20
 lfo1_freq=3 lfo1_eq2gain=-6 lfo1_eq1freq=200 lfo1_eq3bw=0.5 lfo2_freq=1.5 lfo2_width=-30
<region> sample=noise.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous loop_start=0 loop_end=47999
 eq3_freq=6000 eq3_gain=4 eq3_gain_oncc20=-8 eq3_bw_oncc21=1 eq1_freq_oncc22=400 eq2_bw=2
 volume_oncc131=-6 ampeg_decay=3 ampeg_sustain=20 ampeg_decay_oncc133=-2 ampeg_hold_oncc133=0.1
 pan_oncc136=30 tune_oncc140=10 amplitude_oncc137=50 amplitude_curvecc137=2 locc133=40 hicc133=90 hicc130=100
<region> sample=dc.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous loop_start=0 loop_end=63
 sustain_sw=off volume=-12 locc131=50 width_oncc141=-10 pitch_oncc135=20 volume_oncc132=-3 offset_oncc134=10
 sostenuto_cc=67 sostenuto_lo=30
)";
    const Score score{ { 0, cc (20, 64) },         { 0, cc (21, 100) },        { 0, cc (22, 30) },
                       { 0, cc (90, 127) },        { 100, noteOn (60, 100) },  { 2000, noteOn (67, 40) },
                       { 4800, noteOff (60) },     { 6000, cc (20, 127) },     { 9600, noteOn (50, 120) },
                       { 12000, noteOff (67) },    { 14400, cc (66, 127) },    { 14400, cc (67, 90) },    { 16000, noteOff (50) },
                       { 20000, noteOn (88, 70) }, { 24000, cc (90, 0) },      { 30000, noteOff (88) } };

    juce::String saved;
    const auto original = render (writeSfz ("every-new.sfz", file), score, 48000, &saved);
    EXPECT_EQ (notPlayed (original.warnings), "") << original.warnings;
    ASSERT_TRUE (saved.startsWith ("// Velmora: Tone")) << saved;
    for (const auto* opcode : { "eq1_gain=", "eq3_gain_oncc20=", "sustain_cc=90", "sostenuto_sw=off", "sustain_sw=off",
                                "hicc130=", "locc133=", "sostenuto_cc=67", "sustain_lo=20", "_eq2gain=-6",
                                "_width=-30" })
        EXPECT_TRUE (saved.contains (opcode)) << opcode << "\n" << saved;

    const auto reopened = render (folder.writeText ("saved-every-new.sfz", saved), score, 48000);
    ASSERT_EQ (reopened.left.size(), original.left.size());
    EXPECT_GT (original.peak(), 0.01);
    EXPECT_LT (original.largestDifference (reopened), 1.0e-6) << saved;
}
} // namespace
} // namespace velmora::plugin::test
