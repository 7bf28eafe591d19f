#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace velmora::plugin
{
/** The standalone program's MIDI input from JACK: while the audio device is a JACK one and the input is
    switched on, a JACK client "Velmora MIDI" of its own offers the MIDI input port "midi_in", whose
    events go into the player's message collector as a hardware MIDI input's do (the toolkit's JACK
    device carries audio only). The Audio/MIDI settings switch it and connect other programs' MIDI
    outputs to it; the switch and the outputs chosen there are kept in the program's settings and come
    back whenever the port opens. Owned beside the window, created, used and destroyed on the message
    thread, which opens and closes the client when the device changes; JACK's process thread reads the
    port and hands each event on (the collector takes its own short lock, as it does for every MIDI
    input). */
class StandaloneJackMidiInput final : public juce::ChangeBroadcaster, private juce::ChangeListener
{
public:
    /** settings, which may be null, keeps the switch and the chosen outputs. */
    StandaloneJackMidiInput (juce::AudioDeviceManager& devices, juce::MidiMessageCollector& collector,
                             juce::PropertySet* settings);
    ~StandaloneJackMidiInput() override;

    static constexpr const char* clientName = "Velmora MIDI";
    static constexpr const char* portName = "midi_in";

    /** True while the audio device is a JACK one: the port can be offered. */
    bool isAvailable() const;
    bool isEnabled() const noexcept { return enabled; }
    bool isOpen() const noexcept { return client != nullptr; }
    /** Switches the input on or off; the port opens or closes at once where JACK runs. */
    void setEnabled (bool shouldBeEnabled);

    /** The port's full name, "Velmora MIDI:midi_in" unless the server gave the client another name. */
    juce::String getPortName() const;

    /** The MIDI output ports of the other JACK clients, in the server's order; empty while closed. */
    juce::StringArray getSources() const;
    bool isConnectedFrom (const juce::String& source) const;
    /** Connects or disconnects one output to the port and keeps the choice; false when JACK refused. */
    bool setConnectedFrom (const juce::String& source, bool shouldBeConnected);

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void update();
    void open();
    void close();
    void keepChoices();
    static int process (unsigned int numFrames, void* self);

    juce::AudioDeviceManager& devices;
    juce::MidiMessageCollector& collector;
    juce::PropertySet* settings;
    bool enabled = true;
    juce::StringArray chosenSources; // outputs connected from the settings, joined again on each open
    void* client = nullptr;          // jack_client_t
    void* port = nullptr;            // jack_port_t
};
} // namespace velmora::plugin
