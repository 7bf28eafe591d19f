#include "engine/instrument/DeferredSampleReach.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace velmora::engine
{
DeferredSampleReach::Keys DeferredSampleReach::transposedKeys (const Keys& played, const GroupPlaybackState* state)
{
    std::vector<int> transposes{ 0 };
    if (state != nullptr)
    {
        transposes.push_back (state->globalSettings.transpose);
        for (const auto& entry : state->groupSettings)
            transposes.push_back (entry.settings.transpose);
        for (const auto& entry : state->noteSettings)
            transposes.push_back (entry.settings.transpose);
    }

    std::sort (transposes.begin(), transposes.end());
    transposes.erase (std::unique (transposes.begin(), transposes.end()), transposes.end());

    Keys reached;
    for (int key = 0; key < 128; ++key)
        if (played[(size_t) key])
            for (const auto transpose : transposes)
                reached.set ((size_t) std::clamp (key + transpose, 0, 127));

    return reached;
}

std::vector<std::shared_ptr<const DeferredSampleData>>
    DeferredSampleReach::samplesToDecode (const PlaybackInstrument& instrument, const Keys& reachedKeys)
{
    // Keys at or below each key that are reached, so a range is tested in one subtraction.
    std::array<int, 129> reachedBelow{};
    for (int key = 0; key < 128; ++key)
        reachedBelow[(size_t) key + 1] = reachedBelow[(size_t) key] + (reachedKeys[(size_t) key] ? 1 : 0);

    std::vector<std::shared_ptr<const DeferredSampleData>> samples;
    std::unordered_set<const SampleData*> seen;

    for (const auto& playbackRegion : instrument.regions)
    {
        const auto* data = playbackRegion.sampleData.get();
        if (data == nullptr || seen.count (data) > 0)
            continue;

        const auto& region = playbackRegion.region;
        const auto low = std::clamp (region.keyLow, 0, 127);
        const auto high = std::clamp (region.keyHigh, 0, 127);
        if (low > high || reachedBelow[(size_t) high + 1] == reachedBelow[(size_t) low])
            continue;

        seen.insert (data);
        if (auto deferred = std::dynamic_pointer_cast<const DeferredSampleData> (playbackRegion.sampleData))
            if (! deferred->isResident())
                samples.push_back (std::move (deferred));
    }

    return samples;
}
} // namespace velmora::engine
