#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora::ui
{
/** One row of the groups list: a rounded gradient bar with the group's (or round-robin lane's) name in
    a label that edits on double-click, a power switch at the right and, on a group row that stands for
    a single linked lane, an "RR" badge with the lane's position. The panel reads and writes the plain
    fields directly and then calls updateLabelStyle() and repaint(). Message thread only. */
class GroupItemComponent : public juce::Component
{
public:
    GroupItemComponent (int editGroupId, juce::String name);
    ~GroupItemComponent() override;

    std::function<void (const juce::MouseEvent&)> onSelectRequested;
    std::function<void (bool)> onEnabledChanged;
    /** The name was edited; false rejects it and the row shows the old name again. */
    std::function<bool (const juce::String& oldName, const juce::String& newName)> onNameChanged;
    std::function<void (juce::Point<int> screenPosition)> onContextMenuRequested;
    std::function<void (const juce::MouseEvent&)> onReorderDragStarted;
    std::function<void (const juce::MouseEvent&)> onReorderDragMoved;
    /** May rebuild the list and destroy this row: the row touches none of its members after it. */
    std::function<void (const juce::MouseEvent&)> onReorderDragEnded;

    int editGroupId = 0;
    juce::String groupName;
    bool enabled = true;
    bool selected = false;
    bool isLane = false;
    int parentEditGroupId = 0;
    RoundRobinKind roundRobinKind = RoundRobinKind::none;
    int roundRobinPosition = 0;
    int indentLevel = 0; // 0 to 4
    float uiScale = 1.0f;
    bool reorderDragActive = false;

    /** Trims the name ("Group " + id when empty) and shows it; fires nothing. */
    void setGroupName (juce::String name);
    /** Sets the switch without notification. */
    void setEnabledSwitchState (bool on);
    void setUiScale (float scale);
    /** Font and colours of the name from the row's state. */
    void updateLabelStyle();

    /** Whether the "RR" badge is drawn: group rows with a round-robin kind and a position of 1 or more. */
    bool showsBadge() const noexcept;
    juce::Rectangle<int> getBadgeBounds() const;
    juce::Label& getNameLabel() noexcept;
    juce::Button& getEnableSwitch() noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The two gradient colours (top, bottom) of a row in the given state. */
    static std::pair<juce::Colour, juce::Colour> gradientColours (bool selected, bool lane, bool enabled);

private:
    class GroupNameEditableLabel;
    class GroupEnableSwitch;

    void nameEdited();
    void switchClicked();

    std::unique_ptr<GroupNameEditableLabel> nameLabel;
    std::unique_ptr<GroupEnableSwitch> enableSwitch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupItemComponent)
};
} // namespace velmora::ui
