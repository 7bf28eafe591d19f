#include "plugin/standalone/StandaloneAudioMidiSettings.h"

#include "plugin/standalone/StandaloneJackMidiInput.h"

#include <functional>

namespace velmora::plugin
{
class StandaloneAudioMidiSettings::TickList final : public juce::ListBox, private juce::ListBoxModel
{
public:
    struct Rows
    {
        std::function<int()> count;
        std::function<juce::String (int)> name;
        std::function<bool (int)> isTicked;
        std::function<void (int)> flip;
    };

    TickList (Rows r, const juce::String& noItems)
        : juce::ListBox ({}, nullptr), rows (std::move (r)), noItemsMessage (noItems)
    {
        setModel (this);
        setOutlineThickness (1);
        setRowHeight (StandaloneAudioMidiSettings::rowHeight);
    }

    int getBestHeight() const
    {
        const auto extra = getOutlineThickness() * 2;
        return juce::jlimit (2, 8, rows.count()) * getRowHeight() + extra;
    }

    int getNumRows() override { return rows.count(); }

    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override
    {
        if (! juce::isPositiveAndBelow (row, rows.count()))
            return;
        if (rowIsSelected)
            g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

        const bool ticked = rows.isTicked (row);
        const auto x = getRowHeight();
        const auto tickSize = (float) height * 0.75f;
        getLookAndFeel().drawTickBox (g, *this, (float) x - tickSize, ((float) height - tickSize) * 0.5f, tickSize,
                                      tickSize, ticked, true, true, false);

        g.setColour (findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (ticked ? 1.0f : 0.6f));
        g.setFont ((float) height * 0.6f);
        g.drawFittedText (rows.name (row), x + 5, 0, width - x - 5, height, juce::Justification::centredLeft, 1, 0.8f);
    }

    void listBoxItemClicked (int row, const juce::MouseEvent& e) override
    {
        selectRow (row);
        if (e.x < getRowHeight())
            flip (row);
    }
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override { flip (row); }
    void returnKeyPressed (int row) override { flip (row); }

    void paint (juce::Graphics& g) override
    {
        juce::ListBox::paint (g);
        if (rows.count() > 0)
            return;
        g.setColour (juce::Colours::grey);
        g.setFont (0.5f * (float) getRowHeight());
        g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }

private:
    void flip (int row)
    {
        if (juce::isPositiveAndBelow (row, rows.count()))
            rows.flip (row);
        repaint();
    }

    Rows rows;
    juce::String noItemsMessage;
};

StandaloneAudioMidiSettings::StandaloneAudioMidiSettings (juce::AudioDeviceManager& d, StandaloneJackMidiInput* j,
                                                          int maxAudioInputChannels, int maxAudioOutputChannels,
                                                          bool showMidiOutput)
    : devices (d), jackMidi (j),
      selector (d, 0, maxAudioInputChannels, 0, maxAudioOutputChannels, false, showMidiOutput, true, false),
      inputsLabel ({}, "Active MIDI inputs:"), sourcesLabel ({}, "JACK MIDI connections:")
{
    setOpaque (true);
    addAndMakeVisible (selector);

    // The system's MIDI inputs first, as the toolkit lists and switches them, then the JACK port.
    const auto hasJackRow = [this] { return jackMidi != nullptr && jackMidi->isAvailable(); };
    inputs = std::make_unique<TickList> (
        TickList::Rows{ [this, hasJackRow] { return systemInputs.size() + (hasJackRow() ? 1 : 0); },
                        [this] (int row)
                        {
                            if (row < systemInputs.size())
                                return systemInputs[row].name;
                            return jackMidi->getPortName() + " (JACK)";
                        },
                        [this] (int row)
                        {
                            if (row < systemInputs.size())
                                return devices.isMidiInputDeviceEnabled (systemInputs[row].identifier);
                            return jackMidi->isEnabled();
                        },
                        [this] (int row)
                        {
                            if (row < systemInputs.size())
                            {
                                const auto& id = systemInputs[row].identifier;
                                devices.setMidiInputDeviceEnabled (id, ! devices.isMidiInputDeviceEnabled (id));
                            }
                            else
                                jackMidi->setEnabled (! jackMidi->isEnabled());
                        } },
        "(No MIDI inputs available)");
    sources = std::make_unique<TickList> (
        TickList::Rows{ [this] { return jackSources.size(); }, [this] (int row) { return jackSources[row]; },
                        [this] (int row) { return jackMidi->isConnectedFrom (jackSources[row]); },
                        [this] (int row)
                        {
                            const auto& source = jackSources[row];
                            jackMidi->setConnectedFrom (source, ! jackMidi->isConnectedFrom (source));
                        } },
        "(No JACK MIDI outputs of other programs)");

    for (auto* list : { inputs.get(), sources.get() })
        addChildComponent (list);
    inputs->setVisible (true);
    inputsLabel.attachToComponent (inputs.get(), true);
    sourcesLabel.attachToComponent (sources.get(), true);

    devices.addChangeListener (this);
    if (jackMidi != nullptr)
        jackMidi->addChangeListener (this);
    refresh();
    // Programs come and go in the JACK graph, and MIDI devices are plugged in, while the panel shows.
    startTimer (1000);
}

StandaloneAudioMidiSettings::~StandaloneAudioMidiSettings()
{
    if (jackMidi != nullptr)
        jackMidi->removeChangeListener (this);
    devices.removeChangeListener (this);
}

void StandaloneAudioMidiSettings::show (juce::AudioDeviceManager& devices, StandaloneJackMidiInput* jackMidi,
                                        int maxAudioInputChannels, int maxAudioOutputChannels, bool showMidiOutput)
{
    auto content = std::make_unique<StandaloneAudioMidiSettings> (devices, jackMidi, maxAudioInputChannels,
                                                                  maxAudioOutputChannels, showMidiOutput);
    content->setSize (500, 550);

    juce::DialogWindow::LaunchOptions options;
    options.dialogBackgroundColour = content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (content.release());
    options.dialogTitle = "Audio/MIDI Settings";
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

void StandaloneAudioMidiSettings::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void StandaloneAudioMidiSettings::resized()
{
    {
        const juce::ScopedValueSetter<bool> scope (laying, true);
        // The selector sets its own height to what it shows; the lists follow in its columns.
        selector.setBounds (0, 0, getWidth(), selector.getHeight());
        const auto itemHeight = selector.getItemHeight();
        juce::Rectangle<int> r (proportionOfWidth (0.35f), selector.getBottom(), proportionOfWidth (0.6f), 3000);
        inputs->setBounds (r.removeFromTop (inputs->getBestHeight()));
        r.removeFromTop (itemHeight / 4);
        if (sources->isVisible())
            sources->setBounds (r.removeFromTop (sources->getBestHeight()));
    }
    // The panel is as tall as what it shows, whichever change of the selector or the lists laid it out.
    const auto last = sources->isVisible() ? sources->getBottom() : inputs->getBottom();
    if (const auto wanted = last + selector.getItemHeight(); wanted != getHeight())
        setSize (getWidth(), wanted);
}

void StandaloneAudioMidiSettings::childBoundsChanged (juce::Component* child)
{
    if (! laying && child == &selector)
        resized();
}

void StandaloneAudioMidiSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

void StandaloneAudioMidiSettings::timerCallback()
{
    if (isShowing())
        refresh();
}

void StandaloneAudioMidiSettings::refresh()
{
    const auto rowsBefore = inputs->getNumRows();
    const auto sourcesBefore = jackSources;
    const bool sourcesShownBefore = sources->isVisible();

    systemInputs = juce::MidiInput::getAvailableDevices();
    const bool jackOpen = jackMidi != nullptr && jackMidi->isOpen();
    jackSources = jackOpen ? jackMidi->getSources() : juce::StringArray();
    sources->setVisible (jackOpen);

    inputs->updateContent();
    sources->updateContent();
    // A connection made elsewhere shows its tick too.
    inputs->repaint();
    sources->repaint();

    if (inputs->getNumRows() != rowsBefore || jackSources.size() != sourcesBefore.size() ||
        jackOpen != sourcesShownBefore)
        resized();
}
} // namespace velmora::plugin
