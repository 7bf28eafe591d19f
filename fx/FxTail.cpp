#include "fx/FxTail.h"

#include "fx/FxChainSum.h"
#include "fx/FxEchoGap.h"
#include "fx/FxSlotDefaults.h"

#include <algorithm>
#include <cmath>

namespace velmora::fx
{
namespace
{
// -120 dB, the level below which the program counts a sound as ended.
constexpr double silenceRatio = 1.0e-6;
// The reverb's time is its fall by 60 dB; its loops fall more slowly as the signal dies, so it takes
// three times the time and about a second more (measured from full scale) to fall 120 dB.
constexpr double reverbTimesToSilence = 3.0;
constexpr double reverbLowLevelSeconds = 1.0;
constexpr double filterRingSeconds = 0.05;
constexpr double sendSilentAmount = 0.0001;

} // namespace

double longestTailSeconds (const FxSlotState& slot) noexcept
{
    if (! slot.enabled)
        return 0.0;

    const auto limited = limitSlotState (slot);
    const auto& values = limited.params;

    switch (limited.type)
    {
        case EffectType::reverb:
            return values[5] <= 0.0f ? 0.0
                                     : values[0] / 1000.0 + reverbTimesToSilence * values[1] + reverbLowLevelSeconds;
        case EffectType::delay:
        {
            if (values[5] <= 0.0f)
                return 0.0;
            const auto feedback = std::clamp ((double) values[2] / 100.0, 0.0, 0.95);
            const auto repeats = feedback > 0.0 ? std::ceil (std::log (silenceRatio) / std::log (feedback)) : 0.0;
            return longestEchoGapSeconds (limited) * (repeats + 1.0);
        }
        case EffectType::chorus:
            return longestEchoGapSeconds (limited);
        case EffectType::eq:
        case EffectType::phaser:
        case EffectType::amplifier:
            return filterRingSeconds;
        case EffectType::none:
        case EffectType::compressor:
            break;
    }
    return 0.0;
}

double longestTailSeconds (const FxState& state, const GroupFxStateMap& groups) noexcept
{
    return longestChainSum (state, groups,
                            [] (const FxSlotState& slot, bool isSend)
                            { return isSend && slot.amount <= sendSilentAmount ? 0.0 : longestTailSeconds (slot); });
}

bool hasGroupEffects (const GroupFxStateMap& groups) noexcept
{
    const auto groupFirst = FxState::slotIndex (RackType::group, 0);
    for (const auto& [name, group] : groups)
        for (int i = groupFirst; i < groupFirst + FxState::numSlotsPerRack; ++i)
            if (const auto& slot = group.slots[(std::size_t) i]; slot.enabled && slot.type != EffectType::none)
                return true;
    return false;
}
} // namespace velmora::fx
