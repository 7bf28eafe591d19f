#pragma once

#include "ui/groups/GroupsPanel.h"

#include "tests/ui/groups/GroupsTestEvents.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
/** One report of onSelectionChanged. */
struct SelectionReport
{
    int id = 0;
    bool enabled = false;
    std::vector<int> ids;

    bool operator== (const SelectionReport&) const = default;
};

/** A sized panel that records its selection reports and gives short views of its rows. */
struct GroupsPanelFixture : ::testing::Test
{
    GroupsPanel panel;
    std::vector<SelectionReport> reports;

    GroupsPanelFixture()
    {
        panel.setSize (260, 700);
        panel.onSelectionChanged = [this] (int id, bool enabled, const std::vector<int>& ids)
        { reports.push_back ({ id, enabled, ids }); };
    }

    GroupItemComponent& row (int index) { return *panel.getGroupItems()[(std::size_t) index]; }
    int rowCount() const { return (int) panel.getGroupItems().size(); }

    /** "name" for a group row, "  name" for a lane row, "*" marking selected rows, "-" switched-off. */
    juce::String rowsText() const
    {
        juce::StringArray out;
        for (const auto& r : panel.getGroupItems())
            out.add ((r->isLane ? "  " : "") + r->groupName + (r->selected ? "*" : "") + (r->enabled ? "" : "-"));
        return out.joinIntoString ("|");
    }

    int addGroupRow (juce::String name, int id = 0, bool enabled = true)
    {
        return panel.addGroup (false, name, enabled, 0, 0, false, RoundRobinKind::none, 0, false, id);
    }

    int addLaneRow (juce::String name, int parent, int position = 1)
    {
        return panel.addGroup (false, name, true, parent, 1, true, RoundRobinKind::sequential, position, false, 0);
    }

    void click (int index, int mods) { panel.selectGroupFromMouseEvent (index, groupsMouseEvent (panel, mods)); }
};
} // namespace velmora::ui::test
