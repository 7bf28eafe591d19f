/*
 * Lays out, draws and hit-tests two menu panels inside one component. resized places both
 * rectangles from menuPosition, categoryNames and uiScale, so these must be set before it runs,
 * and a later change to them needs another layout. Painting and mouse handling take their rows
 * from the same bounds functions, so a click lands on the row that is drawn there. The mouse
 * handlers keep submenuOpen and the two hover indices, which paint reads; choices leave through
 * the callbacks.
 */
#include "ui/library/LibraryBankMenuDropdown.h"

#include "ui/kit/PopupListStyle.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/menus/MenuPanel.h"

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;

// Left and top edges are inside, right and bottom edges outside, so a point on the line between
// two rows belongs to the lower one only.
bool holds (juce::Rectangle<int> r, juce::Point<int> p)
{
    return r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom();
}
} // namespace

LibraryBankMenuDropdown::LibraryBankMenuDropdown()
{
    setWantsKeyboardFocus (true);
}

LibraryBankMenuDropdown::~LibraryBankMenuDropdown() = default;

LibraryBankMenuDropdown::Metrics LibraryBankMenuDropdown::metrics() const
{
    return { designLength (6.0f, uiScale),   designLength (3.0f, uiScale),  designLength (172.0f, uiScale),
             designLength (224.0f, uiScale), designLength (28.0f, uiScale), designLength (1.0f, uiScale) };
}

// Extra space above the last submenu row. It is zero without categories, as there is then nothing
// to separate; layout, row bounds and height all rely on this one value.
int LibraryBankMenuDropdown::separatorGap() const
{
    return categoryNames.isEmpty() ? 0 : metrics().pad;
}

void LibraryBankMenuDropdown::resized()
{
    const auto m = metrics();
    const auto n = categoryNames.size();
    const auto sepGap = separatorGap();
    const auto mainHeight = numItems * m.itemHeight + 2 * m.border;
    // One row more than there are categories, for the create row. With 3 categories, rows of 28, a
    // border of 1 and a gap of 6 this is 4 * 28 + 2 + 6 = 120.
    const auto subHeight = (n + 1) * m.itemHeight + 2 * m.border + sepGap;
    const auto areaRight = m.pad + std::max (0, getWidth() - 2 * m.pad);
    const auto areaBottom = m.pad + std::max (0, getHeight() - 2 * m.pad);
    const auto [px, py] = std::pair (menuPosition.x, menuPosition.y);

    int mainX = px, subX = px + m.mainWidth + m.gap;

    // Example with widths 172 and 224, gap 3 and a right limit of 794: a click at x = 700 would
    // reach 1099, so the submenu goes to 700 - 3 - 224 = 473 and the main panel to 473 - 3 - 172 =
    // 298.
    if (px + m.mainWidth + m.gap + m.subWidth > areaRight)
    {
        // No room on the right: both panels go left of the click, the submenu still right of the main one.
        subX = px - m.gap - m.subWidth;
        mainX = subX - m.gap - m.mainWidth;
    }

    // Too far left after the flip, or clicked inside the margin: both panels restart from the left
    // margin together, which keeps their gap but may let the submenu pass the right limit in a
    // narrow component.
    if (mainX < m.pad)
    {
        mainX = m.pad;
        subX = m.pad + m.mainWidth + m.gap;
    }

    const auto bottom = py + std::max (mainHeight, subHeight);
    // Moves both panels up by what the taller one overflows at the bottom. The top margin wins, so
    // panels too tall for the area are cut off at the bottom rather than the top.
    const auto y = std::max (py - std::max (0, bottom - areaBottom), m.pad);

    menuBounds = { mainX, y, m.mainWidth, mainHeight };
    submenuBounds = { subX, y, m.subWidth, subHeight };
}

juce::Rectangle<int> LibraryBankMenuDropdown::getMainItemBounds (int item) const
{
    const auto m = metrics();
    return { menuBounds.getX() + m.border, menuBounds.getY() + m.border + item * m.itemHeight,
             menuBounds.getWidth() - 2 * m.border, m.itemHeight };
}

juce::Rectangle<int> LibraryBankMenuDropdown::getSubmenuItemBounds (int row) const
{
    const auto m = metrics();
    return { submenuBounds.getX() + m.border, submenuBounds.getY() + m.border + row * m.itemHeight,
             submenuBounds.getWidth() - 2 * m.border, m.itemHeight };
}

juce::Rectangle<int> LibraryBankMenuDropdown::getNewBankItemBounds() const
{
    const auto m = metrics();
    // The create row follows the last category, so its row number is the category count, shifted
    // down by the separator gap.
    return getSubmenuItemBounds (categoryNames.size()).translated (0, separatorGap()).withHeight (m.itemHeight);
}

int LibraryBankMenuDropdown::getMainItemIndex (juce::Point<int> position) const
{
    for (int k = 0; k < numItems; ++k)
        if (holds (getMainItemBounds (k), position))
            return k;

    return -1;
}

int LibraryBankMenuDropdown::getSubmenuItemIndex (juce::Point<int> position) const
{
    const auto n = categoryNames.size();

    for (int i = 0; i < n; ++i)
        if (holds (getSubmenuItemBounds (i), position))
            return i;

    // Tested apart from the loop because of the gap: a point on the separator belongs to no row
    // and gives -1.
    return holds (getNewBankItemBounds(), position) ? n : -1;
}

juce::String LibraryBankMenuDropdown::getItemText (int item) const
{
    switch (item)
    {
        case addToCategory: return "Add to Category";
        case openOnStartup: return "Open on Startup";
        case showLocation: return "Show location";
        case editAsText: return "Edit as Text";
        case programChange: return hasProgramChange ? "Forget PC" : "Learn PC";
        case moveToTop: return "Move to Top";
        case moveToPosition: return "Move to Position...";
        case moveToBottom: return "Move to Bottom";
        default: return {};
    }
}

bool LibraryBankMenuDropdown::isItemEnabled (int item) const
{
    return item == showLocation || canEdit;
}

void LibraryBankMenuDropdown::mouseMove (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    const auto k = getMainItemIndex (position);

    // Only another main item closes the submenu. A position on no item (-1) leaves it as it is, so
    // the pointer can cross the gap between the panels without losing it.
    if (k == addToCategory && canEdit)
        submenuOpen = true;
    else if (k >= 1)
        submenuOpen = false;

    const auto j = submenuOpen ? getSubmenuItemIndex (position) : -1;

    if (k != hoveredItem || j != hoveredSubmenuItem)
    {
        hoveredItem = k;
        hoveredSubmenuItem = j;
        repaint();
    }
}

void LibraryBankMenuDropdown::mouseExit (const juce::MouseEvent&)
{
    submenuOpen = false;
    hoveredItem = -1;
    hoveredSubmenuItem = -1;
    repaint();
}

void LibraryBankMenuDropdown::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();

    // While the submenu is closed its rectangle counts as outside, and so does the gap between the
    // panels at any time.
    if (! holds (menuBounds, position) && (! submenuOpen || ! holds (submenuBounds, position)))
    {
        if (onDismissed)
            onDismissed();
        return;
    }

    const auto k = getMainItemIndex (position);

    // A k of -1 is also caught here, so without canEdit clicks on the submenu or a border do
    // nothing, and a disabled item does not dismiss the menu.
    if (k != showLocation && ! canEdit)
        return;

    const auto fire = [] (const std::function<void()>& callback)
    {
        if (callback)
            callback();
    };

    switch (k)
    {
        case addToCategory:
            submenuOpen = true;
            hoveredItem = addToCategory;
            repaint();
            return;
        case openOnStartup: fire (onOpenOnStartupChosen); return;
        case showLocation: fire (onShowLocationChosen); return;
        case editAsText: fire (onEditAsTextChosen); return;
        case programChange: fire (onProgramChangeChosen); return;
        case moveToTop:
        case moveToPosition:
        case moveToBottom:
            if (onMoveChosen)
                onMoveChosen (k - moveToTop);
            return;
        default: break;
    }

    // On the open submenu, or on a border of the main panel.
    if (! submenuOpen)
        return;

    const auto j = getSubmenuItemIndex (position);
    const auto n = categoryNames.size();

    if (j < 0)
        return;

    if (j < n)
    {
        if (onCategoryChosen)
            onCategoryChosen (categoryNames[j]);
        return;
    }

    if (onNewCategoryChosen)
    {
        const auto r = getNewBankItemBounds();
        const auto d = designLength (12.0f, uiScale);
        // The anchor is the create row widened by d on both sides, hence d off the left edge and 2
        // * d more width.
        onNewCategoryChosen ({ r.getX() - d, r.getY(), std::max (0, r.getWidth() + 2 * d), std::max (0, r.getHeight()) });
    }
}

void LibraryBankMenuDropdown::paint (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto accent = Theme::accentPrimary;
    menu_panel::paintPanel (g, menuBounds, s);

    const auto drawMainItem = [&] (int k)
    {
        PopupListStyle::drawItem (g, getMainItemBounds (k), getItemText (k), isItemEnabled (k), hoveredItem == k,
                                  accent, s);
    };

    drawMainItem (addToCategory);
    {
        const auto item = getMainItemBounds (addToCategory);
        const auto arrowWidth = std::min (item.getWidth(), designLength (24.0f, s));
        // Centre of a strip at the item's right end, at most 24 design units wide, around which
        // the arrow is drawn.
        const auto centre = item.withLeft (item.getRight() - arrowWidth).toFloat().getCentre();
        juce::Path chevron;
        chevron.startNewSubPath (centre.x - 3.0f * s, centre.y - 4.0f * s);
        chevron.lineTo (centre.x + 3.0f * s, centre.y);
        chevron.lineTo (centre.x - 3.0f * s, centre.y + 4.0f * s);
        g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0xC2));
        g.strokePath (chevron, juce::PathStrokeType (std::max (1.2f, 1.6f * s), juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
    }

    // Drawing order does not affect placement, since each row's position comes from its enum
    // value.
    for (int k : { moveToTop, moveToPosition, moveToBottom, openOnStartup })
        drawMainItem (k);

    // Drawn after its item so that the frame lies on top of the item's background.
    if (isStartupPatch)
    {
        const auto item = getMainItemBounds (openOnStartup).toFloat();
        const auto frame = juce::Rectangle<float> (item.getX() + 2.0f * s, item.getY() + 3.0f * s,
                                                   std::max (0.0f, item.getWidth() - 4.0f * s),
                                                   std::max (0.0f, item.getHeight() - 6.0f * s));
        g.setColour (accent.withAlpha ((juce::uint8) 0xE0));
        g.drawRoundedRectangle (frame, 2.0f * s, std::max (1.0f, s));
    }

    for (int k : { showLocation, editAsText, programChange })
        drawMainItem (k);

    if (! submenuOpen)
        return;

    menu_panel::paintPanel (g, submenuBounds, s);
    const auto n = categoryNames.size();

    for (int i = 0; i < n; ++i)
        PopupListStyle::drawItem (g, getSubmenuItemBounds (i), categoryNames[i], true, hoveredSubmenuItem == i, accent, s);

    if (n > 0)
    {
        const auto m = metrics();
        g.setColour (Theme::popupPanelOutline.withAlpha ((juce::uint8) 0xD1));
        // Half the gap below the last category: with 3 rows of 28, border 1 and pad 6 the line is
        // at 1 + 84 + 3 = 88 and the create row starts at 91.
        g.fillRect (submenuBounds.getX() + designLength (10.0f, s),
                    submenuBounds.getY() + m.border + n * m.itemHeight + m.pad / 2,
                    submenuBounds.getWidth() - designLength (20.0f, s), 1);
    }

    // Row n is the create row in the hover index too; without categories that is row 0.
    PopupListStyle::drawItem (g, getNewBankItemBounds(), "Create New Category...", true, hoveredSubmenuItem == n,
                              accent, s);
}
} // namespace velmora::ui
