#pragma once

#include "engine/voice/SamplerVoice.h"

#include <cstdint>
#include <memory>

namespace velmora::engine
{
/** Lets go of portamento voices that no held note continues, and the two voice tests the manager's
    phrase handling shares. Stateless; audio thread (or a thread that holds the audio callback off).
    No allocation or locks. */
struct VoiceStopController
{
    VoiceStopController() = delete;

    /** An active voice whose glide is an outgoing re-pitch, or an incoming glide that fades in. */
    static bool isRepitchVoice (const SamplerVoice& voice) noexcept;

    /** A one-shot start (its trigger, or a region that plays its sample to the end): note-off and the
        pedal leave it alone. */
    static bool ignoresNoteOff (const SamplerVoice& voice) noexcept;

    /** The phrase a voice belongs to: its phrase id, or without one the 64-bit hash of its playback
        context name. */
    static std::int64_t phraseKeyOf (const SamplerVoice& voice, const GroupPlaybackState* state) noexcept;

    /** Releases (over the amplitude release) every re-pitch voice whose phrase key is not among the
        phrase ids; with no list every one. */
    static void releasePortamentoRepitchVoicesOutsideContexts (SamplerVoice* voices, int count,
                                                               const std::shared_ptr<const GroupPlaybackState>& state,
                                                               const std::int64_t* phraseIds, int phraseCount) noexcept;
};
} // namespace velmora::engine
