#pragma once

#include "sfz/settings/MicrotuningScale.h"
#include "ui/dialogs/SfzConfirmDialog.h"
#include "ui/header/SfzHeaderCommandButton.h"
#include "ui/kit/AccentComboBoxLookAndFeel.h"
#include "ui/kit/SFZPanel.h"
#include "ui/tuning/MicrotuningScaleKeyCell.h"

#include <array>
#include <functional>
#include <memory>

namespace velmora::ui
{
/** The instrument's microtuning: twelve key cells for one octave from a root key, 20 preset scales, the
    default twelve-key or the sequential keyboard map, reset to equal temperament, and Scala scale and
    keyboard-map import and scale export. Every change made here reaches onScaleChanged; import and
    export report through onStatusMessage. The main view pushes the instrument's scale with setScale.
    Message thread only. */
class MicrotuningScaleEditor : public SFZPanel
{
public:
    enum class ImportKind
    {
        scl = 0,
        kbm = 1
    };

    MicrotuningScaleEditor();
    ~MicrotuningScaleEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void setUiScale (float newScale) override;

    /** Shows the scale; with any notification but dontSendNotification, onScaleChanged hears it before
        this returns (asynchronous notification included). Non-finite cents are stored as 0. */
    void setScale (const MicrotuningScale& newScale, juce::NotificationType notification);

    /** A twelve-cents scale read from the key cells as seen from the root key, the degrees kept. */
    MicrotuningScale getScaleForRoot (int rootKey) const;

    /** Publishes the scale with the user's edit of one key cell (index = pitch class, 0 = C): that cell's
        note takes the cell's value, in the per-note offsets when the scale has them, else in its degree
        offset. Every other note, the degree list and the keyboard map stay as they were. */
    void emitScaleChanged (int pitchClass);
    /** Shows the scale and map names in the preset and map boxes. */
    void updatePresetSelections();

    void openScaleFileChooser (ImportKind kind);
    void exportSclFile();

    /** What the file dialogs' completions run; the tests call them directly. */
    void importFileChosen (const juce::File& file, ImportKind kind);
    void exportFileChosen (const juce::File& file);

    static juce::Font makeLabelFont (float scale);

    std::function<void (const MicrotuningScale&)> onScaleChanged;
    std::function<void (const juce::String&)> onStatusMessage;

    const MicrotuningScale& getScale() const noexcept { return scale; }
    const juce::String& getScaleName() const noexcept { return scaleName; }
    const juce::String& getMapName() const noexcept { return mapName; }
    int getRootKey() const noexcept { return rootKey; }

    juce::ComboBox& getRootKeyBox() noexcept { return rootKeyBox; }
    juce::ComboBox& getPresetBox() noexcept { return presetBox; }
    juce::ComboBox& getMapBox() noexcept { return mapBox; }
    juce::Label& getKeyLabel() noexcept { return keyLabel; }
    SfzHeaderCommandButton& getResetButton() noexcept { return resetButton; }
    SfzHeaderCommandButton& getExportSclButton() noexcept { return exportSclButton; }
    SfzConfirmDialog& getConfirmDialog() noexcept { return confirmDialog; }
    MicrotuningScaleKeyCell& getKeyCell (int pitchClass) noexcept { return *keyCells[(size_t) pitchClass]; }
    juce::Rectangle<int> getKeyPanelArea() const noexcept { return keyPanelArea; }

private:
    int boxRoot() const;
    void rootChanged();
    void presetChanged();
    void mapChanged();
    void resetScale();
    void writeExport (const juce::File& target);
    void report (const juce::String& message);
    void paintLoadedScaleHeader (juce::Graphics&);

    bool updatingControls = false;
    int rootKey = 60;
    MicrotuningScale scale;
    juce::String scaleName { "Equal" };
    juce::String mapName { "Default" };
    juce::Label keyLabel, sclLabel, kbmLabel;
    juce::ComboBox rootKeyBox, presetBox, mapBox;
    SfzHeaderCommandButton resetButton { "Reset" }, importSclButton { "Import SCL" }, importKbmButton { "Import KBM" },
        exportSclButton { "Export SCL" };
    AccentComboBoxLookAndFeel comboLookAndFeel;
    juce::Rectangle<int> keyPanelArea;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::array<std::unique_ptr<MicrotuningScaleKeyCell>, 12> keyCells;
    SfzConfirmDialog confirmDialog; // asks before an export replaces a file the save dialog did not name

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicrotuningScaleEditor)
};

/** Per-note cents stepping one scale degree a key from the scale's key, built from its degree list
    (or the octave list of its twelve cents when it has fewer than two degrees). */
void applySequentialMapping (MicrotuningScale& scale);
} // namespace velmora::ui
