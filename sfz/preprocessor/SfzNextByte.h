#pragma once

#include <cstddef>
#include <cstring>

namespace velmora::sfz
{
/** The next place of one byte in a text, found with memchr and remembered: asking again from a place
    before the one found costs nothing, so a walk through the text searches each byte once. */
class NextByte
{
public:
    NextByte (char byteToFind, const char* textEnd) noexcept : byte (byteToFind), end (textEnd) {}

    /** The first place at or after `position` holding the byte, or the end of the text. */
    const char* from (const char* position) noexcept
    {
        if (found == nullptr || found < position)
        {
            const auto* hit = std::memchr (position, byte, static_cast<std::size_t> (end - position));
            found = hit != nullptr ? static_cast<const char*> (hit) : end;
        }

        return found;
    }

private:
    char byte;
    const char* end;
    const char* found = nullptr;
};
} // namespace velmora::sfz
