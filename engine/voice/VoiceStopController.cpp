#include "engine/voice/VoiceStopController.h"

#include <algorithm>

namespace velmora::engine
{
bool VoiceStopController::isRepitchVoice (const SamplerVoice& voice) noexcept
{
    const auto mode = voice.portamento.mode;
    return voice.active && (mode == PortamentoVoiceState::modeRepitch ||
                            (mode == PortamentoVoiceState::modeGlideIn && voice.portamento.fadeEnabled));
}

bool VoiceStopController::ignoresNoteOff (const SamplerVoice& voice) noexcept
{
    return voice.playsOnce();
}

std::int64_t VoiceStopController::phraseKeyOf (const SamplerVoice& voice, const GroupPlaybackState* state) noexcept
{
    if (voice.phraseId != 0)
        return voice.phraseId;

    return voice.getPlaybackContextName (state).hashCode64();
}

void VoiceStopController::releasePortamentoRepitchVoicesOutsideContexts (
    SamplerVoice* voices, int count, const std::shared_ptr<const GroupPlaybackState>& state,
    const std::int64_t* phraseIds, int phraseCount) noexcept
{
    if (voices == nullptr)
        return;

    for (int i = 0; i < count; ++i)
    {
        auto& voice = voices[i];
        if (! isRepitchVoice (voice))
            continue;

        if (phraseIds != nullptr && phraseCount > 0)
        {
            const auto key = phraseKeyOf (voice, state.get());
            if (std::find (phraseIds, phraseIds + phraseCount, key) != phraseIds + phraseCount)
                continue;
        }

        voice.stopWithEnvelopeRelease();
    }
}
} // namespace velmora::engine
