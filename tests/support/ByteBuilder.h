#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace velmora::test
{
/** Appends the fields of a binary fixture in either byte order, so a test builds a foreign file field
    by field and a malformed variant is one edited call. Positions are byte offsets into the buffer. */
class ByteBuilder
{
public:
    std::vector<std::uint8_t> bytes;

    std::size_t size() const noexcept { return bytes.size(); }

    ByteBuilder& u8 (std::uint32_t value)
    {
        bytes.push_back (static_cast<std::uint8_t> (value));
        return *this;
    }

    ByteBuilder& raw (std::initializer_list<std::uint8_t> values)
    {
        bytes.insert (bytes.end(), values.begin(), values.end());
        return *this;
    }

    ByteBuilder& raw (const std::vector<std::uint8_t>& values)
    {
        bytes.insert (bytes.end(), values.begin(), values.end());
        return *this;
    }

    ByteBuilder& u16le (std::uint32_t value) { return le (value, 2); }
    ByteBuilder& u32le (std::uint32_t value) { return le (value, 4); }
    ByteBuilder& u16be (std::uint32_t value) { return be (value, 2); }
    ByteBuilder& u32be (std::uint32_t value) { return be (value, 4); }

    /** The text's bytes (one per character, Latin-1), then zeros up to width; longer texts are cut. A
        width of 0 writes the text alone, without a terminator. */
    ByteBuilder& text (std::string_view value, std::size_t width = 0)
    {
        const auto count = width == 0 ? value.size() : std::min (value.size(), width);
        bytes.insert (bytes.end(), value.begin(), value.begin() + (std::ptrdiff_t) count);
        return zeros (width > count ? width - count : 0);
    }

    ByteBuilder& zeros (std::size_t count)
    {
        bytes.insert (bytes.end(), count, 0);
        return *this;
    }

    /** Overwrites bytes at a position already written (size fields filled in once the body is known). */
    void putLe (std::size_t position, std::uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.at (position + (std::size_t) i) = static_cast<std::uint8_t> (value >> (8 * i));
    }

    void putBe (std::size_t position, std::uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.at (position + (std::size_t) i) = static_cast<std::uint8_t> (value >> (8 * (width - 1 - i)));
    }

    juce::MemoryBlock toMemoryBlock() const { return { bytes.data(), bytes.size() }; }

private:
    ByteBuilder& le (std::uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
        return *this;
    }

    ByteBuilder& be (std::uint32_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i)
            bytes.push_back (static_cast<std::uint8_t> (value >> (8 * i)));
        return *this;
    }
};
} // namespace velmora::test
