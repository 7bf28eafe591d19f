#include "engine/voice/CompactFrameConversion.h"
#include "engine/voice/SamplerVoiceWideKernels.h"

#include "tests/engine/voice/VectorKernelsScope.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#if VELMORA_VOICE_SSE2 && defined(__GNUC__) && defined(__x86_64__)
namespace velmora::engine::voice_detail
{
namespace
{
constexpr int wideReadFrames = 4000;

/** One lane of the 512-bit reads written out: the frame and fraction of the position, the cubic
    weights and the spline's multiply-adds in the kernel's order (or the linear blend as one
    multiply-add), then the frames' unit and the volume as the reads apply them. */
float wideReadLane (bool cubic, const float* frames, double position, float unit, float volume)
{
    const auto i = static_cast<int> (position);
    const auto f = static_cast<float> (position - std::trunc (position));
    float value;
    if (cubic)
    {
        const auto f2 = f * f;
        const auto f3 = f2 * f;
        const auto before = std::fma (-0.5f, f3 + f, f2);
        const auto at = std::fma (-2.5f, f2, std::fma (1.5f, f3, 1.0f));
        const auto next = std::fma (-1.5f, f3, std::fma (2.0f, f2, 0.5f * f));
        const auto after = 0.5f * (f3 - f2);
        value = std::fma (after, frames[i + 2],
                          std::fma (next, frames[i + 1], std::fma (at, frames[i], before * frames[i - 1])));
    }
    else
    {
        value = std::fma (frames[i + 1] - frames[i], f, frames[i]);
    }

    const auto foldable = foldsIntoOneMultiply (unit, volume);
    if (unit != 1.0f || volume != 1.0f)
        value *= foldable ? unit * volume : unit;
    if (volume != 1.0f && ! foldable)
        value *= volume;
    return value;
}

/** A run of read positions for the reads: a constant step from an origin (worked out by the reads),
    or listed ones that fall back between groups of eight or come back to frames read before. */
struct WideReadCase
{
    const char* name;
    double origin;
    double step;
    int count;
    enum Form
    {
        stepped,
        fallingBack,
        revisiting
    } form = stepped;
};

std::vector<double> wideReadPositions (const WideReadCase& c)
{
    std::vector<double> positions ((size_t) c.count);
    for (int j = 0; j < c.count; ++j)
    {
        auto& p = positions[(size_t) j];
        if (c.form == WideReadCase::stepped)
            p = c.origin + static_cast<double> (j) * c.step;
        else if (c.form == WideReadCase::fallingBack)
            // Rising in each group of eight, as the reads take them, falling back between them.
            p = j == 0 ? c.origin : positions[(size_t) j - 1] + c.step * (j % 8 == 0 ? -2.3 : 1.1);
        else
            // Every third group of sixteen reads again the frames the first one read.
            p = c.origin + static_cast<double> ((j / 16) % 3 * 16 + j % 16) * c.step;
    }
    return positions;
}

/** The fused read levels: the 256-bit cubic reads with fused multiply-adds and the 512-bit ones. */
class WideReads : public testing::TestWithParam<VectorKernels>
{
protected:
    void SetUp() override
    {
        if (! test::processorTakes (GetParam()))
            GTEST_SKIP() << "this processor has no " << test::instructionSetsOf (GetParam());
    }
};

TEST_P (WideReads, GiveEachLaneItsOwnKernelToTheBit)
{
    // The fused reads give every sample the value of its own lane's kernel, to the bit, however
    // they come by its frames: consecutive frames, frames within one or two windows of the lanes
    // before (at rates near 1, where windows go from one group to the next, below and above 1 and
    // with the lanes drifting across a window's edge), a window per tap, frames gathered lane by
    // lane, the last groups before the end of the frames there are, positions that fall back between
    // groups of eight (a loop's wrap) or come back to frames read before, a last group of eight; 16-bit and float frames (these from an
    // offset into the sample), stereo and mono, at full volume, at a volume and at one too small
    // to fold into the frames' unit.
    const WideReadCase cases[] = {
        { "a run at a rate of 1 from a fraction", 100.37, 1.0, 512 },
        { "a run a little above 1", 100.37, 1.012, 512 },
        { "a run a little below 1", 1000.81, 0.988, 512 },
        { "a run just inside a sixteenth above 1", 20.5, 1.062, 512 },
        { "a run just inside a sixteenth below 1", 1200.02, 0.938, 512 },
        { "a semitone up", 10.3, 1.0594630943592953, 512 },
        { "a semitone down", 10.3, 0.9438743126816935, 512 },
        { "from the first frame the kernel may read around", 1.0, 0.993, 256 },
        { "a fifth up", 300.9, 1.4983070768766815, 256 },
        { "an octave up", 901.6, 2.0, 256 },
        { "far up", 30.7, 7.25, 256 },
        { "an octave down", 1.0, 0.5, 256 },
        { "into the last frames a little above 1", wideReadFrames - 520.6, 1.009, 512 },
        { "into the last frames a little below 1", wideReadFrames - 500.6, 0.991, 496 },
        { "two groups of sixteen and one of eight", 420.6, 1.004, 40 },
        { "falling back between groups of eight", 500.4, 0.99, 256, WideReadCase::fallingBack },
        { "falling back, a little above 1", 900.7, 1.01, 256, WideReadCase::fallingBack },
        { "coming back to frames read before", 700.2, 1.003, 256, WideReadCase::revisiting },
        { "coming back, consecutive frames", 800.0, 1.0, 256, WideReadCase::revisiting },
    };

    std::vector<std::int16_t> compact ((size_t) (2 * wideReadFrames));
    std::vector<float> floats ((size_t) (2 * wideReadFrames)), wholeNumbers ((size_t) (2 * wideReadFrames));
    std::uint32_t seed = 12345u;
    for (size_t k = 0; k < compact.size(); ++k)
    {
        seed = seed * 1664525u + 1013904223u;
        compact[k] = static_cast<std::int16_t> (seed >> 16);
        wholeNumbers[k] = static_cast<float> (compact[k]);
        floats[k] = static_cast<float> (static_cast<std::int32_t> (seed)) / 2147483648.0f;
    }
    if (compact.size() > 20)
    {
        compact[10] = -32768;
        wholeNumbers[10] = -32768.0f;
        compact[11] = 32767;
        wholeNumbers[11] = 32767.0f;
    }
    constexpr int offset = 7; // the float frames' first frame in l and r

    const auto wide = GetParam() == VectorKernels::avx512;
    for (const auto cubic : { true, false })
        for (const auto& c : cases)
            for (const auto isCompact : { true, false })
                for (const auto mono : { false, true })
                    for (const auto volume : { 1.0f, 0.7f, 1.0e-36f })
                    {
                        // The float frames hold none before the offset, so none for the kernel's first tap;
                        // the 256-bit reads have no linear kernel and take whole groups of eight.
                        if ((! isCompact && c.origin < offset + 1) || (! wide && (! cubic || c.count % 8 != 0)))
                            continue;
                        SCOPED_TRACE (testing::Message() << (cubic ? "cubic, " : "linear, ") << c.name
                                                         << (isCompact ? ", 16-bit" : ", float")
                                                         << (mono ? ", mono" : ", stereo") << ", volume " << volume);
                        const auto positions = wideReadPositions (c);
                        std::vector<float> left ((size_t) c.count), right ((size_t) c.count);
                        const auto stepped = c.form == WideReadCase::stepped;
                        const auto* modelLeft = isCompact ? wholeNumbers.data() : floats.data();
                        const auto* modelRight = mono ? modelLeft : modelLeft + wideReadFrames;

                        if (! wide)
                        {
                            const auto* l = floats.data() + offset;
                            const auto* r = mono ? l : l + wideReadFrames;
                            const auto* cl = compact.data();
                            const auto* cr = mono ? cl : cl + wideReadFrames;
                            if (isCompact && stepped)
                                interpolateFusedRun8 (cl, cr, wideReadFrames, c.origin, c.step, 0, c.count, volume,
                                                      left.data(), right.data());
                            else if (isCompact)
                                interpolateFused8 (cl, cr, wideReadFrames, positions.data(), c.count, volume,
                                                   left.data(), right.data());
                            else if (stepped)
                                interpolateFusedRun8 (l, r, offset, wideReadFrames - offset, c.origin, c.step, 0,
                                                      c.count, volume, left.data(), right.data());
                            else
                                interpolateFused8 (l, r, offset, wideReadFrames - offset, positions.data(), c.count,
                                                   volume, left.data(), right.data());
                        }
                        else if (isCompact)
                        {
                            const auto* l = compact.data();
                            const auto* r = mono ? l : l + wideReadFrames;
                            if (stepped)
                                interpolateFusedRun16 (cubic, l, r, wideReadFrames, c.origin, c.step, 0, c.count,
                                                       volume, left.data(), right.data());
                            else
                                interpolateFused16 (cubic, l, r, wideReadFrames, positions.data(), c.count, volume,
                                                    left.data(), right.data());
                        }
                        else
                        {
                            const auto* l = floats.data() + offset;
                            const auto* r = mono ? l : l + wideReadFrames;
                            if (stepped)
                                interpolateFusedRun16 (cubic, l, r, offset, wideReadFrames - offset, c.origin, c.step,
                                                       0, c.count, volume, left.data(), right.data());
                            else
                                interpolateFused16 (cubic, l, r, offset, wideReadFrames - offset, positions.data(),
                                                    c.count, volume, left.data(), right.data());
                        }

                        const auto unit = isCompact ? CompactChannels::compactUnit : 1.0f;
                        for (int j = 0; j < c.count; ++j)
                        {
                            const auto position = positions[(size_t) j];
                            const auto expectedLeft = wideReadLane (cubic, modelLeft, position, unit, volume);
                            const auto expectedRight = wideReadLane (cubic, modelRight, position, unit, volume);
                            ASSERT_EQ (std::bit_cast<std::uint32_t> (left[(size_t) j]),
                                       std::bit_cast<std::uint32_t> (expectedLeft))
                                << "sample " << j << " at " << position << ": " << left[(size_t) j] << " against "
                                << expectedLeft;
                            ASSERT_EQ (std::bit_cast<std::uint32_t> (right[(size_t) j]),
                                       std::bit_cast<std::uint32_t> (expectedRight))
                                << "sample " << j << " at " << position;
                        }
                    }
}

INSTANTIATE_TEST_SUITE_P (SamplerVoiceWideReads, WideReads, testing::Values (VectorKernels::avx2Fma, VectorKernels::avx512),
                          [] (const testing::TestParamInfo<VectorKernels>& kernels)
                          { return kernels.param == VectorKernels::avx512 ? "avx512" : "avx2Fma"; });
} // namespace
} // namespace velmora::engine::voice_detail
#endif
