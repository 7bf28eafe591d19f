#include "engine/voice/SharedEqBuses.h"
#include "engine/voice/SamplerVoiceThresholds.h"

#include <algorithm>

namespace velmora::engine
{
void SharedEqBuses::prepare (int maximumBlockSize)
{
    capacity = std::max (maximumBlockSize, 1);
    for (auto& bus : buses)
        bus.buffer.setSize (2, capacity);
    reset();
}

void SharedEqBuses::reset() noexcept
{
    voiceBuses.fill (-1);
    voicesOnBuses = 0;
    anyClaimed = false;
    anyHeld = false;
    for (auto& bus : buses)
    {
        bus.eq.bypass();
        bus.eq.reset();
        bus.context = -1;
        bus.users = 0;
        bus.holdsState = false;
    }
}

void SharedEqBuses::beginChunk (const bool* voiceActive, int channels, int numSamples) noexcept
{
    chunkChannels = std::clamp (channels, 1, 2);
    chunkSamples = std::clamp (numSamples, 0, capacity);
    if (voicesOnBuses > 0)
        for (int i = 0; i < maxVoices; ++i)
            if (voiceBuses[(size_t) i] >= 0 && ! voiceActive[i])
                leave (i);
    if (anyClaimed)
        for (auto& bus : buses)
            bus.context = -1;
    anyClaimed = false;
}

juce::AudioBuffer<float>* SharedEqBuses::take (int voiceIndex, const VoiceEq& eq, int b, int context) noexcept
{
    claimedEqs[(size_t) voiceIndex] = &eq;
    claimedRevisions[(size_t) voiceIndex] = eq.getBandsRevision();
    auto& bus = buses[(size_t) b];
    if (bus.context < 0)
    {
        anyClaimed = true;
        bus.context = context;
        bus.holdsState = true;
        bus.buffer.setSize (chunkChannels, chunkSamples, false, false, true);
        bus.buffer.clear();
    }

    if (voiceBuses[(size_t) voiceIndex] != b)
    {
        leave (voiceIndex);
        voiceBuses[(size_t) voiceIndex] = b;
        ++bus.users;
        ++voicesOnBuses;
    }
    return &bus.buffer;
}

bool SharedEqBuses::fits (const Bus& bus, const VoiceEq& eq, const SendLevels& sendLevels) const noexcept
{
    return bus.sendLevels == sendLevels && bus.eq.hasSameBandsAs (eq);
}

juce::AudioBuffer<float>* SharedEqBuses::claim (int voiceIndex, const VoiceEq& eq, int context,
                                                const SendLevels& sendLevels) noexcept
{
    if (voiceIndex < 0 || voiceIndex >= maxVoices || chunkSamples <= 0)
        return nullptr;

    const auto own = voiceBuses[(size_t) voiceIndex];
    if (own >= 0)
    {
        const auto& bus = buses[(size_t) own];
        const auto sameBands = claimedEqs[(size_t) voiceIndex] == &eq &&
                               claimedRevisions[(size_t) voiceIndex] == eq.getBandsRevision();
        if ((bus.context < 0 || bus.context == context) &&
            (sameBands ? bus.sendLevels == sendLevels : fits (bus, eq, sendLevels)))
            return take (voiceIndex, eq, own, context);
    }

    for (int b = 0; b < maxBuses; ++b)
        if (const auto& bus = buses[(size_t) b]; bus.context == context && fits (bus, eq, sendLevels))
            return take (voiceIndex, eq, b, context);

    // A bus no voice is on: its state went with its last voice's chunk.
    for (int b = 0; b < maxBuses; ++b)
        if (auto& bus = buses[(size_t) b]; bus.users == 0 && bus.context < 0)
        {
            bus.eq.takeBandsOf (eq);
            bus.sendLevels = sendLevels;
            return take (voiceIndex, eq, b, context);
        }

    leave (voiceIndex);
    return nullptr;
}

int SharedEqBuses::busOf (int voiceIndex) const noexcept
{
    return voiceIndex >= 0 && voiceIndex < maxVoices ? voiceBuses[(size_t) voiceIndex] : -1;
}

void SharedEqBuses::takeStateOf (int voiceIndex, const VoiceEq& eq, std::array<float, 2> gains,
                                 bool monoSource) noexcept
{
    if (const auto b = busOf (voiceIndex); b >= 0)
        buses[(size_t) b].eq.addScaledStateOf (eq, gains[0], gains[1], monoSource);
}

void SharedEqBuses::leave (int voiceIndex) noexcept
{
    if (voiceIndex < 0 || voiceIndex >= maxVoices)
        return;
    auto& own = voiceBuses[(size_t) voiceIndex];
    if (own >= 0)
    {
        --buses[(size_t) own].users;
        --voicesOnBuses;
    }
    own = -1;
}

void SharedEqBuses::finishChunk (juce::AudioBuffer<float>* contextBuffers, int startSample,
                                 juce::AudioBuffer<float>* const* sends) noexcept
{
    // No bus fed now and none left holding a state: nothing to do, without a look at every bus.
    if (! anyClaimed && ! anyHeld)
        return;
    // After this chunk only the buses it fed hold a state.
    anyHeld = anyClaimed;

    for (auto& bus : buses)
    {
        if (bus.context < 0)
        {
            // Fed by no voice in this chunk: what rang on in it stops, as a voice's own filter stops
            // with the voice.
            if (bus.holdsState)
                bus.eq.reset();
            bus.holdsState = false;
            continue;
        }

        auto& buffer = bus.buffer;
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : left;
        bus.eq.process (left, right, chunkSamples);

        const auto addTo = [&] (juce::AudioBuffer<float>& target, float gain)
        {
            const auto length = std::min (target.getNumSamples() - startSample, chunkSamples);
            for (int ch = 0; ch < std::min (target.getNumChannels(), 2) && length > 0; ++ch)
                target.addFrom (ch, startSample, buffer, std::min (ch, buffer.getNumChannels() - 1), 0, length, gain);
        };

        addTo (contextBuffers[bus.context], 1.0f);
        if (sends != nullptr)
            for (int k = 0; k < numSends; ++k)
                if (sends[k] != nullptr && bus.sendLevels[(size_t) k] > sendThreshold)
                    addTo (*sends[k], bus.sendLevels[(size_t) k]);
    }
}
} // namespace velmora::engine
