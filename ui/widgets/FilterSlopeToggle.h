#pragma once

#include "ui/widgets/FilterOptionToggle.h"

namespace velmora::ui
{
/** The filter slope switch: a FilterOptionToggle with the options 12 and 24 (dB per octave). */
class FilterSlopeToggle : public FilterOptionToggle
{
public:
    FilterSlopeToggle();
    ~FilterSlopeToggle() override;
};
} // namespace velmora::ui
