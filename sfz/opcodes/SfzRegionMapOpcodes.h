#pragma once

#include <array>

namespace velmora::sfz
{
/** The opcodes of a region's sample map: which sample plays where, at which pitch, level, pan, offsets
    and loop, and how the region is labelled and grouped. An imported instrument keeps exactly these
    (ImportedSampleMapPolicy); the order is fixed, later code addresses entries by position. */
inline constexpr std::array<const char*, 20> regionMapOpcodes{
    "sample",          "region_label",
    "group_label",     "key",
    "lokey",           "hikey",
    "lovel",           "hivel",
    "pitch_keycenter", "pitch_keytrack",
    "transpose",       "tune",
    "volume",          "pan",
    "offset",          "end",
    "loop_mode",       "loop_start",
    "loop_end",        "loop_crossfade",
};
} // namespace velmora::sfz
