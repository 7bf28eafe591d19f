#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace velmora::ui
{
/** The section a modulation matrix belongs to; it picks the destinations the matrix offers. Any other
    value offers the amplitude sources and no destination but "None". */
enum ModulationDestinationGroup : int
{
    amplitudeDestinations = 0,
    filterDestinations = 1,
    pitchDestinations = 2
};

/** One row of a source or destination menu. */
struct RouteMenuItem
{
    juce::String text;
    int id = 0;
    bool enabled = true;

    bool operator== (const RouteMenuItem&) const = default;
};

/** One submenu of the source menu's "CC" menu: its title and its controller items. */
struct RouteSubMenu
{
    juce::String title;
    std::vector<RouteMenuItem> items;
};

/** What fills the two combo boxes of a modulation matrix row: which sources a section offers, which
    destinations it has (group-local ids, 1000 for none) and which source may drive which destination.
    The pure functions build the menus as data; the populate functions fill a box from them without
    notifying its listeners. Message thread for the boxes; the rest is pure. */
struct ModulationMatrixRoutingModel
{
    static constexpr int noSource = 1;
    static constexpr int noDestination = 1000;

    /** The source menu's top-level items in menu order. Without includeLfoAndKeytrack the section's own
        LFO, LFO 4, LFO 5 and the section's keytrack are left out. */
    static std::vector<RouteMenuItem> sourceItems (int group, bool includeLfoAndKeytrack);

    /** The thirteen submenus of the "CC" menu: "1-10" ... "111-120", "121-127", items "CC n" = 100 + n. */
    static std::vector<RouteSubMenu> controllerSubMenus();

    /** "None" (1000) first, then the group's destinations in menu order, each enabled only when the
        source may drive it. Velocity gets no "Portamento Time" item at all. filterIndex 0 or less is
        filter slot 1, above 0 slot 2. */
    static std::vector<RouteMenuItem> destinationItems (int group, int sourceId, int filterIndex);

    /** Whether the id names a source the editor's menu can offer (1 ... 15 and 101 ... 227). */
    static bool isListedSource (int sourceId) noexcept;

    /** The text a source shows: the menu's text, "CC 0" for controller 0 (100) and "Source n" for an
        id no menu offers. */
    static juce::String sourceText (int sourceId);

    /** Rebuilds the source box; ends with "None" selected, without notification. */
    static void populateSourceBox (juce::ComboBox& box, int group, bool includeLfoAndKeytrack);

    /** Rebuilds the destination box for a source; keeps the previous selection while it is still a
        selectable item, else selects None, without notification. */
    static void populateDestinationBox (juce::ComboBox& box, int group, int sourceId, int filterIndex);
};
} // namespace velmora::ui
