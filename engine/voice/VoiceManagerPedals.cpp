#include "engine/voice/VoiceManager.h"
#include "engine/voice/VoiceStopController.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
// A small generator of the note events' random values: the same events give the same values.
float nextRandom (std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) (state >> 8) * (1.0f / 16777216.0f);
}

/** The value a condition compares: MIDI's 0..127 steps, keys for the key deltas. */
int conditionValue (int controller, float value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    if (NoteEventControllers::countsKeys (controller))
        return (int) std::lround (std::clamp (value, -127.0f, 127.0f));
    return (int) std::lround (std::clamp (value, -1.0f, 1.0f) * 127.0f);
}

/** A controller's normalised value as MIDI's 0..127. */
int controllerValueOf (float value) noexcept
{
    return std::isfinite (value) ? (int) std::lround (std::clamp (value, 0.0f, 1.0f) * 127.0f) : 0;
}

bool keyCanStop (const SamplerVoice& voice) noexcept
{
    return ! voice.portamentoSource && ! VoiceStopController::isRepitchVoice (voice);
}
} // namespace

void VoiceManager::beginNoteOnEvent (int note) noexcept
{
    noteEvent.noteGate = heldNoteCount > 0 ? 1.0f : 0.0f;
    noteEvent.unipolarRandom = nextRandom (eventRandomState);
    noteEvent.bipolarRandom = 2.0f * nextRandom (eventRandomState) - 1.0f;
    // The first note-on of a performance takes 0, the next 1, and so on by turns.
    noteEvent.alternate = noteEvent.alternate > 0.5f || previousNote < 0 ? 0.0f : 1.0f;
    noteEvent.keyDelta = previousNote >= 0 ? (float) (note - previousNote) : 0.0f;
    noteEvent.absoluteKeyDelta = std::abs (noteEvent.keyDelta);
}

void VoiceManager::beginNoteOffEvent (int velocity) noexcept
{
    noteEvent.noteOffVelocity = (float) std::clamp (velocity, 0, 127) / 127.0f;
    noteEvent.noteGate = heldNoteCount > 0 ? 1.0f : 0.0f;
}

bool VoiceManager::passesExtendedConditions (const sfz::RegionPlay& play, int note, int velocity) const noexcept
{
    namespace x = sfz::extended_controller;
    for (const auto& condition : play.extendedConditions)
    {
        const auto c = condition.controller;
        float value = 0.0f;
        if (c == x::channelAftertouch)
            value = midiState.channelPressure;
        else if (c == x::polyAftertouch)
            // A key's own pressure starts at 0 with its note-on: the condition reads the pressure the
            // last polyphonic aftertouch message gave, as a drum kit's hi-hat pedal sends it.
            value = midiState.lastPolyPressure;
        else if (c == x::noteOnVelocity)
            value = (float) velocity / 127.0f;
        else if (c == x::noteNumber)
            value = (float) std::clamp (note, 0, 127) / 127.0f;
        else
            value = noteEvent.valueOf (c);

        const auto v = conditionValue (c, value);
        if (v < condition.low || v > condition.high)
            return false;
    }
    return true;
}

bool VoiceManager::controllerIsDown (int controller, double downFrom) const noexcept
{
    return controller >= 0 && controller < MidiModulationState::numControllers &&
           (double) controllerValueOf (midiState.controllers[(size_t) controller]) >= downFrom;
}

bool VoiceManager::sostenutoIsDownFor (const SamplerVoice& voice) const noexcept
{
    const auto* region = voice.getRegion();
    if (region == nullptr || region->region.play.usesMidiSostenutoPedal())
        return sostenutoPedalDown;
    const auto& play = region->region.play;
    return controllerIsDown (play.sostenutoController, play.sostenutoLow);
}

bool VoiceManager::holdOrStopByRegionPedals (SamplerVoice& voice) noexcept
{
    if (voice.preview)
        return false;

    if (voice.sostenutoLatched && sostenutoIsDownFor (voice))
    {
        voice.heldBySostenuto = true;
        return true;
    }

    const auto* playbackRegion = voice.getRegion();
    if (playbackRegion == nullptr)
        return false;
    const auto& play = playbackRegion->region.play;
    if (play.sustainSwitch && play.usesMidiSustainPedal())
        return false;

    if (play.sustainSwitch && voice.startModifiers.sustainPedalEnabled &&
        controllerIsDown (play.sustainController, play.sustainLow))
    {
        voice.heldByOwnPedal = true;
        anyHeldByOwnPedal = true;
    }
    else if (keyCanStop (voice))
    {
        voice.stop();
    }
    return true;
}

void VoiceManager::pedalControllerMoved (int controller) noexcept
{
    if (controller < 0 || controller >= (int) pedalValues.size())
        return;

    const auto before = (double) pedalValues[(size_t) controller];
    const auto now = controllerValueOf (midiState.controllers[(size_t) controller]);
    pedalValues[(size_t) controller] = (std::uint8_t) now;

    auto stillHeld = false;
    auto sostenutoMoved = false;
    for (int i = 0; i < numVoices; ++i)
    {
        if (! voiceActive[(size_t) i])
            continue;
        auto& voice = voices[(size_t) i];
        const auto* region = voice.getRegion();
        if (! voice.active)
            continue;
        if (region == nullptr)
        {
            if (voice.heldByOwnPedal)
            {
                voice.heldByOwnPedal = false;
                voice.stop();
            }
            continue;
        }
        const auto& play = region->region.play;

        // A region's own sostenuto pedal goes down or up as its controller crosses its down value.
        if (! play.usesMidiSostenutoPedal() && play.sostenutoController == controller)
        {
            const auto wasDown = before >= play.sostenutoLow, isDown = (double) now >= play.sostenutoLow;
            if (wasDown != isDown)
            {
                moveSostenutoOf (voice, isDown);
                sostenutoMoved = true;
            }
        }

        if (! voice.heldByOwnPedal)
            continue;
        if (play.sustainController != controller || controllerIsDown (controller, play.sustainLow))
        {
            stillHeld = true;
            continue;
        }
        // A key pressed again holds its voice until its own key-up.
        voice.heldByOwnPedal = false;
        if (voice.note >= 0 && voice.note < numNotes && noteHoldCounts[(size_t) voice.note] > 0)
            continue;
        voice.stop();
    }
    anyHeldByOwnPedal = stillHeld;
    if (sostenutoMoved)
        updateSustainedFlag();
}

void VoiceManager::moveSostenutoOf (SamplerVoice& voice, bool down) noexcept
{
    if (! voice.active || voice.preview || voice.shortFading || voice.note < 0 || voice.note >= numNotes)
        return;

    if (down)
    {
        // Only the notes whose keys are down now are caught; those the sustain pedal holds are not.
        const auto* region = voice.getRegion();
        voice.sostenutoLatched = noteHoldCounts[(size_t) voice.note] > 0 && ! voice.sustainedByPedal &&
                                 region != nullptr && region->region.play.sostenutoSwitch;
        return;
    }

    if (! voice.sostenutoLatched)
        return;
    voice.sostenutoLatched = false;
    if (! voice.heldBySostenuto)
        return;
    voice.heldBySostenuto = false;

    // Let go with its key up: the sustain pedal or the region's own pedal may still hold it.
    if (! holdOrStopByRegionPedals (voice))
    {
        if (sustainPedalDown && voice.startModifiers.sustainPedalEnabled)
        {
            voice.sustainedByPedal = true;
            sustainedNotes[(size_t) voice.note] = true;
        }
        else if (keyCanStop (voice))
        {
            voice.stop();
        }
    }
}

void VoiceManager::setSostenutoPedal (bool down) noexcept
{
    if (down == sostenutoPedalDown)
        return;
    sostenutoPedalDown = down;

    for (int i = 0; i < numVoices; ++i)
    {
        if (! voiceActive[(size_t) i])
            continue;
        auto& voice = voices[(size_t) i];
        const auto* region = voice.getRegion();
        if (region == nullptr || region->region.play.usesMidiSostenutoPedal())
            moveSostenutoOf (voice, down);
    }
    updateSustainedFlag();
}
} // namespace velmora::engine
