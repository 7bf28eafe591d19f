#include "engine/voice/VoiceAllocator.h"
#include "engine/voice/VoiceManager.h"
#include "engine/voice/VoiceStartModifiersBuilder.h"

#include <algorithm>

namespace velmora::engine
{
namespace
{
constexpr int attackTrigger = 0;
constexpr int oneShotTrigger = 4;

bool holdsRegion (const std::vector<RegionRef>& regions, std::uint32_t blockIndex) noexcept
{
    return std::any_of (regions.begin(), regions.end(),
                        [blockIndex] (const RegionRef& ref) { return ref.regionIndex == blockIndex; });
}

bool lanesHoldRegion (const std::vector<RoundRobinLane>& lanes, std::uint32_t blockIndex) noexcept
{
    return std::any_of (lanes.begin(), lanes.end(),
                        [blockIndex] (const RoundRobinLane& lane) { return holdsRegion (lane.regions, blockIndex); });
}

/** The drum note whose layers or lanes hold the row's region, or -1. The structure names regions by
    their block position, which the row keeps (its own index when it did not come from a document). */
int drumNoteOfRow (const InstrumentStructure& structure, int regionIndex) noexcept
{
    if (regionIndex < 0 || (size_t) regionIndex >= structure.regions.size())
        return -1;

    const auto& row = structure.regions[(size_t) regionIndex];
    const auto blockIndex = (std::uint32_t) (row.regionBlockIndex >= 0 ? row.regionBlockIndex : regionIndex);

    for (const auto& note : structure.drumNotes)
    {
        if (holdsRegion (note.regions, blockIndex) || lanesHoldRegion (note.lanes, blockIndex))
            return note.note;

        for (const auto& layer : note.layers)
            if (holdsRegion (layer.regions, blockIndex) || lanesHoldRegion (layer.lanes, blockIndex))
                return note.note;
    }

    return -1;
}
} // namespace

bool VoiceManager::startRegionPreview (std::shared_ptr<const PlaybackInstrument> instrument,
                                       std::shared_ptr<const GroupPlaybackState> state, int regionIndex,
                                       int velocity) noexcept
{
    stopPreviewVoices(); // one audition at a time

    if (instrument == nullptr || regionIndex < 0 || (size_t) regionIndex >= instrument->regions.size())
        return false;

    const auto& playbackRegion = instrument->regions[(size_t) regionIndex];
    if (playbackRegion.sampleData == nullptr)
        return false;

    const auto& region = playbackRegion.region;
    const auto drums = state != nullptr && state->mode == InstrumentPlaybackMode::drums;

    // A tone region sounds at its recorded pitch; a drum region as its note plays it, which is also the
    // context its note's effects and settings belong to.
    auto note = std::clamp (region.pitchKeycenter, 0, numNotes - 1);
    if (drums)
        if (const auto drumNote = drumNoteOfRow (instrument->structure, regionIndex); drumNote >= 0)
            note = drumNote;

    const GroupRuntimeSettings* found = nullptr;
    if (state != nullptr && drums)
        found = state->findNoteSettings (note);
    else if (state != nullptr && region.groupId.isNotEmpty())
        if (const auto* entry = state->findGroupEntry (region.groupId))
            found = &entry->settings;
    const auto& settings = found != nullptr ? *found : VoiceStartModifiersBuilder::noGroupSettings();

    // Whatever the region's trigger, the audition sounds at once; a one-shot still plays to its end.
    const auto groupOneShot = settings.trigger == oneShotTrigger && ! region.ownLoopModeOverridesOneShot;
    const auto trigger = groupOneShot || region.trigger == oneShotTrigger ? oneShotTrigger : attackTrigger;
    const auto lfoStartSeconds = sampleRate > 0.0 ? (double) sampleClock / sampleRate : 0.0;
    auto modifiers = VoiceStartModifiersBuilder::build (settings, midiState, trigger, 0.0, lfoStartSeconds, -1.0);
    if (state != nullptr)
        state->applyGlobalSettingsTo (modifiers);

    auto* voice = VoiceAllocator::findVoiceForStart (voices.get(), numVoices, nullptr);
    voice->start (std::move (instrument), regionIndex, note, std::clamp (velocity, 1, 127), nextStartOrder++, modifiers,
                  true, 1.0f, false);
    voice->phraseId = 0;
    return voice->active;
}

void VoiceManager::stopPreviewVoices() noexcept
{
    for (int i = 0; i < numVoices; ++i)
    {
        auto& voice = voices[(size_t) i];
        if (voice.active && voice.preview && ! voice.shortFading)
            voice.stopWithShortFade();
    }
}
} // namespace velmora::engine
