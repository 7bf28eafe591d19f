#pragma once

#include "fx/EffectType.h"
#include "fx/FxState.h"
#include "ui/fx/FxRackPanel.h"
#include "ui/kit/SFZPanel.h"
#include "ui/models/PanelStateRecords.h"
#include "ui/models/PortamentoControlState.h"
#include "ui/modulation/KeytrackEditor.h"
#include "ui/modulation/LfoSwitcherPanel.h"
#include "ui/modulation/SectionToggleColumn.h"
#include "ui/soundeditor/EditorPanelCompanions.h"
#include "ui/soundeditor/EditorSection.h"
#include "ui/soundeditor/PortamentoPanel.h"
#include "ui/soundeditor/RegionEditTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::ui
{
/** The sound editor of the main window: the amplitude, filter and pitch rows of the selected group with
    a gear toggle in the corner, or in their place the region table, the portamento page or one of the
    three FX rack views. It also owns the LFO and keytrack editors, which sit in the modulation panel
    the main view places beside it. It holds no instrument data: the main view pushes records in
    (setState, setMixedValueState, the view setters) and hears the user's edits through the callback
    members below; pushing never calls back. It keeps both filter slots, of which the filter row shows
    one. Message thread only. */
class EditorPanel : public SFZPanel
{
public:
    using State = EditorPanelState;
    using MixedValueState = EditorPanelMixedValueState;

    enum class FxViewMode
    {
        main = 0,
        sendFx = 1,
        groupFx = 2,
        masterFx = 3
    };

    /** The slot captions of the filter row. */
    static constexpr const char* filterSlotNames[2] = { "SVF", "Ladder" };

    /** The fill colour and the two frame colours. */
    EditorPanel (juce::Colour fill, juce::Colour frame, juce::Colour frameHighlight);
    ~EditorPanel() override;

    // Empty until the main view binds them. onStateChanged follows each user edit of the rows, the
    // modulators and the selectors (read getState then); the rest pass a child's report on as it comes.
    std::function<void()> onStateChanged;
    /** After every change of what the panel shows (also when nothing changed). */
    std::function<void()> onContentVisibilityChanged;
    std::function<void (const RegionEditState&)> onRegionEdited;
    std::function<void (const std::vector<RegionEditState>&)> onRegionsEdited;
    std::function<void (const RegionEditState&)> onRegionSelected;
    std::function<void (const std::vector<RegionEditState>&)> onRemoveRegions;
    std::function<void (const std::vector<RegionEditState>&)> onRemoveRegionsAndDeleteSamples;
    std::function<void()> onLocateMissingSamples;
    std::function<void (fx::RackType, int, fx::EffectType)> onFxSlotEffectChanged;
    std::function<void (fx::RackType, int, float)> onFxSlotAmountChanged;
    std::function<void (fx::RackType, int, bool)> onFxSlotEnabledChanged;
    std::function<void (fx::RackType, int, const fx::FxParameterValues&)> onFxSlotParameterValuesChanged;
    std::function<void (const PortamentoControlState&)> onPortamentoStateChanged;

    // The frame's texts and fill, set by the main view.
    void setPanelTitle (const juce::String&);
    /** The selected group's name; repaints. */
    void setSubtitle (const juce::String&);
    void setGradientFillEnabled (bool);

    // ---- What is shown ----
    /** A disabled group is drawn grey and takes no clicks, except on the gear and in the FX views. */
    void setGroupEnabled (bool enabled);
    bool isGroupEnabled() const noexcept { return groupEnabled; }
    /** Drum mode: no portamento page and no modulation panel, and the rows lose their LFO and keytrack
        sources. Returns whether that dropped routes from the shown matrices (nothing reports it), so
        the owner can publish the change once; false when the mode did not change. */
    bool setDrumModeActive (bool active);
    bool isDrumModeActive() const noexcept { return drumModeActive; }
    /** Main content, or the send, group or master rack; the rack panel is switched to that rack. */
    void setFxViewMode (FxViewMode);
    FxViewMode getFxViewMode() const noexcept { return fxViewMode; }
    /** While the main view shows its library browser the gear and the subtitle are hidden. */
    void setLibraryViewActive (bool active);
    /** Shows the portamento page (closing the region table and the FX view), or withdraws the request. */
    void setPortamentoEditorVisible (bool show);
    /** Back to the three rows: region table, portamento page and FX view closed. */
    void showMainEditorContent();
    /** Applies the view flags to the children, repaints, then fires onContentVisibilityChanged. */
    void updateEditorContentVisibility();

    bool isRegionEditorShown() const noexcept { return regionEditorShown; }
    bool isPortamentoEditorRequested() const noexcept { return portamentoEditorRequested; }
    bool isLibraryViewActive() const noexcept { return libraryViewActive; }
    /** Whether the portamento page is what the panel shows now. */
    bool isPortamentoPageShown() const noexcept;

    ModulationPanel& getModulationPanel() noexcept { return *modulationPanel; }
    RegionEditTable& getRegionEditTable() noexcept { return *regionEditTable; }
    FxRackPanel& getFxRackPanel() noexcept { return *fxRackPanel; }
    PortamentoPanel& getPortamentoPanel() noexcept { return *portamentoPanel; }

    // The owned controls, for the owner's checks.
    EditorSection& getSection (EditorSection::Type);
    EditorGearButton& getGearButton() noexcept { return *gearButton; }
    LfoSwitcherPanel& getLfoSwitcherPanel() noexcept { return *lfoSwitcherPanel; }
    KeytrackPanel& getKeytrackPanel() noexcept { return *keytrackPanel; }
    SectionToggleColumn& getLfoToggles() noexcept { return *lfoToggles; }
    SectionToggleColumn& getKeytrackToggles() noexcept { return *keytrackToggles; }
    bool isSubtitleShown() const noexcept { return subtitleVisible; }
    juce::Colour getSubtitleColour() const noexcept { return subtitleColour; }
    int getActiveFilterSlot() const noexcept { return activeFilterSlot; }

    /** Shows each keytrack's routing in its own section's matrix as the tilt its editor draws. */
    void updateKeytrackVisualDepths();
    /** Selects, scrolls to and reports the table's first row of the region; nothing when none has it. */
    void selectRegionByIndex (int regionIndex);

    // ---- The record ----
    /** What the controls show, with both filter slots (the shown one as it is now). */
    State getState() const;
    /** Shows a record without calling back. The mixed flags are not re-applied: set them after it. */
    void setState (const State&);
    /** Shows which controls stand for differing values; kept and shown again after a slot switch. */
    void setMixedValueState (const MixedValueState&);
    void setEnvelopeMixedStates (bool ampEnvelopeMixed, bool filterEnvelopeMixed);
    /** The filter envelope's caption: the shown slot's name. */
    void updateFilterModelLabel();

    /** While the returned guard lives, edits in the children report nothing, as during setState (for
        owners that push several changes at once). */
    [[nodiscard]] juce::ScopedValueSetter<bool> holdNotifications() { return { updatingControls, true }; }

    // ---- Look ----
    /** Section, modulator, portamento and subtitle colours for the group and drum-mode flags. */
    void updateVisualAccents();
    /** LFO 1-3 and keytrack 1-3 in the amplitude, filter and pitch colours; LFO 4 and 5 neutral. */
    void updateModulatorColours();

    /** Limited to 0.5 ... 2.0 and passed to every child; does not lay out. */
    void setUiScale (float newScale) override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Where resized puts things, for a panel of width x height at a scale and title-font height. */
    struct Geometry
    {
        int margin = 0, innerWidth = 0, innerHeight = 0, titleHeight = 0;
        int contentTop = 0, contentHeight = 0;
        juce::Rectangle<int> gear;
        bool hasRows = false; // room for the three rows: the section fields below are valid
        int x0 = 0, sectionWidth = 0, gap = 0, rowHeight = 0, y0 = 0, k8 = 0, k4 = 0;
        int knob = 0, extra = 0, knobX = 0, a = 0, b = 0;
        /** Top of row r (0 amp, 1 filter, 2 pitch) plus its centring. */
        int rowTop (int r) const noexcept { return y0 + r * rowHeight + extra; }
        /** The y of the line over row r, on a pixel centre. */
        float lineY (int r) const noexcept { return (float) (contentTop + gap) + 0.5f + (float) (r * rowHeight); }
    };
    static Geometry computeGeometry (int width, int height, float scale, float titleFontHeight);

    /** The tilt keytrack sourceId gets from a matrix: each route from it to a destination adds
        2 x depth - 1 (depth limited to 0 ... 1); the sum limited to -1 ... 1. */
    static float keytrackVisualDepth (const ModulationMatrixEditorState& matrix, int sourceId);

private:
    void notifyStateChanged();
    void updateMouseInterception();
    void selectFilterSlot (int index);
    void gearClicked();
    void refreshFilterBypassLook();
    void wireSections();
    void wireModulators();
    void layoutRows (const Geometry&);
    void paintRows (juce::Graphics&, const Geometry&);
    juce::Colour sectionColour (juce::Colour accent) const;
    bool routesOfShownMatricesChanged (const std::array<ModulationMatrixEditorState, 3>& before) const;
    std::array<ModulationMatrixEditorState, 3> shownMatrices() const;

    // Destroyed in reverse: the modulation panel before the four editors it points to.
    std::unique_ptr<EditorSection> ampSection, filterSection, pitchSection;
    std::unique_ptr<LfoSwitcherPanel> lfoSwitcherPanel;
    std::unique_ptr<KeytrackPanel> keytrackPanel;
    std::unique_ptr<SectionToggleColumn> lfoToggles;
    std::unique_ptr<SectionToggleColumn> keytrackToggles;
    std::unique_ptr<ModulationPanel> modulationPanel;
    std::unique_ptr<EditorGearButton> gearButton;
    std::unique_ptr<RegionEditTable> regionEditTable;
    std::unique_ptr<FxRackPanel> fxRackPanel;
    std::unique_ptr<PortamentoPanel> portamentoPanel;

    bool groupEnabled = true;
    bool drumModeActive = false;
    bool updatingControls = false;
    bool regionEditorShown = false;
    bool portamentoEditorRequested = false;
    bool libraryViewActive = false;
    FxViewMode fxViewMode = FxViewMode::main;

    // Both filter slots; the filter row edits slot activeFilterSlot (0 or 1).
    int activeFilterSlot = 0;
    std::array<EditorPanelFilterSlot, 2> filterSlotValues{};
    std::array<EnvelopeEditorShape, 2> filterSlotEnvelopes{};
    std::array<ModulationMatrixEditorState, 2> filterSlotMatrices{};
    MixedValueState mixedValueState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPanel)
};
} // namespace velmora::ui
