#pragma once

#include "sfz/structure/InstrumentStructure.h"
#include "ui/soundeditor/RegionEditColumn.h"

namespace velmora::ui
{
/** The per-column values of region rows: the number a column sorts by, its double-click reset and the
    clean-up rows get before the table shows them. Static and pure; any thread. */
struct RegionEditTableValueModel
{
    /** True for the columns compared as text (the name and the path). */
    static bool isTextColumn (RegionEditColumn column) noexcept;

    /** The column's field as a number (a round-robin position below 1 reads 1); 0 for the text columns
        and none. May be NaN for a trim that is not a number. */
    static double numericValue (const RegionEditState& row, RegionEditColumn column) noexcept;

    /** Sets the column's field to its reset value: 0 for the centre and low keys, the low key for the
        high key, 1 for the low velocity, the low velocity for the high one, 0 for the trims and the
        offset, 1 for the round robin, -1 for the CC number, 0 and 127 for the CC range. Other columns
        are left alone. */
    static void reset (RegionEditState& row, RegionEditColumn column) noexcept;

    /** The row with trims that are not finite numbers set to 0, so sorting, dragging and the texts only
        ever see numbers. */
    static RegionEditState withFiniteTrims (RegionEditState row) noexcept;
};
} // namespace velmora::ui
