#pragma once

#include "sfz/compiler/EffectiveRegion.h"
#include "sfz/compiler/GroupSoundReader.h"
#include "sfz/compiler/RegionOpcodeLevels.h"
#include "sfz/compiler/SampleResolutions.h"
#include "sfz/structure/InstrumentStructure.h"

namespace velmora::sfz::compiler_detail
{
/** The region's fields from its levels, its sample and its group's sound (the CC conditions apart). With
    otherPlayersLevelDb (a file written for other players), or innerReplacesOuter (a save of one that
    states SFZ's layering), the level, pan and tuning are layered as SFZ layers them, the innermost stated
    value replacing the outer ones: the region's trim is what makes the group's own value (which its
    settings play) add up to it, and it carries the global value where neither group nor master states
    one, the "*_volume" and "*_amplitude" opcodes and the given level (else the file's kept one). */
void compileRegion (const Levels& levels, ReadValues& values, const SampleResolutions::Resolved& sample,
                    const GroupSound& groupSound, const std::optional<double>& otherPlayersLevelDb,
                    bool innerReplacesOuter, EffectiveRegion& region);

/** For a file written for other players: a region whose levels state no loop mode takes its loop mode
    from its sample file (loopModeFromSample, with the bounds it gives). */
void readUnstatedLoopMode (const Levels& levels, ReadValues& values, EffectiveRegion& region);

/** The region table's row of a compiled region. */
RegionEditState makeRegionRow (const EffectiveRegion& region, const Levels& levels, ReadValues& values,
                               const juce::String& sampleFileName, int rowIndex);
} // namespace velmora::sfz::compiler_detail
