#include "engine/voice/SamplerVoiceKernels.h"

#include "tests/engine/voice/VectorKernelsScope.h"
#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace velmora::engine::voice_detail
{
namespace
{
using Mode = SampleInterpolationMode;

bool sameBits (double a, double b)
{
    return std::bit_cast<std::uint64_t> (a) == std::bit_cast<std::uint64_t> (b);
}

bool sameBits (float a, float b)
{
    return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b);
}

SampleReadRange oneShot (int length)
{
    return { length, false, 0, 0 };
}

SampleReadRange looped (int length, int loopStart, int loopEnd)
{
    return { length, true, loopStart, loopEnd };
}

/** A run of read positions: n positions from position at a constant step over a read range. */
struct RunCase
{
    const char* name;
    SampleReadRange range;
    double position;
    double step;
    int n;
};

TEST (SamplerVoiceKernels, PositionsSideBySideEqualTheOnesInOrder)
{
    // The side-by-side form must give the positions, count, end flag and next position of the form
    // that adds one step at a time, to the bit: ends and wraps anywhere in the run, steps of 1 from
    // whole and fractional frames, steps it declines (0, negative, NaN) and positions it declines.
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    const RunCase cases[] = {
        { "one-shot inside", oneShot (10000), 100.0, 1.0, 64 },
        { "one-shot from a fraction", oneShot (10000), 100.25, 1.0, 64 },
        { "one-shot at a fractional step", oneShot (10000), 3.5, 1.0594630943592953, 64 },
        { "one-shot ending inside the run", oneShot (1000), 960.0, 1.0, 64 },
        { "one-shot ending at a slow step", oneShot (1000), 990.3, 0.37, 64 },
        { "one-shot already at its end", oneShot (1000), 998.0, 1.0, 64 },
        { "one-shot ending on the last sample", oneShot (1000), 935.0, 1.0, 64 },
        { "loop not reached", looped (10000, 100, 5000), 200.0, 1.0, 64 },
        { "loop wrapping inside the run", looped (10000, 100, 5000), 4970.0, 1.0, 64 },
        { "loop wrapping on the last step", looped (10000, 100, 5000), 4936.0, 1.0, 64 },
        { "short loop wrapping several times", looped (1000, 500, 510), 505.5, 1.5, 64 },
        { "start past the loop's end", looped (10000, 100, 5000), 6000.0, 1.0, 64 },
        { "a loop without length", looped (10000, 100, 100), 150.0, 1.0, 64 },
        { "a fast step", oneShot (100000), 17.0, 7.25, 61 },
        { "a short run", oneShot (10000), 12.0, 1.0, 3 },
        { "a whole frame near the int range", oneShot (std::numeric_limits<int>::max()), 2147483600.0, 1.0, 64 },
        { "no step", oneShot (10000), 10.0, 0.0, 64 },
        { "a falling step", looped (10000, 100, 5000), 300.0, -1.0, 64 },
        { "a NaN step", oneShot (10000), 10.0, nan, 64 },
        { "a NaN position", oneShot (10000), nan, 1.0, 64 },
    };

    for (const auto& c : cases)
        for (const auto fill : { true, false })
        {
            SCOPED_TRACE (testing::Message() << c.name << (fill ? "" : ", whole frames left unwritten"));
            double expected[64], actual[64];
            auto expectedPosition = c.position, actualPosition = c.position;
            auto expectedCount = c.n, actualCount = c.n;
            auto run = PositionRun::any;

            const auto expectedEnd =
                constantStepPositionsInOrder (expectedPosition, c.step, c.range, expected, expectedCount);
            const auto actualEnd =
                constantStepPositions (actualPosition, c.step, c.range, actual, actualCount, run, fill);

            EXPECT_EQ (actualEnd, expectedEnd);
            ASSERT_EQ (actualCount, expectedCount);
            EXPECT_TRUE (sameBits (actualPosition, expectedPosition)) << actualPosition << " " << expectedPosition;
            for (int j = 0; j < expectedCount; ++j)
            {
                const auto value = run == PositionRun::wholeFrames && ! fill ? actual[0] + j : actual[j];
                ASSERT_TRUE (sameBits (value, expected[j])) << "position " << j;
                if (run != PositionRun::any && j > 0)
                {
                    EXPECT_GE (value, actual[0]);
                }
            }
            if (run == PositionRun::wholeFrames && expectedCount > 0)
            {
                EXPECT_EQ (expected[0], std::floor (expected[0]));
            }
        }
}

TEST (SamplerVoiceKernels, ReadsOfKnownRunsEqualTheReadsOfAnyPositions)
{
    // What the caller knows of the positions (rising, whole frames) only takes shortcuts: the frames
    // equal those read without that knowledge, one position at a time, to the bit, with and without a
    // volume, near the sample's edges and across a loop's wrap.
    const auto sample = test::makeSineSample (431.0, 3000);
    const auto& buffer = sample->getBuffer();
    DirectFrames reader{ buffer.getReadPointer (0), buffer.getReadPointer (1) };

    const RunCase cases[] = {
        { "whole frames inside", oneShot (3000), 1000.0, 1.0, 64 },
        { "whole frames from the first frame", oneShot (3000), 0.0, 1.0, 64 },
        { "whole frames to the end", oneShot (3000), 2950.0, 1.0, 64 },
        { "whole frames, an odd count", oneShot (3000), 77.0, 1.0, 13 },
        { "a fraction at unit steps", oneShot (3000), 1000.625, 1.0, 64 },
        { "a fifth up", oneShot (3000), 10.3, 1.4983070768766815, 64 },
        { "an octave down", oneShot (3000), 1.0, 0.5, 64 },
        { "whole frames before a loop", looped (3000, 1000, 2000), 940.0, 1.0, 64 },
        { "whole frames inside a loop", looped (3000, 1000, 2000), 1500.0, 1.0, 64 },
        { "a wrapping loop", looped (3000, 1000, 2000), 1980.0, 1.0, 64 },
    };

    for (const auto mode : { Mode::normal, Mode::high })
        for (const auto& c : cases)
            for (const auto volume : { 1.0f, 0.7f })
            {
                SCOPED_TRACE (testing::Message()
                              << sampleInterpolationModeText (mode) << ", " << c.name << ", volume " << volume);
                double positions[64], reference[64];
                auto position = c.position, referencePosition = c.position;
                auto n = c.n, referenceCount = c.n;
                auto run = PositionRun::any;
                constantStepPositions (position, c.step, c.range, positions, n, run, false);
                constantStepPositionsInOrder (referencePosition, c.step, c.range, reference, referenceCount);
                ASSERT_EQ (n, referenceCount);

                float left[64], right[64];
                if (mode == Mode::high)
                {
                    const auto zones = InteriorZones::of<Mode::high> (c.range);
                    readFrames<Mode::high> (reader, c.range, zones, positions, n, left, right, run, volume);
                }
                else
                {
                    const auto zones = InteriorZones::of<Mode::normal> (c.range);
                    readFrames<Mode::normal> (reader, c.range, zones, positions, n, left, right, run, volume);
                }

                for (int j = 0; j < n; ++j)
                {
                    float expectedLeft, expectedRight;
                    if (mode == Mode::high)
                        readInterpolated<Mode::high> (reader, c.range, reference[j], expectedLeft, expectedRight);
                    else
                        readInterpolated<Mode::normal> (reader, c.range, reference[j], expectedLeft, expectedRight);
                    if (volume != 1.0f)
                    {
                        expectedLeft *= volume;
                        expectedRight *= volume;
                    }
                    ASSERT_TRUE (sameBits (left[j], expectedLeft)) << "sample " << j;
                    ASSERT_TRUE (sameBits (right[j], expectedRight)) << "sample " << j;
                }
            }
}
TEST (SamplerVoiceKernels, GainedSamplesAddAsTheProductsWrittenOut)
{
    // The wide groups of eight and the tail give out + in * gain * level * glide, left to right, to the
    // bit, for counts below, at and past a group; the fused groups within a rounding of it.
    for (const auto kernels : { VectorKernels::avx, VectorKernels::avx2Fma })
    for (const auto n : { 0, 5, 8, 13, 64 })
    {
        const test::VectorKernelsScope scope (kernels);
        const auto fused = vectorKernelsUseFma();
        SCOPED_TRACE (testing::Message() << n << " samples" << (fused ? ", fused" : ""));
        std::vector<float> in ((size_t) n), levels ((size_t) n), out ((size_t) n), expected ((size_t) n);
        for (int j = 0; j < n; ++j)
        {
            in[(size_t) j] = std::sin (0.37f * (float) j) * 0.9f;
            levels[(size_t) j] = 1.0f / (1.0f + 0.11f * (float) j);
            out[(size_t) j] = expected[(size_t) j] = 0.3f - 0.01f * (float) j;
        }
        const auto start = out;
        const auto gain = 0.6180339f, glide = 0.97f;
        for (int j = 0; j < n; ++j)
            expected[(size_t) j] += in[(size_t) j] * gain * levels[(size_t) j] * glide;

        addGainedSamples (in.data(), gain, levels.data(), glide, out.data(), n);
        for (int j = 0; j < n; ++j)
            if (fused)
                ASSERT_NEAR (out[(size_t) j], expected[(size_t) j],
                             1.0e-6f * (std::abs (start[(size_t) j]) + std::abs (in[(size_t) j])))
                    << "sample " << j;
            else
                ASSERT_TRUE (sameBits (out[(size_t) j], expected[(size_t) j])) << "sample " << j;
    }
}
} // namespace
} // namespace velmora::engine::voice_detail
