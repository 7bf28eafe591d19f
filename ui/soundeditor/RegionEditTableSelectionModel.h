#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmora::ui
{
/** The region table's selection. It is kept by region index, so it survives sorting and a refresh of
    the rows; only the anchor of shift ranges is a row index. Static and pure; message thread. */
struct RegionEditTableSelectionModel
{
    struct State
    {
        int primaryRegionIndex = -1;             // the focused row's region; -1 none
        int anchorRow = -1;                      // the row shift ranges start from; -1 none
        std::vector<int> selectedRegionIndices;  // in the order they were added

        bool operator== (const State&) const = default;
    };

    /** A click on a row: shift with a valid anchor selects the range from the anchor (which stays),
        command toggles the row (the selection may become empty), a plain click selects the row alone;
        the last two move the anchor to the row. The primary is the clicked region when it is selected,
        else the first selected one, else -1. An invalid row changes nothing. */
    static State selectRow (const State& state, const std::vector<RegionEditState>& rows, int row,
                            const juce::ModifierKeys& mods);

    /** The selection without the regions no row carries any more; a lost primary becomes the first
        remaining selected region (or -1), an invalid anchor -1. */
    static State removeMissingSelections (State state, const std::vector<RegionEditState>& rows);

    static bool isSelected (const State& state, int regionIndex);
};
} // namespace velmora::ui
