/*
 * Builds the sound editor's controls, wires their callbacks and decides which page of the panel is
 * visible. Edits of the rows, the modulators and the selector columns meet in notifyStateChanged,
 * which stays silent while updatingControls is set; reports of the region table, the FX rack and
 * the portamento page go straight on to the owner's callbacks. The view setters change flags and
 * then call updateEditorContentVisibility, which derives each child's visibility from all flags
 * together, so no setter shows or hides a page by itself. Clicks follow the flags through
 * updateMouseInterception, and hitTest makes the one exception, for the gear.
 */
#include "ui/soundeditor/EditorPanel.h"

#include "ui/kit/Theme.h"

#include <algorithm>

namespace velmora::ui
{
using brevont::ui::Theme;

namespace
{
// Matrix sources of keytrack 1, 2 and 3.
constexpr int firstKeytrackSource = 9;
} // namespace

// The order of creation matters. The modulation panel takes references to the two editors and the
// two selector columns, so these four must exist before it, and the update calls at the end
// dereference the children, so they run after everything has been created and wired.
EditorPanel::EditorPanel (juce::Colour fill, juce::Colour frame, juce::Colour frameHighlight)
{
    backgroundColour = fill;
    frameColour = frame;
    frameHighlightColour = frameHighlight;
    subtitleBandExtra = 20;

    ampSection = std::make_unique<EditorSection> (EditorSection::Type::amp);
    filterSection = std::make_unique<EditorSection> (EditorSection::Type::filter);
    pitchSection = std::make_unique<EditorSection> (EditorSection::Type::pitch);
    for (auto* section : { ampSection.get(), filterSection.get(), pitchSection.get() })
        section->addTo (*this);

    lfoSwitcherPanel = std::make_unique<LfoSwitcherPanel>();
    keytrackPanel = std::make_unique<KeytrackPanel>();
    lfoToggles = std::make_unique<SectionToggleColumn> (LfoSwitcherPanel::numLfos, Theme::accentLfo);
    keytrackToggles = std::make_unique<SectionToggleColumn> (KeytrackPanel::numKeytracks, Theme::accentModNeutral);
    lfoToggles->onSelectionChanged = [this] (int index)
    {
        // An index outside the range picks the nearest LFO, so -1 shows the first. The switch
        // happens before the notification, so an owner that reads the state in its callback finds
        // the new choice.
        lfoSwitcherPanel->setActiveLfo (std::clamp (index, 0, LfoSwitcherPanel::numLfos - 1));
        notifyStateChanged();
    };
    keytrackToggles->onSelectionChanged = [this] (int index)
    {
        keytrackPanel->setActiveKeytrack (std::clamp (index, 0, KeytrackPanel::numKeytracks - 1));
        notifyStateChanged();
    };

    modulationPanel = std::make_unique<ModulationPanel> (*lfoSwitcherPanel, *keytrackPanel, *lfoToggles, *keytrackToggles);

    gearButton = std::make_unique<EditorGearButton>();
    gearButton->onClick = [this] { gearClicked(); };
    addAndMakeVisible (*gearButton);

    regionEditTable = std::make_unique<RegionEditTable>();
    // This and the forwarding lambdas below test the owner's callback when the report arrives, not
    // when it is wired. The owner can therefore bind or replace it after construction, and a
    // report without a bound callback is dropped.
    regionEditTable->onRegionEdited = [this] (const RegionEditState& row)
    {
        if (onRegionEdited)
            onRegionEdited (row);
    };
    regionEditTable->onRegionsEdited = [this] (const std::vector<RegionEditState>& rows)
    {
        if (onRegionsEdited)
            onRegionsEdited (rows);
    };
    regionEditTable->onRegionSelected = [this] (const RegionEditState& row)
    {
        if (onRegionSelected)
            onRegionSelected (row);
    };
    regionEditTable->onRemoveRegions = [this] (const std::vector<RegionEditState>& rows)
    {
        if (onRemoveRegions)
            onRemoveRegions (rows);
    };
    regionEditTable->onRemoveRegionsAndDeleteSamples = [this] (const std::vector<RegionEditState>& rows)
    {
        if (onRemoveRegionsAndDeleteSamples)
            onRemoveRegionsAndDeleteSamples (rows);
    };
    regionEditTable->onLocateMissingSamples = [this]
    {
        if (onLocateMissingSamples)
            onLocateMissingSamples();
    };
    // Added without being shown, like the FX rack and the portamento page below;
    // updateEditorContentVisibility at the end of the constructor makes the first decision.
    addChildComponent (*regionEditTable);

    fxRackPanel = std::make_unique<FxRackPanel>();
    fxRackPanel->onSlotEffectChanged = [this] (fx::RackType rack, int slot, fx::EffectType type)
    {
        if (onFxSlotEffectChanged)
            onFxSlotEffectChanged (rack, slot, type);
    };
    fxRackPanel->onSlotAmountChanged = [this] (fx::RackType rack, int slot, float amount)
    {
        if (onFxSlotAmountChanged)
            onFxSlotAmountChanged (rack, slot, amount);
    };
    fxRackPanel->onSlotEnabledChanged = [this] (fx::RackType rack, int slot, bool enabled)
    {
        if (onFxSlotEnabledChanged)
            onFxSlotEnabledChanged (rack, slot, enabled);
    };
    fxRackPanel->onSlotParameterValuesChanged = [this] (fx::RackType rack, int slot, const fx::FxParameterValues& values)
    {
        if (onFxSlotParameterValuesChanged)
            onFxSlotParameterValuesChanged (rack, slot, values);
    };
    addChildComponent (*fxRackPanel);

    portamentoPanel = std::make_unique<PortamentoPanel>();
    portamentoPanel->onStateChanged = [this] (const PortamentoControlState& state)
    {
        if (onPortamentoStateChanged)
            onPortamentoStateChanged (state);
    };
    addChildComponent (*portamentoPanel);

    wireSections();
    wireModulators();

    // No edit has happened yet, so the looks that otherwise follow edits are set once by hand.
    updateVisualAccents();
    updateKeytrackVisualDepths();
    updateFilterModelLabel();
    refreshFilterBypassLook();
    updateEditorContentVisibility();
}

EditorPanel::~EditorPanel() = default;

void EditorPanel::wireSections()
{
    for (auto* section : { ampSection.get(), filterSection.get(), pitchSection.get() })
    {
        section->setValueChangeCallback ([this] { notifyStateChanged(); });
        section->setEnvelopeChangeCallback ([this] { notifyStateChanged(); });
        if (auto* matrixPanel = section->getMatrixPanel())
        {
            auto& matrix = matrixPanel->getEditor();
            // A changed route can alter both the modulator colours and the keytrack tilts. The
            // plain onChange below leaves the colours alone, but still recomputes the tilts
            // because they depend on the route depths too.
            matrix.onRoutingChanged = [this]
            {
                updateModulatorColours();
                updateKeytrackVisualDepths();
                notifyStateChanged();
            };
            matrix.onChange = [this]
            {
                updateKeytrackVisualDepths();
                notifyStateChanged();
            };
        }
    }
    if (auto* slotToggles = filterSection->getSlotToggles())
        slotToggles->onSelectionChanged = [this] (int index) { selectFilterSlot (index); };
}

void EditorPanel::wireModulators()
{
    for (int i = 0; i < LfoSwitcherPanel::numLfos; ++i)
        lfoSwitcherPanel->getLfoEditor (i).onChange = [this] { notifyStateChanged(); };
    for (int i = 0; i < KeytrackPanel::numKeytracks; ++i)
        if (auto* editor = keytrackPanel->getEditor (i))
            editor->onChange = [this] { notifyStateChanged(); };
}

void EditorPanel::setPanelTitle (const juce::String& text)
{
    title = text;
    repaint();
}

void EditorPanel::setSubtitle (const juce::String& text)
{
    subtitle = text;
    repaint();
}

void EditorPanel::setGradientFillEnabled (bool enabled)
{
    useGradient = enabled;
    repaint();
}

// The amp case leaves the switch and shares the final return, so a value outside the enum also
// yields the amp section and the reference is always valid.
EditorSection& EditorPanel::getSection (EditorSection::Type type)
{
    switch (type)
    {
        case EditorSection::Type::filter: return *filterSection;
        case EditorSection::Type::pitch: return *pitchSection;
        case EditorSection::Type::amp: break;
    }
    return *ampSection;
}

// ---- View state ----

void EditorPanel::setGroupEnabled (bool enabled)
{
    if (enabled == groupEnabled)
        return;
    groupEnabled = enabled;
    updateMouseInterception();
    updateVisualAccents();
}

// Copies the matrices in the order amp, filter, pitch. A section without a matrix panel leaves its
// entry at the default, so it compares equal before and after a change.
std::array<ModulationMatrixEditorState, 3> EditorPanel::shownMatrices() const
{
    std::array<ModulationMatrixEditorState, 3> matrices;
    const std::array<const EditorSection*, 3> sections{ ampSection.get(), filterSection.get(), pitchSection.get() };
    for (size_t i = 0; i < sections.size(); ++i)
        if (auto* panel = sections[i]->getMatrixPanel())
            matrices[i] = panel->getEditor().getState();
    return matrices;
}

// Compares sources and destinations only; a route whose depth alone differs does not count as
// changed.
bool EditorPanel::routesOfShownMatricesChanged (const std::array<ModulationMatrixEditorState, 3>& before) const
{
    const auto after = shownMatrices();
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i].sources != before[i].sources || after[i].destinations != before[i].destinations)
            return true;
    return false;
}

bool EditorPanel::setDrumModeActive (bool active)
{
    if (active == drumModeActive)
        return false;
    drumModeActive = active;
    // The snapshot has to be taken before setModeRestricted, which can remove routes. Taken later,
    // it would equal the result and the owner would never learn of the loss.
    const auto before = shownMatrices();
    for (auto* section : { ampSection.get(), filterSection.get(), pitchSection.get() })
        section->setModeRestricted (active);
    // Compared right after the restriction, so the answer covers only what the mode switch itself
    // did to the routes.
    const auto routesDropped = routesOfShownMatricesChanged (before);
    updateEditorContentVisibility();
    updateMouseInterception();
    updateVisualAccents();
    return routesDropped;
}

void EditorPanel::setFxViewMode (FxViewMode mode)
{
    if (mode == fxViewMode)
        return;
    fxViewMode = mode;
    if (mode != FxViewMode::main)
    {
        // Rack types count from 0 while the view modes keep 0 for the main content, hence the
        // shift by one: sendFx (1) becomes rack 0 and masterFx (3) rack 2. Changing either enum's
        // order breaks this cast.
        const auto rack = static_cast<fx::RackType> ((int) mode - 1);
        if (fxRackPanel->getRackType() != rack)
            fxRackPanel->setRackType (rack);
    }
    updateEditorContentVisibility();
    updateMouseInterception();
    repaint();
}

void EditorPanel::setLibraryViewActive (bool active)
{
    if (active == libraryViewActive)
        return;
    libraryViewActive = active;
    updateEditorContentVisibility();
    updateMouseInterception();
    repaint();
}

// Showing closes the competing views, because isPortamentoPageShown needs the region table and the
// FX view to be off. Withdrawing clears the request alone and leaves those views as they are. In
// drum mode the request is kept but the rows stay visible; the page appears once drum mode ends,
// if nothing has cancelled the request by then.
void EditorPanel::setPortamentoEditorVisible (bool show)
{
    portamentoEditorRequested = show;
    if (show)
    {
        regionEditorShown = false;
        gearButton->setToggleState (false, juce::dontSendNotification);
        fxViewMode = FxViewMode::main;
    }
    updateEditorContentVisibility();
    updateMouseInterception();
    repaint();
}

void EditorPanel::showMainEditorContent()
{
    regionEditorShown = false;
    portamentoEditorRequested = false;
    fxViewMode = FxViewMode::main;
    // The toggle must match regionEditorShown, since gearClicked copies it on the next click.
    // Without a notification the change does not run gearClicked itself.
    gearButton->setToggleState (false, juce::dontSendNotification);
    updateEditorContentVisibility();
    updateMouseInterception();
    repaint();
}

bool EditorPanel::isPortamentoPageShown() const noexcept
{
    return portamentoEditorRequested && ! drumModeActive && ! regionEditorShown && fxViewMode == FxViewMode::main;
}

// An FX view wins over the region table, and the table wins over the portamento page. The flags of
// the losing views are not cleared here, so a region table covered by an FX view returns when that
// view closes.
void EditorPanel::updateEditorContentVisibility()
{
    const auto fxView = fxViewMode != FxViewMode::main;
    const auto portamentoShown = isPortamentoPageShown();
    const auto mainHidden = regionEditorShown || portamentoShown || fxView;

    for (auto* section : { ampSection.get(), filterSection.get(), pitchSection.get() })
        section->setVisible (! mainHidden);
    modulationPanel->setVisible (! mainHidden && ! drumModeActive);
    regionEditTable->setVisible (regionEditorShown && ! fxView);
    fxRackPanel->setVisible (fxView);
    portamentoPanel->setVisible (portamentoShown);
    // The gear stays available over the region table, as it is the way back to the rows.
    gearButton->setVisible (! fxView && ! portamentoShown && ! libraryViewActive);
    // The pages are siblings of the gear and could cover it; false keeps the keyboard focus where
    // it is.
    gearButton->toFront (false);
    subtitleVisible = ! fxView && ! libraryViewActive;

    repaint();
    // Fired last, so the owner sees the children's final visibility.
    if (onContentVisibilityChanged)
        onContentVisibilityChanged();
}

// The button has already flipped its toggle when this runs, so the new state is read, not
// computed. Dropping the portamento request keeps that page from appearing when the table is
// closed again.
void EditorPanel::gearClicked()
{
    regionEditorShown = gearButton->getToggleState();
    portamentoEditorRequested = false;
    updateEditorContentVisibility();
    resized();
    repaint();
}

// ---- Mouse ----

void EditorPanel::updateMouseInterception()
{
    // Both arguments are set together, so a disabled group blocks the children as well as the
    // panel. FX views stay usable because the racks do not depend on the group being enabled.
    const auto intercepts = groupEnabled || fxViewMode != FxViewMode::main;
    setInterceptsMouseClicks (intercepts, intercepts);
    // The modulation panel has its own rule: an FX view does not open it for a disabled group, and
    // drum mode closes it even for an enabled one.
    const auto modulators = groupEnabled && ! drumModeActive;
    modulationPanel->setInterceptsMouseClicks (modulators, modulators);
}

bool EditorPanel::hitTest (int x, int y)
{
    // A disabled group takes no clicks, but its gear still opens the region table. The toolkit asks
    // this test before it looks at the children, so the gear's area has to be a hit here.
    if (! groupEnabled && fxViewMode == FxViewMode::main && gearButton->isVisible()
        && gearButton->getBounds().contains (x, y))
        return true;
    return juce::Component::hitTest (x, y);
}

void EditorPanel::enablementChanged()
{
    updateVisualAccents();
}

// ---- Notification and keytrack depths ----

void EditorPanel::refreshFilterBypassLook()
{
    // A cutoff at the top of the range leaves the filter out.
    filterSection->setFilterBypassedVisual (filterSection->getState().values[0] >= 19999.0);
}

void EditorPanel::notifyStateChanged()
{
    // Held while values are pushed in from outside; without it such a push would come back to the
    // owner as a user edit.
    if (updatingControls)
        return;
    refreshFilterBypassLook();
    if (onStateChanged)
        onStateChanged();
}

// A depth of 0.5 is neutral. One route at 0.75 gives 0.5 and one at 0.25 gives -0.5; two routes at
// 0.9 add up to 1.6, which is limited to 1. Routes without a destination are skipped, and with no
// matching route the result is 0.
float EditorPanel::keytrackVisualDepth (const ModulationMatrixEditorState& matrix, int sourceId)
{
    double sum = 0.0;
    for (int i = 0; i < ModulationMatrixEditorState::numRoutes; ++i)
        if (matrix.sources[(size_t) i] == sourceId
            && matrix.destinations[(size_t) i] != ModulationMatrixEditorState::noDestination)
            sum += 2.0 * std::clamp ((double) matrix.depths[(size_t) i], 0.0, 1.0) - 1.0;
    return std::clamp ((float) sum, -1.0f, 1.0f);
}

void EditorPanel::updateKeytrackVisualDepths()
{
    const std::array<EditorSection*, 3> sections{ ampSection.get(), filterSection.get(), pitchSection.get() };
    for (int k = 0; k < KeytrackPanel::numKeytracks; ++k)
    {
        auto* editor = keytrackPanel->getEditor (k);
        if (editor == nullptr)
            continue;
        // Keytrack k is looked up only in section k, in the order amp, filter, pitch: the second
        // one (k = 1) reads the filter matrix for source 10. Routes from it in another section's
        // matrix do not move its tilt.
        const auto depth = keytrackVisualDepth (sections[(size_t) k]->getState().matrix, firstKeytrackSource + k);
        if (depth != editor->getVisualDepth())
            editor->setVisualDepth (depth);
    }
}

void EditorPanel::selectRegionByIndex (int regionIndex)
{
    regionEditTable->selectRegionByIndex (regionIndex);
}
} // namespace velmora::ui
