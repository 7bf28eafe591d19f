#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::sfz
{
/** The waves SFZ players generate instead of reading a file: a "sample" value of "*sine", "*saw",
    "*square", "*triangle" (or "*tri"), "*noise" or "*silence". Such a value names no file: it is never
    resolved, looked for, relocated or copied, and a save writes it back as it stands. */
enum class BuiltInSample
{
    sine,
    saw,
    square,
    triangle,
    noise,
    silence
};

/** The built-in wave a "sample" value names (blanks and quotes around it allowed, letter case ignored),
    or nothing for a value that names a file. Pure; any thread. */
std::optional<BuiltInSample> builtInSampleOf (const juce::String& sampleValue);

/** The name a file writes for the wave, with its "*". */
juce::String builtInSampleName (BuiltInSample sample);
} // namespace velmora::sfz
