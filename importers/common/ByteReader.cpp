#include "importers/common/ByteReader.h"
#include "library/Utf8Text.h"

#include <type_traits>
#include <vector>

namespace velmora::importers
{
ByteReader::ByteReader (const void* data, std::size_t size) noexcept
    : bytes (static_cast<const std::uint8_t*> (data)), numBytes (data != nullptr ? size : 0)
{
}

ByteReader::ByteReader (const juce::MemoryBlock& block) noexcept : ByteReader (block.getData(), block.getSize()) {}

juce::String ByteReader::latin1 (std::uint64_t offset, std::size_t maxBytes) const
{
    if (offset >= numBytes)
        return {};
    const auto available = static_cast<std::size_t> (numBytes - offset);
    return latin1Text (bytes + offset, juce::jmin (maxBytes, available));
}

juce::String ByteReader::utf8OrLatin1 (std::uint64_t offset, std::size_t maxBytes) const
{
    if (offset >= numBytes)
        return {};
    const auto available = static_cast<std::size_t> (numBytes - offset);
    return utf8OrLatin1Text (bytes + offset, juce::jmin (maxBytes, available));
}

ByteReader ByteReader::slice (std::uint64_t offset, std::uint64_t count) const noexcept
{
    if (offset > numBytes)
        return {};
    const auto available = static_cast<std::uint64_t> (numBytes - offset);
    return { bytes + offset, static_cast<std::size_t> (juce::jmin (count, available)) };
}

juce::String latin1Text (const std::uint8_t* bytes, std::size_t count)
{
    std::vector<juce::juce_wchar> characters;
    characters.reserve (count + 1);
    for (std::size_t i = 0; i < count && bytes[i] != 0; ++i)
        characters.push_back (static_cast<juce::juce_wchar> (bytes[i]));
    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}

juce::String utf8OrLatin1Text (const std::uint8_t* bytes, std::size_t count)
{
    std::size_t length = 0;
    while (length < count && bytes[length] != 0)
        ++length;

    // Checked on a terminated copy: the validity check reads up to a zero byte or its byte limit.
    std::vector<char> copy (bytes, bytes + length);
    copy.push_back (0);
    if (library::isWellFormedUtf8 (copy.data(), length))
        return juce::String (juce::CharPointer_UTF8 (copy.data()));
    return latin1Text (bytes, length);
}
} // namespace velmora::importers
