#include "engine/voice/VoiceManager.h"

#include <cmath>

namespace velmora::engine
{
namespace
{
// What a reset of the controllers leaves alone, as MIDI's recommended practice for controller 121 has
// it: bank select, volume, pan, the sound controllers, the effect depths, the parameter numbers and
// the channel-mode controllers.
bool keepsValueThroughControllerReset (int controller) noexcept
{
    return controller == 0 || controller == 7 || controller == 10 || controller == 32 ||
           (controller >= 70 && controller <= 79) || (controller >= 91 && controller <= 101) || controller >= 120;
}
} // namespace

void VoiceManager::applyControllerStartValue (int controller, float value) noexcept
{
    midiState.controllers[(size_t) controller] = value;

    // Expression follows its controller's start value as it follows its MIDI. The sustain pedal starts up
    // whatever its controller says: a note held over before any key was let go is no start value.
    if (controller == 11)
        midiState.expression = MidiModulationState::expressionFromController ((int) std::lround (value * 127.0f));
}

void VoiceManager::adoptControllerStartValues (const PlaybackInstrument* instrument) noexcept
{
    static const sfz::ControllerStartValues none;
    const auto& next = instrument != nullptr ? instrument->controllerStartValues : none;
    if (next == controllerStartValues)
        return;

    for (int c = 0; c < sfz::ControllerStartValues::numControllers; ++c)
    {
        if (next.stated[(size_t) c])
            applyControllerStartValue (c, next.values[(size_t) c]);
        else if (controllerStartValues.stated[(size_t) c])
            applyControllerStartValue (c, 0.0f);
    }

    controllerStartValues = next;
    midiState.advanceRevision();
}

void VoiceManager::resetControllers (std::shared_ptr<const PlaybackInstrument> instrument,
                                     std::shared_ptr<const GroupPlaybackState> state) noexcept
{
    const MidiModulationState cleared;

    for (int c = 0; c < sfz::ControllerStartValues::numControllers; ++c)
        if (! keepsValueThroughControllerReset (c))
            midiState.controllers[(size_t) c] = cleared.controllers[(size_t) c];

    midiState.polyPressure = cleared.polyPressure;
    midiState.lastPolyPressure = cleared.lastPolyPressure;
    midiState.channelPressure = cleared.channelPressure;
    midiState.pitchBend = cleared.pitchBend;
    midiState.expression = cleared.expression;
    midiState.controllers[11] = 1.0f; // expression at its full value, as its gain says
    midiState.sustainPedal = cleared.sustainPedal;

    for (int c = 0; c < sfz::ControllerStartValues::numControllers; ++c)
        if (controllerStartValues.stated[(size_t) c] && ! keepsValueThroughControllerReset (c))
            applyControllerStartValue (c, controllerStartValues.values[(size_t) c]);

    midiState.advanceRevision();
    setSostenutoPedal (false);
    setSustainPedal (false, std::move (instrument), std::move (state));
    for (int c = 0; c < sfz::ControllerStartValues::numControllers; ++c)
        pedalControllerMoved (c);
}
} // namespace velmora::engine
