#pragma once

#include <map>
#include <optional>
#include <vector>

namespace velmora
{
/** The arithmetic of putting tone groups into a new order. Pure; any thread but the audio thread. */
struct ToneGroupOrderModel
{
    /** Old to new group numbers for the requested order: the group listed at position i takes the i-th
        smallest of the listed numbers, so the listed groups share out the places they hold. No value when
        a number is below 1 or listed twice; an empty list gives an empty map. */
    static std::optional<std::map<int, int>> makeIndexRemap (const std::vector<int>& order);
};
} // namespace velmora
