#pragma once

#include "sfz/structure/InstrumentStructure.h"
#include "ui/soundeditor/RegionEditColumn.h"

#include <vector>

namespace velmora::ui
{
/** Sorting of the region table's rows by one column. Static; message thread. */
struct RegionEditTableSortModel
{
    struct State
    {
        RegionEditColumn column = RegionEditColumn::none; // none: the rows keep their order
        bool ascending = true;

        bool operator== (const State&) const = default;
    };

    /** Whether a goes before b: by the column's value (numbers numerically, a round robin below 1 as 1,
        names and paths ignoring case), equal values by region index, both in the sort direction. A
        value that is not a number goes after every number in either direction, so the order stays a
        strict weak one. */
    static bool comesBefore (const RegionEditState& a, const RegionEditState& b, const State& state);

    /** A stable sort of the rows in place; nothing happens for the column none. */
    static void sortRows (std::vector<RegionEditState>& rows, const State& state);
};
} // namespace velmora::ui
