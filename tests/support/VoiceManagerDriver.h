#pragma once

#include "engine/voice/VoiceManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::test
{
/** Plays the audio processor's part for a voice manager in tests: per block it writes each MIDI event
    into the manager's controller state, hands it to the manager's note, pedal and all-off operations,
    and renders the voices between events, splitting the block at the event times. Audio thread code:
    it allocates nothing while it processes a block. */
class VoiceManagerDriver
{
public:
    VoiceManagerDriver (engine::VoiceManager& managerToDrive,
                        std::shared_ptr<const engine::PlaybackInstrument> playable,
                        std::shared_ptr<const engine::GroupPlaybackState> playbackState)
        : manager (managerToDrive), instrument (std::move (playable)), state (std::move (playbackState))
    {
    }

    /** Clears the output, then plays the events (sample offsets within the block) and renders. */
    void processBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi)
    {
        output.clear();
        auto rendered = 0;

        for (const auto event : midi)
        {
            const auto time = std::clamp (event.samplePosition, 0, output.getNumSamples());
            render (output, rendered, time - rendered);
            rendered = std::max (rendered, time);
            handle (event.getMessage());
        }

        render (output, rendered, output.getNumSamples() - rendered);
    }

    /** Writes the controller state for one message, then passes it to the manager as the processor does. */
    void handle (const juce::MidiMessage& message)
    {
        auto& midi = manager.getMidiState();

        if (message.isController())
        {
            const auto controller = message.getControllerNumber();
            const auto value = message.getControllerValue();
            midi.controllers[(size_t) controller] = (float) value / 127.0f;
            if (controller == 64)
                midi.sustainPedal = value >= 64;
            if (controller == 11)
                midi.expression = engine::MidiModulationState::expressionFromController (value);
            midi.advanceRevision();
        }
        else if (message.isAftertouch())
        {
            midi.polyPressure[(size_t) message.getNoteNumber()] = (float) message.getAfterTouchValue() / 127.0f;
            midi.advanceRevision();
        }
        else if (message.isChannelPressure())
        {
            midi.channelPressure = (float) message.getChannelPressureValue() / 127.0f;
            midi.advanceRevision();
        }
        else if (message.isPitchWheel())
        {
            midi.pitchBend = std::clamp ((float) (message.getPitchWheelValue() - 8192) / 8192.0f, -1.0f, 1.0f);
            midi.advanceRevision();
        }
        else if (message.isNoteOff (true))
        {
            midi.polyPressure[(size_t) message.getNoteNumber()] = 0.0f;
            midi.advanceRevision();
        }

        if (message.isController())
        {
            const auto controller = message.getControllerNumber();
            if (controller == 120)
                manager.allSoundOff();
            else if (controller == 123)
                manager.allNotesOff (instrument, state);
            else if (controller == 64)
                manager.setSustainPedal (message.getControllerValue() >= 64, instrument, state);
        }
        else if (message.isNoteOn (false))
        {
            manager.noteOn (instrument, state, message.getNoteNumber(), std::min ((int) message.getVelocity(), 127));
        }
        else if (message.isNoteOff (true))
        {
            const auto velocity = std::min ((int) message.getVelocity(), 127);
            manager.noteOff (instrument, state, message.getNoteNumber(), velocity > 0 ? velocity : 127);
        }
    }

    std::shared_ptr<engine::VoiceManager::SendBuffers> sends;
    engine::VoiceManager::ContextCallback contextCallback;
    engine::VoiceManager& manager;
    std::shared_ptr<const engine::PlaybackInstrument> instrument;
    std::shared_ptr<const engine::GroupPlaybackState> state;

private:
    void render (juce::AudioBuffer<float>& output, int start, int count)
    {
        if (count <= 0)
            return;
        manager.renderActiveVoices (output, sends.get(), start, count, state, contextCallback);
        manager.advanceSampleClock (count);
    }
};

/** One MIDI message at a sample time of a performance. */
struct TimedMessage
{
    int sampleTime = 0;
    juce::MidiMessage message;
};

/** Renders a whole performance through the driver in blocks of blockSize and returns it (stereo). */
inline juce::AudioBuffer<float> renderPerformance (VoiceManagerDriver& driver, const std::vector<TimedMessage>& events,
                                                   int numSamples, int blockSize, int numChannels = 2)
{
    juce::AudioBuffer<float> result (numChannels, numSamples);
    result.clear();
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const auto length = std::min (blockSize, numSamples - start);
        midi.clear();
        for (const auto& event : events)
            if (event.sampleTime >= start && event.sampleTime < start + length)
                midi.addEvent (event.message, event.sampleTime - start);

        block.setSize (numChannels, length, false, false, true);
        driver.processBlock (block, midi);
        for (int c = 0; c < numChannels; ++c)
            result.copyFrom (c, start, block, c, 0, length);
    }
    return result;
}
} // namespace velmora::test
