#include "engine/voice/VoiceStartModifiersBuilder.h"

#include <algorithm>

namespace velmora::engine
{
namespace
{
const GroupRuntimeSettings defaultGroupSettings{};
} // namespace

const GroupRuntimeSettings& VoiceStartModifiersBuilder::noGroupSettings() noexcept
{
    return defaultGroupSettings;
}

VoiceStartModifiers VoiceStartModifiersBuilder::build (const GroupRuntimeSettings& settings,
                                                       const MidiModulationState& midi, int trigger,
                                                       double portamentoMs, double lfoStartSeconds,
                                                       double noteHeldSeconds) noexcept
{
    VoiceStartModifiers m;
    m.volumeDb = settings.volumeDb;
    m.pan = settings.pan;
    m.tuneCents = settings.tuneCents;
    m.pitchKeytrackCentsPerKey = settings.pitchKeytrackCentsPerKey;
    m.sustainPedalEnabled = settings.sustainPedalEnabled;
    m.bendUp = settings.bendUp;
    m.bendDown = settings.bendDown;
    m.sendLevels = settings.sends;
    m.pitchMatrix = settings.pitchMatrix;
    m.pitchEnvelope = settings.pitchEnvelope;
    m.pitchEnvelopeDepthCents = settings.pitchEnvelopeDepthCents;
    m.lfos = settings.lfos;
    m.lfo1VolumeInDecibels = settings.lfo1VolumeInDecibels;
    m.lfoStartSeconds = lfoStartSeconds;
    m.keytracks = settings.keytracks;
    m.transpose = settings.transpose;
    m.ampEnvelope = settings.ampEnvelope;
    m.ampMatrix = settings.ampMatrix;
    m.volumeEnvelope = settings.volumeEnvelope;
    m.volumeEnvelopeDepthDb = settings.volumeEnvelopeDepthDb;
    const auto& set = settings.pointEnvelopes;
    m.pointEnvelopes = std::any_of (set.begin(), set.end(), [] (const auto& e) { return e.isActive(); }) ? &set : nullptr;
    m.filterEnvelopes = settings.filterEnvelopes;
    m.filters = settings.filters;
    m.filterMatrices = settings.filterMatrices;
    m.midiState = midi;
    m.trigger = trigger;
    m.portamentoMs = portamentoMs;
    m.ampEnvelopeOverride = settings.ampEnvelopeOverride;
    m.filterEnvelopeOverride = settings.filterEnvelopeOverride;
    m.extraLfos = settings.extraLfos;
    m.noteHeldSeconds = noteHeldSeconds;
    return m;
}
} // namespace velmora::engine
