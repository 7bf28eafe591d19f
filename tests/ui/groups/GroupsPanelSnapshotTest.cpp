#include "ui/kit/GreyedAccent.h"
#include "ui/kit/Theme.h"

#include "tests/ui/groups/GroupsPanelFixture.h"
#include "tests/ui/support/Snapshot.h"

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

/** Kick with two lanes, Snare as a linked single lane at position 2, Hat, Tom. */
InstrumentStructure drumKitStructure()
{
    const auto lane = [] (juce::String name, int position, std::uint32_t region)
    {
        RoundRobinLane l;
        l.name = name;
        l.position = position;
        l.regions = { RegionRef { region } };
        return l;
    };
    const auto group = [] (juce::String name, int id)
    {
        ToneGroupStructure g;
        g.name = name;
        g.sourceIndex = id;
        return g;
    };
    InstrumentStructure s;
    auto kick = group ("Kick", 1);
    kick.lanes = { lane ("Kick RR1", 1, 0), lane ("Kick RR2", 2, 1) };
    auto snare = group ("Snare", 2);
    snare.lanes = { lane ("RR", 2, 2) };
    snare.linkId = "family";
    s.toneGroups = { kick, snare, group ("Hat", 3), group ("Tom", 4) };
    return s;
}

struct GroupsPanelSnapshot : GroupsPanelFixture
{
    GroupsPanelSnapshot()
    {
        panel.setSize (300, 400);
        panel.setToneStructure (drumKitStructure());
    }

    /** The panel pixel at a point of a row. */
    juce::Colour pixelOf (const juce::Image& image, int index, juce::Point<int> inRow)
    {
        const auto p = panel.getLocalPoint (&row (index), inRow);
        return juce::Colour (argbAt (image, p.x, p.y));
    }
};

TEST_F (GroupsPanelSnapshot, SelectedOffAndBadgedRowsReadAtAGlance)
{
    // rows: Kick, Kick RR1, Kick RR2, Snare (badge), Hat, Tom
    ASSERT_EQ (rowCount(), 6);
    row (4).getEnableSwitch().triggerClick(); // Hat off
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_FALSE (row (4).enabled);
    const auto image = snapshot (panel, "groups");

    const auto topCentre = [this] (int index) { return juce::Point<int> (row (index).getWidth() / 2, 2); };
    EXPECT_TRUE (nearlyEqual (pixelOf (image, 0, topCentre (0)), Theme::accentGroup.brighter (0.12f), 4))
        << hexArgb (pixelOf (image, 0, topCentre (0)).getARGB());
    const auto offTop = brevont::ui::greyedAccent (juce::Colour (0xFF323232)).darker (0.34f);
    EXPECT_TRUE (nearlyEqual (pixelOf (image, 4, topCentre (4)), offTop, 4)) << hexArgb (pixelOf (image, 4, topCentre (4)).getARGB());
    EXPECT_TRUE (nearlyEqual (pixelOf (image, 5, topCentre (5)), juce::Colour (0xFF323232), 4));
    EXPECT_TRUE (nearlyEqual (pixelOf (image, 1, topCentre (1)), juce::Colour (0xFF262626), 4));

    // The badge's outline: the group accent at alpha 0x99 over the row (the 1-pixel line straddles
    // the pixel edge, so the left edge's pixel takes half of it).
    ASSERT_TRUE (row (3).showsBadge());
    const auto badge = row (3).getBadgeBounds();
    const auto onEdge = pixelOf (image, 3, { badge.getX(), badge.getCentreY() });
    const auto beside = pixelOf (image, 3, { badge.getX() - 3, badge.getCentreY() });
    const auto want = beside.overlaidWith (Theme::accentGroup.withAlpha ((juce::uint8) 0x99).withMultipliedAlpha (0.5f));
    EXPECT_TRUE (nearlyEqual (onEdge, want, 6)) << hexArgb (onEdge.getARGB()) << " want " << hexArgb (want.getARGB());
    EXPECT_GT (onEdge.getBlue(), onEdge.getGreen() + 8); // the purple of the accent, not the grey row
}

TEST_F (GroupsPanelSnapshot, ShiftRangeRenamingAndALargerScale)
{
    click (3, leftClick);
    click (5, shiftClick);
    const auto range = snapshot (panel, "shift_range");
    for (int i : { 3, 4, 5 })
        EXPECT_TRUE (nearlyEqual (pixelOf (range, i, { row (i).getWidth() / 2, 2 }), Theme::accentGroup.brighter (0.12f), 4)) << i;

    row (5).getNameLabel().showEditor();
    ASSERT_NE (row (5).getNameLabel().getCurrentTextEditor(), nullptr);
    snapshot (panel, "renaming");
    row (5).getNameLabel().hideEditor (true);

    panel.setUiScale (1.5f);
    panel.setSize (420, 420); // lower than the content at this scale: the scrollbar shows
    snapshot (panel, "scale_1_5");
    EXPECT_LT (panel.getViewport().getHeight(), panel.getContent().getHeight());
}

/** The row menu drawn item by item with the panel's look-and-feel, as the popup shows it. */
TEST_F (GroupsPanelSnapshot, TheRowMenuItemsFitTheirRows)
{
    panel.canPasteGroup = [] { return true; };
    panel.selectGroupIndices ({ 0, 4 }, 0);
    const auto menu = panel.createGroupContextMenu (0);

    AccentComboBoxLookAndFeel lf;
    lf.setAccentColour (Theme::accentGroup);
    lf.iconItemTexts = { "Import Group", "Import Note" }; // as the panel sets it
    int width = 0, height = 0;
    std::vector<std::pair<juce::PopupMenu::Item, int>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        int w = 0, h = 0;
        lf.getIdealPopupMenuItemSize (it.getItem().text, false, -1, w, h);
        width = std::max (width, w + 20);
        items.emplace_back (it.getItem(), h);
        height += h;
    }
    const auto border = lf.getPopupMenuBorderSize();
    juce::Image image (juce::Image::ARGB, width + 2 * border, height + 2 * border, true);
    {
        juce::Graphics g (image);
        lf.drawPopupMenuBackground (g, image.getWidth(), image.getHeight());
        int y = border;
        bool first = true;
        for (const auto& [item, h] : items)
        {
            lf.drawPopupMenuItem (g, { border, y, width, h }, false, item.isEnabled, first, false, false, item.text, {},
                                  nullptr, nullptr);
            first = false;
            y += h;
        }
    }
    saveSnapshot (image, "row_menu");
    EXPECT_EQ (items.size(), 10u);
}
} // namespace
} // namespace velmora::ui::test
