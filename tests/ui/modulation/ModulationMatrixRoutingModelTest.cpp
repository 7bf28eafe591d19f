/*
 * Checks the rules that decide which destinations a source may drive, and the menus built from
 * them. Item lists come first, as plain data with text, id and enabled flag; the box tests then
 * fill real combo boxes with them. Refilling a box keeps a selection that is still enabled,
 * otherwise falls back to None, and sends no notification in either case. None is id 1 among
 * sources and 1000 among destinations.
 */
#include "ui/modulation/ModulationMatrixRoutingModel.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::ui::test
{
namespace
{
using Routing = ModulationMatrixRoutingModel;

// Keeps the menu order, so comparing the result with a list checks the order along with the ids.
std::vector<int> enabledIds (const std::vector<RouteMenuItem>& items)
{
    std::vector<int> ids;
    for (const auto& item : items)
        if (item.enabled)
            ids.push_back (item.id);
    return ids;
}

// The result points into the vector passed in, so that vector must be a named variable that
// outlives it. The first item with the text wins, and an unknown text gives nullptr.
const RouteMenuItem* find (const std::vector<RouteMenuItem>& items, const juce::String& text)
{
    const auto it = std::find_if (items.begin(), items.end(), [&] (const auto& i) { return i.text == text; });
    return it == items.end() ? nullptr : &*it;
}

TEST (ModulationMatrixRoutingModel, SourcesThatDriveNothingEnableOnlyNone)
{
    for (const int group : { 0, 1, 2 })
        for (const int source : { 1, 0, 100, 16, 99, 228, -3, 1000 })
        {
            const auto items = Routing::destinationItems (group, source, 0);
            EXPECT_EQ (enabledIds (items), std::vector<int> { 1000 }) << group << " / " << source;
            EXPECT_GT (items.size(), 15u); // the others are listed, disabled
        }
    // A group outside 0..2 offers nothing after None.
    EXPECT_EQ (Routing::destinationItems (7, 5, 0).size(), 1u);
}

TEST (ModulationMatrixRoutingModel, DestinationTablesAndRules)
{
    // Unlike enabledIds this takes disabled items too, so it shows the full table whatever the
    // source may drive.
    const auto ids = [] (const std::vector<RouteMenuItem>& items)
    {
        std::vector<int> v;
        for (const auto& i : items)
            v.push_back (i.id);
        return v;
    };
    // Menu order and group-local ids.
    EXPECT_EQ (ids (Routing::destinationItems (0, 6, 0)),
               (std::vector<int> { 1000, 1, 2, 3, 4, 5, 6, 11, 12, 7, 9, 10, 13, 14, 15, 16 }));
    EXPECT_EQ (ids (Routing::destinationItems (2, 6, 0)),
               (std::vector<int> { 1000, 1, 16, 4, 5, 6, 7, 8, 10, 11, 9, 2, 3, 12, 13, 14, 15 }));
    // The slots differ in three ids, 1, 2, 3 against 4, 5, 6. The others are shared, and the
    // envelope items change only their prefix from F1 to F2.
    const auto slot1 = Routing::destinationItems (1, 6, 0), slot2 = Routing::destinationItems (1, 6, 1);
    EXPECT_EQ (ids (slot1), (std::vector<int> { 1000, 1, 2, 3, 7, 8, 9, 10, 14, 15, 11, 12, 13, 16, 17, 18, 19 }));
    EXPECT_EQ (ids (slot2), (std::vector<int> { 1000, 4, 5, 6, 7, 8, 9, 10, 14, 15, 11, 12, 13, 16, 17, 18, 19 }));
    EXPECT_EQ (slot1[1].text, "F1 Cutoff");
    EXPECT_EQ (slot2[3].text, "F2 Depth");
    EXPECT_EQ (slot2[10].text, "F2 Release");
    EXPECT_EQ (slot2[11].text, "LFO 2 Depth");
    // A slot index out of range is limited to 0 or 1: -1 gives the first slot's names, and 2 gives
    // id 5 from the second.
    EXPECT_EQ (Routing::destinationItems (1, 6, -1)[2].text, "F1 Reso");
    EXPECT_EQ (Routing::destinationItems (1, 6, 2)[2].id, 5);

    // Velocity: no portamento time in pitch at all (15 items after None); envelope yes, pan and LFOs no.
    const auto velocityPitch = Routing::destinationItems (2, 5, 0);
    // Left out is not the same as disabled: for Velocity the item is missing, while Key 3 in the
    // cases below still lists it greyed.
    EXPECT_EQ (velocityPitch.size(), 16u);
    EXPECT_EQ (find (velocityPitch, "Portamento Time"), nullptr);
    EXPECT_EQ (Routing::destinationItems (2, 7, 0).size(), 17u);
    EXPECT_EQ (enabledIds (Routing::destinationItems (0, 5, 0)),
               (std::vector<int> { 1000, 1, 3, 4, 5, 6, 11, 12, 7 }));

    struct Case
    {
        int group, source;
        const char* item;
        bool enabled;
    };
    // Source ids 2 to 4 are LFO 1 to 3, 7 and 8 are LFO 4 and 5, 9 to 11 are the keytrack sources,
    // and 100 + n is controller n.
    const Case cases[] = {
        { 0, 7, "LFO 4 Depth", false },  // LFO 4 may not drive itself
        { 0, 7, "LFO 5 Rate", true },
        { 0, 8, "LFO 5 Depth", false },
        { 0, 2, "LFO 4 Depth", true },   // LFO 1 drives LFO 4
        { 0, 2, "LFO 1 Depth", false },  // the own LFO only from LFO 4 and 5
        { 0, 3, "LFO 1 Rate", false },   // another section's LFO a stored state may hold
        { 0, 8, "LFO 1 Rate", true },
        { 0, 174, "LFO 1 Rate", true },  // controllers drive everything
        { 0, 9, "Pan", true },           // keytrack: level and pan only
        { 0, 9, "Attack", false },
        { 1, 10, "F1 Reso", false },
        { 1, 3, "F1 Reso", true },
        { 1, 3, "F1 Attack", false },   // LFOs do not drive envelopes
        { 1, 5, "F1 Depth", true },
        { 2, 4, "Portamento Time", true },
        { 2, 11, "Portamento Time", false },
        { 2, 227, "EG Depth", true },
    };
    for (const auto& c : cases)
    {
        const auto items = Routing::destinationItems (c.group, c.source, 0);
        const auto* item = find (items, c.item);
        // The assertion guards the dereference after it: a text that matches no item ends the test
        // here instead of reading through nullptr.
        ASSERT_NE (item, nullptr) << c.item;
        EXPECT_EQ (item->enabled, c.enabled) << c.group << " / " << c.source << " / " << c.item;
    }
}

TEST (ModulationMatrixRoutingModel, DestinationBoxKeepsOnlyASelectableSelection)
{
    juce::ComboBox box;
    int notified = 0;
    box.onChange = [&] { ++notified; };
    Routing::populateDestinationBox (box, 0, 8, 0); // LFO 5
    box.setSelectedId (13, juce::dontSendNotification); // LFO 4 Depth
    Routing::populateDestinationBox (box, 0, 6, 0);     // ModWheel keeps it
    // The box was refilled from scratch, but 13 is enabled for ModWheel as well, so the selection
    // returns.
    EXPECT_EQ (box.getSelectedId(), 13);
    Routing::populateDestinationBox (box, 0, 7, 0); // LFO 4 cannot drive itself: listed, disabled, dropped
    EXPECT_EQ (box.getSelectedId(), 1000);
    bool listedDisabled = false;
    // Looks for 13 in the menu itself, to show that the selection fell because the item is
    // disabled and not because it is missing.
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
        listedDisabled = listedDisabled || (it.getItem().itemID == 13 && ! it.getItem().isEnabled);
    EXPECT_TRUE (listedDisabled);
    // The selection moved from 13 to 1000 without a notification, so a caller that needs to know
    // has to compare the id before and after.
    EXPECT_EQ (notified, 0);

    // Slot switch: an envelope destination keeps its id, a cutoff does not exist in the other slot.
    Routing::populateDestinationBox (box, 1, 6, 0);
    box.setSelectedId (9, juce::dontSendNotification);
    Routing::populateDestinationBox (box, 1, 6, 1);
    EXPECT_EQ (box.getSelectedId(), 9);
    // Id 4 is the cutoff of the second slot and has no entry in the first, so this time the refill
    // ends on None.
    box.setSelectedId (4, juce::dontSendNotification);
    Routing::populateDestinationBox (box, 1, 6, 0);
    EXPECT_EQ (box.getSelectedId(), 1000);
}

TEST (ModulationMatrixRoutingModel, SourceBoxAndItsControllerMenus)
{
    juce::ComboBox box;
    int notified = 0;
    box.onChange = [&] { ++notified; };
    // A leftover item with an id no source uses: after the refill neither it nor its selection may
    // remain.
    box.addItem ("old", 42);
    box.setSelectedId (42, juce::dontSendNotification);
    Routing::populateSourceBox (box, 1, false);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (notified, 0);
    juce::StringArray top;
    // Points at an item inside the box's own menu, so it may be used only until the box is filled
    // again.
    const juce::PopupMenu::Item* cc = nullptr;
    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        top.add (it.getItem().text);
        if (it.getItem().text == "CC")
            cc = &it.getItem();
    }
    EXPECT_EQ (top.joinIntoString ("|"), "None|Velocity|ModWheel|AT Channel|AT Poly|Pitch Bend|Sustain|CC");
    ASSERT_NE (cc, nullptr);
    ASSERT_NE (cc->subMenu, nullptr);
    // Controllers 1 to 127 in tens make twelve full submenus and a last one of seven, 121-127.
    // Controller 0 is not among them, which is why id 100 counts as unlisted.
    EXPECT_EQ (cc->subMenu->getNumItems(), 13);
    const juce::PopupMenu::Item* last = nullptr;
    for (juce::PopupMenu::MenuItemIterator it (*cc->subMenu); it.next();)
        last = &it.getItem();
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->text, "121-127");
    ASSERT_NE (last->subMenu, nullptr);
    EXPECT_EQ (last->subMenu->getNumItems(), 7);
    // The item sits two submenus deep, yet the box finds it by id, so a stored controller can be
    // selected directly.
    EXPECT_EQ (box.getItemText (box.indexOfItemId (227)), "CC 127");

    // With LFO and keytrack sources, each section offers its own LFO and key.
    const auto pitch = Routing::sourceItems (2, true);
    EXPECT_EQ (pitch[5].text, "LFO 3");
    EXPECT_EQ (pitch[5].id, 4);
    EXPECT_EQ (pitch[8].text, "Key 3");
    EXPECT_EQ (pitch[8].id, 11);
    // An unknown group is treated differently for sources than for destinations, where it leaves
    // nothing but None.
    EXPECT_EQ (Routing::sourceItems (9, true)[5].id, 2); // an unknown group takes the amplitude ones
    // Submenu i starts at controller 10 * i + 1, so index 7 starts at 71 and its item 3 is CC 74
    // with id 174.
    EXPECT_EQ (Routing::controllerSubMenus()[7].title, "71-80");
    EXPECT_EQ (Routing::controllerSubMenus()[7].items[3], (RouteMenuItem { "CC 74", 174, true }));
}

TEST (ModulationMatrixRoutingModel, SourceTexts)
{
    EXPECT_EQ (Routing::sourceText (100), "CC 0");
    EXPECT_EQ (Routing::sourceText (174), "CC 74");
    EXPECT_EQ (Routing::sourceText (10), "Key 2");
    // Any id gets a text, even one that is no source, so a text alone does not tell whether the id
    // is listed.
    EXPECT_EQ (Routing::sourceText (50), "Source 50");
    EXPECT_TRUE (Routing::isListedSource (227));
    EXPECT_FALSE (Routing::isListedSource (100));
    EXPECT_FALSE (Routing::isListedSource (0));
}
} // namespace
} // namespace velmora::ui::test
