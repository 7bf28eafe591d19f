// Contract checks every effect processor must pass, run over a table of all of them.
#include "fx/chorus/ChorusFxProcessor.h"
#include "fx/compressor/CompressorFxProcessor.h"
#include "fx/delay/DelayFxProcessor.h"
#include "fx/eq/EqFxProcessor.h"
#include "fx/phaser/PhaserFxProcessor.h"
#include "fx/reverb/ReverbFxProcessor.h"

#include "tests/fx/FxRenderFixture.h"
#include "tests/support/AllocationProbe.h"
#include "tests/support/TestCaseName.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velmora::fx
{
namespace
{
struct EffectCase
{
    const char* name;
    std::function<std::unique_ptr<FxProcessor>()> make;
    EffectType type;

    /** Settings away from the defaults, so feedback paths and modulation run. */
    std::vector<std::pair<int, float>> settings;

    /** Whether a reset starts the effect over exactly as a fresh prepare does. */
    bool isResetLikePrepare = true;

    /** Whether the effect scales channels past the second (the compressor scales every channel). */
    bool touchesExtraChannels = false;

    friend void PrintTo (const EffectCase& c, std::ostream* os) { *os << c.name; }
};

template <typename Effect>
std::function<std::unique_ptr<FxProcessor>()> factory()
{
    return [] { return std::make_unique<Effect>(); };
}

const EffectCase effectCases[]{
    { "delay",
      factory<DelayFxProcessor>(),
      EffectType::delay,
      { { 0, 30.0f }, { 2, 80.0f }, { 4, 1.0f }, { 5, 60.0f } } },
    // A reset keeps the chorus's mix and warmth ramps where they stood (its own test covers that).
    { "chorus", factory<ChorusFxProcessor>(), EffectType::chorus, { { 0, 3.0f }, { 1, 6.0f }, { 4, 8.0f } }, false },
    { "compressor",
      factory<CompressorFxProcessor>(),
      EffectType::compressor,
      { { 0, -30.0f }, { 1, 6.0f } },
      true,
      true },
    // The output gain ramps per block by design, so it stays at 0 dB here (its own test covers it).
    { "eq", factory<EqFxProcessor>(), EffectType::eq, { { 2, 6.0f }, { 10, -8.0f }, { 14, 5.0f }, { 23, 4.0f } } },
    // A reset keeps the reverb's smoothed line lengths; prepare starts them at the base delays.
    { "reverb",
      factory<ReverbFxProcessor>(),
      EffectType::reverb,
      { { 0, 5.0f }, { 1, 6.0f }, { 4, 1.0f }, { 5, 60.0f } },
      false },
    { "phaser",
      factory<PhaserFxProcessor>(),
      EffectType::phaser,
      { { 0, 5.0f }, { 1, 1.0f }, { 4, 0.9f }, { 5, 0.5f } } },
};

class FxProcessors : public testing::TestWithParam<EffectCase>
{
protected:
    std::unique_ptr<FxProcessor> makePrepared (double sampleRate = 48000.0) const
    {
        auto effect = GetParam().make();
        effect->prepare (sampleRate, 512, 2);
        effect->prepareParameters (params());
        return effect;
    }

    FxParameterValues params() const
    {
        auto values = getDefaultParameterValues (GetParam().type);

        for (const auto& [index, value] : GetParam().settings)
            values[(size_t) index] = value;

        return values;
    }

    static void expectSame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float tolerance)
    {
        ASSERT_EQ (a.getNumChannels(), b.getNumChannels());

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), tolerance) << "channel " << c << " frame " << i;
    }
};

TEST_P (FxProcessors, ProcessAllocatesAndFreesNothing)
{
    auto effect = makePrepared();
    auto buffer = test::makeNoise (2, 512, 1);
    auto mono = test::makeNoise (1, 100, 2);
    auto changed = params();
    changed[0] *= 0.5f;

    velmora::test::AllocationProbe probe;
    effect->process (buffer, params());
    effect->process (mono, changed);
    effect->process (buffer, changed);
    EXPECT_EQ (probe.getAllocationCount(), 0);
    EXPECT_EQ (probe.getFreeCount(), 0);
}

TEST_P (FxProcessors, NonFiniteBurstIsFollowedByFiniteOutputWithinOneBlock)
{
    auto effect = makePrepared();
    auto before = test::makeNoise (2, 4096, 3);
    test::renderInBlocks (*effect, before, params());

    auto burst = test::makeNoise (2, 512, 4);

    for (int i = 100; i < 200; ++i)
    {
        burst.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        burst.setSample (1, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity());
    }

    effect->process (burst, params());

    auto after = test::makeNoise (2, 8192, 5);
    test::renderInBlocks (*effect, after, params());

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < after.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (after.getSample (c, i))) << "channel " << c << " frame " << i;

        EXPECT_GT (test::rms (after.getReadPointer (c, 4096), 4096), 1.0e-3) << "channel " << c << " fell silent";
    }
}

TEST_P (FxProcessors, OutputDoesNotDependOnTheBlockSize)
{
    const auto input = test::makeNoise (2, 6000, 6);
    auto reference = input;
    auto whole = makePrepared();
    test::renderInBlocks (*whole, reference, params(), 512);

    for (int blockSize : { 1, 7, 64, 300 })
    {
        SCOPED_TRACE (blockSize);
        auto effect = makePrepared();
        auto buffer = input;
        test::renderInBlocks (*effect, buffer, params(), blockSize);
        expectSame (buffer, reference, 1.0e-5f);
    }
}

// A recycled effect starts over: the tail of its last use is gone and the first block behaves as after
// prepare. A second prepare at another rate behaves as a first one there.
TEST_P (FxProcessors, ResetAndRepreparingStartOverAsAFreshEffect)
{
    const auto input = test::makeImpulse (2, 4096, 10);

    auto freshOutput = input;
    test::renderInBlocks (*makePrepared(), freshOutput, params());

    if (GetParam().isResetLikePrepare)
    {
        auto used = makePrepared();
        auto noise = test::makeNoise (2, 20000, 7);
        test::renderInBlocks (*used, noise, params());
        used->reset();
        auto output = input;
        test::renderInBlocks (*used, output, params());
        expectSame (output, freshOutput, 0.0f);
    }

    auto freshAt96k = input;
    test::renderInBlocks (*makePrepared (96000.0), freshAt96k, params());

    auto moved = makePrepared (44100.0);
    auto noise = test::makeNoise (2, 20000, 8);
    test::renderInBlocks (*moved, noise, params());
    moved->prepare (96000.0, 512, 2);
    auto output = input;
    test::renderInBlocks (*moved, output, params());
    expectSame (output, freshAt96k, 0.0f);
}

TEST_P (FxProcessors, EmptyBuffersAndExtraChannelsAreLeftAlone)
{
    auto effect = makePrepared();
    juce::AudioBuffer<float> noChannels;
    effect->process (noChannels, params());
    juce::AudioBuffer<float> noSamples (2, 0);
    effect->process (noSamples, params());

    const auto input = test::makeNoise (4, 2048, 9);
    auto buffer = input;
    test::renderInBlocks (*effect, buffer, params());

    for (int c = 2; c < 4; ++c)
    {
        const auto changed = buffer.getSample (c, 1000) != input.getSample (c, 1000);
        EXPECT_EQ (changed, GetParam().touchesExtraChannels) << "channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P (AllEffects, FxProcessors, testing::ValuesIn (effectCases),
                          [] (const auto& info) { return velmora::test::makeTestCaseName (info.param.name); });
} // namespace
} // namespace velmora::fx
