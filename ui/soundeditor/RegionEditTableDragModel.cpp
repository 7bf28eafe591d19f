/*
 * Computes a vertical value drag over one column of several rows. begin copies the dragged rows,
 * apply rebuilds them from those copies and the total distance since the press, and changedRows
 * compares the result with the copies to find what to report. Nothing accumulates between calls,
 * so apply can run for every mouse position without rounding drift. Rows are written back by
 * index, so their order must not change between begin and the last use of the state.
 */
#include "ui/soundeditor/RegionEditTableDragModel.h"

#include <algorithm>
#include <cstdint>

namespace velmora::ui
{
namespace
{
/** The lower bound is applied first: a value below it gives it, any other is capped at the upper
    bound. */
template <typename T>
T clampLowFirst (T value, T low, T high)
{
    // std::clamp is undefined when low exceeds high, which can happen here if a row's own other
    // end lies outside the fixed range. This form stays defined: for a range of 0 to -1, 5 gives
    // -1 and -3 gives 0.
    return value < low ? low : std::min (value, high);
}

int moved (int start, int steps, int low, int high)
{
    // The sum is made in 64 bits because steps can reach a billion either way and could overflow
    // an int before the clamp.
    return (int) clampLowFirst<std::int64_t> ((std::int64_t) start + steps, low, high);
}

void applyTo (RegionEditState& row, const RegionEditState& start, RegionEditColumn column, int steps, double fine)
{
    using C = RegionEditColumn;
    switch (column)
    {
        case C::centerKey: row.keyCenter = moved (start.keyCenter, steps, 0, 127); break;
        // The limit is the other end as it was at the press, so a range cannot be turned inside
        // out: a low key of 60 under a high key of 64 stops at 64 after ten steps up.
        case C::lowKey: row.keyLow = moved (start.keyLow, steps, 0, start.keyHigh); break;
        case C::highKey: row.keyHigh = moved (start.keyHigh, steps, start.keyLow, 127); break;
        case C::lowVelocity: row.velocityLow = moved (start.velocityLow, steps, 1, start.velocityHigh); break;
        case C::highVelocity: row.velocityHigh = moved (start.velocityHigh, steps, start.velocityLow, 127); break;
        // A stored position below 1 counts as 1, so the first step up gives 2, in line with the
        // cell showing 1.
        case C::roundRobin: row.roundRobinPosition = moved (std::max (1, start.roundRobinPosition), steps, 1, 128); break;
        // The range starts at -1, which the cell shows as "-", so dragging below controller 0
        // takes the lane away.
        case C::ccNumber: row.ccController = moved (start.ccController, steps, -1, 127); break;
        case C::ccLow: row.ccLow = moved (start.ccLow, steps, 0, start.ccHigh); break;
        case C::ccHigh: row.ccHigh = moved (start.ccHigh, steps, start.ccLow, 127); break;
        case C::offset:
            // Multiplying in 64 bits matters here: a billion steps times 100 is far beyond an int.
            // The cap of two billion makes the cast back fit.
            row.offset = (int) clampLowFirst<std::int64_t> ((std::int64_t) start.offset + 100 * (std::int64_t) steps, 0,
                                                            2'000'000'000);
            break;
        // fine already holds a quarter per pixel, so 40 pixels up make 10.0 and raise the volume
        // by 1.0 dB.
        case C::volumeTrim: row.volumeDb = clampLowFirst (start.volumeDb + 0.1 * fine, -96.0, 24.0); break;
        case C::panTrim: row.pan = clampLowFirst (start.pan + fine, -100.0, 100.0); break;
        case C::tuneTrim: row.tuneCents = clampLowFirst (start.tuneCents + fine, -1200.0, 1200.0); break;
        case C::regionName:
        case C::path:
        case C::none: break;
    }
}

bool isRowIndex (const std::vector<RegionEditState>& rows, int row)
{
    return row >= 0 && row < (int) rows.size();
}
} // namespace

RegionEditTableDragModel::State RegionEditTableDragModel::begin (const std::vector<RegionEditState>& rows,
                                                                 std::vector<int> rowIndices, RegionEditColumn column,
                                                                 int startScreenY)
{
    State state;
    state.rowIndices = std::move (rowIndices);
    state.column = column;
    state.startScreenY = startScreenY;
    for (auto r : state.rowIndices)
        if (isRowIndex (rows, r))
            state.rowsAtStart.push_back (rows[(std::size_t) r]);
    return state;
}

void RegionEditTableDragModel::apply (std::vector<RegionEditState>& rows, const State& state, int currentScreenY)
{
    if (! state.isActive())
        return;
    const auto delta = (std::int64_t) state.startScreenY - currentScreenY; // up is positive
    // Division truncates toward zero, so up to 5 pixels either way change nothing and 13 pixels up
    // make 2 steps. The clamp keeps the cast within int.
    const auto steps = (int) std::clamp<std::int64_t> (delta / 6, -1'000'000'000, 1'000'000'000);
    const auto fine = (double) delta * 0.25;
    const auto count = std::min (state.rowIndices.size(), state.rowsAtStart.size());
    for (std::size_t k = 0; k < count; ++k)
    {
        const auto r = state.rowIndices[k];
        if (! isRowIndex (rows, r))
            continue;
        // The whole row is replaced from its copy, so any other change made to it since begin is
        // overwritten too.
        auto row = state.rowsAtStart[k];
        applyTo (row, state.rowsAtStart[k], state.column, steps, fine);
        rows[(std::size_t) r] = std::move (row);
    }
}

std::vector<RegionEditState> RegionEditTableDragModel::changedRows (const std::vector<RegionEditState>& rows,
                                                                    const State& state)
{
    std::vector<RegionEditState> changed;
    const auto count = std::min (state.rowIndices.size(), state.rowsAtStart.size());
    for (std::size_t k = 0; k < count; ++k)
    {
        const auto r = state.rowIndices[k];
        // A row dragged back to its starting value compares equal and is left out, so an empty
        // result means there is no edit to report.
        if (isRowIndex (rows, r) && ! (rows[(std::size_t) r] == state.rowsAtStart[k]))
            changed.push_back (rows[(std::size_t) r]);
    }
    return changed;
}
} // namespace velmora::ui
