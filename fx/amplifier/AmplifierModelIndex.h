#pragma once

namespace velmora::fx
{
/** Number of amplifier models, "Model A" to "Model F". */
inline constexpr int numAmplifierModels = 6;

/** The amplifier model a parameter-0 value selects: 0 when it is not finite, otherwise the value clamped
    to 0..5 and rounded to the nearest whole number, halves away from zero. The amplifier, the FX rack and
    the effect key all use this one rule. */
int modelIndexFor (float p0) noexcept;
} // namespace velmora::fx
