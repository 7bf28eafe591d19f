#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// Header-only: each fuzz target is its own executable.
namespace velmora::fuzz
{
/** Stops the run with a crash report when a target's invariant does not hold. */
inline void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}

/** Inputs above this size are passed over: the readers' cost grows with the text, not their faults. */
constexpr std::size_t maxTextBytes = 1u << 20;

/** The bytes decoded exactly as File::loadFileAsString does: through a MemoryOutputStream, whose block
    always has spare room. String::createStringFromData on an exact-size buffer that holds nothing but
    a UTF-8 byte order mark reads one byte past its end. */
inline juce::String decodeAsFileText (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryOutputStream stream;
    stream.write (data, size);
    return stream.toString();
}
} // namespace velmora::fuzz
