#include "library/Utf8Text.h"

namespace velmora::library
{
bool isWellFormedUtf8 (const char* bytes, std::size_t maxBytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    const auto* end = p + maxBytes;

    while (p < end && *p != 0)
    {
        const auto lead = *p++;

        if (lead < 0x80)
            continue;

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
            return false; // a continuation byte, C0/C1 (overlong) or F5 and up

        if ((std::size_t) (end - p) < extra || *p < low || *p > high)
            return false;

        for (std::size_t i = 1; i < extra; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return false;

        p += extra;
    }

    return true;
}
} // namespace velmora::library
