#pragma once

namespace velmora
{
/** One keytrack modulation source: 0 at its root key, rising linearly to 1 at key 127 and falling to
    -1 at key 0 (the voice engine computes the value). Its depths are matrix routes, not stored here.
    Plain, trivially copyable value. */
struct KeytrackSettings
{
    int root = 64; // 0..127

    bool operator== (const KeytrackSettings&) const = default;
};
} // namespace velmora
