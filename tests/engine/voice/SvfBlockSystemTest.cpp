#include "engine/voice/SvfBlockSystem.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace velmora::engine
{
namespace
{
/** The solved section's coefficients of the voice filter for a cutoff and resonance at 48 kHz. */
SvfCoefficients coefficientsFor (float cutoffHz, float resonanceDb, std::int32_t type)
{
    const auto g = std::tan (3.14159265f * cutoffHz / 48000.0f);
    const auto k = 1.0f / (0.707f + 15.493f * resonanceDb / 40.0f);
    const auto a1 = 1.0f / (1.0f + g * (g + k));
    return { k, a1, g * a1, g * g * a1, type };
}

struct FormRun
{
    std::vector<float> left, right;
    float l[2], r[2];
    bool finite;
};

FormRun runOf (const SvfBlockSystem& system, std::vector<float> left, std::vector<float> right,
               SvfBlockSystem::Form form)
{
    FormRun run{ std::move (left), std::move (right), { 0.01f, -0.02f }, { 0.03f, 0.0f }, false };
    run.finite = system.run (run.left.data(), run.right.data(), (int) run.left.size(), run.l, run.r, form);
    return run;
}

/** The solved section worked in double from the given state: what the forms approximate. */
std::vector<double> exactSection (const std::vector<float>& input, const SvfCoefficients& c, double s1, double s2,
                                  double (*endState)[2] = nullptr)
{
    std::vector<double> output (input.size());
    for (size_t i = 0; i < input.size(); ++i)
    {
        const double x = input[i], v3 = x - s2;
        const auto bp = (double) c.a1 * s1 + (double) c.a2 * v3;
        const auto lp = s2 + (double) c.a2 * s1 + (double) c.a3 * v3;
        s1 = 2.0 * bp - s1;
        s2 = 2.0 * lp - s2;
        output[i] = c.type == 3 ? x - (double) c.k * bp - lp : c.type == 5 ? bp : lp;
    }
    if (endState != nullptr)
    {
        (*endState)[0] = s1;
        (*endState)[1] = s2;
    }
    return output;
}

void expectSameBits (float actual, float expected, const char* what, int index)
{
    EXPECT_EQ (std::bit_cast<std::uint32_t> (actual), std::bit_cast<std::uint32_t> (expected))
        << what << " " << index << ": " << actual << " against " << expected;
}

TEST (SvfBlockSystem, WideAndNarrowFormsAgreeToTheBit)
{
    // The plain 256-bit form must be the 128-bit one lane for lane: the same outputs, states and verdict on
    // non-finite outputs, for every section type, with a tail shorter than a group and with an
    // infinite input in the middle.
    if (! SvfBlockSystem::hasWideForm())
        GTEST_SKIP() << "this processor has only the 128-bit form";

    std::mt19937 random (47);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto type : { 1, 3, 5 })
        for (const auto length : { 64, 13, 3 })
            for (const auto poisoned : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "type " << type << ", " << length << " samples"
                                                 << (poisoned ? ", an infinite input" : ""));
                std::vector<float> left ((size_t) length), right ((size_t) length);
                for (int i = 0; i < length; ++i)
                {
                    left[(size_t) i] = noise (random);
                    right[(size_t) i] = noise (random);
                }
                if (poisoned)
                    right[(size_t) length / 2] = std::numeric_limits<float>::infinity();

                SvfBlockSystem system;
                system.build (coefficientsFor (2000.0f, 3.0f, type));
                ASSERT_TRUE (system.isBuiltFor (coefficientsFor (2000.0f, 3.0f, type)));
                EXPECT_FALSE (system.isBuiltFor (coefficientsFor (2001.0f, 3.0f, type)));

                const auto wide = runOf (system, left, right, SvfBlockSystem::Form::wideUnfused);
                const auto narrow = runOf (system, left, right, SvfBlockSystem::Form::narrow);

                EXPECT_EQ (wide.finite, narrow.finite);
                EXPECT_EQ (narrow.finite, ! poisoned);
                for (int i = 0; i < length; ++i)
                {
                    expectSameBits (wide.left[(size_t) i], narrow.left[(size_t) i], "left", i);
                    expectSameBits (wide.right[(size_t) i], narrow.right[(size_t) i], "right", i);
                }
                for (int s = 0; s < 2; ++s)
                {
                    expectSameBits (wide.l[s], narrow.l[s], "left state", s);
                    expectSameBits (wide.r[s], narrow.r[s], "right state", s);
                }
            }
}
TEST (SvfBlockSystem, FusedFormStaysWithinRoundingOfTheNarrowOne)
{
    // The multiply-add form goes eight samples a group through its own powers of the system and
    // rounds fewer times, so it differs from the 128-bit form in the last bits: over a long run every
    // output stays within 1e-6 of the section worked in double, relative to the signal, and no further
    // from the 128-bit form than that form's own distance from it plus 1e-6 (a very resonant section at
    // a low cutoff takes the 128-bit form itself about 2e-6 away); the same whether the run ends on a
    // group of eight, a group of four or single samples. An infinite input is reported as the 128-bit
    // form reports it.
    if (! SvfBlockSystem::hasFusedForm())
        GTEST_SKIP() << "this processor has no fused multiply-add form (AVX2 and FMA)";

    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto type : { 1, 3, 5 })
        for (const auto [cutoffHz, resonanceDb] :
             { std::pair{ 900.0f, 0.0f }, { 900.0f, 12.0f }, { 900.0f, 40.0f }, { 100.0f, 40.0f }, { 6000.0f, 20.0f } })
            for (const auto length : { 4099, 4092, 4100, 12, 7 })
            {
                SCOPED_TRACE (testing::Message() << "type " << type << ", " << cutoffHz << " Hz, resonance "
                                                 << resonanceDb << ", " << length << " samples");
                std::vector<float> left ((size_t) length), right ((size_t) length);
                for (int i = 0; i < length; ++i)
                {
                    left[(size_t) i] = noise (random);
                    right[(size_t) i] = 0.25f * noise (random);
                }

                const auto coefficients = coefficientsFor (cutoffHz, resonanceDb, type);
                SvfBlockSystem system;
                system.build (coefficients);
                const auto fused = runOf (system, left, right, SvfBlockSystem::Form::wideFused);
                const auto narrow = runOf (system, left, right, SvfBlockSystem::Form::narrow);
                const auto exactLeft = exactSection (left, coefficients, 0.01f, -0.02f);
                const auto exactRight = exactSection (right, coefficients, 0.03f, 0.0f);
                EXPECT_TRUE (fused.finite);

                auto peak = 0.0, fusedError = 0.0, narrowError = 0.0, worst = 0.0;
                for (size_t i = 0; i < (size_t) length; ++i)
                {
                    peak = std::max ({ peak, std::abs (exactLeft[i]), std::abs (exactRight[i]) });
                    fusedError = std::max ({ fusedError, std::abs (fused.left[i] - exactLeft[i]),
                                             std::abs (fused.right[i] - exactRight[i]) });
                    narrowError = std::max ({ narrowError, std::abs (narrow.left[i] - exactLeft[i]),
                                              std::abs (narrow.right[i] - exactRight[i]) });
                    worst = std::max ({ worst, (double) std::abs (fused.left[i] - narrow.left[i]),
                                        (double) std::abs (fused.right[i] - narrow.right[i]) });
                }
                EXPECT_LE (fusedError, 1.0e-6 * peak);
                EXPECT_LE (worst, narrowError + 1.0e-6 * peak);

                auto statePeak = 0.0f, stateWorst = 0.0f;
                for (int k = 0; k < 2; ++k)
                {
                    statePeak = std::max ({ statePeak, std::abs (narrow.l[k]), std::abs (narrow.r[k]) });
                    stateWorst = std::max (
                        { stateWorst, std::abs (fused.l[k] - narrow.l[k]), std::abs (fused.r[k] - narrow.r[k]) });
                }
                EXPECT_LE (stateWorst, narrowError + 1.0e-6 * std::max (peak, (double) statePeak));

                for (const auto poisonedAt : { length / 2, length - 1 })
                {
                    auto poisoned = right;
                    poisoned[(size_t) poisonedAt] = std::numeric_limits<float>::infinity();
                    EXPECT_FALSE (runOf (system, left, poisoned, SvfBlockSystem::Form::wideFused).finite)
                        << "infinite input at " << poisonedAt;
                    EXPECT_FALSE (runOf (system, left, poisoned, SvfBlockSystem::Form::narrow).finite);
                }
            }
}

TEST (SvfBlockSystem, Avx512FormStaysWithinRoundingOfTheOtherForms)
{
    // The 512-bit form goes fourteen samples a group with the state in the top two lanes, and a run's
    // last few samples as one shorter group. Over a signal fed in several calls, each carrying the
    // states of the last, it must stay within rounding of the section worked in double: no further
    // from it than the 128- or fused 256-bit form on the same calls plus 1e-6 of the signal's peak, and
    // its states no further from the exact states than theirs plus as much. Lengths below, at and
    // around a group; cutoffs from the lowest the voice filter sets to just under half the rate;
    // resonance up to full. An infinite or NaN input is reported as the 128-bit form reports it.
    if (! SvfBlockSystem::hasAvx512Form())
        GTEST_SKIP() << "this processor has no 512-bit form (AVX-512 F, VL, DQ and BW with FMA)";

    struct Case
    {
        std::int32_t type;
        float cutoffHz, resonanceDb;
    };
    constexpr Case cases[] = { { 1, 900.0f, 12.0f },  { 3, 900.0f, 40.0f },   { 5, 100.0f, 40.0f },
                               { 1, 4.8f, 0.0f },     { 1, 4.8f, 40.0f },     { 5, 4.8f, 40.0f },
                               { 1, 23520.0f, 0.0f }, { 3, 23520.0f, 40.0f }, { 5, 23000.0f, 20.0f } };
    constexpr int calls = 3;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto& c : cases)
        for (const auto length : { 0, 1, 7, 8, 13, 14, 15, 16, 17, 27, 127, 512 })
        {
            SCOPED_TRACE (testing::Message() << "type " << c.type << ", " << c.cutoffHz << " Hz, resonance "
                                             << c.resonanceDb << ", " << calls << " calls of " << length);
            const auto coefficients = coefficientsFor (c.cutoffHz, c.resonanceDb, c.type);
            SvfBlockSystem system;
            system.build (coefficients);

            const auto total = (size_t) (calls * length);
            std::vector<float> left (total), right (total);
            for (size_t i = 0; i < total; ++i)
            {
                left[i] = noise (random);
                right[i] = 0.5f * noise (random);
            }
            double exactL[2], exactR[2];
            const auto exactLeft = exactSection (left, coefficients, 0.01f, -0.02f, &exactL);
            const auto exactRight = exactSection (right, coefficients, 0.03f, 0.0f, &exactR);

            // Each form over the calls, from the same starting states as runOf().
            const auto runCalls = [&] (SvfBlockSystem::Form form)
            {
                FormRun run{ left, right, { 0.01f, -0.02f }, { 0.03f, 0.0f }, true };
                for (int call = 0; call < calls; ++call)
                    run.finite &= system.run (run.left.data() + call * length, run.right.data() + call * length, length,
                                              run.l, run.r, form);
                return run;
            };
            const auto wide = runCalls (SvfBlockSystem::Form::widest);
            const auto fused = runCalls (SvfBlockSystem::Form::wideFused);
            const auto narrow = runCalls (SvfBlockSystem::Form::narrow);
            EXPECT_TRUE (wide.finite);

            auto peak = 1.0e-3;
            const auto errorOf = [&] (const FormRun& run)
            {
                auto error = 0.0;
                for (size_t i = 0; i < total; ++i)
                    error = std::max (
                        { error, std::abs (run.left[i] - exactLeft[i]), std::abs (run.right[i] - exactRight[i]) });
                return error;
            };
            for (size_t i = 0; i < total; ++i)
                peak = std::max ({ peak, std::abs (exactLeft[i]), std::abs (exactRight[i]) });
            const auto allowed = std::max (errorOf (narrow), errorOf (fused)) + 1.0e-6 * peak;
            EXPECT_LE (errorOf (wide), allowed);

            auto statePeak = peak;
            const auto stateErrorOf = [&] (const FormRun& run)
            {
                auto error = 0.0;
                for (int k = 0; k < 2; ++k)
                    error = std::max ({ error, std::abs (run.l[k] - exactL[k]), std::abs (run.r[k] - exactR[k]) });
                return error;
            };
            for (int k = 0; k < 2; ++k)
                statePeak = std::max ({ statePeak, std::abs (exactL[k]), std::abs (exactR[k]) });
            EXPECT_LE (stateErrorOf (wide),
                       std::max (stateErrorOf (narrow), stateErrorOf (fused)) + 1.0e-6 * statePeak);

            if (length == 0)
                continue;
            for (const auto poisonedAt : { (size_t) 0, total / 2, total - 1 })
                for (const auto bad :
                     { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
                {
                    auto poisoned = right;
                    poisoned[poisonedAt] = bad;
                    // The verdict of the call that met the bad input, which has not reached the state yet
                    // when it is the call's last sample.
                    const auto call = (int) poisonedAt / length;
                    float l[2]{ 0.01f, -0.02f }, r[2]{ 0.03f, 0.0f }, nl[2]{ 0.01f, -0.02f }, nr[2]{ 0.03f, 0.0f };
                    auto wideLeft = left, narrowLeft = left, narrowRight = poisoned;
                    for (int k = 0; k < call; ++k)
                    {
                        system.run (wideLeft.data() + k * length, poisoned.data() + k * length, length, l, r);
                        system.run (narrowLeft.data() + k * length, narrowRight.data() + k * length, length, nl, nr,
                                    SvfBlockSystem::Form::narrow);
                    }
                    const auto wideVerdict =
                        system.run (wideLeft.data() + call * length, poisoned.data() + call * length, length, l, r);
                    const auto narrowVerdict =
                        system.run (narrowLeft.data() + call * length, narrowRight.data() + call * length, length, nl,
                                    nr, SvfBlockSystem::Form::narrow);
                    EXPECT_FALSE (wideVerdict) << "bad input at " << poisonedAt;
                    EXPECT_EQ (wideVerdict, narrowVerdict) << "bad input at " << poisonedAt;
                    EXPECT_EQ (std::isfinite (r[0]) && std::isfinite (r[1]),
                               std::isfinite (nr[0]) && std::isfinite (nr[1]))
                        << "bad input at " << poisonedAt;
                }
        }
}
TEST (SvfBlockSystem, WhileFiniteFormsStopBeforeTheFirstNonFiniteOutput)
{
    // runWhileFinite() filters up to the group with the first infinite or NaN output: the samples
    // before it as run() gives them in the same form, the states as after them, and every sample from
    // that group on still its input, for a bad input in the first, a middle or the last group of either
    // channel. The 512-bit form's groups are fourteen samples and a shorter last one; the fused form's
    // eight, then one of four, then single samples.
    struct Case
    {
        const char* name;
        SvfBlockSystem::Form form;
        bool isTaken;
        int (*groupStartOf) (int poisonedAt, int length);
    };
    const Case cases[] = {
        { "512-bit", SvfBlockSystem::Form::widest, SvfBlockSystem::hasAvx512Form(),
          [] (int at, int length)
          {
              constexpr auto group = SvfBlockSystem::wideGroup;
              return std::min (at / group * group, length / group * group);
          } },
        { "fused", SvfBlockSystem::Form::wideFused, SvfBlockSystem::hasFusedForm(),
          [] (int at, int length)
          {
              const auto eights = length / 8 * 8;
              return at < eights ? at / 8 * 8 : at < eights + 4 && eights + 4 <= length ? eights : at;
          } },
    };

    constexpr int length = 207; // fourteen groups of fourteen and one of eleven; 25 of eight, one of four, three
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> left (length), right (length);
    for (int i = 0; i < length; ++i)
    {
        left[(size_t) i] = noise (random);
        right[(size_t) i] = noise (random);
    }
    SvfBlockSystem system;
    system.build (coefficientsFor (3000.0f, 20.0f, 1));

    auto anyTaken = false;
    for (const auto& c : cases)
    {
        if (! c.isTaken)
            continue;
        anyTaken = true;
        for (const auto poisonedAt : { 0, 7, 13, 14, 101, 195, 199, 200, 203, 204, 205, 206 })
            for (const auto inRight : { false, true })
                for (const auto bad :
                     { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
                {
                    SCOPED_TRACE (testing::Message() << c.name << ": " << (std::isnan (bad) ? "NaN" : "infinity")
                                                     << " at " << poisonedAt << (inRight ? " right" : " left"));
                    auto inputLeft = left, inputRight = right;
                    (inRight ? inputRight : inputLeft)[(size_t) poisonedAt] = bad;
                    const auto groupStart = c.groupStartOf (poisonedAt, length);

                    auto stoppedLeft = inputLeft, stoppedRight = inputRight;
                    float l[2]{ 0.01f, -0.02f }, r[2]{ 0.03f, 0.0f };
                    const auto done =
                        system.runWhileFinite (stoppedLeft.data(), stoppedRight.data(), length, l, r, c.form);
                    EXPECT_EQ (done, groupStart);

                    auto expectedLeft = inputLeft, expectedRight = inputRight;
                    float el[2]{ 0.01f, -0.02f }, er[2]{ 0.03f, 0.0f };
                    EXPECT_TRUE (
                        system.run (expectedLeft.data(), expectedRight.data(), groupStart, el, er, c.form));
                    for (int i = 0; i < length; ++i)
                    {
                        const auto* expected = i < groupStart ? &expectedLeft : &inputLeft;
                        const auto* expectedOther = i < groupStart ? &expectedRight : &inputRight;
                        if (std::isnan ((*expected)[(size_t) i]))
                            EXPECT_TRUE (std::isnan (stoppedLeft[(size_t) i])) << i;
                        else
                            expectSameBits (stoppedLeft[(size_t) i], (*expected)[(size_t) i], "left", i);
                        if (std::isnan ((*expectedOther)[(size_t) i]))
                            EXPECT_TRUE (std::isnan (stoppedRight[(size_t) i])) << i;
                        else
                            expectSameBits (stoppedRight[(size_t) i], (*expectedOther)[(size_t) i], "right", i);
                    }
                    for (int k = 0; k < 2; ++k)
                    {
                        expectSameBits (l[k], el[k], "left state", k);
                        expectSameBits (r[k], er[k], "right state", k);
                    }
                }

        // With every output finite the whole run is done, to the bit as run() does it.
        auto wholeLeft = left, wholeRight = right, runLeft = left, runRight = right;
        float l[2]{ 0.01f, -0.02f }, r[2]{ 0.03f, 0.0f }, el[2]{ 0.01f, -0.02f }, er[2]{ 0.03f, 0.0f };
        EXPECT_EQ (system.runWhileFinite (wholeLeft.data(), wholeRight.data(), length, l, r, c.form), length);
        EXPECT_TRUE (system.run (runLeft.data(), runRight.data(), length, el, er, c.form));
        EXPECT_EQ (wholeLeft, runLeft) << c.name;
        EXPECT_EQ (wholeRight, runRight) << c.name;
    }
    if (! anyTaken)
        GTEST_SKIP() << "this processor has neither the 512-bit nor the fused 256-bit form";

    float l[2]{}, r[2]{};
    EXPECT_EQ (system.runWhileFinite (left.data(), right.data(), length, l, r, SvfBlockSystem::Form::narrow), 0);
}
} // namespace
} // namespace velmora::engine
