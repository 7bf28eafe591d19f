/*
 * Works out which deferred samples a performance can reach, so that only those need decoding.
 * Velocity bytes and played keys are first widened into sets of what may actually start a region.
 * Each region's key and velocity ranges are then tested against these sets, and samples not yet
 * resident are collected.
 */
#include "engine/instrument/DeferredSampleReach.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace velmora::engine
{
namespace
{
/** How many members of the set lie at or below each value, so a range is tested in one subtraction. */
struct RangeCounts
{
    explicit RangeCounts (const std::bitset<128>& set) noexcept
    {
        // Entry v + 1 holds the count of members up to v, and entry 0 stays 0. For the set 60, 64
        // the range 61..63 compares entry 64 with entry 61, both 1, so it holds none; 60..62
        // compares 1 with 0 and holds one.
        for (int value = 0; value < 128; ++value)
            below[(size_t) value + 1] = below[(size_t) value] + (set[(size_t) value] ? 1 : 0);
    }

    /** Whether a member lies in low..high, both clamped to 0..127. */
    bool holdsOneIn (int low, int high) const noexcept
    {
        low = std::clamp (low, 0, 127);
        high = std::clamp (high, 0, 127);
        return low <= high && below[(size_t) high + 1] != below[(size_t) low];
    }

    std::array<int, 129> below{};
};
} // namespace

DeferredSampleReach::Velocities DeferredSampleReach::startVelocities (const Velocities& noteOnBytes,
                                                                     const Velocities& noteOffBytes)
{
    auto velocities = noteOnBytes | noteOffBytes;
    velocities.reset (0); // a note-on of 0 is a note-off, a note-off of 0 plays as 127
    velocities.set (127);
    return velocities;
}

DeferredSampleReach::Keys DeferredSampleReach::transposedKeys (const Keys& played, const GroupPlaybackState* state)
{
    // The leading 0 keeps the untransposed keys in the result, also without a state.
    std::vector<int> transposes{ 0 };
    if (state != nullptr)
    {
        transposes.push_back (state->globalSettings.transpose);
        for (const auto& entry : state->groupSettings)
            transposes.push_back (entry.settings.transpose);
        for (const auto& entry : state->noteSettings)
            transposes.push_back (entry.settings.transpose);
    }

    // Sorting comes first because unique drops only neighbouring repeats.
    std::sort (transposes.begin(), transposes.end());
    transposes.erase (std::unique (transposes.begin(), transposes.end()), transposes.end());

    // Key 60 with transposes -12, 0 and 12 reaches 48, 60 and 72; key 120 raised by 12 is held at
    // 127.
    Keys reached;
    for (int key = 0; key < 128; ++key)
        if (played[(size_t) key])
            for (const auto transpose : transposes)
                reached.set ((size_t) std::clamp (key + transpose, 0, 127));

    return reached;
}

std::vector<std::shared_ptr<const DeferredSampleData>>
    DeferredSampleReach::samplesToDecode (const PlaybackInstrument& instrument, const Keys& reachedKeys,
                                          const Velocities& velocities)
{
    const RangeCounts keys (reachedKeys), played (velocities);

    std::vector<std::shared_ptr<const DeferredSampleData>> samples;
    std::unordered_set<const SampleData*> seen;

    for (const auto& playbackRegion : instrument.regions)
    {
        const auto* data = playbackRegion.sampleData.get();
        if (data == nullptr || seen.count (data) > 0)
            continue;

        const auto& region = playbackRegion.region;
        if (! keys.holdsOneIn (region.keyLow, region.keyHigh) ||
            ! played.holdsOneIn (region.velocityLow, region.velocityHigh))
            continue;

        // Marked only once a region has passed the range test, so a sample whose first region is
        // out of reach can still be picked up through a later one. Marking before the cast spares
        // repeated checks of samples that are resident or not deferred.
        seen.insert (data);
        if (auto deferred = std::dynamic_pointer_cast<const DeferredSampleData> (playbackRegion.sampleData))
            if (! deferred->isResident())
                samples.push_back (std::move (deferred));
    }

    return samples;
}
} // namespace velmora::engine
