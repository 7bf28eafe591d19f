#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The engine's modes that the interface settings store and the processor hands to the engine: how
    samples are loaded, whether the library is preloaded, how voices interpolate. Kept here, below the
    settings stores and the engine, so that both can name them. */
namespace velmora::engine
{
/** How much of each sample a load keeps in memory, chosen by the user in the interface settings. */
enum class SampleLoadingMode : std::int32_t
{
    fastDisk = 0,
    slowDisk = 1,
    fullLoad = 2 // every sample decoded whole, nothing streamed
};

/** What the shared sample pool loads ahead of any instrument: nothing, the head of every sample of the
    user's library, or every sample whole. */
enum class LibraryPreloadMode : std::int32_t
{
    off = 0,
    sampleStarts = 1,
    fullLibrary = 2
};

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
