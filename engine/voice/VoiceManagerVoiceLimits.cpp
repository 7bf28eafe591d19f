// The voice limits a start applies before it takes a voice: the group's repeat, exclusive group and
// polyphony, and the limits and choke groups a region states itself.
#include "engine/voice/VoiceManager.h"

namespace velmora::engine
{
void VoiceManager::applyVoiceLimits (const MatchEvent& event, const MatchCandidate& candidate) noexcept
{
    const auto& settings = *candidate.settings;
    const auto& name = *candidate.contextName;
    const auto* state = event.state.get();

    if (settings.repeat != 0 && name.isNotEmpty())
    {
        for (int i = 0; i < numVoices; ++i)
        {
            if (! voiceActive[(size_t) i])
                continue;
            auto& voice = voices[(size_t) i];
            if (! voice.active || voice.note != event.note || ! isSameContext (contextNameOf (voice, state), name))
                continue;

            if (settings.repeat == 1)
                voice.stopWithShortFade();
            else
                voice.stopWithEnvelopeRelease();
        }
    }

    if (settings.exclusiveGroup > 0 && state != nullptr)
    {
        for (int i = 0; i < numVoices; ++i)
        {
            if (! voiceActive[(size_t) i])
                continue;
            auto& voice = voices[(size_t) i];
            if (! voice.active || voice.shortFading || voice.startOrder >= event.startOrderLimit)
                continue;

            const auto& voiceContext = contextNameOf (voice, state);
            if (voiceContext.isEmpty() || (voice.note == event.note && isSameContext (voiceContext, name)))
                continue;

            if (settingsOfVoice (voice, state).exclusiveGroup != settings.exclusiveGroup)
                continue;

            // A region that states how it is turned off goes so; the others fade out at once.
            const auto* region = voice.getRegion();
            if (region != nullptr && region->region.play.offMode != sfz::RegionPlay::offFast)
                voice.stopAsRegionSays();
            else
                voice.stopWithShortFade();
        }
    }

    if (settings.polyphony > 0 && name.isNotEmpty())
    {
        const auto inContext = [&] (const SamplerVoice& voice)
        { return voice.active && ! voice.shortFading && isSameContext (contextNameOf (voice, state), name); };

        int sounding = 0;
        for (int i = 0; i < numVoices; ++i)
            if (voiceActive[(size_t) i] && inContext (voices[(size_t) i]))
                ++sounding;

        for (; sounding >= settings.polyphony; --sounding)
        {
            SamplerVoice* oldest = nullptr;
            for (int i = 0; i < numVoices; ++i)
                if (inContext (voices[(size_t) i]) &&
                    (oldest == nullptr || voices[(size_t) i].startOrder < oldest->startOrder))
                    oldest = &voices[(size_t) i];

            if (oldest == nullptr)
                break;
            oldest->stopWithShortFade();
        }
    }
}

void VoiceManager::applyRegionVoiceLimits (const MatchEvent& event, const MatchCandidate& candidate) noexcept
{
    const auto& regions = event.instrument->regions;
    const auto& play = regions[(size_t) candidate.regionIndex].region.play;
    const auto playOf = [&] (const SamplerVoice& voice) -> const sfz::RegionPlay*
    {
        // Voices of another instrument (one still fading after a swap) take no part.
        if (voice.instrument != event.instrument || voice.regionIndex < 0 || voice.regionIndex >= (int) regions.size())
            return nullptr;
        return &regions[(size_t) voice.regionIndex].region.play;
    };
    const auto stoppable = [&] (int i)
    {
        const auto& voice = voices[(size_t) i];
        return voiceActive[(size_t) i] && voice.active && ! voice.shortFading && ! voice.preview &&
               voice.startOrder < event.startOrderLimit;
    };

    // A start of group G stops the voices whose regions are turned off by G.
    if (play.group != 0)
        for (int i = 0; i < numVoices; ++i)
            if (stoppable (i))
                if (const auto* other = playOf (voices[(size_t) i]); other != nullptr && other->offBy == play.group)
                    voices[(size_t) i].stopAsRegionSays();

    // While as many voices as the limit allows sound, the oldest of those this start may stop goes.
    const auto limit = [&] (int most, auto&& counts, auto&& mayStop)
    {
        if (most <= 0)
            return;
        for (;;)
        {
            int sounding = 0;
            SamplerVoice* oldest = nullptr;
            for (int i = 0; i < numVoices; ++i)
            {
                auto& voice = voices[(size_t) i];
                if (! stoppable (i) || voice.envelopes[SamplerVoice::ampEnvelope].isReleasing() || ! counts (voice))
                    continue;
                ++sounding;
                if (mayStop (voice) && (oldest == nullptr || voice.startOrder < oldest->startOrder))
                    oldest = &voice;
            }
            if (sounding < most || oldest == nullptr)
                return;
            oldest->stopAsRegionSays();
        }
    };
    const auto anyVoice = [] (const SamplerVoice&) { return true; };

    // Voices per key within the region's polyphony group, and voices of the region itself. With
    // "note_selfmask" on, a note stops only voices of its key that started no louder than it.
    limit (
        play.notePolyphony,
        [&] (const SamplerVoice& voice)
        {
            const auto* other = playOf (voice);
            return other != nullptr && voice.note == event.note && other->group == play.group;
        },
        [&] (const SamplerVoice& voice) { return ! play.selfmaskByVelocity || voice.velocity <= candidate.velocity; });
    limit (
        play.polyphony,
        [&] (const SamplerVoice& voice) { return voice.regionIndex == candidate.regionIndex && playOf (voice) != nullptr; },
        anyVoice);
}
} // namespace velmora::engine
