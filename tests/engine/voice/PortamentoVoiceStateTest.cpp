/*
 * Exercises the per-sample glide of a voice: pitch offset, gain and lowpass cutoff while one note
 * slides to the next. Most tests fill in a state and call processSample, which computes the sample
 * for the current elapsed count, moves on, and sets the mode back to none on the last sample.
 * render advances the caller's state so its end values can be checked, while sampleAt looks at one
 * point on a copy. Re-pitch fades out and reports finished; glide in ends at full level and does
 * not. Further tests cover idle states, bad field values and real-time use.
 */
#include "engine/voice/PortamentoVoiceState.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmora::engine
{
namespace
{
constexpr auto modeNone = PortamentoVoiceState::modeNone;
constexpr auto modeRepitch = PortamentoVoiceState::modeRepitch;
constexpr auto modeGlideIn = PortamentoVoiceState::modeGlideIn;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/** A glide as a voice sets it up: from note 60 to 64 on a voice of note 64, the field defaults
    otherwise (boost on, equal-power curves, lowpass on, no fades). */
PortamentoVoiceState glide (std::int32_t mode, std::int32_t totalSamples)
{
    PortamentoVoiceState state;
    state.mode = mode;
    state.totalSamples = totalSamples;
    state.fromPitch = 60.0f;
    state.toPitch = 64.0f;
    state.baseNote = 64;
    // Matches the start of the glide, 60 - 64 = -4, so the held offset and the first sample agree.
    state.pitchOffset = -4.0f;
    return state;
}

// Calls processSample numSamples times and keeps the results in order, so index k holds the sample
// for elapsed k when the state starts at 0. The state is taken by reference and afterwards shows
// how the glide ended.
std::vector<PortamentoSample> render (PortamentoVoiceState& state, int numSamples)
{
    std::vector<PortamentoSample> samples;
    samples.reserve (static_cast<size_t> (numSamples));

    for (int i = 0; i < numSamples; ++i)
        samples.push_back (state.processSample());

    return samples;
}

/** The sample the glide gives at progress elapsed / total. */
PortamentoSample sampleAt (PortamentoVoiceState state, std::int32_t elapsed)
{
    // The state is a copy, so a caller can probe several positions with one state, in any order.
    state.elapsedSamples = elapsed;
    return state.processSample();
}

//==============================================================================
TEST (PortamentoVoiceState, PitchOffsetGlidesFromTheOldNoteAndEndsOnTheNewOne)
{
    auto state = glide (modeGlideIn, 100);
    state.curve = 0.0f;
    const auto samples = render (state, 100);

    EXPECT_EQ (samples[0].pitchOffset, -4.0f);
    EXPECT_FLOAT_EQ (samples[50].pitchOffset, -2.0f);

    // Index 99 is left out: the straight line would give -4 + 4 * 0.99 = -0.04 there, but the last
    // sample lands on the target.
    for (size_t k = 0; k < 99; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_NEAR (samples[k].pitchOffset, -4.0f + 4.0f * static_cast<float> (k) / 100.0f, 1.0e-5f);
        EXPECT_TRUE (samples[k].gainValid);
    }

    // Compared exactly, because the end must be the target itself, 64 - 64 = 0, and not a rounded
    // point near it.
    EXPECT_EQ (samples[99].pitchOffset, 0.0f);
    EXPECT_TRUE (samples[99].gainValid);
    EXPECT_EQ (state.mode, modeNone);
    EXPECT_EQ (state.pitchOffset, 0.0f);

    // Once the glide has ended the offset is held and nothing runs.
    const auto after = state.processSample();
    EXPECT_EQ (after.pitchOffset, 0.0f);
    EXPECT_FALSE (after.gainValid);
}

TEST (PortamentoVoiceState, CurveBendsTheGlideButKeepsItsEnds)
{
    struct Case
    {
        const char* name;
        float curve;
        float atHalf; // share of the interval covered at mid-glide
    };

    // The shares fit progress raised to the power 4^(curve / 100): curve 100 gives 0.5^4 = 0.0625,
    // curve 50 gives 0.5^2 = 0.25 and curve -100 gives 0.5^0.25 = 0.8408964. The curve is held to
    // -100..100 first; 400 taken as it stands would leave almost nothing covered at mid-glide.
    const Case cases[] = {
        { "linear", 0.0f, 0.5f },
        { "slowest start", 100.0f, 0.0625f },
        { "fastest start", -100.0f, 0.8408964f },
        { "half slow", 50.0f, 0.25f },
        { "half fast", -50.0f, 0.70710678f },
        { "beyond the range clamps", 400.0f, 0.0625f },
        { "negative infinity clamps", -inf, 0.8408964f },
        { "NaN is linear", nan, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = glide (modeGlideIn, 100);
        state.fromPitch = 0.0f;
        state.toPitch = 12.0f;
        // With base note 0 the offset equals the pitch reached, so a share of 0.0625 reads as 12 *
        // 0.0625 = 0.75.
        state.baseNote = 0;
        state.curve = c.curve;

        EXPECT_EQ (sampleAt (state, 0).pitchOffset, 0.0f);
        EXPECT_NEAR (sampleAt (state, 50).pitchOffset, 12.0f * c.atHalf, 1.0e-4f);
        // Elapsed 99 is the last of 100 samples, so each curve must give the full interval here
        // rather than its value at 0.99.
        EXPECT_EQ (sampleAt (state, 99).pitchOffset, 12.0f);
    }
}

TEST (PortamentoVoiceState, LinearRepitchFadesOutAndFinishesTheVoice)
{
    // A length of 1 has no running sample: the inner loop is skipped and the single call is
    // already the last one. With 7, index 5 has gain 1 - 5/7, about 0.286, and index 6 drops to 0.
    for (const auto total : { 1, 7, 100 })
    {
        SCOPED_TRACE (total);
        auto state = glide (modeRepitch, total);
        state.linearFade = true;
        state.boostEnabled = false;
        const auto samples = render (state, total);

        for (int k = 1; k < total; ++k)
        {
            SCOPED_TRACE (k);
            EXPECT_NEAR (samples[static_cast<size_t> (k - 1)].gain,
                         1.0f - static_cast<float> (k - 1) / static_cast<float> (total), 1.0e-6f);
            EXPECT_FALSE (samples[static_cast<size_t> (k - 1)].finished);
        }

        const auto& last = samples.back();
        EXPECT_TRUE (last.finished);
        EXPECT_TRUE (last.gainValid);
        // The fade formula alone would only get down to 1 / total at this point, so silence has to
        // be set outright.
        EXPECT_EQ (last.gain, 0.0f);
        EXPECT_EQ (last.cutoff, 20000.0f);
        EXPECT_EQ (last.pitchOffset, 0.0f);
        EXPECT_EQ (state.mode, modeNone);
        EXPECT_EQ (state.gain, 0.0f);
    }
}

TEST (PortamentoVoiceState, GlideInEndsAtFullLevelWithoutFinishing)
{
    auto state = glide (modeGlideIn, 20);
    // Without this flag a glide in runs at full level from its first sample; with it the gain
    // starts at 0.
    state.fadeEnabled = true;
    const auto samples = render (state, 20);

    EXPECT_EQ (samples[0].gain, 0.0f);
    EXPECT_TRUE (samples[0].fade);
    EXPECT_EQ (samples.back().gain, 1.0f);
    EXPECT_FALSE (samples.back().finished);
    EXPECT_EQ (state.mode, modeNone);
    // The end values stay in the state too, so the fields show full level and an open filter once
    // the mode is back to none.
    EXPECT_EQ (state.gain, 1.0f);
    EXPECT_EQ (state.cutoff, 20000.0f);
}

TEST (PortamentoVoiceState, GainCombinesBoostCrossfadeAndStartGain)
{
    struct Case
    {
        const char* name;
        std::int32_t mode;
        std::int32_t elapsed; // of 100 samples
        bool boost;
        float boostGain;
        bool linear;
        bool fadeIn;
        // Scales the re-pitch fade-out only. NaN here gives gain 0, while an infinite boost counts
        // as 1.
        float startGain;
        float expected;
    };

    // Re-pitch gain is start gain times boost times fade-out. Over the first half the boost rises
    // from 1 along 1 - (1 - 2t)^3 and is full at mid-glide: at t = 0.25 a boost of 1.2589254 gives
    // 1 + 0.2589254 * 0.875 = 1.22656, and times the linear fade 0.75 that is 0.91992. The
    // equal-power values fit cos(t * pi / 2) for the fade-out and the matching sine for the
    // fade-in, so both give 0.7071 at mid-glide.
    const Case cases[] = {
        { "+3 dB boost with an equal-power fade-out at mid-glide", modeRepitch, 50, true, 1.4125376f, false, false,
          1.0f, 0.99881492f },
        { "equal-power fade-out from half level", modeRepitch, 50, false, 1.4125376f, false, false, 0.5f, 0.35355339f },
        { "boost is 1 at the start", modeRepitch, 0, true, 2.0f, false, false, 1.0f, 1.0f },
        { "boost at a quarter with a linear fade-out", modeRepitch, 25, true, 1.2589254f, true, false, 1.0f,
          0.91991979f },
        { "boost at a quarter with an equal-power fade-out", modeRepitch, 25, true, 1.4125376f, false, false, 1.0f,
          1.2573727f },
        { "non-finite start gain fades out silent", modeRepitch, 25, true, 1.2589254f, true, false, nan, 0.0f },
        { "non-finite boost is no boost", modeRepitch, 50, true, inf, true, false, 1.0f, 0.5f },
        { "equal-power fade-in with boost at mid-glide", modeGlideIn, 50, true, 1.2589254f, false, true, 1.0f,
          0.89019469f },
        { "equal-power fade-in starts silent", modeGlideIn, 0, true, 1.2589254f, false, true, 1.0f, 0.0f },
        { "linear fade-in without boost", modeGlideIn, 30, false, 1.2589254f, true, true, 1.0f, 0.3f },
        { "glide in without fade ignores boost", modeGlideIn, 50, true, 2.0f, false, false, 1.0f, 1.0f },
        { "glide in ignores start gain", modeGlideIn, 50, false, 1.0f, true, true, 0.1f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = glide (c.mode, 100);
        state.boostEnabled = c.boost;
        state.boostGain = c.boostGain;
        state.linearFade = c.linear;
        state.fadeEnabled = c.fadeIn;
        state.startGain = c.startGain;

        const auto sample = sampleAt (state, c.elapsed);
        // A NaN gain fails here as well, since no comparison with NaN holds.
        EXPECT_NEAR (sample.gain, c.expected, 1.0e-5f);
        EXPECT_TRUE (sample.gainValid);
    }
}

TEST (PortamentoVoiceState, GlideInEdgeFadeRampsTheFirstSamples)
{
    auto state = glide (modeGlideIn, 40);
    state.boostGain = 2.0f; // ignored: the glide in has no crossfade of its own
    // Length 0 means no edge ramp, so even the first sample is at 1.
    state.fadeSamples = 0;
    for (const auto& sample : render (state, 40))
        EXPECT_EQ (sample.gain, 1.0f);

    state = glide (modeGlideIn, 40);
    // The ramp is elapsed / 10: 0 at sample 0, 0.9 at sample 9 and 1 from sample 10 on.
    state.fadeSamples = 10;
    const auto samples = render (state, 40);

    for (size_t k = 0; k < samples.size(); ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_NEAR (samples[k].gain, k < 10 ? static_cast<float> (k) / 10.0f : 1.0f, 1.0e-6f);
    }
}

TEST (PortamentoVoiceState, RepitchEdgeFadeTakesTheLastSamplesToSilence)
{
    auto state = glide (modeRepitch, 10);
    state.boostEnabled = false;
    state.linearFade = true;
    state.fadeSamples = 4;
    const auto samples = render (state, 10);

    // Linear fade-out 1 - e/10, times (10 - e) / 4 once fewer than four samples remain.
    const float expected[] = { 1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f * 1.0f, 0.3f * 0.75f, 0.2f * 0.5f, 0.0f };

    // Index 9 is the end sample and is exactly 0, where the two factors would still give 0.1 *
    // 0.25 = 0.025.
    for (size_t k = 0; k < samples.size(); ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_NEAR (samples[k].gain, expected[k], 1.0e-6f);
    }

    EXPECT_TRUE (samples.back().finished);
}

TEST (PortamentoVoiceState, CutoffSweepsDownToTheToneAndBackOpen)
{
    struct Case
    {
        const char* name;
        float startCutoff;
        float toneCutoff;
        std::int32_t elapsed; // of 100 samples
        float expected;
    };

    // The cutoff moves by equal ratios, reaching the tone at mid-glide. A quarter of the way in is
    // halfway there, so the value is the geometric mean: sqrt(20000 * 2000) = 6324.56. Start and
    // tone are held to 20..20000 Hz before that, which is why a tone of 5 gives sqrt(20000 * 20) =
    // 632.46 at a quarter. NaN counts as 20000, but negative infinity clamps to 20.
    const Case cases[] = {
        { "open at the start", 20000.0f, 2000.0f, 0, 20000.0f },
        { "a quarter down", 20000.0f, 2000.0f, 25, 6324.5553f },
        { "tone at mid-glide", 20000.0f, 2000.0f, 50, 2000.0f },
        { "three quarters up", 20000.0f, 2000.0f, 75, 6324.5553f },
        { "tone below 20 Hz is 20 Hz", 20000.0f, 5.0f, 50, 20.0f },
        { "tone below 20 Hz on the way down", 20000.0f, 5.0f, 25, 632.45553f },
        { "start below 20 Hz is 20 Hz", 5.0f, 2000.0f, 0, 20.0f },
        { "from a low start up to an open tone", 20.0f, 20000.0f, 25, 632.45553f },
        { "tone above 20 kHz is 20 kHz", 20000.0f, 1.0e6f, 50, 20000.0f },
        { "NaN tone stays open", 20000.0f, nan, 50, 20000.0f },
        { "NaN start is open", nan, 2000.0f, 0, 20000.0f },
        { "negative infinite tone is 20 Hz", 20000.0f, -inf, 50, 20.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = glide (modeRepitch, 100);
        state.startCutoff = c.startCutoff;
        state.toneCutoff = c.toneCutoff;

        // Set on the state itself rather than through sampleAt, whose copy would hide the cutoff
        // written back and checked below.
        state.elapsedSamples = c.elapsed;
        const auto sample = state.processSample();
        // The tolerance grows with the value because the expected cutoffs span 20 to 20000 Hz.
        EXPECT_NEAR (sample.cutoff, c.expected, c.expected * 1.0e-5f);
        EXPECT_EQ (state.cutoff, sample.cutoff);
        EXPECT_TRUE (sample.lowpass);
    }

    auto state = glide (modeRepitch, 100);
    // Only the lowpass flag of the sample goes off; the cutoff is still swept and still ends at
    // 20000.
    state.lowpassEnabled = false;
    auto samples = render (state, 100);
    EXPECT_FALSE (samples[10].lowpass);
    EXPECT_EQ (samples.back().cutoff, 20000.0f);
    EXPECT_GT (samples[98].cutoff, 18000.0f); // 2000 * 10^0.96 at t = 0.98
}

TEST (PortamentoVoiceState, WithoutAGlideNothingRunsOrChanges)
{
    struct Case
    {
        const char* name;
        std::int32_t mode;
        std::int32_t total;
        float pitchOffset;
        float expectedOffset;
    };

    // A mode alone does not start a glide: a length of 0 or less is treated like mode none. Such a
    // state is left as it is, so its mode stays set and no finished flag is raised.
    const Case cases[] = {
        { "mode 0", modeNone, 100, -3.5f, -3.5f },
        { "re-pitch of no length", modeRepitch, 0, 2.0f, 2.0f },
        { "glide in of negative length", modeGlideIn, -5, 7.0f, 7.0f },
        { "a non-finite held offset reads as none", modeNone, 100, nan, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto state = glide (c.mode, c.total);
        // These stored values differ from the neutral output of gain 1 and cutoff 20000, so a
        // stored field leaking into the sample would show, and so would a write to the state.
        state.elapsedSamples = 3;
        state.pitchOffset = c.pitchOffset;
        state.gain = 0.25f;
        state.cutoff = 500.0f;
        state.lowpassEnabled = true;
        state.fadeEnabled = true;

        const auto sample = state.processSample();
        EXPECT_EQ (sample.gain, 1.0f);
        EXPECT_EQ (sample.pitchOffset, c.expectedOffset);
        EXPECT_EQ (sample.cutoff, 20000.0f);
        EXPECT_FALSE (sample.gainValid);
        EXPECT_FALSE (sample.lowpass);
        EXPECT_FALSE (sample.fade);
        EXPECT_FALSE (sample.finished);

        EXPECT_EQ (state.mode, c.mode);
        EXPECT_EQ (state.elapsedSamples, 3);
        EXPECT_EQ (state.gain, 0.25f);
        EXPECT_EQ (state.cutoff, 500.0f);
    }
}

TEST (PortamentoVoiceState, OutOfRangeFieldsNeverGiveNonFiniteOutput)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing; nan and inf are
        // namespace constants.
        void (*apply) (PortamentoVoiceState&);
    };

    const Case cases[] = {
        { "NaN from pitch", [] (PortamentoVoiceState& s) { s.fromPitch = nan; } },
        { "infinite to pitch", [] (PortamentoVoiceState& s) { s.toPitch = -inf; } },
        { "pitches at the float limits",
          [] (PortamentoVoiceState& s)
          {
              // Both pitches are finite, but their difference overflows float to infinity.
              s.fromPitch = -std::numeric_limits<float>::max();
              s.toPitch = std::numeric_limits<float>::max();
          } },
        { "NaN curve", [] (PortamentoVoiceState& s) { s.curve = nan; } },
        { "NaN boost", [] (PortamentoVoiceState& s) { s.boostGain = nan; } },
        { "infinite start gain", [] (PortamentoVoiceState& s) { s.startGain = inf; } },
        { "NaN cutoffs",
          [] (PortamentoVoiceState& s)
          {
              s.startCutoff = nan;
              s.toneCutoff = nan;
          } },
        { "infinite cutoffs",
          [] (PortamentoVoiceState& s)
          {
              s.startCutoff = inf;
              s.toneCutoff = -inf;
          } },
        { "elapsed far before the start",
          [] (PortamentoVoiceState& s)
          {
              // Total minus elapsed is 4294967295 here, too large for a signed 32-bit integer.
              s.elapsedSamples = std::numeric_limits<std::int32_t>::min();
              s.totalSamples = std::numeric_limits<std::int32_t>::max();
          } },
        { "negative fade length", [] (PortamentoVoiceState& s) { s.fadeSamples = -10; } },
    };

    for (const auto mode : { modeRepitch, modeGlideIn })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " in mode " << mode);
            auto state = glide (mode, 64);
            state.fadeEnabled = true;
            state.fadeSamples = 8;
            // Runs after the shared setup so that a case can replace it, as the negative fade
            // length replaces 8 with -10.
            c.apply (state);

            // With a length of 64, 80 calls take in the glide, its end and the idle samples after
            // it. The case that sets its own total stays far from its end.
            for (const auto& sample : render (state, 80))
            {
                ASSERT_TRUE (std::isfinite (sample.gain));
                ASSERT_TRUE (std::isfinite (sample.pitchOffset));
                // The margin of 0.1 percent allows for rounding in the sweep. A NaN cutoff fails
                // both bounds.
                ASSERT_GE (sample.cutoff, 20.0f * 0.999f);
                ASSERT_LE (sample.cutoff, 20000.0f * 1.001f);
            }
        }
    }
}

TEST (PortamentoVoiceState, ElapsedAtOrBeyondTheLengthEndsTheGlideAtOnce)
{
    // The last regular elapsed value is 99, so 100 is already past the end. At the int32 maximum
    // even adding 1 would overflow, so the end has to be recognised before the count is advanced.
    for (const auto elapsed : { 100, 250, std::numeric_limits<std::int32_t>::max() })
    {
        SCOPED_TRACE (elapsed);
        auto state = glide (modeRepitch, 100);
        state.elapsedSamples = elapsed;

        const auto sample = state.processSample();
        EXPECT_TRUE (sample.finished);
        EXPECT_EQ (sample.gain, 0.0f);
        EXPECT_EQ (sample.pitchOffset, 0.0f);
        EXPECT_EQ (state.mode, modeNone);
    }
}

TEST (PortamentoVoiceState, ProcessingAllocatesNothing)
{
    auto repitch = glide (modeRepitch, 4096);
    repitch.fadeSamples = 144;
    repitch.curve = 35.0f;
    auto glideIn = glide (modeGlideIn, 4096);
    glideIn.fadeEnabled = true;
    glideIn.fadeSamples = 144;
    glideIn.curve = -60.0f;

    // The probes are created after both states are set up, and the loop holds no test macros, so
    // the counts reflect the processSample calls.
    test::AllocationProbe probe;
    test::LockProbe locks;
    auto sum = 0.0f;

    // Runs 104 calls beyond the length of 4096, so the last sample of each glide and the idle path
    // are covered too.
    for (int i = 0; i < 4200; ++i)
    {
        const auto a = repitch.processSample();
        const auto b = glideIn.processSample();
        // Once a NaN or infinity enters the sum it stays non-finite, so one check after the loop
        // covers every sample.
        sum += a.gain + a.pitchOffset + a.cutoff + b.gain + b.pitchOffset + b.cutoff;
    }

    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
    EXPECT_EQ (locks.getLockCount(), 0);
    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_EQ (repitch.mode, modeNone);
    EXPECT_EQ (glideIn.mode, modeNone);
}
} // namespace
} // namespace velmora::engine
