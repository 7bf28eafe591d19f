#include "ui/mainview/MainView.h"

#include "ui/kit/PanelFrame.h"
#include "ui/kit/Theme.h"

// What the view draws itself (the canvas, the library frame, the dimmed groups column), the space-bar
// audition and the keys it keeps, and the mouse: focus on a click and closing the header menus when a
// press lands elsewhere.

namespace velmora::ui
{
using brevont::ui::Theme;

//==================================================================================================
// Painting

void MainView::paint (juce::Graphics& g)
{
    {
        // The panels cover the canvas but for their rounded corners, so the canvas is filled around them
        // (a third of the window's pixels are then left to the panels alone).
        const juce::Graphics::ScopedSaveState saved (g);
        constexpr int corner = 8; // the panels' frame radius, not scaled
        for (SFZPanel* panel : { (SFZPanel*) &headerPanel, (SFZPanel*) &groupSettingsPanel, (SFZPanel*) &groupsPanel,
                                 (SFZPanel*) &editorPanel, (SFZPanel*) &editorPanel.getModulationPanel(),
                                 (SFZPanel*) &microtuningEditor })
            if (panel->isVisible() && panel->getAlpha() >= 1.0f)
            {
                const auto r = panel->getBounds();
                g.excludeClipRegion (r.reduced (corner, 0));
                g.excludeClipRegion (r.reduced (0, corner));
            }
        g.fillAll (Theme::mainCanvasBg);
    }
    if (contentView != ContentView::Library)
        return;

    // The library table draws no frame of its own: the view frames the content area around it.
    const auto r = MainViewLayout::calculate (getLocalBounds(), getUiScale()).content.toFloat();
    juce::ColourGradient gradient (Theme::panelGradientTop, r.getCentreX(), r.getY(), Theme::panelGradientBottom,
                                   r.getCentreX(), r.getBottom(), false);
    gradient.addColour (0.4, Theme::panelGradientBottom);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (r, 8.0f);
    brevont::ui::drawPanelFrameBorder (g, r, juce::Colour (0xFF050505), juce::Colour (0xCC464646), 8.0f);
}

void MainView::paintOverChildren (juce::Graphics& g)
{
    if (! groupsInteractionOverlay.isVisible())
        return;
    g.setColour (juce::Colour (0x66000000));
    g.fillRoundedRectangle (groupsInteractionOverlay.getBounds().toFloat(), 8.0f);
}

//==================================================================================================
// Keyboard

void MainView::setSpaceKeyQuery (std::function<bool()> query)
{
    isSpaceDown = std::move (query);
}

bool MainView::keyPressed (const juce::KeyPress& key)
{
    // Escape puts a message away, as a click does.
    if (key == juce::KeyPress::escapeKey && toast.isVisible())
    {
        toast.dismiss();
        return true;
    }
    // Typing in the search field or the category box is theirs, space included.
    if (librarySearchEditor.hasKeyboardFocus (true) || libraryCategoryBox.hasKeyboardFocus (true))
        return false;
    // Escape closes an open File or Settings menu, as a click elsewhere does.
    if (key == juce::KeyPress::escapeKey && (fileMenu.isVisible() || settingsMenu.isVisible()))
    {
        closeDropdowns();
        return true;
    }
    if (contentView == ContentView::Library && libraryTable.keyPressed (key))
        return true;
    // The space bar is kept here, so it never reaches the host or presses a focused button.
    return key.getKeyCode() == juce::KeyPress::spaceKey;
}

bool MainView::keyStateChanged (bool)
{
    const auto down = isSpaceDown ? isSpaceDown() : juce::KeyPress::isKeyCurrentlyDown (juce::KeyPress::spaceKey);
    if (! down)
    {
        if (! regionAuditionActive)
            return false;
        stopRegionAudition();
        return true;
    }

    if (librarySearchEditor.hasKeyboardFocus (true) || regionAuditionActive)
        return false;

    // The region the table's selection reports as current; without one the space is still taken.
    const auto& table = editorPanel.getRegionEditTable();
    const auto focused = table.selectionState.primaryRegionIndex;
    const auto row = std::find_if (table.rows.begin(), table.rows.end(),
                                   [focused] (const RegionEditState& r) { return r.regionIndex == focused; });
    if (focused < 0 || row == table.rows.end())
        return true;

    if (onAuditionRegion)
    {
        selectedRegionIndex = row->regionIndex;
        regionAuditionActive = true;
        const RegionEditState copy = *row;
        onAuditionRegion (copy);
    }
    return true;
}

void MainView::stopRegionAudition()
{
    if (! std::exchange (regionAuditionActive, false))
        return;
    if (onStopAudition)
        onStopAudition();
}

// The audition must not outlive the key press that started it: when the key-up can no longer reach
// the view (focus went elsewhere, the window was deactivated or hidden) the preview stops here.
void MainView::focusLost (FocusChangeType)
{
    if (! hasKeyboardFocus (true))
        stopRegionAudition();
}

void MainView::focusOfChildComponentChanged (FocusChangeType)
{
    if (! hasKeyboardFocus (true))
        stopRegionAudition();
}

void MainView::visibilityChanged()
{
    if (! isVisible())
        stopRegionAudition();
}

//==================================================================================================
// Mouse

void MainView::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    dismissDropdownsForMouseEvent (e);
}

bool MainView::isMouseEventInsideComponent (const juce::MouseEvent& e, const juce::Component& c) const
{
    if (! c.isShowing())
        return false;
    const auto p = c.getLocalPoint (e.eventComponent, e.getPosition());
    return p.x >= 0 && p.y >= 0 && p.x < c.getWidth() && p.y < c.getHeight();
}

bool MainView::dismissDropdownsForMouseEvent (const juce::MouseEvent& e)
{
    if (! fileMenu.isVisible() && ! settingsMenu.isVisible())
        return false;
    for (const juce::Component* c : std::initializer_list<const juce::Component*>{
             &fileMenu, &settingsMenu, &previousFileButton, &nextFileButton, &fileButton, &settingsButton, &libraryButton })
        if (isMouseEventInsideComponent (e, *c))
            return false;
    closeDropdowns();
    return true;
}
} // namespace velmora::ui
