#include "plugin/midi/MidiEventHandler.h"

#include <algorithm>

namespace velmora::plugin
{
namespace
{
/** A channel message read from raw bytes: its kind (status & 0xF0) and its data bytes, or kind 0 for
    anything that is not a complete channel message. */
struct ChannelMessage
{
    int kind = 0;
    int first = 0;
    int second = 0;
};

int dataBytesOf (int kind) noexcept
{
    return kind == 0xc0 || kind == 0xd0 ? 1 : 2;
}

ChannelMessage readChannelMessage (const std::uint8_t* data, int numBytes) noexcept
{
    if (data == nullptr || numBytes < 1)
        return {};

    const auto status = static_cast<int> (data[0]);

    if (status < 0x80 || status >= 0xf0)
        return {}; // stray data bytes, system messages

    const auto kind = status & 0xf0;

    if (numBytes < 1 + dataBytesOf (kind))
        return {};

    // Data bytes carry seven bits: a malformed one with the top bit set is read as its low bits.
    return { kind, data[1] & 0x7f, dataBytesOf (kind) == 2 ? data[2] & 0x7f : 0 };
}

bool store (float& slot, float value) noexcept
{
    if (slot == value) // NaN compares unequal, so it counts as a change
        return false;

    slot = value;
    return true;
}

bool store (bool& slot, bool value) noexcept
{
    if (slot == value)
        return false;

    slot = value;
    return true;
}

constexpr float reciprocal127 = 1.0f / 127.0f;
} // namespace

float MidiEventHandler::expressionGain (int value) noexcept
{
    return engine::MidiModulationState::expressionFromController (value);
}

bool MidiEventHandler::updateModulationInputs (engine::MidiModulationState& state, const std::uint8_t* data,
                                               int numBytes) noexcept
{
    const auto message = readChannelMessage (data, numBytes);
    auto changed = false;

    switch (message.kind)
    {
        case 0x80:
        case 0x90:
            changed = store (state.polyPressure[static_cast<size_t> (message.first)], 0.0f);
            break;

        case 0xa0:
            changed = store (state.polyPressure[static_cast<size_t> (message.first)],
                             static_cast<float> (message.second) * reciprocal127);
            changed = store (state.lastPolyPressure, static_cast<float> (message.second) * reciprocal127) || changed;
            break;

        case 0xb0:
            changed = store (state.controllers[static_cast<size_t> (message.first)],
                             static_cast<float> (message.second) * reciprocal127);

            if (message.first == 64)
                changed = store (state.sustainPedal, message.second >= 64) || changed;
            else if (message.first == 11)
                changed = store (state.expression, expressionGain (message.second)) || changed;
            break;

        case 0xd0:
            changed = store (state.channelPressure, static_cast<float> (message.first) * reciprocal127);
            break;

        case 0xe0:
        {
            const auto value = message.first | (message.second << 7);
            const auto bend = static_cast<float> (value - 8192) * 0.00012207031f;
            changed = store (state.pitchBend, std::clamp (bend, -1.0f, 1.0f));
            break;
        }

        default:
            break;
    }

    if (changed)
        state.advanceRevision();

    return changed;
}

void MidiEventHandler::applyMidiEvent (engine::VoiceManager& voices, const std::uint8_t* data, int numBytes,
                                       const std::shared_ptr<const engine::PlaybackInstrument>& instrument,
                                       const std::shared_ptr<const engine::GroupPlaybackState>& state) noexcept
{
    updateModulationInputs (voices.getMidiState(), data, numBytes);

    const auto message = readChannelMessage (data, numBytes);

    if (message.kind == 0xb0 && message.first == 120)
        voices.allSoundOff();
    else if (message.kind == 0xb0 && message.first == 121)
        voices.resetControllers (instrument, state);
    else if (message.kind == 0xb0 && message.first == 123)
        voices.allNotesOff (instrument, state);
    else if (message.kind == 0x90 && message.second > 0)
        voices.noteOn (instrument, state, message.first, message.second);
    else if (message.kind == 0x80 || message.kind == 0x90)
        voices.noteOff (instrument, state, message.first, message.second > 0 ? message.second : 127);
    else if (message.kind == 0xc0 && instrument != nullptr && instrument->statesPrograms)
        voices.setProgram (message.first);
    else if (message.kind == 0xb0)
    {
        // The MIDI pedals first; then the regions whose own pedals sit on the controller, 64 and 66 too.
        if (message.first == 64)
            voices.setSustainPedal (message.second >= 64, instrument, state);
        else if (message.first == 66)
            voices.setSostenutoPedal (message.second >= 64);
        voices.pedalControllerMoved (message.first);
    }
}
} // namespace velmora::plugin
