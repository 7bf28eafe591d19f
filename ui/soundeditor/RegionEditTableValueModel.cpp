/*
 * Maps a table column to the matching field of a region row, for reading it as a number and for
 * resetting it. The two switches mirror each other, so a new numeric column needs a case in both
 * and a new text column needs an entry in isTextColumn. withFiniteTrims is the step to run on a
 * row before its trims are compared or shown.
 */
#include "ui/soundeditor/RegionEditTableValueModel.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
bool RegionEditTableValueModel::isTextColumn (RegionEditColumn column) noexcept
{
    return column == RegionEditColumn::regionName || column == RegionEditColumn::path;
}

double RegionEditTableValueModel::numericValue (const RegionEditState& row, RegionEditColumn column) noexcept
{
    switch (column)
    {
        case RegionEditColumn::centerKey: return row.keyCenter;
        case RegionEditColumn::lowKey: return row.keyLow;
        case RegionEditColumn::highKey: return row.keyHigh;
        case RegionEditColumn::lowVelocity: return row.velocityLow;
        case RegionEditColumn::highVelocity: return row.velocityHigh;
        case RegionEditColumn::volumeTrim: return row.volumeDb;
        case RegionEditColumn::panTrim: return row.pan;
        case RegionEditColumn::tuneTrim: return row.tuneCents;
        case RegionEditColumn::offset: return row.offset;
        // Positions 0 and 1 both read 1, so they tie in a sort.
        case RegionEditColumn::roundRobin: return std::max (1, row.roundRobinPosition);
        case RegionEditColumn::ccNumber: return row.ccController;
        case RegionEditColumn::ccLow: return row.ccLow;
        case RegionEditColumn::ccHigh: return row.ccHigh;
        case RegionEditColumn::regionName:
        case RegionEditColumn::path:
        case RegionEditColumn::none: break;
    }
    return 0.0;
}

void RegionEditTableValueModel::reset (RegionEditState& row, RegionEditColumn column) noexcept
{
    switch (column)
    {
        case RegionEditColumn::centerKey: row.keyCenter = 0; break;
        case RegionEditColumn::lowKey: row.keyLow = 0; break;
        // Collapses the range onto its low end instead of widening it: keys 36 to 60 become 36 to
        // 36, so the reset cannot leave the high key below the low one. The high velocity works
        // the same way.
        case RegionEditColumn::highKey: row.keyHigh = row.keyLow; break;
        case RegionEditColumn::lowVelocity: row.velocityLow = 1; break;
        case RegionEditColumn::highVelocity: row.velocityHigh = row.velocityLow; break;
        case RegionEditColumn::volumeTrim: row.volumeDb = 0.0; break;
        case RegionEditColumn::panTrim: row.pan = 0.0; break;
        case RegionEditColumn::tuneTrim: row.tuneCents = 0.0; break;
        case RegionEditColumn::offset: row.offset = 0; break;
        case RegionEditColumn::roundRobin: row.roundRobinPosition = 1; break;
        case RegionEditColumn::ccNumber: row.ccController = -1; break;
        case RegionEditColumn::ccLow: row.ccLow = 0; break;
        case RegionEditColumn::ccHigh: row.ccHigh = 127; break;
        case RegionEditColumn::regionName:
        case RegionEditColumn::path:
        case RegionEditColumn::none: break;
    }
}

RegionEditState RegionEditTableValueModel::withFiniteTrims (RegionEditState row) noexcept
{
    // The row is a by-value copy, so these pointers change the copy and the caller's row stays as
    // it was. NaN and both infinities fail isfinite.
    for (auto* trim : { &row.volumeDb, &row.pan, &row.tuneCents })
        if (! std::isfinite (*trim))
            *trim = 0.0;
    return row;
}
} // namespace velmora::ui
