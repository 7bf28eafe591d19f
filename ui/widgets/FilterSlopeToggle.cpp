#include "ui/widgets/FilterSlopeToggle.h"

namespace velmora::ui
{
FilterSlopeToggle::FilterSlopeToggle()
{
    setOptions ({ { 12, "12", true }, { 24, "24", true } });
}

FilterSlopeToggle::~FilterSlopeToggle() = default;
} // namespace velmora::ui
