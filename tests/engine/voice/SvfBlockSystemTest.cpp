#include "engine/voice/SvfBlockSystem.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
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

struct Run
{
    std::vector<float> left, right;
    float l[2], r[2];
    bool finite;
};

Run runOf (const SvfBlockSystem& system, std::vector<float> left, std::vector<float> right, SvfBlockSystem::Form form)
{
    Run run{ std::move (left), std::move (right), { 0.01f, -0.02f }, { 0.03f, 0.0f }, false };
    run.finite = system.run (run.left.data(), run.right.data(), (int) run.left.size(), run.l, run.r, form);
    return run;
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
    // The multiply-add form rounds fewer times, so it may differ in the last bits: over a long run of
    // a resonant section every output stays within 1e-6 of the 128-bit form's, relative to the signal.
    if (! SvfBlockSystem::hasFusedForm())
        GTEST_SKIP() << "this processor has no fused multiply-add form";

    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (const auto type : { 1, 3, 5 })
        for (const auto resonanceDb : { 0.0f, 12.0f })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << ", resonance " << resonanceDb);
            constexpr int length = 4099;
            std::vector<float> left (length), right (length);
            for (int i = 0; i < length; ++i)
            {
                left[(size_t) i] = noise (random);
                right[(size_t) i] = 0.25f * noise (random);
            }

            SvfBlockSystem system;
            system.build (coefficientsFor (900.0f, resonanceDb, type));
            const auto fused = runOf (system, left, right, SvfBlockSystem::Form::widest);
            const auto narrow = runOf (system, left, right, SvfBlockSystem::Form::narrow);
            EXPECT_TRUE (fused.finite);

            auto peak = 0.0f, worst = 0.0f;
            for (int i = 0; i < length; ++i)
            {
                peak = std::max ({ peak, std::abs (narrow.left[(size_t) i]), std::abs (narrow.right[(size_t) i]) });
                worst = std::max ({ worst, std::abs (fused.left[(size_t) i] - narrow.left[(size_t) i]),
                                    std::abs (fused.right[(size_t) i] - narrow.right[(size_t) i]) });
            }
            EXPECT_LE (worst, 1.0e-6f * peak);
        }
}
} // namespace
} // namespace velmora::engine
