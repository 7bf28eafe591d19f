#include "sfz/compiler/RegionCcConditionReader.h"

#include "sfz/opcodes/SfzCcCrossfadeOpcodeCodec.h"
#include "sfz/settings/GroupRuntimeSettings.h"

namespace velmora::sfz::compiler_detail
{
namespace
{
void applyCrossfade (const GroupRuntimeSettings& settings, EffectiveRegion& region)
{
    region.ccTriggerController = settings.ccTriggerController;
    region.ccTriggerLow = settings.ccTriggerLow;
    region.ccTriggerHigh = settings.ccTriggerHigh;
    region.ccCrossfade = settings.ccCrossfade;
}

GroupRuntimeSettings crossfadeSettingsFor (const EffectiveRegion::CcCondition& primary)
{
    GroupRuntimeSettings settings;
    settings.ccTriggerController = primary.controller;
    settings.ccTriggerLow = primary.low;
    settings.ccTriggerHigh = primary.high;
    return settings;
}

void readEffectiveCcCrossfade (const SfzBlock& regionBlock, const Levels& levels,
                               const EffectiveRegion::CcCondition& primary, InheritedLevels& inherited,
                               EffectiveRegion& region)
{
    if (levels.region.hasCrossfadeOpcodes)
    {
        // The region's own crossfade names go in last and in name order, as a map of them would give.
        auto scratch = inherited.crossfade;
        LevelMap own;
        for (const auto& opcode : regionBlock.opcodes)
            if (isCrossfadeOpcode (viewOf (opcode.name)))
                own[opcode.name] = opcode.value;

        for (const auto& [name, value] : own)
            scratch.setOpcode (name, value);

        auto settings = crossfadeSettingsFor (primary);
        SfzCcCrossfadeOpcodeCodec::readFromBlock (scratch, settings);
        applyCrossfade (settings, region);
        return;
    }

    // Without crossfade names of its own the region reads the group's block; what that gives depends
    // only on the primary condition, and the regions of a group mostly share one.
    for (const auto& known : inherited.crossfades)
    {
        if (known.controller == primary.controller && known.low == primary.low && known.high == primary.high)
        {
            region.ccTriggerController = known.ccTriggerController;
            region.ccTriggerLow = known.ccTriggerLow;
            region.ccTriggerHigh = known.ccTriggerHigh;
            region.ccCrossfade = known.ccCrossfade;
            return;
        }
    }

    auto settings = crossfadeSettingsFor (primary);
    SfzCcCrossfadeOpcodeCodec::readFromBlock (inherited.crossfade, settings);
    applyCrossfade (settings, region);

    constexpr std::size_t keptConditions = 16; // beyond that a group is read afresh for each region
    if (inherited.crossfades.size() < keptConditions)
        inherited.crossfades.push_back ({ primary.controller, primary.low, primary.high, settings.ccTriggerController,
                                          settings.ccTriggerLow, settings.ccTriggerHigh, settings.ccCrossfade });
}
} // namespace

void readCcConditions (const SfzCcConditionTranslator::Result& translation, int regionOrdinal,
                       const SfzBlock& regionBlock, const Levels& levels, InheritedLevels& inherited,
                       EffectiveRegion& region, bool switchesHard)
{
    EffectiveRegion::CcCondition primary;

    // The translation has one entry per region block, skipped ones included, so it is indexed by the
    // block ordinal and not by the compiled index.
    if (regionOrdinal >= 0 && (size_t) regionOrdinal < translation.regions.size())
    {
        const auto& entry = translation.regions[(size_t) regionOrdinal];
        region.ccConditions.reserve (entry.conditions.size());
        for (const auto& condition : entry.conditions)
            region.ccConditions.push_back (
                { condition.controller, condition.low, condition.high, condition.fromGroup });

        if (! region.ccConditions.empty())
        {
            primary = region.ccConditions.front();
            if (entry.primaryController >= 0)
                for (const auto& condition : region.ccConditions)
                    if (condition.controller == entry.primaryController)
                        primary = condition;
        }
    }

    readEffectiveCcCrossfade (regionBlock, levels, primary, inherited, region);

    // The layer's own fade would let it sound below its low value (and above its high one).
    if (switchesHard && region.ccTriggerController >= 0 && region.ccTriggerController <= 127)
        giveHardEdges (region.ccCrossfade, region.ccTriggerLow, region.ccTriggerHigh);
}
} // namespace velmora::sfz::compiler_detail
