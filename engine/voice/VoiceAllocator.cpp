#include "engine/voice/VoiceAllocator.h"

namespace velmora::engine
{
namespace
{
bool isSounding (const SamplerVoice& voice) noexcept
{
    return voice.active && ! voice.shortFading;
}

/** The voice of lowest start order that passes the test, the first in pool order on ties. */
template <typename Test>
SamplerVoice* oldest (SamplerVoice* voices, int count, Test&& test) noexcept
{
    SamplerVoice* found = nullptr;
    for (int i = 0; i < count; ++i)
        if (test (voices[i]) && (found == nullptr || voices[i].startOrder < found->startOrder))
            found = &voices[i];
    return found;
}
} // namespace

SamplerVoice* VoiceAllocator::findVoiceForStart (SamplerVoice* voices, int count, const SamplerVoice* excluded) noexcept
{
    if (voices == nullptr || count <= 0)
        return nullptr;

    int sounding = 0;
    for (int i = 0; i < count; ++i)
        if (isSounding (voices[i]))
            ++sounding;

    while (sounding >= stealThreshold)
    {
        auto* victim =
            oldest (voices, count, [excluded] (const SamplerVoice& v) { return isSounding (v) && &v != excluded; });
        if (victim == nullptr)
            break;

        victim->stopWithShortFade();
        --sounding;
    }

    for (int i = 0; i < count; ++i)
        if (! voices[i].active && &voices[i] != excluded)
            return &voices[i];

    if (auto* fading = oldest (
            voices, count, [excluded] (const SamplerVoice& v) { return v.active && v.shortFading && &v != excluded; }))
        return fading;

    if (auto* any = oldest (voices, count, [excluded] (const SamplerVoice& v) { return &v != excluded; }))
        return any;

    return &voices[0];
}
} // namespace velmora::engine
