#pragma once

#include "sfz/compiler/EffectiveRegion.h"
#include "sfz/compiler/RegionOpcodeLevels.h"
#include "sfz/opcodes/SfzCcConditionTranslator.h"

namespace velmora::sfz::compiler_detail
{
/** The region's CC trigger conditions from the translation, and the crossfade its primary condition gives. */
void readCcConditions (const SfzCcConditionTranslator::Result& translation, int regionOrdinal,
                       const SfzBlock& regionBlock, const Levels& levels, InheritedLevels& inherited,
                       EffectiveRegion& region);
} // namespace velmora::sfz::compiler_detail
