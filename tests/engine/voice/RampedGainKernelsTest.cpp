#include "engine/voice/RampedGainKernels.h"
#include "engine/voice/SamplerVoiceWideKernels.h"

#include "tests/engine/voice/VectorKernelsScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace velmora::engine::voice_detail
{
namespace
{
constexpr int callLength = 1300;

struct Channels
{
    std::vector<float> left, right, levels, outLeft, outRight;
};

Channels makeChannels()
{
    Channels c;
    for (int j = 0; j < callLength; ++j)
    {
        c.left.push_back (0.9f * (float) std::sin (0.031 * j));
        c.right.push_back (0.7f * (float) std::cos (0.017 * j));
        c.levels.push_back (1.0f - 0.0004f * (float) j);
        c.outLeft.push_back (0.01f * (float) (j % 7));
        c.outRight.push_back (-0.02f * (float) (j % 5));
    }
    return c;
}

// The one-pass moving-gain stage adds to each output what filling the ramps and gaining each channel
// with them adds, to the bit, and leaves the ramps where the fills leave them: with one curve for both
// channels or two, an envelope's levels or a settled level, a glide gain, and calls that start inside a
// segment and end inside a group of sixteen.
TEST (RampedGainKernels, AddWhatTheFilledRampsAndTheGainStageAdd)
{
    if (! test::processorTakes (VectorKernels::avx512))
        GTEST_SKIP() << "the processor has no " << test::instructionSetsOf (VectorKernels::avx512);

    struct Case
    {
        const char* name;
        float startLeft, startRight, targetLeft, targetRight;
        bool levelled;
        float glideGain;
        std::vector<int> pieces; // the calls' lengths in turn, the last one repeated to the end
    };
    const Case cases[] = {
        { "one curve, blocks of 512", 0.3f, 0.3f, 0.8f, 0.8f, false, 1.0f, { 512 } },
        { "two curves with levels", 0.3f, 0.5f, 0.8f, 0.1f, true, 1.0f, { 512 } },
        { "two curves, odd calls, a glide gain", 0.9f, 0.2f, 0.1f, 0.6f, true, 0.75f, { 37, 100, 7 } },
        { "one curve, one call past sixteen segments", 1.0f, 1.0f, 0.0f, 0.0f, true, 1.0f, { callLength } },
        { "one sample at a time", 0.4f, 0.6f, 0.5f, 0.5f, false, 1.0f, { 1 } },
    };

    GainSmoothing smoothing;
    smoothing.prepare (48000.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto expected = makeChannels(), fused = expected;
        GainSmoothing::StereoRamp filledRamp (smoothing, c.startLeft, c.startRight, c.targetLeft, c.targetRight);
        GainSmoothing::StereoRamp fusedRamp (smoothing, c.startLeft, c.startRight, c.targetLeft, c.targetRight);
        std::vector<float> gainsLeft ((size_t) callLength), gainsRight ((size_t) callLength);

        size_t piece = 0;
        for (int done = 0; done < callLength;)
        {
            const auto n = std::min (c.pieces[std::min (piece++, c.pieces.size() - 1)], callLength - done);
            const auto* levels = c.levelled ? expected.levels.data() + done : nullptr;
            {
                const test::VectorKernelsScope scope (VectorKernels::sse2);
                const auto* rightGains = filledRamp.fill (done, gainsLeft.data(), gainsRight.data(), n);
                ChannelGains left{ gainsLeft.data(), levels, nullptr, 0.0f, 0.6f, c.glideGain };
                auto right = left;
                right.gains = rightGains;
                gainAndAddSamples (expected.left.data() + done, left, expected.outLeft.data() + done, false, n);
                gainAndAddSamples (expected.right.data() + done, right, expected.outRight.data() + done, false, n);
            }
            addRampedStereoSamples (fusedRamp, done, fused.left.data() + done, fused.right.data() + done,
                                    c.levelled ? fused.levels.data() + done : nullptr, 0.6f, c.glideGain,
                                    fused.outLeft.data() + done, fused.outRight.data() + done, n);
            ASSERT_EQ (filledRamp.currentLeft(), fusedRamp.currentLeft()) << "after sample " << done + n;
            ASSERT_EQ (filledRamp.currentRight(), fusedRamp.currentRight()) << "after sample " << done + n;
            done += n;
        }

        EXPECT_EQ (0, std::memcmp (expected.outLeft.data(), fused.outLeft.data(), sizeof (float) * callLength));
        EXPECT_EQ (0, std::memcmp (expected.outRight.data(), fused.outRight.data(), sizeof (float) * callLength));
        EXPECT_EQ (expected.left, fused.left); // the samples themselves are left as they are
    }
}
} // namespace
} // namespace velmora::engine::voice_detail
