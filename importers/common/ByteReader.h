#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace velmora::importers
{
/** A bounds-checked view of bytes a foreign file gave us: fixed-width integers in either byte order
    and Latin-1 texts, read at absolute offsets. A read that does not fit inside the view (offsets
    computed in 64 bits, so no size in the file can wrap them) gives no value. The view does not own
    the bytes; it is a plain value for any thread and never allocates, except for the texts it returns. */
class ByteReader
{
public:
    ByteReader() = default;
    ByteReader (const void* data, std::size_t size) noexcept;
    explicit ByteReader (const juce::MemoryBlock& block) noexcept;

    const std::uint8_t* data() const noexcept { return bytes; }
    std::size_t size() const noexcept { return numBytes; }

    /** True when count bytes from offset lie inside the view. */
    bool contains (std::uint64_t offset, std::uint64_t count) const noexcept
    {
        return offset <= numBytes && count <= numBytes - offset;
    }

    std::optional<std::uint8_t> u8 (std::uint64_t offset) const noexcept
    {
        return readAt<std::uint8_t> (offset, false);
    }
    std::optional<std::int8_t> s8 (std::uint64_t offset) const noexcept { return readAt<std::int8_t> (offset, false); }
    std::optional<std::uint16_t> u16le (std::uint64_t offset) const noexcept
    {
        return readAt<std::uint16_t> (offset, false);
    }
    std::optional<std::uint16_t> u16be (std::uint64_t offset) const noexcept
    {
        return readAt<std::uint16_t> (offset, true);
    }
    std::optional<std::int16_t> s16le (std::uint64_t offset) const noexcept
    {
        return readAt<std::int16_t> (offset, false);
    }
    std::optional<std::int16_t> s16be (std::uint64_t offset) const noexcept
    {
        return readAt<std::int16_t> (offset, true);
    }
    std::optional<std::uint32_t> u32le (std::uint64_t offset) const noexcept
    {
        return readAt<std::uint32_t> (offset, false);
    }
    std::optional<std::uint32_t> u32be (std::uint64_t offset) const noexcept
    {
        return readAt<std::uint32_t> (offset, true);
    }
    std::optional<std::int32_t> s32le (std::uint64_t offset) const noexcept
    {
        return readAt<std::int32_t> (offset, false);
    }
    std::optional<std::int32_t> s32be (std::uint64_t offset) const noexcept
    {
        return readAt<std::int32_t> (offset, true);
    }

    /** The bytes of a fixed field (maxBytes from offset, cut at the view's end) up to its first zero
        byte, each byte one Latin-1 character (0x80-0xFF become U+0080-U+00FF). Not trimmed. */
    juce::String latin1 (std::uint64_t offset, std::size_t maxBytes) const;

    /** The same field read as UTF-8 when its bytes are valid UTF-8 (the way macOS stores file names),
        else as Latin-1. Not trimmed. */
    juce::String utf8OrLatin1 (std::uint64_t offset, std::size_t maxBytes) const;

    /** The part of the view from offset, count bytes long, cut at the view's end; empty when offset
        lies past it. */
    ByteReader slice (std::uint64_t offset, std::uint64_t count) const noexcept;

private:
    // Inline: the table readers call these once per field of every record. Signed values are the same
    // bits as their unsigned reading.
    template <typename Value>
    std::optional<Value> readAt (std::uint64_t offset, bool bigEndian) const noexcept
    {
        using Unsigned = std::make_unsigned_t<Value>;
        if (! contains (offset, sizeof (Value)))
            return std::nullopt;
        Unsigned value = 0;
        for (std::size_t i = 0; i < sizeof (Value); ++i)
        {
            const auto byte =
                static_cast<Unsigned> (bigEndian ? bytes[offset + i] : bytes[offset + sizeof (Value) - 1 - i]);
            value = static_cast<Unsigned> ((value << 8) | byte);
        }
        return static_cast<Value> (value);
    }

    const std::uint8_t* bytes = nullptr;
    std::size_t numBytes = 0;
};

/** The Latin-1 text of count bytes up to the first zero byte (see ByteReader::latin1). */
juce::String latin1Text (const std::uint8_t* bytes, std::size_t count);

/** The text of count bytes up to the first zero byte (see ByteReader::utf8OrLatin1). */
juce::String utf8OrLatin1Text (const std::uint8_t* bytes, std::size_t count);
} // namespace velmora::importers
