#include "plugin/standalone/StandaloneJackMidiInput.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <iostream>

namespace velmora::plugin
{
namespace
{
// The program's settings keys: the switch, and the outputs chosen to play into the port (one a line).
constexpr const char* enabledKey = "jackMidiInput";
constexpr const char* sourcesKey = "jackMidiInputSources";
} // namespace

StandaloneJackMidiInput::StandaloneJackMidiInput (juce::AudioDeviceManager& d, juce::MidiMessageCollector& c,
                                                  juce::PropertySet* s)
    : devices (d), collector (c), settings (s)
{
    if (settings != nullptr)
    {
        enabled = settings->getBoolValue (enabledKey, true);
        chosenSources.addLines (settings->getValue (sourcesKey));
        chosenSources.removeEmptyStrings();
    }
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

bool StandaloneJackMidiInput::isAvailable() const
{
    auto* device = devices.getCurrentAudioDevice();
    return device != nullptr && device->getTypeName() == "JACK";
}

void StandaloneJackMidiInput::update()
{
    const bool wanted = enabled && isAvailable();
    if (wanted && client == nullptr)
        open();
    else if (! wanted && client != nullptr)
        close();
    sendChangeMessage();
}

void StandaloneJackMidiInput::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
    keepChoices();
    update();
}

juce::String StandaloneJackMidiInput::getPortName() const
{
    if (port != nullptr)
        return jack_port_name (static_cast<jack_port_t*> (port));
    return juce::String (clientName) + ":" + portName;
}

juce::StringArray StandaloneJackMidiInput::getSources() const
{
    juce::StringArray sources;
    if (client == nullptr)
        return sources;
    auto* c = static_cast<jack_client_t*> (client);
    const auto own = juce::String (jack_get_client_name (c)) + ":";
    if (const char** names = jack_get_ports (c, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput))
    {
        for (auto** name = names; *name != nullptr; ++name)
            if (! juce::String (*name).startsWith (own))
                sources.add (*name);
        jack_free (names);
    }
    return sources;
}

bool StandaloneJackMidiInput::isConnectedFrom (const juce::String& source) const
{
    return port != nullptr && jack_port_connected_to (static_cast<jack_port_t*> (port), source.toRawUTF8()) != 0;
}

bool StandaloneJackMidiInput::setConnectedFrom (const juce::String& source, bool shouldBeConnected)
{
    if (client == nullptr)
        return false;
    auto* c = static_cast<jack_client_t*> (client);
    const auto destination = getPortName();
    if (shouldBeConnected != isConnectedFrom (source))
    {
        const int result = shouldBeConnected ? jack_connect (c, source.toRawUTF8(), destination.toRawUTF8())
                                             : jack_disconnect (c, source.toRawUTF8(), destination.toRawUTF8());
        if (result != 0)
        {
            std::cerr << "Velmora: JACK did not " << (shouldBeConnected ? "connect " : "disconnect ") << source
                      << (shouldBeConnected ? " to " : " from ") << destination << std::endl;
            return false;
        }
    }
    chosenSources.removeString (source);
    if (shouldBeConnected)
        chosenSources.add (source);
    keepChoices();
    sendChangeMessage();
    return true;
}

void StandaloneJackMidiInput::keepChoices()
{
    if (settings == nullptr)
        return;
    settings->setValue (enabledKey, enabled);
    settings->setValue (sourcesKey, chosenSources.joinIntoString ("\n"));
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

    // The outputs chosen before, those of them that exist now.
    const auto destination = getPortName();
    for (const auto& source : getSources())
        if (chosenSources.contains (source))
            jack_connect (c, source.toRawUTF8(), destination.toRawUTF8());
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
