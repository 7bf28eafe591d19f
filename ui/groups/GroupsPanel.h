#pragma once

#include "ui/groups/DrumLayerStrip.h"
#include "ui/groups/GroupItemComponent.h"
#include "ui/widgets/DrumKeyboardComponent.h"
#include "ui/widgets/EnvelopeParameterControl.h"
#include "ui/kit/AccentComboBoxLookAndFeel.h"
#include "ui/kit/SFZPanel.h"
#include "ui/models/GroupActionIndexModel.h"
#include "ui/models/GroupSelectionModel.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::ui
{
/** The titled panel that lists the tone groups of the loaded instrument, one row per group and one
    indented row per round-robin lane, each keyed by an edit-group id. The panel keeps no instrument
    data: the main view rebuilds its rows (setToneStructure, setGroupsFromNames) and receives every
    edit through the callback members, which only it binds. An unset callback is skipped, an unset
    query counts as false and an unset veto as consent. Message thread only.

    The file split: GroupsPanel.cpp (rows, callbacks, rebuilds), GroupsPanelLayout.cpp,
    GroupsPanelSelection.cpp, GroupsPanelActions.cpp (context menus and group actions). */
class GroupsPanel : public SFZPanel
{
public:
    GroupsPanel();
    ~GroupsPanel() override;

    // Callbacks, in the order the main view binds them. Ids are edit-group ids, indices row indices.
    std::function<void (int editGroupId, bool enabled, const std::vector<int>& selectedEditGroupIds)> onSelectionChanged;
    std::function<void (int note)> onDrumNoteSelected;
    std::function<void (int focusedNote, const std::vector<int>& notes)> onDrumNotesSelected;
    std::function<void (int note, float velocity)> onDrumNotePressed;
    std::function<void (int note)> onDrumNoteReleased;
    std::function<void (int note)> onImportNote;
    std::function<void (int note)> onCopyDrumNotes;
    std::function<void (int note)> onPasteDrumNotes;
    std::function<bool()> canPasteDrumNotes;
    std::function<void (int note)> onCopyDrumNoteSettings;
    std::function<void (int note)> onPasteDrumNoteSettings;
    std::function<bool()> canPasteDrumNoteSettings;
    std::function<void (int layer)> onDrumLayerSelected;
    std::function<void (const std::vector<int>& movedLayers, int insertIndex)> onDrumLayersReordered;
    std::function<void (int sendIndex, float level)> onDrumSendLevelChanged;
    std::function<void (int editGroupId, bool enabled)> onGroupEnabledChanged;
    std::function<void()> onGroupsRemoved;
    std::function<void (int editGroupId, int sourceEditGroupId)> onGroupAdded;
    /** Row menu "Apply Settings to Selected": the clicked group's panel and effect state goes onto each
        other selected group, one call per target in display order. */
    std::function<void (int sourceEditGroupId, int targetEditGroupId)> onCopyGroupState;
    std::function<bool (const GroupActionIndexModel::ClipboardGroup& group)> onCopyGroup;
    std::function<bool (int editGroupId)> onCopyGroupSettings;
    std::function<bool()> canPasteGroup;
    std::function<bool()> canPasteGroupSettings;
    std::function<std::optional<GroupActionIndexModel::ClipboardGroup>()> getClipboardGroup;
    /** name: the row's name before the paste, or empty for a paste into the empty list area. */
    std::function<bool (int editGroupId, const juce::String& name)> onPasteGroup;
    std::function<bool (int editGroupId)> onPasteGroupSettings;
    std::function<bool (int targetEditGroupId, const juce::String& name, const std::vector<int>& mergedEditGroupIds,
                        const juce::StringArray& mergedNames, bool toRoundRobin)>
        onGroupsMerged;
    std::function<bool (int editGroupId, const juce::String& oldName, const juce::String& newName)> onGroupRenamed;
    std::function<void()> onImportGroup;
    std::function<bool (const std::vector<int>& editGroupIds)> onRemoveGroups;
    std::function<std::optional<std::vector<int>> (const std::vector<int>& editGroupIdsInNewOrder)> onToneGroupsReordered;

    //==============================================================================
    // Rows

    /** Replaces the rows by the tone groups and lanes of the structure, keeping switched-off groups and
        the selection where their rows can be found again. Fires nothing; closes open menus. A group
        row's id is its tone group's sourceIndex; lane ids are fresh on every rebuild, so never key
        state by a lane's id. */
    void setToneStructure (const InstrumentStructure& structure);
    /** One enabled group row per name that is not blank (trimmed), ids from 1; selects the first row
        (which notifies). Closes open menus. */
    void setGroupsFromNames (const juce::StringArray& names);
    /** Adds one row and returns its id: editGroupId when it is 1 or more, else the next free id. A
        lane lands after its group's last lane. relatedEditGroupId: a lane's group, or for a group row
        the group whose settings the new one copies (0 for none); onGroupAdded fires with notify. */
    int addGroup (bool selectAfterAdding, juce::String name, bool enabled, int relatedEditGroupId, int indentLevel,
                  bool isLane, RoundRobinKind roundRobinKind, int roundRobinPosition, bool notify, int editGroupId);

    const std::vector<std::unique_ptr<GroupItemComponent>>& getGroupItems() const noexcept { return groupItems; }
    int getNextEditGroupId() const noexcept { return nextEditGroupId; }
    const GroupSelectionModel::State& getSelection() const noexcept { return selection; }
    int findRowIndex (int editGroupId) const;

    //==============================================================================
    // Layout (GroupsPanelLayout.cpp)

    void layoutGroupItems();
    void resized() override;
    void setUiScale (float scale) override;
    void paintOverChildren (juce::Graphics&) override;
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }

    //==============================================================================
    // Selection (GroupsPanelSelection.cpp)

    std::vector<int> getAllEditGroupIds() const;
    std::vector<int> getEditGroupIdsInDisplayOrder() const;
    void selectGroupsByIds (const std::vector<int>& ids, int anchorEditGroupId);
    void selectGroupIndices (std::vector<int> indices, int anchorIndex);
    void selectGroup (int index);
    bool selectGroupByName (const juce::String& name);
    void selectGroupFromMouseEvent (int index, const juce::MouseEvent& event);
    /** The click rules of selectGroupFromMouseEvent for a press with these modifiers. */
    void selectGroupFromModifiers (int index, juce::ModifierKeys mods);
    /** The groups the selected rows stand for (a lane for its parent), ascending. */
    std::vector<int> getSelectedGroupIds() const;
    /** Stores the state as given (no normalising) and refreshes the rows' flags; fires nothing. */
    void applySelectionState (const GroupSelectionModel::State& state);
    void notifySelectionChanged();
    /** Sets the switches of the lane rows of one group; fires nothing. */
    void updateChildGroupEnabledStates (int parentEditGroupId, bool enabled);
    /** The group a row stands for: a lane's parent (when 1 or more), else its own id. */
    int groupIdOfRow (int index) const;

    //==============================================================================
    // Menus and group actions (GroupsPanelActions.cpp)

    /** A row as a menu saw it when it opened; an action resolves it again when chosen and is dropped
        when no row has that id and that name any more. */
    struct RowIdentity
    {
        int editGroupId = 0;
        juce::String name;
    };

    void mouseDown (const juce::MouseEvent&) override;
    void removeGroups (std::vector<int> indices);
    void mergeGroups (std::vector<int> indices, bool toRoundRobin);
    std::vector<int> getGroupAndChildIndices (int index) const;
    juce::String makeDuplicateGroupName (const juce::String& name) const;
    juce::PopupMenu::Options getMenuOptions (juce::Component& target, juce::Point<int> screenPosition) const;
    /** The empty-area menu: "Add Group" (result 1), "Import Group", "Paste". */
    juce::PopupMenu createEmptyAreaMenu();
    /** The row menu for the row at index, built from the current selection (which should hold it). */
    juce::PopupMenu createGroupContextMenu (int index);
    /** What the empty-area menu's result does: 1 adds a group. */
    void handleEmptyAreaMenuResult (int result);

    //==============================================================================
    // Drum mode (GroupsPanelDrum.cpp)

    /** Shows the drum keyboard, layer strip and sends instead of the rows (title "Notes"), or the
        rows again (title "Groups"); lays out and repaints. */
    void setDrumModeActive (bool drums);
    bool isDrumModeActive() const noexcept { return drumModeActive; }
    /** Notes clamped to 0..127, repeats skipped; none gives the focus alone; the focus is the given
        note when listed, else the first listed. Fires nothing, whatever the notification. */
    void setSelectedDrumNotes (std::vector<int> notes, int focusedNote, juce::NotificationType);
    /** Valid chip indices in the given order, repeats skipped; focus the given chip when valid, else
        the first selected, else -1. Fires nothing. */
    void setSelectedDrumLayers (const std::vector<int>& layers, int focusedLayer);
    /** Levels clamped to 0..1, shown as whole percentages. Fires nothing. */
    void setDrumSendLevels (const std::array<float, 4>& levels, juce::NotificationType);

    /** The nearest whole percentage, halves away from zero: 0.005 gives "1%". */
    static juce::String formatSendLevel (float level);
    /** Trailing "%" removed; empty or no leading number: no value; else the number / 100 in 0..1. */
    static std::optional<float> parseSendLevel (const juce::String& text);

    /** The menu of a drum key: "Copy Note(s)" (1), "Paste Note" (2), "Copy Settings" (4),
        "Paste Settings" (5), "Import Note" (3). */
    juce::PopupMenu createDrumNoteMenu();
    /** What a note menu result does for the clicked note. */
    void handleDrumNoteMenuResult (int note, int result);
    /** The left edge of a menu opening to the left of a click, kept 4 px inside the window. */
    static int drumNoteMenuX (int clickX, juce::Rectangle<int> window, float scale);
    /** The key width for a list area of that height: 75 white keys. */
    static float drumKeyWidthFor (int listHeight);

    DrumKeyboardComponent& getDrumKeyboard() noexcept { return drumKeyboard; }
    juce::MidiKeyboardState& getDrumKeyboardState() noexcept { return keyboardState; }
    const juce::String& getTitle() const noexcept { return title; }
    DrumLayerStrip& getLayerStrip() noexcept { return layerStrip; }
    juce::Label& getSendLabel (int i) { return sendLabels[(std::size_t) i]; }
    EnvelopeParameterControl& getSendControl (int i) { return *sendControls[(std::size_t) i]; }

    //==============================================================================
    // Reorder drag of tone rows (GroupsPanelToneReorder.cpp)

    /** Replaces the millisecond clock of the reorder drag's animation (the high-resolution counter). */
    void setAnimationClock (std::function<double()> millisecondClock);
    /** True while a reorder gesture has moved past its threshold; the drop bar is drawn then. */
    bool isToneReorderDragging() const;
    /** True while a reorder drag's timer runs (dragging or settling after a drop). */
    bool isToneReorderTimerRunning() const;
    /** One tick of the reorder drag's 16 ms timer: auto-scroll and follow while dragging, else the
        settle animation. Does nothing without a drag; the timer calls it. */
    void tickToneReorderDrag();

private:
    class ToneReorderDrag;
    void toneReorderStarted (GroupItemComponent& row, const juce::MouseEvent& e);
    void toneReorderMoved (const juce::MouseEvent& e);
    void toneReorderEnded();
    void moveRowsToBlockOrder (const ToneReorderDrag& drag, const std::vector<int>& blockOrder);

    void initialiseDrumControls();
    void layoutDrumControls (juce::Rectangle<int> listArea);
    void scaleDrumControls();
    void showDrumNoteMenu (int note, juce::Point<int> screenPosition);
    void configureGroupCallbacks (GroupItemComponent& row);
    void clearRows();
    void destroyRow (std::size_t index);
    void refreshSelectedFlags();
    void rowEnabledChanged (GroupItemComponent& row, bool enabled);
    bool rowRenamed (GroupItemComponent& row, const juce::String& oldName, const juce::String& newName);
    void showEmptyContextMenu (juce::Point<int> screenPosition);
    void showGroupContextMenu (GroupItemComponent& row, juce::Point<int> screenPosition);
    int indexOfRow (const GroupItemComponent& row) const;
    int resolve (const RowIdentity& identity) const;
    std::optional<std::vector<int>> resolve (const std::vector<RowIdentity>& identities) const;
    RowIdentity identityOf (int index) const;
    std::vector<RowIdentity> identitiesOf (const std::vector<int>& indices) const;
    void pasteIntoRow (const RowIdentity& row);
    void pasteIntoEmptyArea();
    void duplicateRows (const std::vector<RowIdentity>& rows);

    int nextEditGroupId = 1;
    GroupSelectionModel::State selection;
    AccentComboBoxLookAndFeel lookAndFeel;
    juce::Viewport viewport;
    juce::Component content;
    juce::MidiKeyboardState keyboardState;
    DrumKeyboardComponent drumKeyboard;
    DrumLayerStrip layerStrip;
    std::array<juce::Label, 4> sendLabels;
    std::array<std::unique_ptr<EnvelopeParameterControl>, 4> sendControls;
    std::vector<std::unique_ptr<GroupItemComponent>> groupItems;
    bool drumModeActive = false;
    std::function<double()> animationClock;
    // Declared after the rows: destroyed first, so its timer never sees a half-destroyed panel.
    std::unique_ptr<ToneReorderDrag> toneReorderDrag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupsPanel)
};
} // namespace velmora::ui
