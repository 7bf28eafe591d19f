#include "engine/voice/SamplerVoiceKernels.h"

#include "tests/engine/voice/VectorKernelsScope.h"
#include "tests/support/VoiceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string_view>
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
        for (const auto fill : { 0, 1, 2 })
        {
            // Everything written; whole frames left unwritten; known runs of either kind left unwritten.
            const auto fillWholeFrames = fill == 0, fillRising = fill < 2;
            SCOPED_TRACE (testing::Message() << c.name
                                             << (fill == 0 ? "" : fill == 1 ? ", whole frames left unwritten"
                                                                            : ", known runs left unwritten"));
            double expected[64], actual[64];
            auto expectedPosition = c.position, actualPosition = c.position;
            auto expectedCount = c.n, actualCount = c.n;
            auto run = PositionRun::any;

            const auto expectedEnd =
                constantStepPositionsInOrder (expectedPosition, c.step, c.range, expected, expectedCount);
            const auto actualEnd =
                constantStepPositions (actualPosition, c.step, c.range, actual, actualCount, run, fillWholeFrames,
                                       fillRising);

            EXPECT_EQ (actualEnd, expectedEnd);
            ASSERT_EQ (actualCount, expectedCount);
            EXPECT_TRUE (sameBits (actualPosition, expectedPosition)) << actualPosition << " " << expectedPosition;
            for (int j = 0; j < expectedCount; ++j)
            {
                // Left unwritten, a known run's positions are the first one plus a multiple of the step.
                const auto unwritten = (run == PositionRun::wholeFrames && ! fillWholeFrames) ||
                                       (run == PositionRun::rising && ! fillRising);
                const auto value = unwritten && j > 0 ? actual[0] + j * c.step : actual[j];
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
    // volume, near the sample's edges and across a loop's wrap. The 128- and 256-bit kernels without
    // fused multiply-adds, which round as the one-at-a-time kernel does.
    const test::VectorKernelsScope narrow (VectorKernels::avx);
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
/** Reads n positions with the kernels held to the given set, through direct pointers or page spans. */
template <Mode M>
void readWith (VectorKernels kernels, const SampleData& sample, bool paged, const SampleReadRange& range,
               const double* positions, int n, PositionRun run, float volume, double step, float* left, float* right)
{
    const test::VectorKernelsScope scope (kernels);
    const auto zones = InteriorZones::of<M> (range);
    if (paged)
    {
        SpanFrames reader (sample);
        readFrames<M> (reader, range, zones, positions, n, left, right, run, volume, step);
        return;
    }

    const auto& buffer = sample.getBuffer();
    DirectFrames reader{ buffer.getReadPointer (0), buffer.getReadPointer (buffer.getNumChannels() >= 2 ? 1 : 0) };
    readFrames<M> (reader, range, zones, positions, n, left, right, run, volume, step);
}

/** The fused kernel levels: the 256-bit reads with fused multiply-adds and the 512-bit ones. */
class FusedReads : public testing::TestWithParam<VectorKernels>
{
protected:
    void SetUp() override
    {
        if (! test::processorTakes (GetParam()))
            GTEST_SKIP() << "this processor has no " << test::instructionSetsOf (GetParam());
    }
};

TEST_P (FusedReads, MatchTheNarrowReads)
{
    // The fused reads work out each lane's frame and fraction from its own position and load the
    // frames around it (the 256-bit form only the cubic ones, the 512-bit one both): within 1e-6 of
    // full scale of the 128-bit reads at rates below, near and above 1 (consecutive frames, one
    // window, a window per frame, or none), near the buffer's edges and a loop's wrap (between the
    // two halves of sixteen lanes too), for rising runs (their positions written, or worked out from
    // the first one and the step) and for positions that wobble or fall, counts that leave a last
    // group of eight or fewer, stereo and mono, preloaded and paged (spans of 100 frames, one page
    // missing).
    const auto fusedKernels = GetParam();
    constexpr int length = 3000;
    const RunCase cases[] = {
        { "an octave down", oneShot (length), 1.0, 0.5, 64 },
        { "slowly", oneShot (length), 500.3, 0.37, 64 },
        { "a semitone up", oneShot (length), 10.3, 1.0594630943592953, 64 },
        { "a semitone down", oneShot (length), 10.3, 0.9438743126816935, 64 },
        { "a semitone down from the first frame", oneShot (length), 0.4, 0.9438743126816935, 64 },
        { "two semitones up to the end", oneShot (length), length - 75.6, 1.122462048309373, 64 },
        { "two semitones down to the end", oneShot (length), length - 64.2, 0.8908987181403393, 64 },
        { "a fraction at unit steps", oneShot (length), 1000.625, 1.0, 64 },
        { "a fifth up", oneShot (length), 1500.9, 1.4983070768766815, 64 },
        { "a major sixth up", oneShot (length), 1200.4, 1.8, 64 },
        { "nearly two octaves up", oneShot (length), 700.1, 1.97, 64 },
        { "an octave up", oneShot (length), 901.6, 2.0, 64 },
        { "just past an octave up", oneShot (length), 333.3, 2.07, 64 },
        { "far up", oneShot (length), 30.7, 7.25, 64 },
        { "to the end", oneShot (length), length - 90.4, 1.31, 64 },
        { "to the end, fast", oneShot (length), length - 300.2, 4.6, 64 },
        { "from the first frame", oneShot (length), 0.0, 1.12, 64 },
        { "a wrapping loop", looped (length, 1000, 2000), 1930.2, 1.0594630943592953, 64 },
        { "a loop wrapping after 36", looped (length, 1000, 2000), 1962.7, 1.0594630943592953, 64 },
        { "a loop wrapping a semitone down", looped (length, 1000, 2000), 1960.1, 0.9438743126816935, 64 },
        { "a loop wrapping between two groups of eight", looped (length, 1000, 2000), 1974.8, 3.3, 64 },
        { "a short loop", looped (length, 1000, 1040), 1010.5, 1.7, 64 },
        { "a short loop, fast", looped (length, 1000, 1040), 1003.2, 3.9, 64 },
        { "an odd count", oneShot (length), 200.2, 0.93, 29 },
        { "two groups of sixteen and one of eight", oneShot (length), 420.6, 1.2, 40 },
    };

    const auto audio = [] (int channels)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        for (int c = 0; c < channels; ++c)
            for (int f = 0; f < length; ++f)
                buffer.setSample (c, f, 0.5f * (float) std::sin (0.0731 * f + c) + 0.3f * (float) std::sin (0.61 * f));
        return buffer;
    };

    auto differing = 0;
    for (const auto channels : { 2, 1 })
        for (const auto paged : { false, true })
        {
            std::shared_ptr<const SampleData> sample;
            if (paged)
                sample = std::make_shared<test::PagedTestSampleData> (audio (channels), 100, std::set<int>{ 17 });
            else
                sample = std::make_shared<ImportedSampleData> (juce::File ("/fused.wav"), audio (channels), 48000.0);

            for (const auto mode : { Mode::normal, Mode::high })
                for (const auto& c : cases)
                    for (const auto form : { "written", "worked out", "wobbling" })
                        for (const auto volume : { 1.0f, 0.7f })
                        {
                            SCOPED_TRACE (testing::Message()
                                          << sampleInterpolationModeText (mode) << ", " << c.name << ", " << channels
                                          << " channels" << (paged ? ", paged" : "") << ", " << form
                                          << ", volume " << volume);
                            const auto wobbles = form == std::string_view ("wobbling");
                            const auto workedOut = form == std::string_view ("worked out");
                            double positions[64];
                            auto position = c.position;
                            auto n = c.n;
                            auto run = PositionRun::any;
                            constantStepPositions (position, c.step, c.range, positions, n, run, true, ! workedOut);
                            const auto step = workedOut ? c.step : 0.0;
                            if (wobbles)
                            {
                                // A pitch that moves: every fifth position steps back a little. The
                                // run stops where the sample ends or the loop would wrap.
                                const auto end = c.range.loop ? c.range.loopEnd : c.range.length - 2;
                                for (int j = 1; j < n; ++j)
                                {
                                    positions[j] = positions[j - 1] + c.step * (j % 5 == 0 ? -0.2 : 1.1);
                                    if (positions[j] >= end)
                                    {
                                        n = j;
                                        break;
                                    }
                                }
                                run = PositionRun::any;
                            }

                            float narrowLeft[64], narrowRight[64], fusedLeft[64], fusedRight[64];
                            if (mode == Mode::high)
                            {
                                readWith<Mode::high> (VectorKernels::sse2, *sample, paged, c.range, positions, n, run,
                                                      volume, step, narrowLeft, narrowRight);
                                readWith<Mode::high> (fusedKernels, *sample, paged, c.range, positions, n, run, volume,
                                                      step, fusedLeft, fusedRight);
                            }
                            else
                            {
                                readWith<Mode::normal> (VectorKernels::sse2, *sample, paged, c.range, positions, n,
                                                        run, volume, step, narrowLeft, narrowRight);
                                readWith<Mode::normal> (fusedKernels, *sample, paged, c.range, positions, n, run,
                                                        volume, step, fusedLeft, fusedRight);
                            }

                            for (int j = 0; j < n; ++j)
                            {
                                ASSERT_NEAR (fusedLeft[j], narrowLeft[j], 1.0e-6f) << "sample " << j;
                                ASSERT_NEAR (fusedRight[j], narrowRight[j], 1.0e-6f) << "sample " << j;
                                differing += sameBits (fusedLeft[j], narrowLeft[j]) ? 0 : 1;
                            }
                        }
        }

    // The fused kernels ran: they round differently from the narrow ones now and then.
    EXPECT_GT (differing, 0);
}

INSTANTIATE_TEST_SUITE_P (SamplerVoiceKernels, FusedReads, testing::Values (VectorKernels::avx2Fma, VectorKernels::avx512),
                          [] (const testing::TestParamInfo<VectorKernels>& info)
                          { return info.param == VectorKernels::avx512 ? "avx512" : "avx2Fma"; });

TEST (SamplerVoiceKernels, GainedSamplesAddAsTheProductsWrittenOut)
{
    // The wide groups of eight and the tail give out + in * gain * level * glide, left to right, to the
    // bit, for counts below, at and past a group; the fused groups within a rounding of it.
    for (const auto kernels : { VectorKernels::avx, VectorKernels::avx2Fma, VectorKernels::avx512 })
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
