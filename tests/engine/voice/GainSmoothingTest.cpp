#include "engine/voice/GainSmoothing.h"

#include "tests/engine/voice/VectorKernelsScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace velmora::engine
{
namespace
{
constexpr double rate = 48000.0;
constexpr int callLength = 1500; // past sixteen segments, so that a single fill goes in parts

/** Each sample's gain worked out on its own: the pole to the power of the sample's segment start, in
    double, times the table's power within the segment, added to the target. */
std::vector<float> expectedGains (float start, float target)
{
    const auto coefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.006 * rate)));
    const auto pole = 1.0 - static_cast<double> (coefficient);
    float powers[GainSmoothing::segmentLength];
    auto power = 1.0;
    for (auto& p : powers)
        p = static_cast<float> (power *= pole);
    const auto segmentPole = power;

    std::vector<float> gains ((size_t) callLength);
    auto segmentPower = 1.0;
    for (int i = 0; i < callLength; ++i)
    {
        if (i > 0 && i % GainSmoothing::segmentLength == 0)
            segmentPower *= segmentPole;
        const auto scale = static_cast<float> ((static_cast<double> (start) - target) * segmentPower);
        const volatile float product = scale * powers[i % GainSmoothing::segmentLength];
        gains[(size_t) i] = target + product;
    }
    return gains;
}

/** One call's gains, filled in pieces of the given lengths in turn (the last one repeated to the end). */
std::vector<float> filledGains (const GainSmoothing& smoothing, float start, float target,
                                const std::vector<int>& pieces, float& current)
{
    std::vector<float> gains ((size_t) callLength, -1.0f);
    GainSmoothing::Ramp ramp (smoothing, start, target);
    size_t piece = 0;
    for (int done = 0; done < callLength;)
    {
        const auto n = std::min (pieces[std::min (piece++, pieces.size() - 1)], callLength - done);
        ramp.fill (done, gains.data() + done, n);
        done += n;
    }
    current = ramp.current();
    return gains;
}

// However a render call splits its samples into fills, and whichever kernels the processor takes, each
// sample's gain is the one its place in the call gives, to the bit: across segment ends, in pieces
// shorter than a segment, in one piece longer than the scales a fill keeps at once, and with no samples.
TEST (GainSmoothingRamp, FillsEverySampleWithItsOwnGainInAnyPiecesAndKernels)
{
    struct Case
    {
        const char* name;
        std::vector<int> pieces;
    };
    const Case cases[] = {
        { "one piece", { callLength } },
        { "blocks of 512", { 512 } },
        { "pieces of 7", { 7 } },
        { "one short of a segment, then one", { 63, 1 } },
        { "an empty piece between others", { 100, 0, 37 } },
        { "one sample at a time", { 1 } },
    };
    const engine::VectorKernels levels[] = { VectorKernels::sse2, VectorKernels::avx, VectorKernels::avx2Fma,
                                             VectorKernels::avx512 };

    GainSmoothing smoothing;
    smoothing.prepare (rate);
    for (const auto [start, target] : { std::pair{ 0.25f, 0.8f }, std::pair{ 1.0f, 0.0f }, std::pair{ -0.5f, 0.3f } })
    {
        const auto expected = expectedGains (start, target);
        for (const auto level : levels)
        {
            if (! test::processorTakes (level))
                continue;
            const test::VectorKernelsScope scope (level);
            for (const auto& c : cases)
            {
                SCOPED_TRACE (::testing::Message() << c.name << " with " << test::instructionSetsOf (level) << ", from "
                                                   << start << " to " << target);
                auto current = 0.0f;
                const auto gains = filledGains (smoothing, start, target, c.pieces, current);
                ASSERT_EQ (0, std::memcmp (gains.data(), expected.data(), gains.size() * sizeof (float)));
                EXPECT_EQ (expected.back(), current);
            }
        }
    }
}

TEST (GainSmoothingRamp, ReachesTheTargetAndKeepsTheStartBeforeAnyFill)
{
    GainSmoothing smoothing;
    smoothing.prepare (rate);
    GainSmoothing::Ramp ramp (smoothing, 0.2f, 0.9f);
    EXPECT_EQ (0.2f, ramp.current());

    std::vector<float> gains (4800);
    ramp.fill (0, gains.data(), (int) gains.size());
    // A 6 ms time constant: after 100 ms the gain is the target within a float's rounding.
    EXPECT_NEAR (0.9f, gains.back(), 1.0e-6f);
    EXPECT_GT (gains[0], 0.2f);
    EXPECT_LT (gains[0], gains[100]);
}
} // namespace
} // namespace velmora::engine
