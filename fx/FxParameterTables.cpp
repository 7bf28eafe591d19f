#include "fx/FxParameterTables.h"

namespace velmora::fx
{
std::span<const FxParameterDefinition> getParameterDefinitions (EffectType type) noexcept
{
    switch (type)
    {
        case EffectType::reverb:
            return kReverbParameters;
        case EffectType::delay:
            return kDelayParameters;
        case EffectType::eq:
            return kEqParameters;
        case EffectType::phaser:
            return kPhaserParameters;
        case EffectType::chorus:
            return kChorusParameters;
        case EffectType::compressor:
            return kCompressorParameters;
        case EffectType::amplifier:
            return kAmplifierParameters;
        case EffectType::none:
            break;
    }

    return {};
}
} // namespace velmora::fx
