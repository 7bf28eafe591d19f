#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

// Header-only: each fuzz target is its own executable.
namespace velmora::fuzz
{
/** A fuzz input as the plug-in state bytes a host hands over: with the first byte odd, the rest taken
    raw; otherwise the rest wrapped in JUCE's binary XML block (magic number, length, text, zero byte),
    so that the fuzzer works on the document text rather than on the header. Takes size >= 1. */
inline juce::MemoryBlock pluginStateBlockOf (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryBlock block;

    if ((data[0] & 1) != 0)
    {
        block.append (data + 1, size - 1);
        return block;
    }

    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) size - 1);
    out.write (data + 1, size - 1);
    out.writeByte (0);
    return block;
}
} // namespace velmora::fuzz
