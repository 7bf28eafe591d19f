#include "ui/kit/NumericKnobGestureState.h"

namespace velmora::ui
{
NumericKnobGestureState& numericKnobGestureState() noexcept
{
    static NumericKnobGestureState state;
    return state;
}
} // namespace velmora::ui
