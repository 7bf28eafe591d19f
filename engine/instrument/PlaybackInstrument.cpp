#include "engine/instrument/PlaybackInstrument.h"

#include <cstring>

namespace velmora::engine
{
void PlaybackInstrument::indexRegions()
{
    regionScan.assign (regions.size(), {});
    keyswitchRegions.clear();

    juce::String runText; // the group id of the run the last region with a sample is in
    std::uint32_t run = 0;
    auto runGroup = (std::uint32_t) groupNames.size();
    for (size_t r = 0; r < regions.size(); ++r)
    {
        const auto& playbackRegion = regions[r];
        const auto& region = playbackRegion.region;
        if (region.play.hasKeyswitch())
            keyswitchRegions.push_back ((std::uint32_t) r);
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

    indexedRegions = regions.data();
}
} // namespace velmora::engine
