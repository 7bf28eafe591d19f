#include "fx/FxEchoGap.h"

#include "fx/FxChainSum.h"
#include "fx/FxSlotDefaults.h"

#include <algorithm>

namespace velmora::fx
{
namespace
{
// The delay's modulation moves each read by up to this much at full depth.
constexpr double delayModulationSeconds = 0.02;

} // namespace

double longestEchoGapSeconds (const FxSlotState& slot) noexcept
{
    if (! slot.enabled)
        return 0.0;

    const auto limited = limitSlotState (slot);
    const auto& values = limited.params;

    switch (limited.type)
    {
        case EffectType::delay:
            return (values[0] + std::max (0.0f, values[1])) / 1000.0 + values[4] * delayModulationSeconds;
        case EffectType::reverb:
            return values[0] / 1000.0;
        case EffectType::chorus:
            return (values[2] + values[1]) / 1000.0;
        case EffectType::none:
        case EffectType::eq:
        case EffectType::phaser:
        case EffectType::compressor:
        case EffectType::amplifier:
            break;
    }
    return 0.0;
}

double longestEchoGapSeconds (const FxState& state, const GroupFxStateMap& groups) noexcept
{
    return longestChainSum (state, groups, [] (const FxSlotState& slot, bool) { return longestEchoGapSeconds (slot); });
}
} // namespace velmora::fx
