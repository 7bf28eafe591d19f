#pragma once

#include "sfz/structure/InstrumentStructure.h"
#include "ui/soundeditor/RegionEditColumn.h"

#include <vector>

namespace velmora::ui
{
/** The vertical value drag of the region table: every dragged row's value is computed from its value
    when the drag began, so dragging back restores it. Static; message thread. */
struct RegionEditTableDragModel
{
    struct State
    {
        std::vector<int> rowIndices;              // the dragged rows
        RegionEditColumn column = RegionEditColumn::none;
        int startScreenY = 0;                      // screen y of the press
        std::vector<RegionEditState> rowsAtStart;  // one copy per valid entry of rowIndices

        bool isActive() const noexcept { return ! rowIndices.empty() && column != RegionEditColumn::none; }
    };

    /** A drag of the given rows; an index that names no row gets no copy. */
    static State begin (const std::vector<RegionEditState>& rows, std::vector<int> rowIndices, RegionEditColumn column,
                        int startScreenY);

    /** Rewrites each dragged row from its copy with the column's value moved by the distance the mouse
        went up: integer columns 1 per 6 pixels (the offset 100), the volume 0.025 dB, pan and tune
        0.25 per pixel, each clamped to its range (range ends against the row's other end at the start).
        Nothing happens for an inactive drag. */
    static void apply (std::vector<RegionEditState>& rows, const State& state, int currentScreenY);

    /** The dragged rows (valid indices, in drag order) whose values differ from their copies. */
    static std::vector<RegionEditState> changedRows (const std::vector<RegionEditState>& rows, const State& state);
};
} // namespace velmora::ui
