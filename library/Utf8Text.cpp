#include "library/Utf8Text.h"

#include <cstring>

namespace velmora::library
{
namespace
{
/** The length of the well-formed sequence at p (1 to 4), or 0 when the bytes there are not one. */
std::size_t sequenceLength (const unsigned char* p, const unsigned char* end) noexcept
{
    const auto lead = *p;

    if (lead < 0x80)
        return 1;

    // The sequence's length and the smallest and largest second byte its lead allows.
    std::size_t extra = 0;
    unsigned char low = 0x80, high = 0xbf;

    if (lead >= 0xc2 && lead <= 0xdf)
        extra = 1;
    else if (lead == 0xe0)
        extra = 2, low = 0xa0; // below: overlong
    else if (lead == 0xed)
        extra = 2, high = 0x9f; // above: surrogates
    else if (lead >= 0xe1 && lead <= 0xef)
        extra = 2;
    else if (lead == 0xf0)
        extra = 3, low = 0x90; // below: overlong
    else if (lead == 0xf4)
        extra = 3, high = 0x8f; // above: past U+10FFFF
    else if (lead >= 0xf1 && lead <= 0xf3)
        extra = 3;
    else
        return 0; // a continuation byte, C0/C1 (overlong) or F5 and up

    if ((std::size_t) (end - p - 1) < extra || p[1] < low || p[1] > high)
        return 0;

    for (std::size_t i = 2; i <= extra; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;

    return extra + 1;
}
} // namespace

bool isWellFormedUtf8 (const char* bytes, std::size_t maxBytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    const auto* end = p + maxBytes;

    while (p < end && *p != 0)
    {
        const auto length = sequenceLength (p, end);
        if (length == 0)
            return false;
        p += length;
    }

    return true;
}

juce::String textFromOutsideBytes (const void* bytes, std::size_t numBytes)
{
    const auto* data = static_cast<const unsigned char*> (bytes);

    if (numBytes == 0 || data == nullptr)
        return {};

    const auto isUtf16 = numBytes >= 2 && ((data[0] == 0xfe && data[1] == 0xff) || (data[0] == 0xff && data[1] == 0xfe));
    const auto hasUtf8Mark = numBytes >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf;
    const auto* start = reinterpret_cast<const char*> (data) + (hasUtf8Mark ? 3 : 0);

    // A String ends at a zero byte: nothing past it is kept, checked or not.
    const auto size = strnlen (start, numBytes - (hasUtf8Mark ? 3 : 0));

    // (Nor is the byte past the end read, as String's constructor would for an empty range.)
    if (! isUtf16 && size == 0)
        return {};

    if (! isUtf16 && isWellFormedUtf8 (start, size))
        return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size));

    // UTF-16 is decoded into fresh UTF-8, and bytes JUCE does not take for UTF-8 are read as Windows-1252,
    // one character per byte: both as loadFileAsString does, and safe.
    if (isUtf16 || ! juce::CharPointer_UTF8::isValidString (start, (int) size))
        return juce::String::createStringFromData (data, (int) std::min<std::size_t> (numBytes, 0x7fffffff));

    // What JUCE takes for UTF-8 but is not well formed (overlong forms, surrogates, past U+10FFFF): each
    // byte of a sequence that is not well formed becomes U+FFFD, so the rest of the text is kept.
    juce::MemoryOutputStream repaired (size + 16);
    const auto* p = reinterpret_cast<const unsigned char*> (start);
    const auto* end = p + size;

    while (p < end)
    {
        if (const auto length = sequenceLength (p, end); length > 0)
        {
            repaired.write (p, length);
            p += length;
        }
        else
        {
            repaired.write ("\xef\xbf\xbd", 3);
            ++p;
        }
    }

    const auto* text = static_cast<const char*> (repaired.getData());
    return juce::String (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + repaired.getDataSize()));
}
} // namespace velmora::library
