/*
 * Turns a click on a table row into a new selection and repairs a selection after the rows have
 * changed. Clicks arrive as row positions while the selection holds region indices, so both steps
 * need the rows as currently shown. State goes in and comes back by value and nothing is kept
 * between calls, so the caller has to store the result.
 */
#include "ui/soundeditor/RegionEditTableSelectionModel.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
bool anyRowCarries (const std::vector<RegionEditState>& rows, int regionIndex)
{
    return std::any_of (rows.begin(), rows.end(), [regionIndex] (const RegionEditState& r) { return r.regionIndex == regionIndex; });
}

bool isRowIndex (const std::vector<RegionEditState>& rows, int row)
{
    return row >= 0 && row < (int) rows.size();
}
} // namespace

bool RegionEditTableSelectionModel::isSelected (const State& state, int regionIndex)
{
    const auto& s = state.selectedRegionIndices;
    return std::find (s.begin(), s.end(), regionIndex) != s.end();
}

RegionEditTableSelectionModel::State RegionEditTableSelectionModel::selectRow (const State& state,
                                                                               const std::vector<RegionEditState>& rows,
                                                                               int row, const juce::ModifierKeys& mods)
{
    if (! isRowIndex (rows, row))
        return state;

    auto next = state;
    const auto clicked = rows[(std::size_t) row].regionIndex;
    // Shift is tested first, so it wins over command. Without a valid anchor a shift click falls
    // through and acts as a command or plain click, which then sets the anchor.
    if (mods.isShiftDown() && isRowIndex (rows, state.anchorRow))
    {
        next.selectedRegionIndices.clear();
        // The range is rebuilt from top to bottom whichever side the anchor is on: anchor 4 and a
        // click on row 2 give the regions of rows 2, 3, 4.
        for (auto r = std::min (state.anchorRow, row); r <= std::max (state.anchorRow, row); ++r)
            next.selectedRegionIndices.push_back (rows[(std::size_t) r].regionIndex);
    }
    else if (mods.isCommandDown())
    {
        auto& s = next.selectedRegionIndices;
        if (const auto it = std::find (s.begin(), s.end(), clicked); it != s.end())
            s.erase (it);
        else
            s.push_back (clicked);
        next.anchorRow = row;
    }
    else
    {
        next.selectedRegionIndices = { clicked };
        next.anchorRow = row;
    }

    // Toggling a region off passes the primary on: with 5 and 8 selected, a command click on 8
    // leaves 5 as primary.
    if (next.selectedRegionIndices.empty())
        next.primaryRegionIndex = -1;
    else if (isSelected (next, clicked))
        next.primaryRegionIndex = clicked;
    else
        next.primaryRegionIndex = next.selectedRegionIndices.front();
    return next;
}

RegionEditTableSelectionModel::State RegionEditTableSelectionModel::removeMissingSelections (State state,
                                                                                             const std::vector<RegionEditState>& rows)
{
    auto& s = state.selectedRegionIndices;
    s.erase (std::remove_if (s.begin(), s.end(), [&rows] (int index) { return ! anyRowCarries (rows, index); }), s.end());

    if (! anyRowCarries (rows, state.primaryRegionIndex))
        state.primaryRegionIndex = s.empty() ? -1 : s.front();
    // Keeps the primary inside the selection: one whose row still exists but which was not
    // selected is added.
    if (state.primaryRegionIndex >= 0 && ! isSelected (state, state.primaryRegionIndex))
        s.push_back (state.primaryRegionIndex);
    if (! isRowIndex (rows, state.anchorRow))
        state.anchorRow = -1;
    return state;
}
} // namespace velmora::ui
