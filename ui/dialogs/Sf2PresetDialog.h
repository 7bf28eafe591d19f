#pragma once

#include "importers/sf2/Sf2SampleMapImporter.h"
#include "ui/widgets/DrumKeyboardComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::ui
{
/** The chooser that lies over the editor before an import goes on, in one of three modes: a SoundFont
    preset from a sortable table (name, bank, preset number), a group of an SFZ instrument from a
    one-column table, or drum notes on a keyboard. The mode is the action that is set: every show sets
    exactly one and clears the others, so a second show while a choice waits replaces the waiting action,
    which then never runs. The action is taken out and the dialog hidden before it runs. Message thread
    only. */
class Sf2PresetDialog : public juce::Component, public juce::TableListBoxModel
{
public:
    enum class Mode
    {
        none,
        preset,
        group,
        note
    };

    Sf2PresetDialog();
    ~Sf2PresetDialog() override;

    /** cancelled, when given, runs when the question ends without a choice: Cancel, Escape, hide(), or
        another question taking the dialog's place. */
    void showPresetChoices (const juce::File& soundFont, std::vector<sf2::PresetChoice> choices,
                            std::function<void (int)> action, std::function<void()> cancelled = {});
    void showGroupChoices (const juce::File& sfzFile, const juce::StringArray& names,
                           std::function<void (const juce::String&)> action);
    /** availableNotes must not be empty; numbers outside 0 ... 127 are ignored. */
    void showNoteChoices (const juce::File& sfzFile, const std::vector<int>& availableNotes,
                          std::function<void (const std::vector<int>&)> action);

    void hide();
    /** The load button, Return and a double click: runs the mode's action with the selection, if any. */
    void confirmSelection();

    Mode getMode() const noexcept;
    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getSubtitle() const noexcept { return subtitle; }
    const std::vector<sf2::PresetChoice>& getPresets() const noexcept { return presets; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    juce::TableListBox& getTable() noexcept { return table; }
    DrumKeyboardComponent& getNoteKeyboard() noexcept { return noteKeyboard; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    float getScale() const noexcept;

    static constexpr const char* noteHint = "Select a range: click the first note, then Shift-click the last note.";

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void cellDoubleClicked (int row, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int columnId, bool ascending) override;

private:
    void addPresetColumns();
    void setAccent (juce::Colour accent, bool tableMode);
    void present();
    void selectFirstRow();
    int r (float v) const;

    juce::String subtitle;
    juce::String title{ "Select SoundFont Preset" };
    std::vector<sf2::PresetChoice> presets;
    juce::StringArray groupNames;
    std::function<void (int)> onPresetChosen;
    std::function<void()> onPresetCancelled;
    /** A preset question still waiting for its answer ends without one; its cancel action runs last. */
    void dropPendingPresetChoice();
    std::function<void (const juce::String&)> onGroupChosen;
    std::function<void (const std::vector<int>&)> onNotesChosen;
    juce::MidiKeyboardState keyboardState;
    std::unique_ptr<juce::LookAndFeel> dialogLook; // outlives the table and buttons that use it
    DrumKeyboardComponent noteKeyboard{ keyboardState, juce::KeyboardComponentBase::horizontalKeyboard };
    juce::TableListBox table{ {}, this };
    juce::TextButton loadButton{ "Load" }, cancelButton{ "Cancel" };
    juce::Rectangle<int> panelBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sf2PresetDialog)
};

/** Sorts preset rows stably: column 3 by bank, preset number, name; column 4 by preset number, bank, name
    (names without regard to case); descending reverses the whole key. Other columns leave the order. */
void sortPresetChoices (std::vector<sf2::PresetChoice>& presets, int columnId, bool ascending);
} // namespace velmora::ui
