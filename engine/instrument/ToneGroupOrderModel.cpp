/*
 * Turns a requested group order into a renumbering that permutes the listed numbers among
 * themselves.
 */
#include "engine/instrument/ToneGroupOrderModel.h"

#include <algorithm>

namespace velmora
{
std::optional<std::map<int, int>> ToneGroupOrderModel::makeIndexRemap (const std::vector<int>& order)
{
    auto sorted = order;
    std::sort (sorted.begin(), sorted.end());

    if (! sorted.empty() && sorted.front() < 1)
        return std::nullopt;

    if (std::adjacent_find (sorted.begin(), sorted.end()) != sorted.end())
        return std::nullopt;

    std::map<int, int> remap;

    // The order 5, 2, 3 sorts to 2, 3, 5, so 5 becomes 2, 2 becomes 3 and 3 becomes 5.
    for (size_t i = 0; i < order.size(); ++i)
        remap[order[i]] = sorted[i];

    return remap;
}
} // namespace velmora
