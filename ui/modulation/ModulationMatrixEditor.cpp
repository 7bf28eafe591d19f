/*
 * Edits a table of modulation routes, each row joining a source menu, a depth control and a
 * destination menu. The chosen ids live in the menus themselves, while depths are held in depth as
 * 0 to 1 and copied into the controls. User edits arrive in sourceChanged, destinationChanged or
 * depthChanged, which bring the row up to date and then call the callbacks; setState raises
 * updating so that onChange stays silent. A row's source has to be set before its destination,
 * because the destination list is built from the source.
 */
#include "ui/modulation/ModulationMatrixEditor.h"

#include "ui/kit/LeadingNumber.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
using Routing = ModulationMatrixRoutingModel;

/** v limited to 0 ... 1; NaN gives fallback. */
float unitOr (float v, float fallback) noexcept
{
    return std::isnan (v) ? fallback : std::clamp (v, 0.0f, 1.0f);
}

} // namespace

juce::String ModulationMatrixEditor::depthText (float d)
{
    // Depth is stored with 0.5 as no modulation: 0.75 shows as 50%, 0 as -100%. NaN shows as 0%.
    return juce::String (roundHalfAway (200.0 * (double) unitOr (d, 0.5f) - 100.0)) + "%";
}

std::optional<float> ModulationMatrixEditor::parseDepth (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto v = readLeadingNumber (trimmed);
    if (! v)
        return std::nullopt;
    if (*v < -100.0)
        return 0.0f;
    // The inverse of depthText: "50" gives 150 / 200 = 0.75. Numbers past either end are limited,
    // so "150" gives 1 and "-150" gives 0, while text without a number gives no value.
    return (float) ((std::min (*v, 100.0) + 100.0) / 200.0);
}

ModulationMatrixEditor::ModulationMatrixEditor (ModulationDestinationGroup g) : group (g)
{
    sourceLookAndFeel.setAccentColour (accentColour);
    destinationLookAndFeel.setAccentColour (accentColour);
    for (int r = 0; r < numRows; ++r)
    {
        auto& source = sourceBoxes[(size_t) r];
        source.setLookAndFeel (&sourceLookAndFeel);
        configureComboBox (source);
        Routing::populateSourceBox (source, group, lfoAndKeytrackSourcesEnabled);
        source.onChange = [this, r] { sourceChanged (r); };
        addAndMakeVisible (source);

        auto& destination = destinationBoxes[(size_t) r];
        destination.setLookAndFeel (&destinationLookAndFeel);
        configureComboBox (destination);
        // Needs the source box filled first, as its selected id decides which destinations are
        // offered.
        Routing::populateDestinationBox (destination, group, source.getSelectedId(), filterIndex);
        destination.onChange = [this, r] { destinationChanged (r); };
        addAndMakeVisible (destination);

        depthControls[(size_t) r] = std::make_unique<EnvelopeParameterControl> ("D");
        configureDepthControl (*depthControls[(size_t) r], r);
        addAndMakeVisible (*depthControls[(size_t) r]);
    }
    // updateRowActivity dereferences the row's depth control, so it can run only once that control
    // has been created.
    for (int r = 0; r < numRows; ++r)
        updateRowActivity (r);
}

ModulationMatrixEditor::~ModulationMatrixEditor()
{
    // The boxes refer to look objects owned by this editor, so the links are cut before any member
    // is destroyed.
    for (auto& box : sourceBoxes)
        box.setLookAndFeel (nullptr);
    for (auto& box : destinationBoxes)
        box.setLookAndFeel (nullptr);
    for (auto& control : depthControls)
        control.reset();
}

void ModulationMatrixEditor::configureComboBox (juce::ComboBox& box)
{
    box.setJustificationType (juce::Justification::centred);
    box.setScrollWheelEnabled (false);
    applyComboBoxColours (box, false);
}

void ModulationMatrixEditor::applyComboBoxColours (juce::ComboBox& box, bool active)
{
    const juce::Colour stroke (inactiveRowStroke);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF1E1E1E));
    box.setColour (juce::ComboBox::outlineColourId, active ? accentColour.withAlpha ((juce::uint8) 0x8C) : stroke);
    box.setColour (juce::ComboBox::buttonColourId,
                   active ? accentColour.withAlpha ((juce::uint8) 0x59) : stroke.withAlpha ((juce::uint8) 0x2E));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::transparentBlack);
    box.setColour (juce::ComboBox::textColourId,
                   active ? textColour.withAlpha ((juce::uint8) 0xCC) : juce::Colour (inactiveRowTextColour));
    // Keeps the accent in inactive rows as well, because their menus can still be opened.
    box.setColour (juce::PopupMenu::highlightedBackgroundColourId, accentColour.withAlpha ((juce::uint8) 0xB8));
}

void ModulationMatrixEditor::configureDepthControl (EnvelopeParameterControl& control, int row)
{
    control.setAccentColour (accentColour);
    control.setUiScale (uiScale);
    control.setLabel ("D");
    control.setDefaultValue (0.5f);
    control.setDragPixelsPerRange (400.0f);
    // The formatter ignores the position it is given and reads the stored depth, so the text
    // cannot differ from what getState returns.
    control.setValueTextEditor ([this, row] (float) { return depthText (depth[(size_t) row]); }, &parseDepth);
    control.setValue (depth[(size_t) row]);
    control.setValueText (depthText (depth[(size_t) row]));
    control.onValueChange = [this, row] (float v) { depthChanged (row, v); };
}

void ModulationMatrixEditor::setAmountControlValue (int row, float value)
{
    auto& control = *depthControls[(size_t) row];
    control.setLabel ("D");
    control.setDefaultValue (0.5f);
    control.setDragPixelsPerRange (400.0f);
    control.setValue (value);
    // The text comes from the stored depth and not from value, so callers store the new depth
    // before calling this.
    control.setValueText (depthText (depth[(size_t) row]));
    control.setMixed (depthMixed[(size_t) row]);
}

void ModulationMatrixEditor::sourceChanged (int row)
{
    auto& source = sourceBoxes[(size_t) row];
    // The list on offer depends on the source, so it is rebuilt before the row's activity is
    // worked out from the selected destination.
    Routing::populateDestinationBox (destinationBoxes[(size_t) row], group, source.getSelectedId(), filterIndex);
    if (source.getSelectedId() < 2)
    {
        // An id below 2 counts as no source, as in isRowActive, and puts the depth back to 0%. The
        // flag keeps a callback from the depth control from reaching onChange; it drops at the end
        // of this block, so the change is still reported once below.
        const juce::ScopedValueSetter<bool> scope (updating, true);
        depth[(size_t) row] = 0.5f;
        depthMixed[(size_t) row] = false;
        setAmountControlValue (row, 0.5f);
    }
    updateRowActivity (row);
    // Called even while updating is set, unlike onChange, and before it, so a listener to routing
    // has caught up when onChange runs.
    if (onRoutingChanged)
        onRoutingChanged();
    if (onChange && ! updating)
        onChange();
}

void ModulationMatrixEditor::destinationChanged (int row)
{
    updateRowActivity (row);
    if (onRoutingChanged)
        onRoutingChanged();
    if (onChange && ! updating)
        onChange();
}

void ModulationMatrixEditor::depthChanged (int row, float value)
{
    // A NaN leaves the depth as it was. Any edit gives the row one definite value, so the mixed
    // mark is cleared next; onRoutingChanged is not called because the route itself is the same.
    depth[(size_t) row] = unitOr (value, depth[(size_t) row]);
    depthMixed[(size_t) row] = false;
    setAmountControlValue (row, depth[(size_t) row]);
    if (onChange && ! updating)
        onChange();
}

void ModulationMatrixEditor::selectSource (int row, int sourceId)
{
    auto& box = sourceBoxes[(size_t) row];
    if (sourceId == 0)
        sourceId = Routing::noSource;
    // A source the menus do not list is added as a disabled item, so a stored route can be shown
    // but not picked again. A listed source that this menu currently leaves out is not added, and
    // the box then ends with nothing selected.
    if (box.indexOfItemId (sourceId) < 0 && ! Routing::isListedSource (sourceId))
        box.getRootMenu()->addItem (sourceId, Routing::sourceText (sourceId), false, false);
    box.setSelectedId (sourceId, juce::dontSendNotification);
}

void ModulationMatrixEditor::setState (const State& state)
{
    const juce::ScopedValueSetter<bool> scope (updating, true);
    for (int r = 0; r < numRows; ++r)
    {
        // The source comes first, since the destination list below is filled for the id that the
        // box really ended up with.
        selectSource (r, state.sources[(size_t) r]);
        auto& destination = destinationBoxes[(size_t) r];
        Routing::populateDestinationBox (destination, group, sourceBoxes[(size_t) r].getSelectedId(), filterIndex);
        const auto id = state.destinations[(size_t) r];
        destination.setSelectedId (id == 0 ? Routing::noDestination : id, juce::dontSendNotification);
        depth[(size_t) r] = unitOr (state.depths[(size_t) r], 0.5f);
        // Loading a state clears the mixed marks, so setMixedDepthState has to be called after
        // setState, not before.
        depthMixed[(size_t) r] = false;
        setAmountControlValue (r, depth[(size_t) r]);
    }
    for (int r = 0; r < numRows; ++r)
        setAmountControlValue (r, depth[(size_t) r]);
    for (int r = 0; r < numRows; ++r)
        updateRowActivity (r);
    repaint();
}

ModulationMatrixEditor::State ModulationMatrixEditor::getState() const
{
    State state;
    for (size_t r = 0; r < (size_t) numRows; ++r)
    {
        const auto source = sourceBoxes[r].getSelectedId(), destination = destinationBoxes[r].getSelectedId();
        // An empty box reports 0, which is turned into the explicit "none" id. Comparing two
        // states then does not see a difference between an empty box and a chosen "none".
        state.sources[r] = source == 0 ? Routing::noSource : source;
        state.destinations[r] = destination == 0 ? Routing::noDestination : destination;
        state.depths[r] = depth[r];
    }
    return state;
}

void ModulationMatrixEditor::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    sourceLookAndFeel.setAccentColour (colour);
    destinationLookAndFeel.setAccentColour (colour);
    for (auto& control : depthControls)
        control->setAccentColour (colour);
    // Has to follow the loop above, which gives every depth control the accent; this puts the
    // inactive colour back on rows that are not in use.
    for (int r = 0; r < numRows; ++r)
        updateRowActivity (r);
    repaint();
}

void ModulationMatrixEditor::setTextColour (juce::Colour colour)
{
    textColour = colour;
    for (int r = 0; r < numRows; ++r)
        updateRowActivity (r);
    repaint();
}

bool ModulationMatrixEditor::setFilterIndex (int index)
{
    if (index == filterIndex)
        return false;
    filterIndex = index;
    // The result tells whether a route changed, not whether the index did. No callback is made
    // here, so the caller has to act on the result.
    return refreshDestinationBoxes();
}

bool ModulationMatrixEditor::setLfoAndKeytrackSourcesEnabled (bool enabled)
{
    if (enabled == lfoAndKeytrackSourcesEnabled)
        return false;
    // Taken before any menu is rebuilt, so the comparison at the end covers lost sources as well
    // as the destinations that change with them.
    const auto before = getState();
    lfoAndKeytrackSourcesEnabled = enabled;
    for (int r = 0; r < numRows; ++r)
    {
        auto& box = sourceBoxes[(size_t) r];
        // Read before the menu is refilled, as the selection has to be chosen anew afterwards.
        const auto id = box.getSelectedId() == 0 ? Routing::noSource : box.getSelectedId();
        Routing::populateSourceBox (box, group, enabled);
        // A listed source that the new menu no longer offers falls back to none; its stored depth
        // is left alone. Anything else is selected again, which also puts back the disabled item
        // of an unlisted source.
        if (Routing::isListedSource (id) && box.indexOfItemId (id) < 0)
            box.setSelectedId (Routing::noSource, juce::dontSendNotification);
        else
            selectSource (r, id);
    }
    refreshDestinationBoxes();
    return getState() != before;
}

void ModulationMatrixEditor::setMixedDepthState (const std::array<bool, numRows>& mixed)
{
    depthMixed = mixed;
    // Changes only the marks; the depths and their texts stay. A mark lasts until the row's depth
    // is edited, its source is removed by the user or a state is loaded.
    for (int r = 0; r < numRows; ++r)
        depthControls[(size_t) r]->setMixed (mixed[(size_t) r]);
}

void ModulationMatrixEditor::setUiScale (float scale)
{
    if (std::isnan (scale))
        return;
    uiScale = std::clamp (scale, 0.5f, 2.0f);
    sourceLookAndFeel.controlScale = std::max (0.5f, uiScale);
    destinationLookAndFeel.controlScale = std::max (0.5f, uiScale);
    for (auto& control : depthControls)
        control->setUiScale (uiScale);
    // Called directly because a new scale changes the layout without changing the component's
    // size.
    resized();
    repaint();
}

bool ModulationMatrixEditor::refreshDestinationBoxes()
{
    const auto before = getState();
    for (int r = 0; r < numRows; ++r)
    {
        auto& destination = destinationBoxes[(size_t) r];
        // Both ids are read before the list is rebuilt, since rebuilding may drop the present
        // selection.
        const auto source = sourceBoxes[(size_t) r].getSelectedId(), kept = destination.getSelectedId();
        Routing::populateDestinationBox (destination, group, source, filterIndex);
        // A kept route from a source the menu does not list stays as it was until the user edits it.
        if (source != 0 && ! Routing::isListedSource (source) && kept != 0)
            destination.setSelectedId (kept, juce::dontSendNotification);
    }
    for (int r = 0; r < numRows; ++r)
        updateRowActivity (r);
    return getState() != before;
}

bool ModulationMatrixEditor::isRowActive (int row) const
{
    if (row < 0 || row >= numRows)
        return false;
    const auto destination = destinationBoxes[(size_t) row].getSelectedId();
    // A row counts only when both ends are chosen; a source alone, or a destination alone, leaves
    // it inactive.
    return sourceBoxes[(size_t) row].getSelectedId() >= 2 && destination != 0
           && destination != Routing::noDestination;
}

void ModulationMatrixEditor::updateRowActivity (int row)
{
    if (row < 0 || row >= numRows)
        return;
    // The source box lights up on its own choice, while the destination and depth wait for the
    // whole route. With a source but no destination, only the left box has the accent.
    const bool sourceActive = sourceBoxes[(size_t) row].getSelectedId() >= 2;
    const bool active = isRowActive (row);
    applyComboBoxColours (sourceBoxes[(size_t) row], sourceActive);
    auto& destination = destinationBoxes[(size_t) row];
    // Stays usable in an inactive row, because choosing a destination is what completes the route.
    // The depth control below is blocked until then.
    destination.setEnabled (true);
    destination.setInterceptsMouseClicks (true, true);
    applyComboBoxColours (destination, active);

    auto& control = *depthControls[(size_t) row];
    control.setEnabled (active);
    control.setInterceptsMouseClicks (active, active);
    control.setMouseCursor (active ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
    control.setAccentColour (active ? accentColour : juce::Colour (inactiveRowStroke));
    const auto text = active ? textColour.withAlpha ((juce::uint8) 0xCC) : juce::Colour (inactiveRowTextColour);
    control.setTextColours (text, text);
}

void ModulationMatrixEditor::resized()
{
    const auto layout = ModulationMatrixLayout::calculate (getLocalBounds(), uiScale);
    for (size_t r = 0; r < (size_t) numRows; ++r)
    {
        const auto& row = layout.rows[r];
        // Same order as the bounds array below, since the loop pairs them by index.
        juce::Component* parts[] = { &sourceBoxes[r], depthControls[r].get(), &destinationBoxes[r] };
        const juce::Rectangle<int> bounds[] = { row.source, row.depth, row.destination };
        for (size_t i = 0; i < 3; ++i)
        {
            parts[i]->setVisible (row.visible);
            // Rows the layout cannot show get empty bounds besides being hidden, so no old
            // position remains.
            parts[i]->setBounds (row.visible ? bounds[i] : juce::Rectangle<int>());
        }
    }
}

void ModulationMatrixEditor::paint (juce::Graphics& g)
{
    // The same arguments as in resized, so the column headings stay in line with the boxes placed
    // there.
    const auto layout = ModulationMatrixLayout::calculate (getLocalBounds(), uiScale);
    if (layout.isEmpty)
        return;
    g.setFont (juce::Font ("Montserrat", 14.0f * uiScale, juce::Font::bold));
    g.setColour (textColour);
    g.drawText ("Source", layout.sourceHeader, juce::Justification::centred, false);
    g.drawText ("Depth", layout.depthHeader, juce::Justification::centred, false);
    g.drawText ("Destination", layout.destinationHeader, juce::Justification::centred, false);
}
} // namespace velmora::ui
