#include "sfz/preprocessor/SfzShortestEncoding.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace velmora::sfz
{
bool isAsciiText (const char* bytes, std::size_t numBytes) noexcept
{
    constexpr auto topBits = 0x8080808080808080ull;
    std::size_t i = 0;

    for (std::uint64_t word = 0; i + sizeof (word) <= numBytes; i += sizeof (word))
    {
        std::memcpy (&word, bytes + i, sizeof (word));
        if ((word & topBits) != 0)
            return false;
    }

    for (; i < numBytes; ++i)
        if ((static_cast<unsigned char> (bytes[i]) & 0x80) != 0)
            return false;

    return true;
}

juce::String withShortestEncoding (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);

    if (isAsciiText (bytes, numBytes) || text.getNumBytesAsUTF8() == numBytes)
        return text;

    std::vector<juce::juce_wchar> characters;
    characters.reserve (numBytes + 1);

    for (auto p = text.getCharPointer(); p.getAddress() < bytes + numBytes;)
    {
        const auto c = p.getAndAdvance();
        characters.push_back (c == 0 ? static_cast<juce::juce_wchar> (0xfffd) : c);
    }

    characters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (characters.data()));
}
} // namespace velmora::sfz
