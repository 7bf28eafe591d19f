#include "engine/voice/LfoProcessor.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/LockProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <thread>
#include <vector>

namespace velmora::engine
{
namespace
{
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

enum Waveform : int
{
    sine = 0,
    saw = 1,
    square = 2,
    triangle = 4,
    pulse75 = 5,
    pulse25 = 6,
    pulse12 = 7,
    random = 8
};

LfoProcessor preparedLfo (double sampleRate)
{
    LfoProcessor lfo;
    lfo.prepare (sampleRate);
    return lfo;
}

/** The generator every note-synced random LFO steps: xorshift32, 24 bits to -1..1. */
struct ReferenceXorshift
{
    std::uint32_t state;

    float next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return 2.0f * static_cast<float> (state >> 8) / 16777216.0f - 1.0f;
    }
};

/** Distance between two phases on the circle, so 0.9999999 and 0 count as close. */
double phaseDistance (double a, double b)
{
    const auto d = std::abs (a - b);
    return std::min (d, 1.0 - d);
}

//==============================================================================
TEST (LfoProcessor, SettingsAreClampedOnStartAndOnUpdate)
{
    struct Case
    {
        const char* name;
        LfoSettings given;
        float frequency, delay, attack;
    };

    const Case cases[] = {
        { "in range", { .frequency = 3.0f, .delay = 0.5f, .attack = 1.5f }, 3.0f, 0.5f, 1.5f },
        { "frequency 0 raised", { .frequency = 0.0f }, 0.01f, 0.0f, 0.0f },
        { "negative frequency raised", { .frequency = -4.0f }, 0.01f, 0.0f, 0.0f },
        { "50 Hz lowered", { .frequency = 50.0f }, 20.0f, 0.0f, 0.0f },
        { "negative delay becomes 0", { .delay = -1.0f }, 5.0f, 0.0f, 0.0f },
        { "long delay and fade-in lowered", { .delay = 25.0f, .attack = 11.0f }, 5.0f, 10.0f, 10.0f },
        { "NaN frequency runs at the default", { .frequency = nan }, 5.0f, 0.0f, 0.0f },
        { "infinite frequency runs at the default", { .frequency = inf }, 5.0f, 0.0f, 0.0f },
        { "non-finite delay and fade-in count as none", { .delay = -inf, .attack = nan }, 5.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        for (const auto byUpdate : { false, true })
        {
            SCOPED_TRACE (testing::Message() << c.name << (byUpdate ? " by update" : " by start"));
            auto lfo = preparedLfo (44100.0);

            if (byUpdate)
            {
                lfo.start ({ .frequency = 1.0f }, 0.0);
                lfo.updateSettings (c.given);
            }
            else
            {
                lfo.start (c.given, 0.0);
            }

            const auto& clamped = lfo.getClampedSettings();
            EXPECT_EQ (clamped.frequency, c.frequency);
            EXPECT_EQ (clamped.delay, c.delay);
            EXPECT_EQ (clamped.attack, c.attack);

            // The clamped frequency is the one that runs: one second moves the phase by its fraction.
            lfo.processBlock (44100);
            EXPECT_LT (phaseDistance (lfo.getPhase(), std::fmod ((double) c.frequency, 1.0)), 1.0e-9);
        }
    }
}

//==============================================================================
TEST (LfoProcessor, WaveformValuesAcrossTheCycle)
{
    struct Case
    {
        const char* name;
        int waveform;
        float values[8]; // bipolar, at phases 0, 1/8, ..., 7/8
    };

    constexpr float h = 0.70710678f;
    const Case cases[] = {
        { "sine", sine, { 0.0f, h, 1.0f, h, 0.0f, -h, -1.0f, -h } },
        { "saw", saw, { -1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f } },
        { "square", square, { 1, 1, 1, 1, -1, -1, -1, -1 } },
        { "triangle", triangle, { -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 0.5f, 0.0f, -0.5f } },
        { "pulse 75 %", pulse75, { 1, 1, 1, 1, 1, 1, -1, -1 } },
        { "pulse 25 %", pulse25, { 1, 1, -1, -1, -1, -1, -1, -1 } },
        { "pulse 12.5 %", pulse12, { 1, -1, -1, -1, -1, -1, -1, -1 } },
        { "unknown id 3", 3, {} },
        { "unknown id 9", 9, {} },
        { "negative id", -1, {} },
    };

    for (const auto& c : cases)
    {
        for (const auto isBipolar : { true, false })
        {
            for (int k = 0; k < 8; ++k)
            {
                SCOPED_TRACE (testing::Message()
                              << c.name << (isBipolar ? " bipolar" : " unipolar") << " at " << k << "/8");
                // A free-running 1 Hz LFO started at k/8 s sits exactly at phase k/8.
                auto lfo = preparedLfo (48000.0);
                lfo.start ({ .waveform = c.waveform, .bipolar = isBipolar, .freeRunning = true, .frequency = 1.0f },
                           k / 8.0);
                ASSERT_EQ (lfo.getPhase(), k / 8.0);

                const auto v = c.values[k];
                EXPECT_NEAR (lfo.processBlock (64), isBipolar ? v : 0.5f * v + 0.5f, 1.0e-6f);
            }
        }
    }
}

//==============================================================================
// The step sequence plays each step for its share of the cycle; the smoothing glides into a step from
// the one before (the last before the first) over that share of the step, on a half cosine.
TEST (LfoProcessor, StepSequenceValuesAcrossTheCycle)
{
    struct Case
    {
        const char* name;
        int numSteps;
        float smoothPercent;
        std::vector<float> steps;
        float values[8]; // at phases 0, 1/8, ..., 7/8
    };
    const Case cases[] = {
        { "four steps", 4, 0.0f, { 0.5f, -1.0f, 0.25f, 1.0f }, { 0.5f, 0.5f, -1.0f, -1.0f, 0.25f, 0.25f, 1.0f, 1.0f } },
        { "eight steps", 8, 0.0f, { 0.1f, 0.2f, 0.3f, 0.4f, -0.1f, -0.2f, -0.3f, -0.4f },
          { 0.1f, 0.2f, 0.3f, 0.4f, -0.1f, -0.2f, -0.3f, -0.4f } },
        { "half smoothed", 4, 50.0f, { 0.5f, -1.0f, 0.25f, 1.0f }, { 1.0f, 0.5f, 0.5f, -1.0f, -1.0f, 0.25f, 0.25f, 1.0f } },
        { "fully smoothed", 4, 100.0f, { 0.5f, -1.0f, 0.25f, 1.0f },
          { 1.0f, 0.75f, 0.5f, -0.25f, -1.0f, -0.375f, 0.25f, 0.625f } },
        { "values held to -1..1", 2, 0.0f, { 3.0f, -5.0f }, { 1, 1, 1, 1, -1, -1, -1, -1 } },
        { "no steps", 0, 0.0f, { 1.0f }, {} },
    };
    for (const auto& c : cases)
    {
        for (int k = 0; k < 8; ++k)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << k << "/8");
            LfoSettings settings{ .waveform = LfoSettings::stepsWaveform, .freeRunning = true, .frequency = 1.0f };
            settings.numSteps = c.numSteps;
            settings.smoothPercent = c.smoothPercent;
            std::copy (c.steps.begin(), c.steps.end(), settings.steps.begin());
            auto lfo = preparedLfo (48000.0);
            lfo.start (settings, k / 8.0);
            EXPECT_NEAR (lfo.processBlock (64), c.values[k], 1.0e-6f);
        }
    }

    // More steps than the sequence holds play as many as it holds.
    auto lfo = preparedLfo (48000.0);
    lfo.start ({ .waveform = LfoSettings::stepsWaveform, .numSteps = 40 }, 0.0);
    EXPECT_EQ (lfo.getClampedSettings().numSteps, LfoSettings::maxSteps);
}

//==============================================================================
// The sine comes from a table rather than a sin call per block; it stays within 1e-6 of the exact
// sine at every phase, segment ends and odd phases alike.
TEST (LfoProcessor, SineStaysWithinOneMillionthOfTheExactSine)
{
    auto lfo = preparedLfo (48000.0);
    LfoSettings settings;
    settings.waveform = sine;
    settings.frequency = 19.37f;
    lfo.start (settings, 0.0);

    auto worst = 0.0;
    for (int b = 0; b < 20000; ++b)
    {
        const auto phase = lfo.getPhase();
        const auto value = lfo.processBlock (1 + b % 61);
        worst = std::max (worst, std::abs (value - std::sin (2.0 * std::numbers::pi * phase)));
    }
    EXPECT_LE (worst, 1.0e-6);
}

// advance moves an LFO on exactly as processBlock does, random steps included, so an LFO whose value
// nothing reads can skip its waveform and still be where it would have been.
TEST (LfoProcessor, AdvanceMovesOnAsProcessBlockDoes)
{
    for (const auto waveform : { sine, random })
        for (const auto freeRunning : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "waveform " << waveform << (freeRunning ? " free" : " synced"));
            LfoSettings settings;
            settings.waveform = waveform;
            settings.freeRunning = freeRunning;
            settings.frequency = 7.3f;
            auto processed = preparedLfo (44100.0), advanced = processed;
            processed.start (settings, 1.25);
            advanced.start (settings, 1.25);

            for (int b = 0; b < 300; ++b)
            {
                processed.processBlock (37 + b % 5);
                advanced.advance (37 + b % 5);
            }
            EXPECT_EQ (advanced.getPhase(), processed.getPhase());
            EXPECT_EQ (advanced.getSampleCounter(), processed.getSampleCounter());
            EXPECT_EQ (advanced.getHalfCycleIndex(), processed.getHalfCycleIndex());
            EXPECT_EQ (advanced.getRandomState(), processed.getRandomState());
            EXPECT_EQ (advanced.processBlock (64), processed.processBlock (64));
        }
}

TEST (LfoProcessor, PhaseAdvancesByTheSameAmountInAnyBlockSize)
{
    constexpr float frequency = 2.5f;

    for (const auto rate : sampleRates)
    {
        for (const auto blockSize : { 1, 7, 64, 256, 1024 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << blockSize);
            auto lfo = preparedLfo (rate);
            lfo.start ({ .waveform = saw, .frequency = frequency }, 0.0);

            // A saw returns its phase as 2 * phase - 1, read at each block's start.
            const auto total = static_cast<int> (rate * 1.3);
            auto done = 0;

            while (done < total)
            {
                const auto n = std::min (blockSize, total - done);
                const auto expectedPhase = std::fmod (static_cast<double> (frequency) * done / rate, 1.0);
                const auto value = lfo.processBlock (n);
                ASSERT_LT (phaseDistance ((value + 1.0) / 2.0, expectedPhase), 1.0e-5) << "at sample " << done;
                done += n;
            }

            EXPECT_LT (phaseDistance (lfo.getPhase(), std::fmod (frequency * 1.3, 1.0)), 1.0e-9);
            EXPECT_EQ (lfo.getSampleCounter(), total);
        }
    }
}

TEST (LfoProcessor, BlockOfZeroOrFewerSamplesAdvancesOneSample)
{
    for (const auto length : { 0, -1, -512, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (length);
        auto lfo = preparedLfo (48000.0);
        lfo.start ({ .frequency = 12.0f }, 0.0);
        lfo.processBlock (length);
        EXPECT_NEAR (lfo.getPhase(), 12.0 / 48000.0, 1.0e-15);
        EXPECT_EQ (lfo.getSampleCounter(), 1);
    }
}

TEST (LfoProcessor, UpdateKeepsThePhaseAndChangesTheRate)
{
    auto lfo = preparedLfo (48000.0);
    lfo.start ({ .waveform = triangle, .frequency = 1.0f, .delay = 0.2f }, 0.0);
    lfo.processBlock (12000); // a quarter cycle
    const auto counter = lfo.getSampleCounter();

    lfo.updateSettings ({ .waveform = triangle, .frequency = 4.0f, .delay = 0.2f });
    EXPECT_NEAR (lfo.getPhase(), 0.25, 1.0e-12);
    EXPECT_EQ (lfo.getSampleCounter(), counter);
    EXPECT_NEAR (lfo.processBlock (1500), 0.0f, 1.0e-6f); // triangle at 0.25, past the delay
    EXPECT_NEAR (lfo.getPhase(), 0.25 + 4.0 * 1500 / 48000.0, 1.0e-12);
}

//==============================================================================
TEST (LfoProcessor, FreeRunningStartTakesPhaseAndClockFromTheStartTime)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        float frequency;
        double startSeconds;
        bool isFreeRunning;
        double phase;
        std::int64_t sampleCounter, halfCycleIndex;
        float startPhase = 0.0f;
    };

    const Case cases[] = {
        { "free running", 48000.0, 2.0f, 1.3, true, 0.6, 62400, 5 },
        { "sample count rounds halves away from zero", 2.0, 1.0f, 1.25, true, 0.25, 3, 2 },
        { "negative time counts as 0", 48000.0, 2.0f, -3.0, true, 0.0, 0, 0 },
        { "NaN time counts as 0", 48000.0, 2.0f, std::numeric_limits<double>::quiet_NaN(), true, 0.0, 0, 0 },
        { "infinite time counts as 0", 48000.0, 2.0f, std::numeric_limits<double>::infinity(), true, 0.0, 0, 0 },
        { "note synced restarts", 48000.0, 2.0f, 1.3, false, 0.0, 0, 0 },
        { "note synced restarts at its start phase", 48000.0, 2.0f, 1.3, false, 0.25, 0, 0, 0.25f },
        { "free running keeps its start phase on the clock", 48000.0, 2.0f, 1.3, true, 0.85, 62400, 5, 0.25f },
        { "a start phase of a whole cycle is phase 0", 48000.0, 2.0f, 0.0, false, 0.0, 0, 0, 1.0f },
        { "a start phase past a cycle is held to one", 48000.0, 2.0f, 0.0, false, 0.0, 0, 0, 3.5f },
        { "a negative start phase is 0", 48000.0, 2.0f, 0.0, false, 0.0, 0, 0, -0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto lfo = preparedLfo (c.sampleRate);
        lfo.start ({ .frequency = 7.0f }, 0.0);
        lfo.processBlock (1000);

        lfo.start ({ .freeRunning = c.isFreeRunning, .frequency = c.frequency, .phase = c.startPhase }, c.startSeconds);
        EXPECT_NEAR (phaseDistance (lfo.getPhase(), c.phase), 0.0, 1.0e-7);
        EXPECT_EQ (lfo.getSampleCounter(), c.sampleCounter);
        EXPECT_EQ (lfo.getHalfCycleIndex(), c.halfCycleIndex);
    }
}

// A count stops the swing once that many cycles have passed after the delay; a new note starts it again.
TEST (LfoProcessor, CountStopsTheSwingAfterItsCyclesFromTheDelay)
{
    struct Case
    {
        const char* name;
        LfoSettings settings;
        double stopsAtSeconds; // negative: never stops
    };
    const Case cases[] = {
        { "two cycles at 2 Hz", { .waveform = square, .frequency = 2.0f, .count = 2 }, 1.0 },
        { "counted after the delay", { .waveform = square, .frequency = 2.0f, .delay = 0.5f, .count = 1 }, 1.0 },
        { "no count swings on", { .waveform = square, .frequency = 2.0f }, -1.0 },
        { "a negative count swings on", { .waveform = square, .frequency = 2.0f, .count = -3 }, -1.0 },
    };
    constexpr int block = 480;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto lfo = preparedLfo (48000.0);
        for (int note = 0; note < 2; ++note)
        {
            lfo.start (c.settings, 0.0);
            for (int b = 0; b < 300; ++b)
            {
                const auto seconds = b * block / 48000.0;
                const auto value = lfo.processBlock (block);
                if (seconds < c.settings.delay)
                    continue;
                if (c.stopsAtSeconds >= 0.0 && seconds >= c.stopsAtSeconds + 0.011)
                    ASSERT_EQ (value, 0.0f) << seconds << " s";
                else if (c.stopsAtSeconds < 0.0 || seconds < c.stopsAtSeconds - 0.011)
                    ASSERT_EQ (std::abs (value), 1.0f) << seconds << " s";
            }
        }
    }
}

TEST (LfoProcessor, FreeRunningLfosStartedLaterAreInPhaseWithEarlierOnes)
{
    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (rate);
        const LfoSettings settings{ .waveform = sine, .freeRunning = true, .frequency = 3.3f };
        auto early = preparedLfo (rate);
        early.start (settings, 0.25);

        const auto blocks = 400;
        for (int i = 0; i < blocks; ++i)
            early.processBlock (256);

        auto late = preparedLfo (rate);
        late.start (settings, 0.25 + blocks * 256 / rate);

        for (int i = 0; i < 50; ++i)
            ASSERT_NEAR (late.processBlock (256), early.processBlock (256), 1.0e-6f) << "block " << i;
    }
}

//==============================================================================
TEST (LfoProcessor, DelayThenLinearFadeIn)
{
    // 0.5 s delay, 1 s fade-in, blocks of 10 ms: a square at 0.01 Hz stays at +1, so the output is the gain.
    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (rate);
        const auto block = static_cast<int> (rate / 100.0);
        auto lfo = preparedLfo (rate);
        lfo.start ({ .waveform = square, .frequency = 0.01f, .delay = 0.5f, .attack = 1.0f }, 0.0);

        for (int i = 0; i < 200; ++i)
        {
            const auto blockStart = i / 100.0;
            const auto gain = lfo.processBlock (block);
            const auto expected = std::clamp (blockStart - 0.5, 0.0, 1.0);
            ASSERT_NEAR (gain, expected, 1.0e-5) << "block starting at " << blockStart << " s";

            // Up to and including the block that starts as the delay ends, and from the end of the
            // fade-in on, the gain is exact.
            if (i <= 50 || i >= 150 || i == 100)
            {
                ASSERT_EQ (gain, static_cast<float> (expected)) << "block starting at " << blockStart << " s";
            }
        }
    }
}

TEST (LfoProcessor, AFinishedFadeInFollowsWhatComesAfterIt)
{
    // A square at 0.01 Hz stays at +1, so the output is the gain: 0.1 s delay, 0.2 s fade-in, 10 ms blocks.
    const auto rate = 48000.0;
    const auto block = 480;
    const LfoSettings faded{ .waveform = square, .frequency = 0.01f, .delay = 0.1f, .attack = 0.2f };
    const auto runTo = [&] (LfoProcessor& lfo, int blocks)
    {
        auto gain = 0.0f;
        for (int i = 0; i < blocks; ++i)
            gain = lfo.processBlock (block);
        return gain;
    };

    struct Case
    {
        const char* name;
        std::function<void (LfoProcessor&)> after; // applied once the fade-in is over, at 0.5 s
        float expected;                            // the gain of the block at 0.5 s
    };
    const Case cases[]{
        { "the same settings again", [&] (LfoProcessor& lfo) { lfo.updateSettings (faded); }, 1.0f },
        { "a rate change alone", [&] (LfoProcessor& lfo)
          { auto faster = faded; faster.frequency = 0.02f; lfo.updateSettings (faster); }, 1.0f },
        // 0.5 s into a 0.1 s delay and a 1.8 s fade-in: (0.5 - 0.1) / 1.8 of the way.
        { "a longer fade-in", [&] (LfoProcessor& lfo)
          { auto longer = faded; longer.attack = 1.8f; lfo.updateSettings (longer); }, 0.4f / 1.8f },
        { "a longer delay", [&] (LfoProcessor& lfo)
          { auto later = faded; later.delay = 1.0f; lfo.updateSettings (later); }, 0.0f },
        { "a restart", [&] (LfoProcessor& lfo) { lfo.start (faded, 0.0); }, 0.0f },
        { "a reset", [&] (LfoProcessor& lfo) { lfo.reset(); }, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto lfo = preparedLfo (rate);
        lfo.start (faded, 0.0);
        ASSERT_EQ (runTo (lfo, 50), 1.0f); // the block at 0.49 s: faded in
        c.after (lfo);
        EXPECT_NEAR (lfo.processBlock (block), c.expected, 1.0e-5);
    }
}

TEST (LfoProcessor, UnipolarOutputFadesInFromZero)
{
    // A unipolar sine starts at 0.5; the delay and the fade-in scale that too, from 0.
    auto lfo = preparedLfo (48000.0);
    lfo.start ({ .waveform = sine, .bipolar = false, .frequency = 0.01f, .delay = 0.1f, .attack = 0.2f }, 0.0);
    EXPECT_EQ (lfo.processBlock (4800), 0.0f); // in the delay
    EXPECT_EQ (lfo.processBlock (4800), 0.0f); // delay just ended: gain 0
    const auto phase = 0.01 * 0.2;
    EXPECT_NEAR (lfo.processBlock (4800), 0.5 * (0.5 * std::sin (2.0 * std::numbers::pi * phase) + 0.5), 1.0e-6);
}

TEST (LfoProcessor, FreeRunningDelayCountsFromTheSharedClock)
{
    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (rate);
        auto lfo = preparedLfo (rate);
        const LfoSettings settings{
            .waveform = square, .freeRunning = true, .frequency = 0.01f, .delay = 0.5f, .attack = 1.0f
        };

        lfo.start (settings, 0.75);
        EXPECT_NEAR (lfo.processBlock (256), 0.25f, 1.0e-5f);

        lfo.start (settings, 2.0);
        EXPECT_EQ (lfo.processBlock (256), 1.0f);

        // A note-synced one restarts its delay with every note.
        lfo.start ({ .waveform = square, .frequency = 0.01f, .delay = 0.5f, .attack = 1.0f }, 2.0);
        EXPECT_EQ (lfo.processBlock (256), 0.0f);
    }
}

//==============================================================================
TEST (LfoProcessor, NoteSyncedRandomStepsOncePerHalfCycle)
{
    struct Case
    {
        const char* name;
        int blocksPerSecond;
        std::vector<int> stepsBeforeBlock; // random steps drawn before each block's value
    };

    // At 1 Hz: a 1 s block crosses two half cycles, a 0.5 s block one, a 0.25 s block one every other.
    const Case cases[] = {
        { "whole cycle blocks", 1, { 1, 3, 5, 7, 9 } },
        { "half cycle blocks", 2, { 1, 2, 3, 4, 5 } },
        { "quarter cycle blocks", 4, { 1, 1, 2, 2, 3, 3, 4, 4 } },
    };

    for (const auto& c : cases)
    {
        for (const auto rate : sampleRates)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << rate << " Hz");
            auto lfo = preparedLfo (rate);
            ReferenceXorshift reference{ lfo.getRandomState() };
            std::vector<float> sequence;

            for (int i = 0; i < 10; ++i)
                sequence.push_back (reference.next());

            lfo.start ({ .waveform = random, .frequency = 1.0f }, 0.0);
            EXPECT_EQ (lfo.getHeldValue(), sequence[0]);

            for (size_t b = 0; b < c.stepsBeforeBlock.size(); ++b)
                ASSERT_EQ (lfo.processBlock (static_cast<int> (rate) / c.blocksPerSecond),
                           sequence[(size_t) c.stepsBeforeBlock[b] - 1])
                    << "block " << b;
        }
    }
}

TEST (LfoProcessor, EveryNoteSyncedStartDrawsOneFreshValue)
{
    auto lfo = preparedLfo (48000.0);
    ReferenceXorshift reference{ lfo.getRandomState() };
    const LfoSettings randomSettings{ .waveform = random, .bipolar = false, .frequency = 0.5f };

    lfo.start ({ .waveform = sine }, 0.0);
    EXPECT_EQ (lfo.getRandomState(), reference.state); // other waveforms draw nothing

    lfo.start (randomSettings, 0.0); // switching to random draws once, not twice
    auto expected = reference.next();
    EXPECT_EQ (lfo.getHeldValue(), expected);
    EXPECT_FLOAT_EQ (lfo.processBlock (64), 0.5f * expected + 0.5f);

    for (int note = 0; note < 3; ++note)
    {
        lfo.start (randomSettings, 0.0);
        expected = reference.next();
        EXPECT_EQ (lfo.getHeldValue(), expected);
        EXPECT_EQ (lfo.getRandomState(), reference.state);
    }
}

TEST (LfoProcessor, SwitchingToRandomWhilePlayingDrawsAValue)
{
    auto lfo = preparedLfo (48000.0);
    ReferenceXorshift reference{ lfo.getRandomState() };
    lfo.start ({ .waveform = saw, .frequency = 1.0f }, 0.0);
    lfo.processBlock (12000);

    lfo.updateSettings ({ .waveform = random, .frequency = 1.0f });
    const auto expected = reference.next();
    EXPECT_EQ (lfo.getHeldValue(), expected);
    EXPECT_NEAR (lfo.getPhase(), 0.25, 1.0e-12);

    lfo.updateSettings ({ .waveform = random, .frequency = 2.0f }); // already random: no draw
    EXPECT_EQ (lfo.getRandomState(), reference.state);
    EXPECT_EQ (lfo.processBlock (64), expected);
}

TEST (LfoProcessor, FreeRunningRandomHoldsTheSameValueInTheSameHalfCycleOnEveryVoice)
{
    for (const auto rate : sampleRates)
    {
        SCOPED_TRACE (rate);
        const LfoSettings settings{ .waveform = random, .freeRunning = true, .frequency = 3.0f };
        auto first = preparedLfo (rate);
        auto second = preparedLfo (rate);
        ASSERT_NE (first.getRandomState(), second.getRandomState());

        first.start (settings, 0.0);
        second.start (settings, 0.37);
        EXPECT_EQ (first.getHeldValue(), 0.7666215896606445f); // the value of half cycle 0
        EXPECT_EQ (second.getHalfCycleIndex(), 2);
        EXPECT_EQ (second.getHeldValue(), 0.1823793649673462f); // and of half cycle 2

        // Running on, whenever both are in the same half cycle they hold the same value.
        auto matches = 0;
        std::set<float> values;

        for (int i = 0; i < 1000; ++i)
        {
            first.processBlock (256); // catches up with the one started later, then passes it
            second.processBlock (97);

            if (first.getHalfCycleIndex() == second.getHalfCycleIndex())
            {
                ASSERT_EQ (first.getHeldValue(), second.getHeldValue()) << "block " << i;
                ++matches;
            }

            values.insert (first.getHeldValue());
        }

        EXPECT_GT (matches, 10);
        EXPECT_GT (values.size(), 5u);
    }
}

TEST (LfoProcessor, FreeRunningRandomFollowsTheClockInAnyBlockSize)
{
    // Started later or rendered in other blocks, a free-running LFO holds the value of the half cycle
    // it is in: 3 Hz, so half cycle floor (6 t).
    const LfoSettings settings{ .waveform = random, .freeRunning = true, .frequency = 3.0f };
    constexpr double rate = 48000.0;
    auto reference = preparedLfo (rate);
    reference.start (settings, 0.0);
    std::vector<float> byHalfCycle;

    for (int i = 0; i < 30; ++i)
    {
        byHalfCycle.push_back (reference.getHeldValue());
        reference.processBlock (8000); // one half cycle
        ASSERT_EQ (reference.getHalfCycleIndex(), i + 1);
    }

    for (const auto blockSize : { 1, 7, 64, 1024, 5000 })
    {
        SCOPED_TRACE (blockSize);
        auto lfo = preparedLfo (rate);
        lfo.start (settings, 0.1);
        auto clock = 4800; // samples since the shared clock's 0

        while (clock < 29 * 8000)
        {
            const auto half = static_cast<size_t> (clock / 8000);
            const auto value = lfo.processBlock (blockSize);

            // A block starting exactly on a boundary may see either side of it, as the phase rounds.
            if (clock % 8000 != 0)
            {
                ASSERT_EQ (value, byHalfCycle[half]) << "at sample " << clock;
            }

            clock += blockSize;
        }
    }
}

//==============================================================================
TEST (LfoProcessor, PrepareSetsTheRateAndSeedsOnce)
{
    for (const auto rate : { 0.0, -48000.0, (double) nan, (double) inf })
    {
        SCOPED_TRACE (rate);
        EXPECT_EQ (preparedLfo (rate).getSampleRate(), 44100.0);
    }

    auto lfo = preparedLfo (96000.0);
    EXPECT_EQ (lfo.getSampleRate(), 96000.0);
    const auto seed = lfo.getRandomState();
    EXPECT_NE (seed, 0u);

    lfo.prepare (48000.0);
    EXPECT_EQ (lfo.getRandomState(), seed);
    EXPECT_EQ (lfo.getSampleRate(), 48000.0);

    // Consecutive seeds are a golden-ratio step apart.
    const auto next = preparedLfo (48000.0).getRandomState();
    EXPECT_EQ (static_cast<std::uint32_t> (next - seed), 0x9e3779b9u);
}

TEST (LfoProcessor, UnpreparedRandomLfoSeedsItself)
{
    LfoProcessor lfo;
    EXPECT_EQ (lfo.getRandomState(), 0u);
    lfo.start ({ .waveform = random }, 0.0);
    EXPECT_NE (lfo.getRandomState(), 0u);
    EXPECT_GE (lfo.getHeldValue(), -1.0f);
    EXPECT_LT (lfo.getHeldValue(), 1.0f);
}

TEST (LfoProcessorThreaded, VoicesPreparedOnManyThreadsGetDistinctSeeds)
{
    constexpr int threadCount = 4;
    constexpr int lfosPerThread = 500;
    std::vector<std::vector<std::uint32_t>> seeds (threadCount);
    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back (
            [&seeds, t]
            {
                for (int i = 0; i < lfosPerThread; ++i)
                    seeds[(size_t) t].push_back (preparedLfo (48000.0).getRandomState());
            });

    for (auto& thread : threads)
        thread.join();

    std::set<std::uint32_t> distinct;

    for (const auto& list : seeds)
        distinct.insert (list.begin(), list.end());

    EXPECT_EQ (distinct.size(), (size_t) threadCount * lfosPerThread);
    EXPECT_EQ (distinct.count (0u), 0u);
}

//==============================================================================
TEST (LfoProcessor, ResetClearsTheRunningStateButKeepsSettingsAndGenerator)
{
    auto lfo = preparedLfo (48000.0);
    const LfoSettings settings{ .waveform = random, .freeRunning = true, .frequency = 7.0f, .delay = 0.3f };
    lfo.start (settings, 12.34);
    lfo.processBlock (1000);
    const auto state = lfo.getRandomState();

    lfo.reset();
    EXPECT_EQ (lfo.getPhase(), 0.0);
    EXPECT_EQ (lfo.getSampleCounter(), 0);
    EXPECT_EQ (lfo.getHalfCycleIndex(), 0);
    EXPECT_EQ (lfo.getHeldValue(), 0.0f);
    EXPECT_EQ (lfo.getClampedSettings(), settings);
    EXPECT_EQ (lfo.getRandomState(), state);
    EXPECT_EQ (lfo.getSampleRate(), 48000.0);
}

TEST (LfoProcessor, NonFiniteSettingsNeverReachTheOutput)
{
    const float oddValues[] = { nan, inf, -inf, 1.0e30f, -1.0e30f, 0.0f };
    const int waveforms[] = { sine, saw, square, triangle, pulse75, pulse25, pulse12, random, 3 };

    for (const auto waveform : waveforms)
    {
        for (const auto odd : oddValues)
        {
            SCOPED_TRACE (testing::Message() << "waveform " << waveform << ", value " << odd);
            auto lfo = preparedLfo (44100.0);

            for (const auto isFreeRunning : { false, true })
            {
                lfo.start ({ .waveform = waveform, .freeRunning = isFreeRunning, .frequency = odd, .delay = odd }, odd);

                for (int i = 0; i < 40; ++i)
                {
                    if (i == 20)
                        lfo.updateSettings ({ .waveform = waveform, .frequency = odd, .attack = odd });

                    const auto value = lfo.processBlock (i % 3 == 0 ? 0 : 2048);
                    ASSERT_TRUE (std::isfinite (value) && value >= -1.0f && value <= 1.0f) << value;
                    ASSERT_TRUE (lfo.getPhase() >= 0.0 && lfo.getPhase() < 1.0) << lfo.getPhase();
                }
            }
        }
    }
}

TEST (LfoProcessor, HugeStartTimesStayFinite)
{
    for (const auto seconds : { 1.0e15, 1.0e300, std::numeric_limits<double>::max() })
    {
        SCOPED_TRACE (seconds);
        auto lfo = preparedLfo (96000.0);
        lfo.start ({ .waveform = random, .freeRunning = true, .frequency = 20.0f, .attack = 1.0f }, seconds);
        EXPECT_GE (lfo.getHalfCycleIndex(), 0);
        EXPECT_GE (lfo.getSampleCounter(), 0);

        for (int i = 0; i < 10; ++i)
        {
            const auto value = lfo.processBlock (4096);
            ASSERT_TRUE (std::isfinite (value) && value >= -1.0f && value < 1.0f) << value;
        }
    }
}

TEST (LfoProcessor, RunningNotesAllocatesNothing)
{
    LfoProcessor lfos[5];

    for (auto& lfo : lfos)
        lfo.prepare (48000.0);

    const LfoSettings settings[] = {
        { .waveform = sine, .frequency = 5.0f, .attack = 0.1f },
        { .waveform = random, .frequency = 20.0f },
        { .waveform = random, .freeRunning = true, .frequency = 13.0f, .delay = 0.05f },
        { .waveform = triangle, .bipolar = false, .freeRunning = true, .frequency = 0.3f },
        { .waveform = pulse12, .frequency = 9.0f },
    };

    lfos[0].start (settings[0], 0.0); // warm-up
    lfos[0].processBlock (256);

    test::AllocationProbe probe;
    test::LockProbe locks;
    auto sum = 0.0f;

    for (int note = 0; note < 4; ++note)
    {
        for (size_t i = 0; i < 5; ++i)
            lfos[i].start (settings[i], note * 0.7);

        for (int block = 0; block < 200; ++block)
        {
            for (size_t i = 0; i < 5; ++i)
            {
                auto modulated = settings[i];
                modulated.frequency *= 1.0f + 0.001f * block;
                modulated.waveform = block == 100 ? random : settings[i].waveform;
                lfos[i].updateSettings (modulated);
                sum += lfos[i].processBlock (256);
            }
        }
    }

    for (auto& lfo : lfos)
        lfo.reset();

    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
    EXPECT_EQ (locks.getLockCount(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}
} // namespace
} // namespace velmora::engine
