#pragma once

#include <juce_core/juce_core.h>

namespace velmora::engine
{
/** How a voice reads between sample frames. Stored as an int; the interface settings keep it under the
    key "sampleInterpolation" as "normal" or "high". */
enum class SampleInterpolationMode : int
{
    normal = 0, // linear interpolation between two frames
    high = 1    // four-point Catmull-Rom spline
};

/** "high" in any letter case is high; any other text is normal. */
inline SampleInterpolationMode sampleInterpolationModeFromText (const juce::String& text) noexcept
{
    return text.equalsIgnoreCase ("high") ? SampleInterpolationMode::high : SampleInterpolationMode::normal;
}

inline const char* sampleInterpolationModeText (SampleInterpolationMode mode) noexcept
{
    return mode == SampleInterpolationMode::high ? "high" : "normal";
}
} // namespace velmora::engine
