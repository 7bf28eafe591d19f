#pragma once

#include "engine/voice/SamplerVoice.h"

namespace velmora::engine
{
/** Picks the voice for a new start and keeps the pool within its budget: before a voice is taken, at
    most 127 voices may sound outside the short fade, the oldest ones beyond that being cut with it.
    Stateless; audio thread (or a thread that holds the audio callback off). No allocation or locks. */
struct VoiceAllocator
{
    VoiceAllocator() = delete;

    /** Sounding voices (active, not short-fading) from which the oldest are cut. */
    static constexpr int stealThreshold = 128;

    /** Cuts the oldest sounding voices (never the excluded one) until fewer than 128 sound, then returns
        the first idle voice, else the oldest short-fading one, else the oldest, else voice 0; never the
        excluded voice unless nothing else exists. Ties in start order go to the lower index. */
    static SamplerVoice* findVoiceForStart (SamplerVoice* voices, int count, const SamplerVoice* excluded) noexcept;
};
} // namespace velmora::engine
