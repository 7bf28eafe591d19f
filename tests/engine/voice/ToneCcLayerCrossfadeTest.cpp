/*
 * Checks the gain a controller-driven layer gets at a given controller position, for named groups
 * through calculateGain and for a single region through calculateRegionGain. Helpers build the
 * controller state and a two-group layout; the tests feed positions into either function and
 * compare the result with figures worked out by hand. Group layers fade against a neighbour or
 * over explicit ranges, while a drum region fades around its own edges and needs no neighbour.
 */
#include "engine/voice/ToneCcLayerCrossfade.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::engine
{
namespace
{
constexpr int layerController = 1;

MidiModulationState controllerAt (float value)
{
    MidiModulationState midi;
    midi.controllers[layerController] = value / 127.0f;
    return midi;
}

GroupRuntimeSettings layerSettings (int low, int high, float percent, CcCrossfadeCurve curve)
{
    GroupRuntimeSettings settings;
    settings.ccTriggerController = layerController;
    settings.ccTriggerLow = low;
    settings.ccTriggerHigh = high;
    settings.ccCrossfade.percent = percent;
    settings.ccCrossfade.curve = curve;
    return settings;
}

// The two ranges cover 64 values each and meet without a gap, which is what makes the layers
// neighbours that share a zone.
GroupPlaybackState twoLayers (CcCrossfadeCurve curve)
{
    GroupPlaybackState state;
    state.groupSettings = { { "Soft", layerSettings (0, 63, 30.0f, curve), false },
                            { "Loud", layerSettings (64, 127, 30.0f, curve), false } };
    return state;
}

TEST (ToneCcLayerCrossfade, NeighbouringLayersShareOneEqualPowerZone)
{
    const auto state = twoLayers (CcCrossfadeCurve::power);

    // The zone reaches 64 * 0.3 = 19.2 into each layer from the boundary's midpoint 63.5.
    for (const auto v : { 0.0f, 44.0f, 44.4f, 50.0f, 63.5f, 70.0f, 82.6f, 83.0f, 127.0f })
    {
        SCOPED_TRACE (v);
        // The names differ in case from Soft and Loud, so the lookup has to ignore case. A missed
        // name would give full gain and break the sum of squares at part of the positions.
        const auto soft = ToneCcLayerCrossfade::calculateGain (state, "soft", controllerAt (v));
        const auto loud = ToneCcLayerCrossfade::calculateGain (state, "LOUD", controllerAt (v));

        EXPECT_NEAR (soft * soft + loud * loud, 1.0f, 1.0e-5f);
        // The zone ends at 63.5 - 19.2 = 44.3 and 63.5 + 19.2 = 82.7. Outside it the gains must be
        // exactly 1 and 0, not merely close to them.
        if (v <= 44.3f)
        {
            EXPECT_EQ (soft, 1.0f);
            EXPECT_EQ (loud, 0.0f);
        }
        if (v >= 82.7f)
        {
            EXPECT_EQ (soft, 0.0f);
            EXPECT_EQ (loud, 1.0f);
        }
        if (v > 44.3f && v < 82.7f)
        {
            EXPECT_GT (soft, 0.0f);
            EXPECT_GT (loud, 0.0f);
        }
    }

    // In the middle both layers stand at 0.5, so their amplitudes add up to 1; two equal gains
    // whose squares add up to 1 would be about 0.707 each.
    const auto gainCurve = twoLayers (CcCrossfadeCurve::gain);
    EXPECT_NEAR (ToneCcLayerCrossfade::calculateGain (gainCurve, "Soft", controllerAt (63.5f)), 0.5f, 1.0e-5f);
    EXPECT_NEAR (ToneCcLayerCrossfade::calculateGain (gainCurve, "Loud", controllerAt (63.5f)), 0.5f, 1.0e-5f);
}

TEST (ToneCcLayerCrossfade, ToneGainTable)
{
    struct Case
    {
        const char* name;
        GroupRuntimeSettings settings;
        float value;
        float expected;
    };

    auto hard = layerSettings (32, 95, 0.0f, CcCrossfadeCurve::power);
    auto single = layerSettings (32, 95, 30.0f, CcCrossfadeCurve::power);
    auto fadeIn = layerSettings (0, 127, 30.0f, CcCrossfadeCurve::gain);
    fadeIn.ccCrossfade.hasFadeIn = true;
    fadeIn.ccCrossfade.fadeInLow = 0;
    fadeIn.ccCrossfade.fadeInHigh = 64;
    auto fadeInOut = fadeIn;
    // The fade-out runs over 31 steps, so position 111.5 gives (127 - 111.5) / 31 = 0.5.
    fadeInOut.ccCrossfade.hasFadeOut = true;
    fadeInOut.ccCrossfade.fadeOutLow = 96;
    fadeInOut.ccCrossfade.fadeOutHigh = 127;
    // At 15 the fade-in alone would give 15 / 64, about 0.23, and at 64 it would give 1. The hard
    // range of 10 to 20 asks for 1 and 0 instead, so either value shows which rule won.
    auto explicitButHard = fadeInOut;
    explicitButHard.ccCrossfade.percent = 0.0f;
    explicitButHard.ccTriggerLow = 10;
    explicitButHard.ccTriggerHigh = 20;
    // Position 0 lies outside 32 to 95, so the full gain expected there must come from the missing
    // controller.
    auto noLayer = layerSettings (32, 95, 30.0f, CcCrossfadeCurve::power);
    noLayer.ccTriggerController = -1;
    auto swapped = layerSettings (95, 32, 0.0f, CcCrossfadeCurve::power);

    const Case cases[]{
        { "percent 0 inside", hard, 32.0f, 1.0f },
        { "percent 0 top edge", hard, 95.0f, 1.0f },
        { "percent 0 below", hard, 31.9f, 0.0f },
        { "percent 0 above", hard, 95.1f, 0.0f },
        { "no neighbour: hard below", single, 31.0f, 0.0f },
        { "no neighbour: full just inside", single, 32.0f, 1.0f },
        { "no neighbour: hard above", single, 96.0f, 0.0f },
        { "explicit fade-in start", fadeIn, 0.0f, 0.0f },
        { "explicit fade-in middle", fadeIn, 32.0f, 0.5f },
        { "explicit fade-in end", fadeIn, 64.0f, 1.0f },
        { "explicit fade-out middle", fadeInOut, 111.5f, 0.5f },
        { "explicit fade-out end", fadeInOut, 127.0f, 0.0f },
        { "percent 0 ignores the explicit ranges", explicitButHard, 15.0f, 1.0f },
        { "percent 0 ignores the explicit ranges outside", explicitButHard, 64.0f, 0.0f },
        { "no layer controller", noLayer, 0.0f, 1.0f },
        { "low above high is swapped", swapped, 50.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GroupPlaybackState state;
        // The layer is alone in the state, so the 30 percent of the single case finds no neighbour
        // to fade against and its edges stay hard.
        state.groupSettings = { { "Layer", c.settings, false } };
        EXPECT_NEAR (ToneCcLayerCrossfade::calculateGain (state, "Layer", controllerAt (c.value)), c.expected, 1.0e-5f);
    }
}

TEST (ToneCcLayerCrossfade, UnknownGroupsAndDrumModeGiveFullGain)
{
    auto state = twoLayers (CcCrossfadeCurve::power);
    EXPECT_EQ (ToneCcLayerCrossfade::calculateGain (state, "Other", controllerAt (127.0f)), 1.0f);

    // As a group layer Soft would be silent at 127, so a gain of 1 shows that drum mode bypasses
    // the group fade.
    state.mode = InstrumentPlaybackMode::drums;
    EXPECT_EQ (ToneCcLayerCrossfade::calculateGain (state, "Soft", controllerAt (127.0f)), 1.0f);
}

TEST (ToneCcLayerCrossfade, DrumLayerFadesInAroundItsLowEdgeOnly)
{
    sfz::EffectiveRegion region;
    region.ccTriggerController = layerController;
    region.ccTriggerLow = 64;
    region.ccTriggerHigh = 127;
    region.ccCrossfade.percent = 10.0f;
    region.ccCrossfade.curve = CcCrossfadeCurve::gain;

    // w = 0.1 * 64 = 6.4: the fade-in runs from 57.6 to 70.4, and a layer up to 127 never fades out.
    const std::pair<float, float> expected[]{ { 57.0f, 0.0f }, { 57.6f, 0.0f },  { 64.0f, 0.5f },
                                              { 70.4f, 1.0f }, { 100.0f, 1.0f }, { 127.0f, 1.0f } };
    for (const auto& [v, gain] : expected)
    {
        SCOPED_TRACE (v);
        EXPECT_NEAR (ToneCcLayerCrossfade::calculateRegionGain (region, controllerAt (v)), gain, 1.0e-4f);
    }

    // A layer in the middle fades out around its high edge too, and one from 0 has no fade-in.
    region.ccTriggerLow = 0;
    // The width is 6.4 again, now centred on 63: the fade-out runs from 56.6 to 69.4, which puts
    // 63 at one half and 70 at silence. A fade-in centred on 0 would have given 0.5 at position 0.
    region.ccTriggerHigh = 63;
    EXPECT_EQ (ToneCcLayerCrossfade::calculateRegionGain (region, controllerAt (0.0f)), 1.0f);
    EXPECT_NEAR (ToneCcLayerCrossfade::calculateRegionGain (region, controllerAt (63.0f)), 0.5f, 1.0e-4f);
    EXPECT_EQ (ToneCcLayerCrossfade::calculateRegionGain (region, controllerAt (70.0f)), 0.0f);

    // Controller 1 still stands at 127, outside the region's range, so the gain would be 0 if it
    // were read here.
    region.ccTriggerController = 128;
    EXPECT_EQ (ToneCcLayerCrossfade::calculateRegionGain (region, controllerAt (127.0f)), 1.0f);
}
} // namespace
} // namespace velmora::engine
