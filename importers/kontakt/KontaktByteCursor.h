#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora::kontakt
{
/** A bounds-checked little-endian read position over bytes it does not own. Every read first checks
    that enough bytes remain and fails (leaving the position) when they do not; nothing outside the
    bytes is ever read. A plain value for the reading thread. */
struct ByteCursor
{
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;

    ByteCursor() = default;
    ByteCursor (const void* bytes, std::size_t numBytes) noexcept
        : data (static_cast<const std::uint8_t*> (bytes)), size (numBytes)
    {
    }

    std::size_t remaining() const noexcept { return position < size ? size - position : 0; }
    const std::uint8_t* here() const noexcept { return data + position; }

    bool skip (std::uint64_t count) noexcept
    {
        if (count > remaining())
            return false;
        position += (std::size_t) count;
        return true;
    }

    bool u8 (std::uint8_t& value) noexcept { return little (value); }
    bool u16 (std::uint16_t& value) noexcept { return little (value); }
    bool u32 (std::uint32_t& value) noexcept { return little (value); }
    bool u64 (std::uint64_t& value) noexcept { return little (value); }

    bool f32 (float& value) noexcept
    {
        std::uint32_t bits = 0;
        if (! u32 (bits))
            return false;
        std::memcpy (&value, &bits, sizeof (value));
        return true;
    }

    /** A cursor over the next count bytes, and this one moved past them; false when they do not fit. */
    bool split (std::uint64_t count, ByteCursor& part) noexcept
    {
        if (count > remaining())
            return false;
        part = ByteCursor (here(), (std::size_t) count);
        position += (std::size_t) count;
        return true;
    }

private:
    template <typename Value>
    bool little (Value& value) noexcept
    {
        if (remaining() < sizeof (Value))
            return false;

        std::uint64_t result = 0;
        for (std::size_t i = 0; i < sizeof (Value); ++i)
            result |= (std::uint64_t) data[position + i] << (8 * i);

        value = (Value) result;
        position += sizeof (Value);
        return true;
    }
};

/** Text of count UTF-16LE code units from the cursor: exactly 2 * count bytes are consumed, a zero
    unit ends the text early, a lone surrogate becomes U+FFFD. False when the bytes do not fit. */
bool readUtf16Text (ByteCursor& cursor, std::uint64_t count, juce::String& text);
} // namespace velmora::kontakt
