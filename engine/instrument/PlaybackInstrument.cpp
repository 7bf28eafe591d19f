#include "engine/instrument/PlaybackInstrument.h"

#include <algorithm>
#include <cstring>

namespace velmora::engine
{
namespace
{
/** The key runs of the regions' scan entries, whose last run is lastRun, or none where they would
    take more than about 64 bytes a region. */
PlaybackInstrument::KeyRuns keyRunsOf (const std::vector<PlaybackInstrument::RegionScanEntry>& regionScan,
                                       std::uint32_t lastRun)
{
    using KeyRuns = PlaybackInstrument::KeyRuns;
    constexpr auto keys = KeyRuns::keys;
    constexpr std::size_t stride = keys + 1;
    KeyRuns keyRuns;

    // Each run's regions are counted key by key first, so that the index's size is known before it is
    // built. Run 0 holds the leading regions without a group id.
    const auto runs = (std::size_t) lastRun + 1;
    std::size_t entries = 0;
    const auto keysOf = [] (const PlaybackInstrument::RegionScanEntry& entry, int& low, int& high)
    {
        low = std::max (entry.keyLow, 0);
        high = std::min (entry.keyHigh, keys - 1);
        return low <= high;
    };
    for (const auto& entry : regionScan)
        if (int low, high; keysOf (entry, low, high))
            entries += (std::size_t) (high - low + 1);
    if (runs * stride + entries > 16 * regionScan.size() + 65536)
        return keyRuns;

    keyRuns.firstRegion.assign (runs, (std::uint32_t) regionScan.size());
    keyRuns.offsets.assign (runs * stride, 0);
    keyRuns.regions.assign (entries, 0);
    for (std::size_t r = regionScan.size(); r-- > 0;)
        if (int low, high; keysOf (regionScan[r], low, high))
            keyRuns.firstRegion[regionScan[r].groupRun] = (std::uint32_t) r;

    // The slot after a run's key counts that key's regions; summed over every slot, each slot is then
    // where its key's regions start (and a run's last one where the next run's start).
    for (const auto& entry : regionScan)
        if (int low, high; keysOf (entry, low, high))
            for (int k = low; k <= high; ++k)
                ++keyRuns.offsets[entry.groupRun * stride + (std::size_t) k + 1];
    for (std::size_t i = 1; i < keyRuns.offsets.size(); ++i)
        keyRuns.offsets[i] += keyRuns.offsets[i - 1];
    auto next = keyRuns.offsets;
    for (std::size_t r = 0; r < regionScan.size(); ++r)
        if (int low, high; keysOf (regionScan[r], low, high))
            for (int k = low; k <= high; ++k)
                keyRuns.regions[next[regionScan[r].groupRun * stride + (std::size_t) k]++] = (std::uint32_t) r;
    return keyRuns;
}
} // namespace

void PlaybackInstrument::indexRegions()
{
    regionScan.assign (regions.size(), {});
    keyswitchRegions.clear();
    statesPrograms = false;

    juce::String runText; // the group id of the run the last region with a sample is in
    std::uint32_t run = 0;
    auto runGroup = (std::uint32_t) groupNames.size();
    for (size_t r = 0; r < regions.size(); ++r)
    {
        const auto& playbackRegion = regions[r];
        const auto& region = playbackRegion.region;
        if (region.play.hasKeyswitch())
            keyswitchRegions.push_back ((std::uint32_t) r);
        statesPrograms = statesPrograms || region.statesPrograms;
        if (playbackRegion.sampleData == nullptr)
            continue;

        if (std::strcmp (region.groupId.toRawUTF8(), runText.toRawUTF8()) != 0)
        {
            runText = region.groupId;
            ++run;
            const auto found = groupNames.indexOf (region.groupId, false);
            runGroup = (std::uint32_t) (found >= 0 ? found : groupNames.size());
        }
        regionScan[r] = { region.keyLow, region.keyHigh, run, runGroup };
    }

    keyRuns = keyRunsOf (regionScan, run);
    indexedRegions = regions.data();
}

} // namespace velmora::engine
