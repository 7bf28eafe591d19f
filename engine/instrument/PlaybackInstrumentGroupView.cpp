#include "engine/instrument/PlaybackInstrumentGroupView.h"

namespace velmora::engine
{
PlaybackInstrumentGroupView::PlaybackInstrumentGroupView (const PlaybackInstrument& playbackInstrument)
    : instrument (playbackInstrument)
{
    regionGroupIds.ensureStorageAllocated (static_cast<int> (instrument.regions.size()));
    for (const auto& region : instrument.regions)
        regionGroupIds.add (region.region.groupId);
}
} // namespace velmora::engine
