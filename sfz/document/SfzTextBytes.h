#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Hashing and comparing the short runs of bytes that SFZ names and values are. Both read a run in words,
// the last word overlapping the one before it, so no byte outside the run is read and a run of up to 16
// bytes costs one or two loads.
namespace velmora::sfz
{
namespace textBytesDetail
{
inline std::uint64_t load64 (const unsigned char* p) noexcept
{
    std::uint64_t value;
    std::memcpy (&value, p, sizeof (value));
    return value;
}

inline std::uint32_t load32 (const unsigned char* p) noexcept
{
    std::uint32_t value;
    std::memcpy (&value, p, sizeof (value));
    return value;
}

inline std::uint64_t mix (std::uint64_t h) noexcept
{
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return h;
}
} // namespace textBytesDetail

/** A hash of the bytes for in-memory tables (not stable across versions, not for storage). */
inline std::uint32_t hashOfText (std::string_view text) noexcept
{
    using namespace textBytesDetail;
    const auto* p = reinterpret_cast<const unsigned char*> (text.data());
    const auto n = text.size();
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ n;

    if (n >= 8)
    {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            h = mix (h ^ load64 (p + i));

        h ^= load64 (p + n - 8);
    }
    else if (n >= 4)
    {
        h ^= load32 (p) | (static_cast<std::uint64_t> (load32 (p + n - 4)) << 32);
    }
    else if (n > 0)
    {
        h ^= p[0] | (static_cast<std::uint64_t> (p[n / 2]) << 8) | (static_cast<std::uint64_t> (p[n - 1]) << 16);
    }

    return static_cast<std::uint32_t> (mix (h));
}

/** True when both runs hold the same bytes; cheaper than a memcmp call for short runs. */
inline bool sameText (std::string_view a, std::string_view b) noexcept
{
    using namespace textBytesDetail;
    const auto n = a.size();
    if (n != b.size())
        return false;

    const auto* p = reinterpret_cast<const unsigned char*> (a.data());
    const auto* q = reinterpret_cast<const unsigned char*> (b.data());

    if (n >= 8)
    {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (load64 (p + i) != load64 (q + i))
                return false;

        return load64 (p + n - 8) == load64 (q + n - 8);
    }

    if (n >= 4)
        return load32 (p) == load32 (q) && load32 (p + n - 4) == load32 (q + n - 4);

    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != q[i])
            return false;

    return true;
}
} // namespace velmora::sfz
