/*
 * Lays out the main view for its current size and scale. The scale goes to the child components
 * first, then MainViewLayout computes the main rectangles, and the helpers place the groups
 * column, library header, header widgets and open dropdowns from them. Some steps read bounds set
 * by earlier ones, so their order matters: a dropdown hangs from a header button that must already
 * be placed. Which panels show depends on the content view, the FX view mode and drum mode, and is
 * decided again on each pass.
 */
#include "ui/mainview/MainView.h"

#include "ui/header/VelmoraLogo.h"
#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/UiMath.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
// Converts a design length k to whole pixels at scale s.
int px (float k, float s) noexcept
{
    return designLength (k, s);
}
} // namespace

void MainView::resized()
{
    const auto s = getUiScale();
    applyScaleToChildren (s);

    const auto layout = MainViewLayout::calculate (getLocalBounds(), s);
    headerPanel.setBounds (layout.header);
    groupSettingsPanel.setBounds (layout.groupSettings);
    layoutGroupsColumn (layout);

    editorPanel.setBounds (layout.content);
    microtuningEditor.setBounds (layout.content);

    // The table under the library's header row, whatever the content view (it shows in the library).
    const auto& content = layout.content;
    const int g = px (8.0f, s);
    const int innerH = std::max (0, content.getHeight() - 2 * g);
    // This is the same row height that layoutLibraryHeader uses, so change both together or the
    // table and the header row drift apart. Capping it at innerH and flooring the table's height
    // at 0 keeps a very low window from producing negative sizes.
    const int headRow = std::min (roundHalfAway ((double) (MainViewLayout::panelFontHeight (s) + 4.0f * s)), innerH);
    const int gap = px (20.0f, s);
    libraryTable.setBounds (content.getX() + g, content.getY() + g + headRow + gap, std::max (0, content.getWidth() - 2 * g),
                            std::max (0, innerH - headRow - gap));

    const auto large = toast.isLargeForm();
    const int toastW0 = px (large ? 960.0f : 540.0f, s), toastH = px (large ? 120.0f : 42.0f, s);
    // The toast shrinks with a narrow window. If px leaves lengths unchanged at scale 1, the large
    // form in an 800 pixel wide view gets min(800 - 24, 960) = 776. The floor of 1 covers views
    // narrower than the margin.
    const int toastW = std::max (1, std::min (getWidth() - px (24.0f, s), toastW0));
    toast.setBounds (getWidth() / 2 - toastW / 2, getHeight() / 2 - toastH / 2, toastW, toastH);
    if (toast.isVisible())
        toast.toFront (false);

    layoutLibraryHeader (layout, s);
    layoutHeaderWidgets (layout, s);
    // Must follow layoutHeaderWidgets, since the menus are positioned from the file and settings
    // buttons' bounds.
    layoutOpenDropdowns (s);
    updateKestrelleVisibility();
    repaint();
}

void MainView::applyScaleToChildren (float s)
{
    headerPanel.setUiScale (s);
    projectNameHeader.setUiScale (std::max (0.1f, s));
    groupSettingsPanel.setUiScale (s);
    groupsPanel.setUiScale (s);
    editorPanel.setUiScale (s);
    microtuningEditor.setUiScale (s);

    // These children never scale below 0.5, although their bounds are still computed from s
    // itself. At s = 0.4 they are told 0.5 inside rectangles laid out for 0.4.
    const auto kept = std::max (0.5f, s);
    // The scale is assigned directly here, so the scroll limit, loading indicator and repaint that
    // depend on it are brought up to date by hand.
    libraryTable.uiScale = kept;
    libraryTable.clampScrollOffset();
    libraryTable.updateLoadingIndicator();
    libraryTable.repaint();

    for (auto* button : { &libraryRefreshButton, &oneClickLoadButton, &closeOnLoadButton })
        button->setUiScale (kept);
    const juce::Font searchFont (fonts::montserratFamily, 12.0f * s, juce::Font::plain);
    librarySearchEditor.setFont (searchFont);
    // setFont alone affects only text entered later; this call also resizes what is already in the
    // search box.
    librarySearchEditor.applyFontToAllText (searchFont);

    kestrelleEditButton.setUiScale (kept);
    fileMenu.setUiScale (kept);
    fileMenu.repaint();
    settingsMenu.setUiScale (kept);
    settingsMenu.repaint();
    toast.setUiScale (kept);
    titleComponent.setUiScale (kept);
    for (auto* button : { &previousFileButton, &nextFileButton, &fileButton, &settingsButton, &libraryButton })
        button->setUiScale (kept);
    cpuMeter.setUiScale (kept);
    outputMeter.setUiScale (kept);
    for (auto* button : { &sendFxButton, &groupFxButton, &masterFxButton, &scalesButton })
        button->setUiScale (kept);
    for (auto* control : { &volumeControl, &panControl, &pitchBendUpControl, &pitchBendDownControl })
        control->setUiScale (kept);
}

bool MainView::shouldShowModulationPanel()
{
    const auto portamentoShown = editorPanel.getPortamentoPanel().isVisible();
    // The edit state's drum flag and the editor panel's own flag are separate. With portamento
    // showing, the modulation panel can appear only while the editor's flag is on and the edit
    // state's is off.
    return ! editState.drumModeActive && contentView == ContentView::Editor && ! editorPanel.isRegionEditorShown()
           && (! portamentoShown || editorPanel.isDrumModeActive()) && editorPanel.getFxViewMode() == FxViewMode::main;
}

bool MainView::shouldShowGroupsOverlay() const
{
    // During a library import the groups stay reachable, unless the send or master FX view is
    // showing.
    return contentView == ContentView::Scales || (contentView == ContentView::Library && ! libraryImportActive)
           || fxViewMode == FxViewMode::sendFx || fxViewMode == FxViewMode::masterFx;
}

void MainView::layoutGroupsColumn (const MainViewLayout& layout)
{
    auto& modulationPanel = editorPanel.getModulationPanel();
    const auto& groups = layout.groups;
    const auto show = shouldShowModulationPanel();
    modulationPanel.setVisible (show);
    if (show)
    {
        const int g = px (8.0f, getUiScale());
        // The column is split in two around a gap, and an odd pixel goes to the lower panel:
        // height 409 with g = 8 gives 200, 8 and 201. If the column is lower than g, the top gets
        // 0 and the gap is cut to the remaining height, so neither panel goes negative.
        const int topH = std::min (groups.getHeight(), std::max (0, (groups.getHeight() - g) / 2));
        groupsPanel.setBounds (groups.getX(), groups.getY(), groups.getWidth(), topH);
        const int gap = std::min (g, groups.getHeight() - topH);
        modulationPanel.setBounds (groups.getX(), groups.getY() + topH + gap, groups.getWidth(),
                                   groups.getHeight() - topH - gap);
    }
    else
    {
        groupsPanel.setBounds (groups);
        modulationPanel.setBounds ({});
    }

    // Taken after groupsPanel is placed, so in the split layout the overlay covers only the upper
    // half and leaves the modulation panel free.
    groupsInteractionOverlay.setBounds (groupsPanel.getBounds());
    applyGroupsOverlayRule();
}

void MainView::layoutLibraryHeader (const MainViewLayout& layout, float s)
{
    const auto& content = layout.content;
    const int g = px (8.0f, s);
    const int rowH = roundHalfAway ((double) (MainViewLayout::panelFontHeight (s) + 4.0f * s));
    const int bh = px (28.0f, s), gap = px (4.0f, s), bw = px (132.0f, s);
    const int rowY = content.getY() + g + gap + (rowH - bh) / 2;
    // The three buttons are placed from the right edge inwards, each one starting from its
    // neighbour's left edge.
    const int closeX = content.getRight() - g - bw;
    closeOnLoadButton.setBounds (closeX, rowY, bw, bh);
    oneClickLoadButton.setBounds (closeX - gap - bw, rowY, bw, bh);
    libraryRefreshButton.setBounds (oneClickLoadButton.getX() - gap - px (92.0f, s), rowY, px (92.0f, s), bh);

    // The Kestrelle button ends under the upper right view button of the header.
    const int kh = px (34.0f, s);
    const int ky = content.getY() + g + px (6.0f, s) + (rowH - kh) / 2;
    const int leftLimit = content.getX() + g + px (54.0f, s) + px (12.0f, s);
    // The layout's button rectangle is relative to the header, hence the added header x. Without a
    // width there, the button's widest size is assumed.
    const int rightEdge = layout.groupFxButton.getWidth() > 0
                              ? layout.header.getX() + layout.groupFxButton.getRight()
                              : leftLimit + px (258.0f, s);
    const int avail = rightEdge - leftLimit;
    // The right edge is fixed and the width varies. With design lengths at scale 1, avail 300
    // gives 258, 200 gives 200, and 100 gives 168, which then reaches left past leftLimit.
    const int kw = avail < px (168.0f, s) ? px (168.0f, s) : std::min (px (258.0f, s), std::max (0, avail));
    kestrelleEditButton.setBounds (rightEdge - kw, ky, kw, kh);

    // Search and category between the Kestrelle button and Refresh.
    const int right = libraryRefreshButton.getX() - px (12.0f, s);
    const int left = kestrelleEditButton.getRight() + px (12.0f, s);
    const int space = std::max (0, right - left);
    // The gap is served first, then the category box takes up to 44 percent of the rest and the
    // search box what remains, both capped. A space of 318 at scale 1 gives gap 18, category 132
    // and search 168. Any surplus stays on the left, because both are packed against Refresh.
    const int catGap = std::min (space, px (18.0f, s));
    const int rest = space - catGap;
    const int catW = std::min (rest * 44 / 100, px (170.0f, s));
    const int searchW = std::min (rest - catW, px (240.0f, s));
    librarySearchEditor.setBounds (right - searchW, rowY, searchW, bh);
    libraryCategoryBox.setBounds (librarySearchEditor.getX() - catGap - catW, rowY, catW, bh);
}

void MainView::layoutHeaderWidgets (const MainViewLayout& layout, float s)
{
    titleComponent.setBounds (layout.titleComponent);
    projectNameHeader.setBounds (layout.projectNameHeader);
    previousFileButton.setBounds (layout.previousFileButton);
    nextFileButton.setBounds (layout.nextFileButton);
    fileButton.setBounds (layout.fileButton);
    settingsButton.setBounds (layout.settingsButton);
    libraryButton.setBounds (layout.libraryButton);
    cpuMeter.setBounds (layout.cpuMeter);
    outputMeter.setBounds (layout.outputMeter);
    sendFxButton.setBounds (layout.sendFxButton);
    groupFxButton.setBounds (layout.groupFxButton);
    masterFxButton.setBounds (layout.masterFxButton);
    scalesButton.setBounds (layout.scalesButton);
    // A new image is fetched only when the width has changed, and a width of 0 keeps the old one.
    if (const auto side = layout.logoImage.getWidth(); side > 0 && logoImage.getImage().getWidth() != side)
        logoImage.setImage (getVelmoraLogo (side)); // drawn for its size, so painting never scales it
    logoImage.setBounds (layout.logoImage);

    const juce::Font labelFont (fonts::montserratFamily, 14.0f * s, juce::Font::bold);
    // Comparing first avoids a repaint of the labels on resizes that leave the scale alone.
    for (auto* label : { &volumeLabel, &panLabel, &pitchBendLabel })
        if (label->getFont() != labelFont)
        {
            label->setFont (labelFont);
            label->repaint();
        }
    volumeLabel.setBounds (layout.volumeLabel);
    volumeControl.setBounds (layout.volumeControl);
    panLabel.setBounds (layout.panLabel);
    panControl.setBounds (layout.panControl);
    pitchBendUpControl.setBounds (layout.pitchBendUpControl);
    pitchBendLabel.setBounds (layout.pitchBendLabel);
    pitchBendDownControl.setBounds (layout.pitchBendDownControl);
}

void MainView::layoutOpenDropdowns (float s)
{
    if (fileMenu.isVisible())
        placeDropdown (fileMenu, fileButton, 300.0f, FileMenuDropdown::getPreferredHeight (s));
    if (settingsMenu.isVisible())
        placeDropdown (settingsMenu, settingsButton, 278.0f, SettingsMenuDropdown::getPreferredHeight (s));
}

void MainView::placeDropdown (juce::Component& menu, const juce::Component& button, float designWidth, int height)
{
    // Below the button, left edges aligned.
    const auto s = getUiScale();
    // The button's bounds are in the header panel's coordinates while the menu is placed in this
    // view's, so they are converted first.
    const auto b = getLocalArea (&headerPanel, button.getBounds());
    menu.setBounds (b.getX(), b.getBottom(), px (designWidth, s) + 5 * px (1.0f, s), height);
}

void MainView::updateKestrelleVisibility()
{
    // Views other than Library and Editor leave the button hidden. In the editor a visible
    // portamento panel hides it too.
    bool show = false;
    if (contentView == ContentView::Library)
        show = fxViewMode == FxViewMode::main;
    else if (contentView == ContentView::Editor)
        show = fxViewMode == FxViewMode::main && ! editorPanel.getPortamentoPanel().isVisible();
    kestrelleEditButton.setVisible (show);
    if (show)
        kestrelleEditButton.toFront (false);
}
} // namespace velmora::ui
