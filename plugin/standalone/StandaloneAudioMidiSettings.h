#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace velmora::plugin
{
class StandaloneJackMidiInput;

/** The standalone program's Audio/MIDI Settings: the toolkit's audio device selector above one list of
    the MIDI inputs the program can listen on (the system's MIDI devices as the toolkit names them and,
    while the device is a JACK one, the program's own JACK port "Velmora MIDI:midi_in"), each switched
    on and off by its tick, and, while that port is open, the MIDI outputs of the other JACK clients,
    ticked where they are connected to it. The lists follow the devices and the JACK graph while the
    panel shows. Message thread; lives in the dialog the Options button opens. */
class StandaloneAudioMidiSettings final : public juce::Component, private juce::ChangeListener, private juce::Timer
{
public:
    StandaloneAudioMidiSettings (juce::AudioDeviceManager& devices, StandaloneJackMidiInput* jackMidi,
                                 int maxAudioInputChannels, int maxAudioOutputChannels, bool showMidiOutput);
    ~StandaloneAudioMidiSettings() override;

    /** Opens the panel in its own dialog window, "Audio/MIDI Settings", as the Options menu does. */
    static void show (juce::AudioDeviceManager& devices, StandaloneJackMidiInput* jackMidi, int maxAudioInputChannels,
                      int maxAudioOutputChannels, bool showMidiOutput);

    static constexpr int rowHeight = 22;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component*) override;

    /** A list of ticked rows, drawn and worked as the toolkit's own list of MIDI inputs: a click on the
        tick, a double click or the return key flips a row. */
    class TickList;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    /** Reads the devices and the JACK graph again; lays the panel out when a list changed its length. */
    void refresh();

    juce::AudioDeviceManager& devices;
    StandaloneJackMidiInput* jackMidi;
    juce::AudioDeviceSelectorComponent selector;
    std::unique_ptr<TickList> inputs, sources;
    juce::Label inputsLabel, sourcesLabel;
    juce::Array<juce::MidiDeviceInfo> systemInputs;
    juce::StringArray jackSources;
    bool laying = false;
};
} // namespace velmora::plugin
