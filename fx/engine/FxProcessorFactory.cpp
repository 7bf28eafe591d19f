#include "fx/engine/FxProcessorFactory.h"

#include "fx/amplifier/AmplifierFxProcessor.h"
#include "fx/chorus/ChorusFxProcessor.h"
#include "fx/compressor/CompressorFxProcessor.h"
#include "fx/delay/DelayFxProcessor.h"
#include "fx/eq/EqFxProcessor.h"
#include "fx/phaser/PhaserFxProcessor.h"
#include "fx/reverb/ReverbFxProcessor.h"

#include <stdexcept>

namespace velmora::fx
{
std::unique_ptr<FxProcessor> createFxProcessor (EffectType type)
{
    switch (type)
    {
        case EffectType::delay:
            return std::make_unique<DelayFxProcessor>();
        case EffectType::eq:
            return std::make_unique<EqFxProcessor>();
        case EffectType::phaser:
            return std::make_unique<PhaserFxProcessor>();
        case EffectType::chorus:
            return std::make_unique<ChorusFxProcessor>();
        case EffectType::compressor:
            return std::make_unique<CompressorFxProcessor>();
        case EffectType::amplifier:
            return std::make_unique<AmplifierFxProcessor>();
        case EffectType::reverb:
            return std::make_unique<ReverbFxProcessor>();
        case EffectType::none:
            break;
    }
    throw std::runtime_error ("Unknown SFZ effect");
}
} // namespace velmora::fx
