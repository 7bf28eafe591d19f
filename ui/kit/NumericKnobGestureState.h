#pragma once

namespace velmora::ui
{
/** The knob press in progress, for the edit handlers that apply a knob edit to a multi-selection: while
    active and relative are both true the edit under way is relative (Shift held at the press). Written
    only by the rotary knob; one process-wide record, message thread only, no lock. */
struct NumericKnobGestureState
{
    bool active = false;
    bool relative = false;
};

NumericKnobGestureState& numericKnobGestureState() noexcept;
} // namespace velmora::ui
