/*
 * Orders region rows by one column through a single comparison, which takes its column kinds and
 * numbers from RegionEditTableValueModel.
 */
#include "ui/soundeditor/RegionEditTableSortModel.h"

#include "ui/soundeditor/RegionEditTableValueModel.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
template <typename T>
int threeWay (T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

bool RegionEditTableSortModel::comesBefore (const RegionEditState& a, const RegionEditState& b, const State& state)
{
    int c = 0;
    if (RegionEditTableValueModel::isTextColumn (state.column))
    {
        const auto& ta = state.column == RegionEditColumn::path ? a.samplePath : a.name;
        const auto& tb = state.column == RegionEditColumn::path ? b.samplePath : b.name;
        c = threeWay (ta.compareIgnoreCase (tb), 0);
    }
    else
    {
        const auto va = RegionEditTableValueModel::numericValue (a, state.column);
        const auto vb = RegionEditTableValueModel::numericValue (b, state.column);
        const auto aIsNan = std::isnan (va);
        const auto bIsNan = std::isnan (vb);
        // Returns before the direction is applied, so volumes -3, NaN, 2 sort descending as 2, -3,
        // NaN. Two NaNs leave c at 0 and fall to the region index.
        if (aIsNan != bIsNan)
            return bIsNan;
        if (! aIsNan)
            c = threeWay (va, vb);
    }
    // Rows equal here too compare false both ways, as std::stable_sort requires, and keep their
    // order.
    if (c == 0)
        c = threeWay (a.regionIndex, b.regionIndex);
    return state.ascending ? c < 0 : c > 0;
}

void RegionEditTableSortModel::sortRows (std::vector<RegionEditState>& rows, const State& state)
{
    // Without this return each row would read 0 for the column none and the table would be
    // reordered by region index.
    if (state.column == RegionEditColumn::none)
        return;
    std::stable_sort (rows.begin(), rows.end(),
                      [&state] (const RegionEditState& a, const RegionEditState& b) { return comesBefore (a, b, state); });
}
} // namespace velmora::ui
