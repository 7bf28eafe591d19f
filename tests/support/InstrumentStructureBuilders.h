#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <initializer_list>

// Short builders for the instrument structures that tests hand to linking and the document writers.
namespace velmora::test
{
inline std::vector<RegionRef> regionRefs (std::initializer_list<std::uint32_t> indices)
{
    std::vector<RegionRef> refs;
    for (auto index : indices)
        refs.push_back (RegionRef{ index });
    return refs;
}

inline RoundRobinLane sequentialLane (int position, int length, std::initializer_list<std::uint32_t> regions,
                                      int sourceIndex = 0, const juce::String& sourceLabel = {})
{
    RoundRobinLane lane;
    lane.kind = RoundRobinKind::sequential;
    lane.position = position;
    lane.length = length;
    lane.regions = regionRefs (regions);
    lane.sourceIndex = sourceIndex;
    lane.sourceLabel = sourceLabel;
    return lane;
}

inline RoundRobinLane randomLane (double low, double high, std::initializer_list<std::uint32_t> regions,
                                  int sourceIndex = 0, const juce::String& sourceLabel = {})
{
    auto lane = sequentialLane (0, 0, regions, sourceIndex, sourceLabel);
    lane.kind = RoundRobinKind::random;
    lane.randomLow = low;
    lane.randomHigh = high;
    return lane;
}

/** A tone group whose source label equals its name. */
inline ToneGroupStructure toneGroup (const juce::String& name, int sourceIndex,
                                     std::initializer_list<std::uint32_t> unlanedRegions,
                                     std::vector<RoundRobinLane> lanes = {}, const juce::String& linkId = {})
{
    ToneGroupStructure group;
    group.name = name;
    group.sourceLabel = name;
    group.sourceIndex = sourceIndex;
    group.regions = regionRefs (unlanedRegions);
    group.lanes = std::move (lanes);
    group.linkId = linkId;
    return group;
}

/** A tone group of one linked lane, as linking leaves it. */
inline ToneGroupStructure linkedToneGroup (const juce::String& name, int sourceIndex, RoundRobinLane lane,
                                           const juce::String& linkId)
{
    return toneGroup (name, sourceIndex, {}, { std::move (lane) }, linkId);
}
/** A tone group as the name queries see it: shown name, group label, block number and runtime names. */
inline ToneGroupStructure namedToneGroup (const juce::String& name, const juce::String& label, int sourceIndex,
                                          const juce::StringArray& runtimeGroupNames)
{
    ToneGroupStructure group;
    group.name = name;
    group.sourceLabel = label;
    group.sourceIndex = sourceIndex;
    group.runtimeGroupNames = runtimeGroupNames;
    return group;
}
} // namespace velmora::test
