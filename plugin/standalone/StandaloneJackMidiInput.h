#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace velmora::plugin
{
/** The standalone program's MIDI input from JACK: while the audio device is a JACK one, a JACK client
    "Velmora MIDI" of its own offers the MIDI input port "midi_in", whose events go into the player's
    message collector as a hardware MIDI input's do (the toolkit's JACK device carries audio only).
    Owned beside the window, created and destroyed on the message thread, which opens and closes the
    client when the device changes; JACK's process thread reads the port and hands each event on
    (the collector takes its own short lock, as it does for every MIDI input). */
class StandaloneJackMidiInput final : private juce::ChangeListener
{
public:
    StandaloneJackMidiInput (juce::AudioDeviceManager& devices, juce::MidiMessageCollector& collector);
    ~StandaloneJackMidiInput() override;

    static constexpr const char* clientName = "Velmora MIDI";
    static constexpr const char* portName = "midi_in";

    bool isOpen() const noexcept { return client != nullptr; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void update();
    void open();
    void close();
    static int process (unsigned int numFrames, void* self);

    juce::AudioDeviceManager& devices;
    juce::MidiMessageCollector& collector;
    void* client = nullptr; // jack_client_t
    void* port = nullptr;   // jack_port_t
};
} // namespace velmora::plugin
