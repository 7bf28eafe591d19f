/*
 * Checks the fixed arithmetic of the MIDI state: the curve that turns a controller value into an
 * expression gain, the revision counter's wrap, and the resting values of a new state. The
 * revision test writes the counter directly, to reach the wrap without counting up to it.
 */
#include "engine/voice/MidiModulationState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::engine
{
namespace
{
TEST (MidiModulationState, ExpressionFollowsTheControllerCurve)
{
    struct Case
    {
        int value;
        float expected;
    };

    // A square law up to 100, then +5 dB spread over the last 27 steps; 127 is unity gain.
    const Case cases[] = {
        { -5, 0.0f },
        { 0, 0.0f },
        { 1, 0.0001f / 1.7782794f },
        { 50, 0.25f / 1.7782794f },
        { 100, 1.0f / 1.7782794f },
        { 101, static_cast<float> (std::pow (10.0, 5.0 / 27.0 / 20.0) / 1.7782794) },
        { 127, 1.0f },
        { 200, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_NEAR (MidiModulationState::expressionFromController (c.value), c.expected, 1.0e-6f);
    }

    // Starts below zero so that value 0, whose gain is 0, passes the strict comparison. From there
    // a plateau or dip anywhere, the joint at 100 included, fails.
    auto previous = -1.0f;

    for (int v = 0; v <= 127; ++v)
    {
        const auto gain = MidiModulationState::expressionFromController (v);
        ASSERT_GT (gain, previous) << "value " << v;
        ASSERT_LE (gain, 1.0f + 1.0e-6f);
        previous = gain;
    }
}

TEST (MidiModulationState, RevisionSkipsZeroWhenItWraps)
{
    MidiModulationState state;
    EXPECT_EQ (state.revision, 1u);
    state.advanceRevision();
    EXPECT_EQ (state.revision, 2u);

    // Adding one to this maximum gives 0 in unsigned arithmetic, so the expected 1 shows that 0 is
    // stepped over.
    state.revision = std::numeric_limits<std::uint32_t>::max();
    state.advanceRevision();
    EXPECT_EQ (state.revision, 1u);
}

TEST (MidiModulationState, DefaultIsTheClearedState)
{
    const MidiModulationState state;

    for (int i = 0; i < 128; ++i)
    {
        ASSERT_EQ (state.controllers[(size_t) i], 0.0f);
        ASSERT_EQ (state.polyPressure[(size_t) i], 0.0f);
    }

    EXPECT_EQ (state.channelPressure, 0.0f);
    EXPECT_EQ (state.pitchBend, 0.0f);
    EXPECT_EQ (state.expression, 1.0f);
    EXPECT_EQ (state.revision, 1u);
    EXPECT_FALSE (state.sustainPedal);
}
} // namespace
} // namespace velmora::engine
