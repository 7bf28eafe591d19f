#pragma once

#include "fx/FxProcessor.h"

#include <memory>

namespace velmora::fx
{
/** A new, unprepared processor of the effect type; throws std::runtime_error "Unknown SFZ effect" for a
    type without one. Allocates; the preparation worker's thread. */
std::unique_ptr<FxProcessor> createFxProcessor (EffectType type);
} // namespace velmora::fx
