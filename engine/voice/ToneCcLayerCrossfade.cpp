#include "engine/voice/ToneCcLayerCrossfade.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
constexpr float quarterTurn = 1.5707964f;
constexpr float narrowest = 0.0001f;

struct Layer
{
    int low = 0;  // min (low, high), unclamped
    int high = 0; // max (low, high), unclamped
    int lowClamped = 0;
    int highClamped = 0;
};

Layer layerOf (int a, int b) noexcept
{
    Layer layer;
    layer.low = std::min (a, b);
    layer.high = std::max (a, b);
    layer.lowClamped = std::clamp (layer.low, 0, 127);
    layer.highClamped = std::clamp (layer.high, 0, 127);
    return layer;
}

float controllerValue (const MidiModulationState& midi, int controller) noexcept
{
    const auto value = midi.controllers[(size_t) controller] * 127.0f;
    return std::isnan (value) ? 0.0f : std::clamp (value, 0.0f, 127.0f);
}

float clampedFraction (float percent) noexcept
{
    return std::isnan (percent) ? 0.0f : std::clamp (percent * 0.01f, 0.0f, 1.0f);
}

float rampPosition (float v, float a, float b) noexcept
{
    return std::clamp ((v - a) / std::max (b - a, narrowest), 0.0f, 1.0f);
}

float fadeIn (float t, CcCrossfadeCurve curve) noexcept
{
    return curve == CcCrossfadeCurve::gain ? t : std::sin (t * quarterTurn);
}

float fadeOut (float t, CcCrossfadeCurve curve) noexcept
{
    return curve == CcCrossfadeCurve::gain ? 1.0f - t : std::cos (t * quarterTurn);
}

bool switchesHard (float percent) noexcept
{
    return ! (percent > narrowest);
}

float applyExplicitCrossfade (float v, const CcCrossfadeSettings& s) noexcept
{
    auto g = 1.0f;

    if (s.hasFadeIn)
    {
        const auto range = layerOf (s.fadeInLow, s.fadeInHigh);
        const auto low = static_cast<float> (range.lowClamped);
        const auto high = static_cast<float> (range.highClamped);

        if (v <= low)
            g = 0.0f;
        else if (v >= high)
            g = 1.0f;
        else
            g = fadeIn (std::max (std::min ((v - low) / std::max (high - low, narrowest), 1.0f), 0.0f), s.curve);
    }

    if (s.hasFadeOut)
    {
        const auto range = layerOf (s.fadeOutLow, s.fadeOutHigh);
        const auto low = static_cast<float> (range.lowClamped);
        const auto high = static_cast<float> (range.highClamped);

        if (v >= high)
            return 0.0f;
        if (v <= low)
            return g;
        return std::min (fadeOut (rampPosition (v, low, high), s.curve), g);
    }

    return g;
}

/** A neighbouring layer's clamped range and how far its share of the crossfade zone reaches into it. */
struct Neighbour
{
    float low = 0.0f;
    float high = 0.0f;
    float reach = 0.0f;
};

Neighbour neighbourOf (const GroupPlaybackState::GroupSettingsEntry& entry) noexcept
{
    const auto layer = layerOf (entry.settings.ccTriggerLow, entry.settings.ccTriggerHigh);
    const auto width = static_cast<float> (layer.highClamped - layer.lowClamped + 1);
    return { static_cast<float> (layer.lowClamped), static_cast<float> (layer.highClamped),
             width * clampedFraction (entry.settings.ccCrossfade.percent) };
}

bool isLayerController (int controller) noexcept
{
    // Read as unsigned: -1 and anything past 127 mean "no layer".
    return static_cast<unsigned int> (controller) <= 127u;
}
} // namespace

float ToneCcLayerCrossfade::calculateGain (const GroupPlaybackState& state, const juce::String& groupName,
                                           const MidiModulationState& midi) noexcept
{
    if (state.mode == InstrumentPlaybackMode::drums)
        return 1.0f;

    const auto* entry = state.findGroupEntry (groupName);
    if (entry == nullptr || ! isLayerController (entry->settings.ccTriggerController))
        return 1.0f;

    const auto& settings = entry->settings;
    const auto& crossfade = settings.ccCrossfade;
    const auto controller = settings.ccTriggerController;
    const auto layer = layerOf (settings.ccTriggerLow, settings.ccTriggerHigh);
    const auto v = controllerValue (midi, controller);
    const auto low = static_cast<float> (layer.lowClamped);
    const auto high = static_cast<float> (layer.highClamped);

    if (switchesHard (crossfade.percent))
        return (v >= low && v <= high) ? 1.0f : 0.0f;

    if (crossfade.hasFadeIn || crossfade.hasFadeOut)
        return applyExplicitCrossfade (v, crossfade);

    const GroupPlaybackState::GroupSettingsEntry* lower = nullptr;
    const GroupPlaybackState::GroupSettingsEntry* upper = nullptr;
    const auto ownLowEdge = std::min (layer.low, 127);

    for (const auto& other : state.groupSettings)
    {
        if (other.groupName.equalsIgnoreCase (groupName) || other.settings.ccTriggerController != controller)
            continue;

        const auto otherLayer = layerOf (other.settings.ccTriggerLow, other.settings.ccTriggerHigh);
        if (otherLayer.highClamped + 1 == ownLowEdge)
            lower = &other;
        if (std::min (otherLayer.low, 127) == layer.highClamped + 1)
            upper = &other;
    }

    const auto width = high - low + 1.0f;
    const auto fraction = clampedFraction (crossfade.percent);

    if (lower != nullptr)
    {
        const auto other = neighbourOf (*lower);
        const auto middle = (other.high + low) / 2.0f;
        const auto a = middle - other.reach;
        const auto b = middle + width * fraction;

        if (v <= a)
            return 0.0f;
        if (v < b)
            return fadeIn (rampPosition (v, a, b), crossfade.curve);
    }
    else if (v < low)
    {
        return 0.0f;
    }

    if (upper != nullptr)
    {
        const auto other = neighbourOf (*upper);
        const auto middle = (other.low + high) / 2.0f;
        const auto a = middle - width * fraction;
        const auto b = middle + other.reach;

        if (v >= b)
            return 0.0f;
        if (v > a)
            return fadeOut (rampPosition (v, a, b), crossfade.curve);
    }
    else if (v > high)
    {
        return 0.0f;
    }

    return 1.0f;
}

float ToneCcLayerCrossfade::calculateRegionGain (const sfz::EffectiveRegion& region,
                                                 const MidiModulationState& midi) noexcept
{
    if (! isLayerController (region.ccTriggerController))
        return 1.0f;

    const auto& crossfade = region.ccCrossfade;
    const auto layer = layerOf (region.ccTriggerLow, region.ccTriggerHigh);
    const auto v = controllerValue (midi, region.ccTriggerController);
    const auto low = static_cast<float> (layer.lowClamped);
    const auto high = static_cast<float> (layer.highClamped);

    if (switchesHard (crossfade.percent))
        return (v >= low && v <= high) ? 1.0f : 0.0f;

    if (crossfade.hasFadeIn || crossfade.hasFadeOut)
        return applyExplicitCrossfade (v, crossfade);

    const auto w = clampedFraction (crossfade.percent) * (high - low + 1.0f);
    auto g = 1.0f;

    if (layer.low > 0)
    {
        const auto a = low - w;
        const auto b = low + w;
        g = v <= a ? 0.0f : v >= b ? 1.0f : fadeIn (rampPosition (v, a, b), crossfade.curve);
    }

    if (layer.high > 126)
        return g;

    const auto a = high - w;
    const auto b = high + w;

    if (v >= b)
        return 0.0f;
    if (v <= a)
        return g;
    return std::min (fadeOut (rampPosition (v, a, b), crossfade.curve), g);
}
float ToneCcLayerCrossfade::explicitGain (float value, const CcCrossfadeSettings& crossfade) noexcept
{
    return applyExplicitCrossfade (std::isnan (value) ? 0.0f : std::clamp (value, 0.0f, 127.0f), crossfade);
}
} // namespace velmora::engine
