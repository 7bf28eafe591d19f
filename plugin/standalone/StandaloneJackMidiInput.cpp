#include "plugin/standalone/StandaloneJackMidiInput.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <iostream>

namespace velmora::plugin
{
StandaloneJackMidiInput::StandaloneJackMidiInput (juce::AudioDeviceManager& d, juce::MidiMessageCollector& c)
    : devices (d), collector (c)
{
    devices.addChangeListener (this);
    update();
}

StandaloneJackMidiInput::~StandaloneJackMidiInput()
{
    devices.removeChangeListener (this);
    close();
}

void StandaloneJackMidiInput::changeListenerCallback (juce::ChangeBroadcaster*)
{
    update();
}

void StandaloneJackMidiInput::update()
{
    auto* device = devices.getCurrentAudioDevice();
    const bool onJack = device != nullptr && device->getTypeName() == "JACK";
    if (onJack && client == nullptr)
        open();
    else if (! onJack && client != nullptr)
        close();
}

void StandaloneJackMidiInput::open()
{
    jack_status_t status{};
    auto* c = jack_client_open (clientName, JackNoStartServer, &status);
    if (c == nullptr)
    {
        std::cerr << "Velmora: no JACK MIDI input: the JACK server refused a client (status " << (int) status << ")"
                  << std::endl;
        return;
    }
    auto* p = jack_port_register (c, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput | JackPortIsTerminal, 0);
    if (p == nullptr || jack_set_process_callback (c, [] (jack_nframes_t n, void* self) { return process (n, self); }, this) != 0
        || jack_activate (c) != 0)
    {
        std::cerr << "Velmora: no JACK MIDI input: its port could not be made" << std::endl;
        jack_client_close (c);
        return;
    }
    client = c;
    port = p;
    std::cout << "Velmora: JACK MIDI input \"" << jack_get_client_name (c) << ":" << portName << "\"" << std::endl;
}

void StandaloneJackMidiInput::close()
{
    if (client == nullptr)
        return;
    // Deactivating waits for a running process callback, so nothing reads the port afterwards.
    jack_deactivate (static_cast<jack_client_t*> (client));
    jack_client_close (static_cast<jack_client_t*> (client));
    client = nullptr;
    port = nullptr;
}

int StandaloneJackMidiInput::process (unsigned int numFrames, void* self)
{
    // JACK's process thread: no allocation (a short message is stored inside the MidiMessage), no I/O.
    auto& input = *static_cast<StandaloneJackMidiInput*> (self);
    auto* buffer = jack_port_get_buffer (static_cast<jack_port_t*> (input.port), numFrames);
    if (buffer == nullptr)
        return 0;
    const auto now = juce::Time::getMillisecondCounterHiRes() * 0.001;
    const auto count = jack_midi_get_event_count (buffer);
    for (jack_nframes_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event{};
        if (jack_midi_event_get (&event, buffer, i) != 0 || event.size == 0 || event.size > 3)
            continue; // system exclusive and longer messages are not played
        input.collector.addMessageToQueue (juce::MidiMessage (event.buffer, (int) event.size, now));
    }
    return 0;
}
} // namespace velmora::plugin
