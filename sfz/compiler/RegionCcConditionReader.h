#pragma once

#include "sfz/compiler/EffectiveRegion.h"
#include "sfz/compiler/RegionOpcodeLevels.h"
#include "sfz/opcodes/SfzCcConditionTranslator.h"

namespace velmora::sfz::compiler_detail
{
/** The region's CC trigger conditions from the translation, and the crossfade its primary condition gives.
    With switchesHard (a file written for other players, whose conditions hold or not) a primary
    condition the crossfade opcodes leave without a fade gets edges of one step, so that its layer is
    whole inside its range and silent outside it, and a save states them. */
void readCcConditions (const SfzCcConditionTranslator::Result& translation, int regionOrdinal,
                       const SfzBlock& regionBlock, const Levels& levels, InheritedLevels& inherited,
                       EffectiveRegion& region, bool switchesHard);
} // namespace velmora::sfz::compiler_detail
