/*
 * Edits a microtuning scale through twelve key cells, a root box, a preset box and a map box, and
 * reads and writes scale files. The scale member holds the real values; the cells and boxes are
 * views that setScale refreshes. Box changes, reset and imports build a new scale, set the scale
 * and map names first, and then call setScale, which shows it and publishes it. A cell edit takes
 * the shorter path through emitScaleChanged, which alters one value in place. While code writes to
 * the controls, updatingControls stops their callbacks from being taken as user edits.
 */
#include "ui/tuning/MicrotuningScaleEditor.h"

#include "sfz/structure/MicrotuningScaleFileImporter.h"
#include "ui/kit/KeyboardFocusReturn.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/tuning/ScalePresets.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
using brevont::ui::Theme;
}

namespace velmora::ui
{
namespace
{
const char* const noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr bool isBlack[12] = { false, true, false, true, false, false, true, false, true, false, true, false };
constexpr int blackOrder[5] = { 1, 3, 6, 8, 10 };

// The remainder of a negative number is negative in C++, so 12 is added before the second
// remainder: -1 gives 11.
int mod12 (int v)
{
    return ((v % 12) + 12) % 12;
}

double clampedCents (double cents)
{
    return std::clamp (cents, -MicrotuningScaleKeyCell::maxCents, MicrotuningScaleKeyCell::maxCents);
}

/** Any NaN or infinity becomes 0, so no broken value reaches the engine. */
void sanitise (MicrotuningScale& s)
{
    for (size_t i = 0; i < s.cents.size(); ++i)
        if (! std::isfinite (s.cents[i]))
            s.cents[i] = 0.0;
    for (size_t n = 0; n < s.noteCents.size(); ++n)
        if (! std::isfinite (s.noteCents[n]))
            s.noteCents[n] = 0.0;
    for (auto& d : s.degreeCents)
        if (! std::isfinite (d))
            d = 0.0;
}

const ScalePreset* presetWithId (int id)
{
    for (const auto& preset : getScalePresets())
        if (preset.id == id)
            return &preset;
    return nullptr;
}
} // namespace

// Each entry of noteCents is an offset from equal temperament, 100 cents a key counted from s.key.
// The last list entry is the period at which the scale repeats, not a step of its own. The key
// must be set before the call, since the mapping counts from it.
void applySequentialMapping (MicrotuningScale& s)
{
    auto list = s.degreeCents;
    // Fewer than two entries leave no step to divide by. The replacement has 13 entries, the root
    // at 0, eleven tuned semitones and the octave; cents[0] is not used, so the key itself stays
    // at 0.
    if (list.size() < 2)
    {
        list = { 0.0 };
        for (int i = 1; i < 12; ++i)
            list.push_back (100.0 * i + s.cents[(size_t) i]);
        list.push_back (1200.0);
    }

    const auto steps = (int) list.size() - 1;
    const auto period = list.back();
    for (int n = 0; n < 128; ++n)
    {
        const auto d = n - s.key;
        // Rounds down, unlike integer division, so j stays within 0 to steps - 1 below the key as
        // well. With the list 0, 240, 480, 720, 960, 1200 and key 60, note 62 gives q 0, j 2 and
        // 480 - 200 = 280; note 59 gives q -1, j 4 and -1200 + 960 + 100 = -140.
        const auto q = (int) std::floor ((double) d / steps);
        const auto j = d - q * steps;
        s.noteCents[(size_t) n] = q * period + list[(size_t) j] - 100.0 * d;
    }
    s.noteCentsEnabled = true;
    // Stores the list that was used, so a list built from the twelve cents becomes the scale's
    // degree list.
    s.degreeCents = std::move (list);
}

MicrotuningScaleEditor::MicrotuningScaleEditor()
{
    title = "Editor";
    subtitleColour = Theme::accentPitch;
    subtitleVisible = false;
    subtitleBandExtra = 64;
    useGradient = true;

    comboLookAndFeel.setAccentColour (Theme::accentPitch);
    for (auto* box : { &rootKeyBox, &presetBox, &mapBox })
        box->setLookAndFeel (&comboLookAndFeel);

    for (auto [label, text] : { std::pair { &keyLabel, "Key" }, { &sclLabel, "SCL" }, { &kbmLabel, "KBM" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, Theme::panelTitleText);
        addAndMakeVisible (*label);
    }

    // Ids start at 1 because a juce::ComboBox uses 0 for no selection.
    for (int i = 0; i < 12; ++i)
        rootKeyBox.addItem (noteNames[i], i + 1);
    rootKeyBox.setSelectedId (1, juce::dontSendNotification);
    rootKeyBox.onChange = [this] { rootChanged(); };
    addAndMakeVisible (rootKeyBox);

    for (const auto& preset : getScalePresets())
        presetBox.addItem (preset.name, preset.id);
    presetBox.setSelectedId (1, juce::dontSendNotification);
    presetBox.onChange = [this] { presetChanged(); };
    addAndMakeVisible (presetBox);

    mapBox.addItem ("Default 12-key map", 1);
    mapBox.addItem ("Sequential scale map", 2);
    mapBox.setSelectedId (1, juce::dontSendNotification);
    mapBox.onChange = [this] { mapChanged(); };
    addAndMakeVisible (mapBox);

    resetButton.onClick = [this] { resetScale(); };
    importSclButton.onClick = [this] { openScaleFileChooser (ImportKind::scl); };
    importKbmButton.onClick = [this] { openScaleFileChooser (ImportKind::kbm); };
    exportSclButton.onClick = [this] { exportSclFile(); };
    for (auto* button : { &resetButton, &importSclButton, &importKbmButton, &exportSclButton })
        addAndMakeVisible (*button);

    for (int i = 0; i < 12; ++i)
    {
        keyCells[(size_t) i] = std::make_unique<MicrotuningScaleKeyCell> (noteNames[i], isBlack[i]);
        keyCells[(size_t) i]->onCentsChanged = [this, i] { emitScaleChanged (i); };
        addAndMakeVisible (*keyCells[(size_t) i]);
    }
    // The cells were added in pitch order, which puts D above C#. Raising the black keys last
    // keeps them on top wherever they overlap a white one.
    for (const auto i : blackOrder)
        keyCells[(size_t) i]->toFront (false);

    addChildComponent (confirmDialog);
    repaint();
}

MicrotuningScaleEditor::~MicrotuningScaleEditor()
{
    // The look and feel is declared after the boxes and so is destroyed before them; they must let
    // go of it first.
    for (auto* box : { &rootKeyBox, &presetBox, &mapBox })
        box->setLookAndFeel (nullptr);
}

// The root as a MIDI note from 60 to 71: id 10, the A, gives 69. No selection gives 60.
int MicrotuningScaleEditor::boxRoot() const
{
    const auto id = rootKeyBox.getSelectedId();
    return id >= 1 ? 60 + std::min (id - 1, 11) : 60;
}

void MicrotuningScaleEditor::setScale (const MicrotuningScale& newScale, juce::NotificationType notification)
{
    scale = newScale;
    sanitise (scale);

    // The names follow the content: a flat scale without a degree list is called Equal whatever
    // the caller set, and any other scale may not keep that name. This has to come before
    // updatePresetSelections, which shows the names.
    if (! scale.hasActiveCents() && scale.degreeCents.empty())
    {
        scaleName = "Equal";
        mapName = "Default";
    }
    else if (scaleName == "Equal")
    {
        scaleName = "Custom";
        mapName = scale.noteCentsEnabled ? "Stored" : "Default";
    }

    repaint();
    updatePresetSelections();

    {
        const juce::ScopedValueSetter<bool> guard (updatingControls, true);
        // Folds the key into the octave from 60, so 45 shows as 69. Only the display root is
        // folded; scale.key keeps its value.
        rootKey = scale.key < 0 ? 60 : 60 + std::min (scale.key, 127) % 12;
        rootKeyBox.setSelectedId (rootKey - 59, juce::dontSendNotification);

        // A per-note scale that is switched off shows 0 in the cells, while its stored offsets are
        // left alone.
        const bool useNotes = scale.active && scale.hasActiveCents();
        for (int i = 0; i < 12; ++i)
        {
            // Steps from the root up to this cell's note. With root 62 the C cell gets 10, which
            // reads cents[10] or the offset of note 72.
            const auto d = mod12 (i - (rootKey - 60));
            const auto source = scale.noteCentsEnabled ? (useNotes ? scale.noteCents[(size_t) std::min (rootKey + d, 127)] : 0.0)
                                                       : scale.cents[(size_t) d];
            auto& cell = *keyCells[(size_t) i];
            // The value as it is, fractions included: a cell shows what the scale holds.
            const auto value = clampedCents (source);
            // Skips the repaint when the value is practically unchanged. Clamping affects the cell
            // only; the scale keeps larger offsets.
            if (std::abs (cell.centsValue - value) >= 0.0001)
            {
                cell.centsValue = value;
                cell.repaint();
            }
        }
    }

    // Called last, after the guard is released, so a listener finds the names, boxes and cells
    // already updated.
    if (notification != juce::dontSendNotification && onScaleChanged)
        onScaleChanged (scale);
}

MicrotuningScale MicrotuningScaleEditor::getScaleForRoot (int key) const
{
    MicrotuningScale result;
    // The offsets are read starting at the key's pitch class, so cents[0] is the key's own cell.
    // They come from the cells, so an offset clamped for display is returned clamped, and per-note
    // offsets are not copied.
    result.key = key;
    result.degreeCents = scale.degreeCents;
    const auto r = key < 0 ? 0 : std::min (key, 127) % 12;
    std::array<double, 12> cents {};
    for (int d = 0; d < 12; ++d)
        cents[(size_t) d] = keyCells[(size_t) ((r + d) % 12)]->centsValue;
    result.cents = cents;
    result.active = result.hasActiveCents();
    return result;
}

void MicrotuningScaleEditor::emitScaleChanged (int pitchClass)
{
    if (updatingControls || pitchClass < 0 || pitchClass >= 12)
        return;

    // Only the edited note changes: a scale of another size than twelve, a keyboard map, offsets past
    // a semitone and fractions of a cent elsewhere all stay as they were loaded.
    const auto d = mod12 (pitchClass - (rootKey - 60));
    // The value is written straight into the scale instead of through setScale, which leaves the
    // other cells and the map name alone.
    const auto value = keyCells[(size_t) pitchClass]->centsValue;
    if (scale.noteCentsEnabled)
    {
        // Cells that showed 0 for a switched-off per-note scale show the offsets from now on.
        if (! (scale.active && scale.hasActiveCents()))
            scale.noteCents.fill (0.0);
        // Writes the one note the cell displays, within the octave from rootKey; the same pitch
        // class in other octaves keeps its offset.
        scale.noteCents[(size_t) std::min (rootKey + d, 127)] = value;
    }
    else
    {
        scale.cents[(size_t) d] = value;
    }
    // Worked out again after each edit, since an edit can bring in the first offset or remove the
    // last one.
    scale.active = scale.hasActiveCents();
    scaleName = "Custom";
    repaint();
    updatePresetSelections();
    if (onScaleChanged)
        onScaleChanged (scale);
}

void MicrotuningScaleEditor::updatePresetSelections()
{
    const juce::ScopedValueSetter<bool> guard (updatingControls, true);

    if (scaleName == "Equal")
    {
        presetBox.setSelectedId (1, juce::dontSendNotification);
    }
    else
    {
        const auto& presets = getScalePresets();
        // Matching is by name, so an imported scale file named like a preset selects that preset's
        // entry. Other names are shown as free text, and the box then has no selected id.
        const auto match = std::find_if (presets.begin(), presets.end(),
                                         [this] (const ScalePreset& p) { return p.id > 0 && scaleName == p.name; });
        if (match != presets.end())
            presetBox.setSelectedId (match->id, juce::dontSendNotification);
        else
            presetBox.setText (scaleName, juce::dontSendNotification);
    }

    if (mapName == "Default")
        mapBox.setSelectedId (1, juce::dontSendNotification);
    else if (mapName == "Sequential")
        mapBox.setSelectedId (2, juce::dontSendNotification);
    else
        mapBox.setText (mapName, juce::dontSendNotification);
}

void MicrotuningScaleEditor::rootChanged()
{
    if (updatingControls)
        return;

    const auto root = boxRoot();
    // The scale goes out again unchanged, so a key in another octave, such as 45 shown as 69, is
    // not moved.
    if (root == rootKey)
    {
        if (onScaleChanged)
            onScaleChanged (scale);
        return;
    }

    // Twelve-cents offsets are counted from the root, so the tuning moves with it: E at -14 over
    // root C becomes F# at -14 over root D. Per-note offsets belong to fixed MIDI notes and stay
    // there; only the key changes.
    auto next = scale.hasActiveCents() && ! scale.noteCentsEnabled ? getScaleForRoot (rootKey) : scale;
    next.key = root;
    setScale (next, juce::sendNotification);
}

void MicrotuningScaleEditor::presetChanged()
{
    if (updatingControls)
        return;

    const auto* preset = presetWithId (presetBox.getSelectedId());
    if (preset == nullptr)
        return;

    MicrotuningScale next;
    next.cents = preset->cents;
    next.degreeCents = preset->degrees;
    next.key = boxRoot();

    // Thirteen degrees are twelve steps and the period, which the twelve cents can hold on their
    // own. Any other size, such as six entries for five steps, needs an offset for each note.
    const bool sequential = ! preset->degrees.empty() && preset->degrees.size() != 13;
    if (sequential)
        applySequentialMapping (next);
    next.active = next.hasActiveCents();
    // Both names must be set before setScale, which displays them and may still replace them.
    scaleName = preset->name;
    mapName = sequential ? "Sequential" : "Default";
    setScale (next, juce::sendNotification);
}

void MicrotuningScaleEditor::mapChanged()
{
    if (updatingControls)
        return;

    const auto id = mapBox.getSelectedId();
    // The box shows a free-text name such as that of an imported map, so there is no map to switch
    // to.
    if (id == 0)
        return;

    // A per-note scale is first reduced to the twelve values in the cells, because its offsets are
    // cleared below. The degree list survives, so the sequential map can be rebuilt from it.
    auto next = scale.noteCentsEnabled ? getScaleForRoot (rootKey) : scale;
    next.noteCentsEnabled = false;
    next.noteCents.fill (0.0);
    if (id == 2)
    {
        applySequentialMapping (next);
        mapName = "Sequential";
    }
    else
    {
        mapName = "Default";
    }
    next.active = next.hasActiveCents();
    setScale (next, juce::sendNotification);
}

void MicrotuningScaleEditor::resetScale()
{
    // Starts from a default scale and keeps only the root picked in the box.
    MicrotuningScale next;
    next.key = boxRoot();
    scaleName = "Equal";
    mapName = "Default";
    setScale (next, juce::sendNotification);
}

void MicrotuningScaleEditor::report (const juce::String& message)
{
    if (onStatusMessage)
        onStatusMessage (message);
}

void MicrotuningScaleEditor::openScaleFileChooser (ImportKind kind)
{
    const bool isScl = kind == ImportKind::scl;
    // The chooser is a member because launchAsync returns at once and the object has to outlive
    // the dialog.
    fileChooser = std::make_unique<juce::FileChooser> (isScl ? "Import SCL" : "Import KBM", juce::File(),
                                                       isScl ? "*.scl" : "*.kbm");
    // Becomes null if the editor is deleted while the dialog is open, and the completion then does
    // nothing.
    juce::Component::SafePointer<MicrotuningScaleEditor> safeThis (this);
    keyboard_focus::releaseBeforeOtherWindow (*this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis, kind] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->importFileChosen (chooser.getResult(), kind);
                              });
}

void MicrotuningScaleEditor::exportSclFile()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Export SCL", juce::File(), "*.scl");
    juce::Component::SafePointer<MicrotuningScaleEditor> safeThis (this);
    keyboard_focus::releaseBeforeOtherWindow (*this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->exportFileChosen (chooser.getResult());
                              });
}

void MicrotuningScaleEditor::importFileChosen (const juce::File& file, ImportKind kind)
{
    // A cancelled dialog yields an empty file, which ends here without a message.
    if (file.getFullPathName().trim().isEmpty() || ! file.existsAsFile())
        return;

    using Importer = MicrotuningScaleFileImporter;
    // The importer also receives the current scale. On an error its result is dropped, so the
    // scale and both names stay as they were.
    const auto result = kind == ImportKind::scl ? Importer::importScl (file, scale) : Importer::importKbm (file, scale);
    if (result.error.isNotEmpty())
    {
        report (result.error);
        return;
    }

    // A scale import renames both parts and sets the map name back to Default; a map import keeps
    // the scale's name.
    if (kind == ImportKind::scl)
    {
        scaleName = file.getFileNameWithoutExtension();
        mapName = "Default";
    }
    else
    {
        mapName = file.getFileNameWithoutExtension();
    }
    setScale (result.scale, juce::sendNotification);
    report ((kind == ImportKind::scl ? "Imported SCL: " : "Imported KBM: ") + file.getFileName());
}

void MicrotuningScaleEditor::exportFileChosen (const juce::File& file)
{
    if (file.getFullPathName().trim().isEmpty())
        return;

    // The file written can differ from the one picked, so the prompt and the write both use this
    // target.
    const auto target = MicrotuningScaleFileImporter::sclExportTarget (file);
    if (! MicrotuningScaleFileImporter::exportNeedsOverwriteConfirmation (file))
    {
        writeExport (target);
        return;
    }

    // The save dialog asked about another name; never replace this file without asking.
    juce::Component::SafePointer<MicrotuningScaleEditor> safeThis (this);
    confirmDialog.setBounds (getLocalBounds());
    // Sibling cells were raised in the constructor, so the dialog is raised above them each time
    // it opens.
    confirmDialog.toFront (false);
    confirmDialog.show ("Replace File", "\"" + target.getFileName() + "\" already exists. Replace it?", "Replace",
                        "Cancel", [safeThis, target]
                        {
                            if (safeThis != nullptr)
                                safeThis->writeExport (target);
                        });
}

void MicrotuningScaleEditor::writeExport (const juce::File& target)
{
    // The scale is read at the moment of writing, so after a confirmation the export holds what
    // the editor has then.
    const auto text = MicrotuningScaleFileImporter::exportSclText (scale, target.getFileName());
    if (MicrotuningScaleFileImporter::writeSclText (target, text))
        report ("Exported SCL: " + target.getFileName());
    else
        report ("Could not write SCL file.");
}
} // namespace velmora::ui
