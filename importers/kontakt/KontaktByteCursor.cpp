/*
 * Decodes a counted run of little-endian UTF-16 from a byte cursor into a JUCE string, checking
 * the size and moving the cursor before any unit is decoded.
 */
#include "importers/kontakt/KontaktByteCursor.h"

#include <vector>

namespace velmora::kontakt
{
bool readUtf16Text (ByteCursor& cursor, std::uint64_t count, juce::String& text)
{
    // Halving what remains, rather than doubling count, keeps a huge 64-bit count from wrapping
    // past the check.
    if (count > cursor.remaining() / 2)
        return false;

    const auto* bytes = cursor.here();
    const auto units = (std::size_t) count;
    cursor.position += units * 2;

    auto unitAt = [bytes] (std::size_t i) { return (std::uint32_t) (bytes[2 * i] | (bytes[2 * i + 1] << 8)); };

    std::vector<juce::juce_wchar> characters;
    characters.reserve (units + 1);

    for (std::size_t i = 0; i < units; ++i)
    {
        const auto unit = unitAt (i);
        if (unit == 0)
            break;

        const auto isHigh = unit >= 0xd800 && unit < 0xdc00;
        if (isHigh && i + 1 < units && unitAt (i + 1) >= 0xdc00 && unitAt (i + 1) < 0xe000)
        {
            // Example: 0xd83d then 0xde00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600; the second
            // unit is then stepped over.
            characters.push_back ((juce::juce_wchar) (0x10000 + ((unit - 0xd800) << 10) + (unitAt (i + 1) - 0xdc00)));
            ++i;
        }
        else
        {
            characters.push_back ((juce::juce_wchar) (unit >= 0xd800 && unit < 0xe000 ? 0xfffd : unit));
        }
    }

    characters.push_back (0);
    text = juce::String (juce::CharPointer_UTF32 (characters.data()));
    return true;
}
} // namespace velmora::kontakt
