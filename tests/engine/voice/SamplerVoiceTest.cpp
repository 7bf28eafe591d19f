/*
 * Checks how a SamplerVoice starts, stops, names itself and works out its pitch and gains, by
 * reading its public fields after each call; no audio is rendered. Most tests put one region into
 * a VoiceFixture, which wraps it in an instrument and prepares the voice, then call start and
 * compare the fields with a table row. The region has to be complete before the fixture is built,
 * because the fixture takes its own copy. Stop tests measure releases by running copies of the
 * voice's envelopes, and the modulation table calls a static function that needs no voice.
 */
#include "engine/voice/SamplerVoice.h"

#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::engine
{
namespace
{
// Expected sample counts below are times at this rate: 1 ms is 48 samples, 10 ms is 480 and 2 s is
// 96000.
constexpr double rate = 48000.0;

struct VoiceFixture
{
    // The region is taken by value, so a test can change its own region afterwards and build
    // another fixture from it without touching this one. The voice is prepared here, so that start
    // can follow at once.
    explicit VoiceFixture (PlaybackRegion region) : instrument (test::makeInstrument ({ std::move (region) }))
    {
        voice.prepare (rate);
    }

    VoiceFixture() : VoiceFixture (test::makePlaybackRegion (test::makeRampSample (1000))) {}

    // Always starts region 0, the only one in the instrument. Tests that need another index or no
    // instrument call voice.start themselves.
    void start (int note = 60, int velocity = 100, VoiceStartModifiers modifiers = {}, float crossfadeGain = 1.0f,
                bool retrigger = false)
    {
        voice.start (instrument, 0, note, velocity, 1, modifiers, false, crossfadeGain, retrigger);
    }

    // Computes the pitch ratio afresh from the region, the given modifiers and the state left by
    // start, so start must come first. The two gains are only there to fill the output parameters
    // and are dropped; tests of the gains read the voice's fields instead.
    double ratio (VoiceStartModifiers modifiers = {}) const
    {
        double pitchRatio = 0.0;
        float left = 0.0f, right = 0.0f;
        voice.updatePlaybackParameters (instrument->regions[0], modifiers, {}, pitchRatio, left, right);
        return pitchRatio;
    }

    // Declared before the voice, so it is destroyed after it.
    std::shared_ptr<const PlaybackInstrument> instrument;
    SamplerVoice voice;
};

// Start limits its input instead of refusing it: velocity to 1..127, crossfade gain to 0..1 with
// NaN as 0, and the offset to 0..frames - 2. An offset of 5000 in 1000 frames gives 998, and 3 in
// two frames gives 0. Only a sample with fewer than two frames is turned down.
TEST (SamplerVoice, StartTable)
{
    struct Case
    {
        const char* name;
        int velocity;
        std::int64_t offset;
        int sampleFrames;
        float crossfadeGain;
        bool expectActive;
        // Also holds for the row that stays idle: the one-frame sample still expects 100, so the
        // velocity is stored even when the voice does not become active.
        int expectVelocity;
        double expectPosition;
        // Compared with the left gain only. Velocity 1 still expects 1.0 here, so this gain does
        // not carry the velocity.
        float expectGain;
    };

    const Case cases[]{
        { "velocity 0 starts at 1", 0, 0, 1000, 1.0f, true, 1, 0.0, 1.0f },
        { "negative velocity starts at 1", -4, 0, 1000, 1.0f, true, 1, 0.0, 1.0f },
        { "velocity 200 starts at 127", 200, 0, 1000, 1.0f, true, 127, 0.0, 1.0f },
        { "negative offset starts at 0", 100, -5, 1000, 1.0f, true, 100, 0.0, 1.0f },
        { "offset in range", 100, 250, 1000, 1.0f, true, 100, 250.0, 1.0f },
        { "offset past the end starts two frames before it", 100, 5000, 1000, 1.0f, true, 100, 998.0, 1.0f },
        { "two frames start at 0", 100, 3, 2, 1.0f, true, 100, 0.0, 1.0f },
        { "one frame stays idle", 100, 0, 1, 1.0f, false, 100, 0.0, 1.0f },
        { "crossfade gain above 1 counts as 1", 100, 0, 1000, 1.5f, true, 100, 0.0, 1.0f },
        { "negative crossfade gain is silent but active", 100, 0, 1000, -0.2f, true, 100, 0.0, 0.0f },
        { "NaN crossfade gain is silent", 100, 0, 1000, std::nanf (""), true, 100, 0.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto region = test::makePlaybackRegion (test::makeRampSample (c.sampleFrames));
        region.region.offset = c.offset;
        region.region.groupLabel = "Strings";
        VoiceFixture fixture (region);
        fixture.start (60, c.velocity, {}, c.crossfadeGain);

        EXPECT_EQ (fixture.voice.active, c.expectActive);
        EXPECT_EQ (fixture.voice.velocity, c.expectVelocity);
        EXPECT_EQ (fixture.voice.position, c.expectPosition);
        EXPECT_FLOAT_EQ (fixture.voice.gainLeft, c.expectGain);
        EXPECT_EQ (fixture.voice.getPlaybackContextName (nullptr), "Strings") << "named from its region even when idle";
    }
}

// A missing instrument and a region index out of range are both ignored without activating the
// voice. With no region to name it from, its context name stays empty.
TEST (SamplerVoice, BadStartsLeaveTheVoiceIdle)
{
    VoiceFixture fixture;
    fixture.voice.start (nullptr, 0, 60, 100, 1, {}, false, 1.0f, false);
    EXPECT_FALSE (fixture.voice.active);
    EXPECT_EQ (fixture.voice.getPlaybackContextName (nullptr), "");

    // With one region only index 0 is valid: -1 lies just below the range, 1 just past its end and
    // 1000 far outside.
    for (const auto index : { -1, 1, 1000 })
    {
        fixture.voice.start (fixture.instrument, index, 60, 100, 1, {}, false, 1.0f, false);
        EXPECT_FALSE (fixture.voice.active);
    }
}

// A release-triggered voice begins at the level the held note had decayed to. Held for 1 s, the
// note is 0.5 s past its hold and half way through decay2, so the gain is 1 - 0.5 * (1 - 0.25) =
// 0.625. Decay1 and sustain1 play no part in this level.
TEST (SamplerVoice, ReleaseTriggerStartsAtTheLevelTheHeldNoteReached)
{
    struct Case
    {
        const char* name;
        // A negative time means unknown: the gain stays 1 and the envelope keeps its settings.
        double heldSeconds;
        float expectedGain;
    };

    // hold 0.5 s, then a straight decay2 over 1 s to 0.25.
    const Case cases[]{ { "held 2 s: fully decayed", 2.0, 0.25f },
                        { "held 1 s: half way", 1.0, 0.625f },
                        { "held within the hold", 0.4, 1.0f },
                        { "held time unknown", -1.0, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto region = test::makePlaybackRegion (test::makeRampSample (1000));
        auto& amp = region.region.ampEnvelope;
        amp.hold = 0.5;
        amp.decay1 = 0.2;
        amp.sustain1 = 0.5;
        amp.decay2 = 1.0;
        // Shape 0 makes the decay a straight line, which the half-way value of 0.625 relies on.
        amp.decay2Shape = 0.0;
        amp.sustain2 = 0.25;
        VoiceFixture fixture (region);
        VoiceStartModifiers modifiers;
        modifiers.trigger = 1;
        modifiers.noteHeldSeconds = c.heldSeconds;
        fixture.start (60, 100, modifiers);

        EXPECT_FLOAT_EQ (fixture.voice.releaseTriggerGain, c.expectedGain);
        EXPECT_FLOAT_EQ (fixture.voice.gainLeft, c.expectedGain);

        const auto& used = fixture.voice.envelopes[SamplerVoice::ampEnvelope].getClampedSettings();
        // With a known time, hold and decay2 are already accounted for in the gain, so the
        // envelope must not run them again. They become 0, and sustain2 takes the value of
        // sustain1 (0.5) in place of its own 0.25, which keeps the level steady after decay1.
        if (c.heldSeconds >= 0.0)
        {
            EXPECT_EQ (used.hold, 0.0);
            EXPECT_EQ (used.decay2, 0.0);
            EXPECT_EQ (used.sustain2, 0.5);
        }
        else
        {
            EXPECT_EQ (used.hold, 0.5);
            EXPECT_EQ (used.sustain2, 0.25);
        }
    }
}

// A retriggered start fades in more slowly than the region asks: an attack of 0.2 s becomes 1 s,
// five times as long, and an attack of 0 still becomes 5 ms.
TEST (SamplerVoice, RetriggerHandoverStretchesTheAttack)
{
    for (const auto& [attack, expected] : { std::pair{ 0.0, 0.005 }, std::pair{ 0.2, 1.0 } })
    {
        auto region = test::makePlaybackRegion (test::makeRampSample (1000));
        region.region.ampEnvelope.attack = attack;
        VoiceFixture fixture (region);
        fixture.start (60, 100, {}, 1.0f, true);
        EXPECT_DOUBLE_EQ (fixture.voice.envelopes[SamplerVoice::ampEnvelope].getClampedSettings().attack, expected);
    }
}

// Each row starts a note on a region with key centre 60 and turns the resulting ratio back into
// semitones, so contributions from keytrack, transpose, bend and tuning can be read as plain sums.
TEST (SamplerVoice, PitchRatioTable)
{
    struct Case
    {
        const char* name;
        int note;
        double expectedSemitones;
        // Left empty in rows that need no changes; the loop tests for that, since calling an empty
        // std::function throws.
        std::function<void (sfz::EffectiveRegion&, VoiceStartModifiers&)> setUp;
    };

    const Case cases[]{
        { "key centre", 60, 0.0, {} },
        { "a fifth up", 67, 7.0, {} },
        { "keytrack 0 ignores the group transpose, not the region's", 72, 3.0,
          [] (sfz::EffectiveRegion& r, VoiceStartModifiers& m)
          {
              // The group transpose shifts the key distance, which is then multiplied by the
              // keytrack, so at 0 cents per key its 12 semitones vanish. The region's 3 are added
              // afterwards and remain.
              r.pitchKeytrackCentsPerKey = 0;
              r.transpose = 3.0;
              m.transpose = 12;
          } },
        { "group transpose shifts the key centre", 60, 12.0,
          [] (sfz::EffectiveRegion&, VoiceStartModifiers& m) { m.transpose = 12; } },
        { "group keytrack 50", 72, 6.0,
          [] (sfz::EffectiveRegion&, VoiceStartModifiers& m) { m.pitchKeytrackCentsPerKey = 50; } },
        { "keytrack above 200 counts as 200", 61, 2.0,
          [] (sfz::EffectiveRegion& r, VoiceStartModifiers&) { r.pitchKeytrackCentsPerKey = 900; } },
        { "bend down 2", 60, -2.0,
          [] (sfz::EffectiveRegion&, VoiceStartModifiers& m)
          {
              // A full downward bend is scaled by bendDown alone: -1 * 2 = -2 semitones. The
              // different bendUp would show up if the wrong range were used.
              m.midiState.pitchBend = -1.0f;
              m.bendDown = 2.0;
              m.bendUp = 12.0;
          } },
        { "bend up an octave", 60, 12.0,
          [] (sfz::EffectiveRegion&, VoiceStartModifiers& m)
          {
              m.midiState.pitchBend = 1.0f;
              m.bendUp = 12.0;
          } },
        { "tune in cents", 60, 0.5,
          [] (sfz::EffectiveRegion& r, VoiceStartModifiers& m)
          {
              // Region and group tuning add up: 20 + 30 = 50 cents, half a semitone.
              r.tuneCents = 20.0;
              m.tuneCents = 30.0;
          } },
        { "microtuning key 62: note 62 is degree 0", 62, 2.0 + 0.1,
          [] (sfz::EffectiveRegion& r, VoiceStartModifiers&)
          {
              // The scale degree is the note's distance from this key within the octave. Note 62
              // is at distance 0, so it takes cents[0]: 2 semitones from the key centre plus 10
              // cents.
              r.microtuning.key = 62;
              r.microtuning.active = true;
              r.microtuning.cents[0] = 10.0;
              r.microtuning.cents[11] = -40.0;
          } },
        { "microtuning key 62: note 61 is degree 11", 61, 1.0 - 0.4,
          [] (sfz::EffectiveRegion& r, VoiceStartModifiers&)
          {
              // Note 61 lies one below the key, and -1 has to wrap round to degree 11 instead of
              // indexing below the table. That gives 1 semitone less 40 cents.
              r.microtuning.key = 62;
              r.microtuning.active = true;
              r.microtuning.cents[0] = 10.0;
              r.microtuning.cents[11] = -40.0;
          } },
        { "a disabled scale leaves the tuning alone", 61, 1.0,
          [] (sfz::EffectiveRegion& r, VoiceStartModifiers&)
          {
              // The same note and scale as the row before, but active is not set, so the -40 cents
              // must not be applied.
              r.microtuning.key = 62;
              r.microtuning.cents[11] = -40.0;
          } },
        { "per-note cents", 64, 4.0 + 0.25,
          [] (sfz::EffectiveRegion& r, VoiceStartModifiers&)
          {
              // Per-note cents are looked up by the note number itself, not by scale degree: note
              // 64 reads entry 64 and gains 25 cents.
              r.microtuning.active = true;
              r.microtuning.noteCentsEnabled = true;
              r.microtuning.noteCents[64] = 25.0;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto region = test::makePlaybackRegion (test::makeRampSample (1000));
        VoiceStartModifiers modifiers;
        if (c.setUp)
            c.setUp (region.region, modifiers);
        VoiceFixture fixture (region);
        fixture.start (c.note, 100, modifiers);
        // Twelve times the base-2 logarithm turns a ratio into semitones: a ratio of 2 gives 12.
        // The tolerance covers the rounding of the powers and logarithms.
        EXPECT_NEAR (std::log2 (fixture.ratio (modifiers)) * 12.0, c.expectedSemitones, 1.0e-9);
    }

    // The sample's own rate scales the ratio.
    VoiceFixture slower (test::makePlaybackRegion (test::makeRampSample (1000, 2, 24000.0)));
    // At the key centre only the rates matter: 24000 / 48000 = 0.5 sample frames per output frame.
    slower.start();
    EXPECT_DOUBLE_EQ (slower.ratio(), 0.5);
}

// Group and region pan are added and the sum is limited to -100..100. The side panned towards
// keeps its full gain while the other falls in a straight line: 30 + 20 = 50 leaves the left at 1
// - 50 / 100 = 0.5. NaN counts as 0.
TEST (SamplerVoice, LinearBalancePanLaw)
{
    struct Case
    {
        const char* name;
        double groupPan;
        double regionPan;
        float expectLeft;
        float expectRight;
    };

    const Case cases[]{ { "centre", 0.0, 0.0, 1.0f, 1.0f },
                        { "half right", 30.0, 20.0, 0.5f, 1.0f },
                        { "half left", -50.0, 0.0, 1.0f, 0.5f },
                        { "past the left edge", -100.0, -50.0, 1.0f, 0.0f },
                        { "past the right edge", 150.0, 0.0, 0.0f, 1.0f },
                        { "NaN pan is the centre", std::nan (""), 0.0, 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto region = test::makePlaybackRegion (test::makeRampSample (1000));
        region.region.pan = c.regionPan;
        VoiceFixture fixture (region);
        VoiceStartModifiers modifiers;
        modifiers.pan = c.groupPan;
        // A group volume other than 0 dB shows that pan and volume multiply.
        modifiers.volumeDb = -6.0;
        fixture.start (60, 100, modifiers);

        // The gain for -6 dB: 10^(-6 / 20) = 10^-0.3, about 0.501.
        const auto g = std::pow (10.0f, -0.3f);
        EXPECT_NEAR (fixture.voice.gainLeft, g * c.expectLeft, 1.0e-6f);
        EXPECT_NEAR (fixture.voice.gainRight, g * c.expectRight, 1.0e-6f);
    }
}

// In drums mode the name comes from the note; otherwise it is the region's label or, without one,
// its group name.
TEST (SamplerVoice, PlaybackContextNames)
{
    auto region = test::makePlaybackRegion (test::makeRampSample (1000), "__velmora_group_2");
    VoiceFixture fixture (region);
    fixture.start (36);

    GroupPlaybackState tone;
    GroupPlaybackState drums;
    drums.mode = InstrumentPlaybackMode::drums;

    EXPECT_EQ (fixture.voice.getPlaybackContextName (&tone), "__velmora_group_2") << "no label: the group name";
    EXPECT_EQ (fixture.voice.getPlaybackContextName (&drums), "note:36");

    // A negative note is named as note 0.
    fixture.voice.note = -1;
    EXPECT_EQ (fixture.voice.getPlaybackContextName (&drums), "note:0");

    // After a reset the voice has no region left to take a name from.
    fixture.voice.reset();
    EXPECT_EQ (fixture.voice.getPlaybackContextName (&tone), "");
}

// Three ways to stop differ in the release they give the envelopes. A short fade sets 10 ms on all
// of them, an envelope release makes the region's filter envelope last as long as the amp's, and a
// plain stop leaves each with its own time.
TEST (SamplerVoice, StopsReleaseTheEnvelopesAsAsked)
{
    auto region = test::makePlaybackRegion (test::makeRampSample (48000));
    region.region.ampEnvelope.release = 2.0;
    region.region.filterEnvelopes[0].release = 0.1;
    region.region.filterEnvelopes[0].sustain2 = 0.5;
    VoiceStartModifiers modifiers;
    modifiers.pitchEnvelope.release = 0.3;
    modifiers.pitchEnvelope.sustain2 = 0.5;

    // Takes the envelope by value, so measuring runs a copy to its end and leaves the voice's own
    // envelope where it was. The limit of 200000 samples, above the longest release here (96000),
    // ends the loop if an envelope was never released.
    const auto releaseLength = [] (FlexEnvelope envelope)
    {
        int samples = 0;
        while (envelope.isActive() && samples < 200000)
        {
            envelope.processSample();
            ++samples;
        }
        return samples;
    };

    {
        VoiceFixture fixture (region);
        fixture.start (60, 100, modifiers);
        fixture.voice.sustainedByPedal = true;
        fixture.voice.stopWithShortFade();
        EXPECT_TRUE (fixture.voice.shortFading);
        EXPECT_FALSE (fixture.voice.sustainedByPedal);
        for (int k = 0; k < SamplerVoice::numEnvelopes; ++k)
        {
            SCOPED_TRACE (k);
            const auto& envelope = fixture.voice.envelopes[(size_t) k];
            EXPECT_EQ (envelope.getClampedSettings().release, 0.01);
            // Every envelope gets the short release setting, but only active ones have a fade to
            // measure.
            if (envelope.isActive())
            {
                EXPECT_EQ (releaseLength (envelope), 480);
            }
        }

        // A second fade restarts from the current level over another 480 samples.
        fixture.voice.stopWithShortFade();
        EXPECT_EQ (releaseLength (fixture.voice.envelopes[0]), 480);
    }

    {
        VoiceFixture fixture (region);
        fixture.start (60, 100, modifiers);
        fixture.voice.stopWithEnvelopeRelease();
        EXPECT_EQ (releaseLength (fixture.voice.envelopes[SamplerVoice::ampEnvelope]), 96000);
        // The filter envelope's own 0.1 s would be 4800 samples; here it follows the amp release
        // of 2 s instead.
        EXPECT_EQ (releaseLength (fixture.voice.envelopes[SamplerVoice::regionFilterEnvelope1]), 96000);
        EXPECT_EQ (fixture.voice.envelopes[SamplerVoice::regionFilterEnvelope1].getClampedSettings().release, 2.0);
        EXPECT_EQ (releaseLength (fixture.voice.envelopes[SamplerVoice::pitchEnvelope]), 14400) << "its own 0.3 s";
    }

    {
        // Changes only the test's region; the fixtures above worked on copies.
        region.region.ampEnvelope.release = 0.0;
        VoiceFixture fixture (region);
        fixture.start (60, 100, modifiers);
        fixture.voice.stop();
        EXPECT_EQ (releaseLength (fixture.voice.envelopes[SamplerVoice::ampEnvelope]), 48) << "0 counts as 1 ms";
        EXPECT_EQ (releaseLength (fixture.voice.envelopes[SamplerVoice::regionFilterEnvelope1]), 4800);

        // An envelope already releasing keeps its release.
        fixture.voice.envelopes[SamplerVoice::regionFilterEnvelope1].processSample();
        const auto before = releaseLength (fixture.voice.envelopes[SamplerVoice::regionFilterEnvelope1]);
        fixture.voice.stop();
        EXPECT_EQ (releaseLength (fixture.voice.envelopes[SamplerVoice::regionFilterEnvelope1]), before);
    }
}

// The voice is never started, and the flags are set by hand so that any stop acting on it would
// show. On an active voice the short fade clears sustainedByPedal and sets a release of 0.01; here
// the flag must survive and the release stay 0.
TEST (SamplerVoice, StopsOnAnIdleVoiceChangeNothing)
{
    VoiceFixture fixture;
    fixture.voice.sustainedByPedal = true;
    fixture.voice.portamentoSource = true;

    fixture.voice.stop();
    fixture.voice.stopWithShortFade();
    fixture.voice.stopWithEnvelopeRelease();

    EXPECT_TRUE (fixture.voice.sustainedByPedal);
    EXPECT_TRUE (fixture.voice.portamentoSource);
    EXPECT_FALSE (fixture.voice.shortFading);
    EXPECT_EQ (fixture.voice.envelopes[0].getClampedSettings().release, 0.0);
}

// An LFO counts as active when a route with a real destination and a non-negligible depth uses it
// as source, or when a route targets its rate or depth. Routes in the amp and pitch matrices also
// make the playback parameters follow the LFOs; those in the filter matrices do not.
TEST (SamplerVoice, ModulationActivityTable)
{
    using D = ModulationDestination;

    struct Case
    {
        const char* name;
        std::function<void (VoiceStartModifiers&)> setUp;
        // Counts from 0, so LFO 4 is entry 3. Only this LFO's flag is checked.
        int activeLfo;
        bool expectActive;
        bool expectFollow;
        // Index of the filter matrix that controls LFO 2's rate or depth, or -1 when neither does.
        int expectLfo2Matrix;
    };

    // Fills only the first slot of a matrix. The rows below capture this helper by reference, so
    // it has to be declared before them and outlive them.
    const auto route = [] (ModulationMatrix& matrix, int source, D destination, double depth) {
        matrix.routes[0] = { source, destination, depth };
    };

    const Case cases[]{
        { "nothing", [] (VoiceStartModifiers&) {}, 0, false, false, -1 },
        { "LFO 4 to a filter cutoff",
          [&] (VoiceStartModifiers& m) { route (m.filterMatrices[0], 7, D::filter1Cutoff, 0.5); }, 3, true, false, -1 },
        { "LFO 4 to pitch", [&] (VoiceStartModifiers& m) { route (m.pitchMatrix, 7, D::pitch, 0.5); }, 3, true, true,
          -1 },
        { "LFO 1 rate targeted by the amp matrix",
          [&] (VoiceStartModifiers& m) { route (m.ampMatrix, 5, D::lfo1Rate, 0.5); }, 0, true, true, -1 },
        { "LFO 2 depth from both filter matrices",
          [&] (VoiceStartModifiers& m)
          {
              route (m.filterMatrices[0], 5, D::lfo2Depth, 0.5);
              // When both filter matrices target LFO 2, the second one is reported, hence the
              // expected 1.
              route (m.filterMatrices[1], 5, D::lfo2Depth, 0.5);
          },
          1, true, false, 1 },
        { "LFO 2 depth from filter 1 only",
          [&] (VoiceStartModifiers& m) { route (m.filterMatrices[0], 5, D::lfo2Rate, 0.5); }, 1, true, false, 0 },
        { "LFO 2 with no destination", [&] (VoiceStartModifiers& m) { route (m.ampMatrix, 3, D::none, 0.5); }, 1, false,
          false, -1 },
        { "LFO 2 with a vanishing depth", [&] (VoiceStartModifiers& m) { route (m.ampMatrix, 3, D::volume, 0.5e-6); },
          1, false, false, -1 },
        { "LFO 5 to volume", [&] (VoiceStartModifiers& m) { route (m.ampMatrix, 8, D::volume, -0.5); }, 4, true, true,
          -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceStartModifiers modifiers;
        c.setUp (modifiers);
        const auto activity = SamplerVoice::inspectModulationActivity (modifiers);
        EXPECT_EQ (activity.lfoActive[(size_t) c.activeLfo], c.expectActive);
        EXPECT_EQ (activity.parametersFollowLfos, c.expectFollow);
        EXPECT_EQ (activity.lfo2ControlMatrix, c.expectLfo2Matrix);
    }
}

// Turns a playing voice into the source of a glide from note 60 to 64, which also takes it off the
// sustain pedal.
TEST (SamplerVoice, RepitchSourceSetsUpItsGlide)
{
    VoiceFixture fixture;
    fixture.start (60);
    fixture.voice.sustainedByPedal = true;
    fixture.voice.startPortamentoRepitchSource (100.0f, 60.0f, 64.0f, false, 250.0f);

    // A reference, so the checks after the second call see its new values.
    const auto& p = fixture.voice.portamento;
    EXPECT_TRUE (fixture.voice.portamentoSource);
    EXPECT_FALSE (fixture.voice.sustainedByPedal);
    EXPECT_EQ (p.mode, PortamentoVoiceState::modeRepitch);
    // The 250 ms asked for would be 12000 samples; the glide is held to 100 ms, which is 4800.
    EXPECT_EQ (p.totalSamples, 4800);
    EXPECT_EQ (p.fadeSamples, 144);
    EXPECT_TRUE (p.boostEnabled);
    // A gain of 1.4125 is +3 dB.
    EXPECT_FLOAT_EQ (p.boostGain, 1.4125376f);
    EXPECT_EQ (p.curve, 100.0f);
    EXPECT_FALSE (p.linearFade);

    // Re-pitching it again (already gliding) never boosts; a glide of 0 ms lasts 1 ms.
    fixture.voice.startPortamentoRepitchSource (0.0f, 64.0f, 67.0f, true, 0.0f);
    EXPECT_FALSE (p.boostEnabled);
    // The gain is still set, now to +2 dB, although the boost is off.
    EXPECT_FLOAT_EQ (p.boostGain, 1.2589254f);
    EXPECT_EQ (p.totalSamples, 48);
    EXPECT_TRUE (p.linearFade);
    // The offset is measured from the note the voice was started with: the second glide begins at
    // 64, and 64 - 60 = 4 semitones.
    EXPECT_FLOAT_EQ (p.pitchOffset, 4.0f);
}
} // namespace
} // namespace velmora::engine
