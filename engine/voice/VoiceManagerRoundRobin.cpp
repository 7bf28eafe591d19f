// Sequential and random round robin of the region matching: the cycle lengths of a tone instrument's
// contexts, the step each event chooses, and the random draw shared by a context's regions.
#include "engine/voice/VoiceManager.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
void VoiceManager::refreshToneCycleLengths (const PlaybackInstrument& instrument) noexcept
{
    if (toneCycleInstrument == &instrument && toneCycleRegionCount == instrument.regions.size())
        return;

    toneCycleInstrument = &instrument;
    toneCycleRegionCount = instrument.regions.size();
    toneCycleLengthCount = 0;

    for (const auto& playbackRegion : instrument.regions)
    {
        const auto& region = playbackRegion.region;
        if (! region.sequentialRoundRobin || region.play.countsOwnSequence)
            continue;

        const auto length = std::max ({ region.seqLength, region.seqPosition, 1 });
        const auto key = contextKeyOf (region.groupLabel.isNotEmpty() ? region.groupLabel : region.groupId);
        auto found = false;

        for (int i = 0; i < toneCycleLengthCount && ! found; ++i)
            if (toneCycleLengths[(size_t) i].contextKey == key)
            {
                toneCycleLengths[(size_t) i].length = std::max (toneCycleLengths[(size_t) i].length, length);
                found = true;
            }

        if (! found && toneCycleLengthCount < maxRoundRobinContexts)
            toneCycleLengths[(size_t) toneCycleLengthCount++] = { key, length };
    }
}

int VoiceManager::toneCycleLength (std::uint64_t contextKey) const noexcept
{
    for (int i = 0; i < toneCycleLengthCount; ++i)
        if (toneCycleLengths[(size_t) i].contextKey == contextKey)
            return toneCycleLengths[(size_t) i].length;
    return 0;
}

void VoiceManager::advanceRoundRobin (const MatchEvent& event) noexcept
{
    if (event.restrictToPhrase)
    {
        auto kept = 0;
        for (int i = 0; i < roundRobinContextCount; ++i)
            if (roundRobinContexts[(size_t) i].contextKey == event.contextFilter)
                roundRobinContexts[(size_t) kept++] = roundRobinContexts[(size_t) i];
        roundRobinContextCount = kept;
    }

    for (int i = 0; i < roundRobinContextCount; ++i)
    {
        auto& context = roundRobinContexts[(size_t) i];
        const auto length = std::max (context.length, 1);
        CycleEntry* cycle = nullptr;

        for (int k = 0; k < sequenceCycleCount && cycle == nullptr; ++k)
            if (sequenceCycles[(size_t) k].contextKey == context.contextKey)
                cycle = &sequenceCycles[(size_t) k];

        if (cycle == nullptr)
        {
            if (sequenceCycleCount >= maxRoundRobinContexts)
            {
                context.chosenStep = 0; // no room to remember it: none of its lanes sounds
                continue;
            }
            cycle = &sequenceCycles[(size_t) sequenceCycleCount++];
            *cycle = { context.contextKey, 0 };
        }

        cycle->step = cycle->step % length + 1;
        context.chosenStep = cycle->step;
    }
}

bool VoiceManager::passesRoundRobin (const MatchCandidate& candidate, const sfz::EffectiveRegion& region) noexcept
{
    if (region.play.countsOwnSequence)
        return ! region.sequentialRoundRobin || passesRegionSequence (candidate.regionIndex, region);

    for (int i = 0; i < roundRobinContextCount; ++i)
    {
        const auto& context = roundRobinContexts[(size_t) i];
        if (context.contextKey != candidate.contextKey)
            continue;

        const auto step = region.sequentialRoundRobin ? std::max (region.seqPosition, 1) : 1;
        return step == context.chosenStep;
    }
    return true;
}

bool VoiceManager::passesRandom (const MatchCandidate& candidate, const sfz::EffectiveRegion& region) noexcept
{
    if (! region.randomRoundRobin)
        return true;

    const auto low = std::isnan (region.randomLow) ? 0.0 : std::clamp (region.randomLow, 0.0, 1.0);
    const auto high = std::isnan (region.randomHigh) ? 1.0 : std::clamp (region.randomHigh, 0.0, 1.0);
    if (high <= low)
        return true;

    const RandomDraw* draw = nullptr;
    for (int i = 0; i < randomDrawCount && draw == nullptr; ++i)
        if (randomDraws[(size_t) i].contextKey == candidate.contextKey)
            draw = &randomDraws[(size_t) i];

    if (draw == nullptr)
    {
        if (randomDrawCount >= maxRoundRobinContexts)
            return true;

        randomState ^= randomState << 13;
        randomState ^= randomState >> 17;
        randomState ^= randomState << 5;
        randomDraws[(size_t) randomDrawCount] = { candidate.contextKey, (double) randomState * (1.0 / 4294967296.0) };
        draw = &randomDraws[(size_t) randomDrawCount++];
    }

    const auto r = draw->value;
    return low <= r && (high >= 1.0 ? r <= high : r < high);
}

bool VoiceManager::passesRegionSequence (int regionIndex, const sfz::EffectiveRegion& region) noexcept
{
    const auto length = (std::uint32_t) std::max (region.seqLength, 1);
    const auto position = (std::uint32_t) std::max (region.seqPosition, 1);
    const auto slot = (std::uint32_t) regionIndex + 1;

    // Fibonacci hashing spreads neighbouring indices; the table is kept at most three quarters full.
    auto& counts = *regionNoteCounts;
    auto at = (slot * 2654435769u) & (std::uint32_t) (maxCountedRegions - 1);
    while (counts[at].slot != 0 && counts[at].slot != slot)
        at = (at + 1) & (std::uint32_t) (maxCountedRegions - 1);

    if (counts[at].slot == 0)
    {
        // No room to count it: only the first position of a sequence sounds, every time.
        if (4 * (regionNoteCountsUsed + 1) > 3 * maxCountedRegions)
            return position == 1;
        counts[at] = { slot, 0 };
        ++regionNoteCountsUsed;
    }

    const auto notes = ++counts[at].notes;
    return notes >= position && (notes - position) % length == 0;
}

void VoiceManager::clearRegionNoteCounts() noexcept
{
    if (regionNoteCountsUsed == 0)
        return;
    regionNoteCounts->fill ({});
    regionNoteCountsUsed = 0;
}
} // namespace velmora::engine
