#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace velmora::kontakt
{
/** Walks the binary container of a modern Kontakt instrument (nested items and chunks, some
    FastLZ-compressed) and gives back its preset data: the first non-empty data chunk met depth
    first. Bounded work: nesting, each compressed part's stated size and the bytes one file may
    decode in all are capped, and a defect anywhere fails the walk. Stateless; any thread but the
    audio thread (it allocates). */
struct KontaktModernContainerReader
{
    /** Items and chunks nest at most this deep. */
    static constexpr int maxNestingDepth = 64;

    /** A compressed part that states a larger unpacked size is refused. */
    static constexpr std::uint32_t maxUnpackedBytes = 256u * 1024 * 1024;

    /** One file decodes at most this much in all (decoded items can hold more compressed parts). */
    static constexpr std::uint64_t maxDecodedBytesPerFile = 512ull * 1024 * 1024;

    /** True when the whole container was read without a defect; presetData (passed in empty) then
        holds the preset data, or stays empty when the container has none. */
    static bool readPresetData (const void* data, std::size_t numBytes, juce::MemoryBlock& presetData);

    /** Decodes a FastLZ block (levels 1 and 2) into output. False when the input is empty, of another
        level, ends inside an instruction, refers before the output's start, or would decode to more
        than maxOutputBytes (decoding stops there). */
    static bool decompressFastLz (const std::uint8_t* input, std::size_t numBytes, juce::MemoryBlock& output,
                                  std::size_t maxOutputBytes);
};
} // namespace velmora::kontakt
