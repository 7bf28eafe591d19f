/*
 * Implements the four panel interfaces that MainViewEditState works through without any window, so
 * that a benchmark can run and time its edits with no painting. Only the settings state, the
 * editor state and a count of mixed-value updates are kept; the other setters discard what they
 * get and the other getters answer with fixed values. A benchmark can write the kept state
 * directly, or derive from a port to answer differently. The benchmarks declare the ports before
 * the edit state, so that they outlive it.
 */
#pragma once

#include "ui/mainview/MainViewEditState.h"

namespace velmora::bench
{
/** Ports that keep what they are given and draw nothing, for timing the edit state alone. */
struct Groups : velmora::ui::GroupsPanelPort
{
    // Reports a list without rows, matched by a focused row of -1 and an empty selection; a
    // benchmark that needs rows overrides all three so that they agree.
    std::vector<velmora::ui::GroupsPanelRow> getRows() const override { return {}; }
    int getFocusedRowIndex() const override { return -1; }
    std::vector<int> getSelectedRowIndices() const override { return {}; }
    void setDrumSendLevels (const std::array<float, 4>&) override {}
    void setToneStructure (const velmora::InstrumentStructure&) override {}
    void setGroupEnabled (int, bool) override {}
    void selectGroupsByIds (const std::vector<int>&, int) override {}
    // False tells the caller that no group has the name, which agrees with the empty list.
    bool selectGroupByName (const juce::String&) override { return false; }
    void setGroupsFromNames (const juce::StringArray&) override {}
    void setSelectedDrumNotes (const std::vector<int>&, int) override {}
    void setDrumModeActive (bool) override {}
    void setTitle (const juce::String&) override {}
    void setDrumLayerNames (const juce::StringArray&) override {}
    void setSelectedDrumLayers (const std::vector<int>&, int) override {}
    std::vector<int> getSelectedDrumLayers() const override { return {}; }
    void setAvailableDrumNotes (const std::vector<int>&) override {}
};

struct Settings : velmora::ui::GroupSettingsPanelPort
{
    // Public so that a benchmark can set the values for the next edit without going through
    // setState.
    velmora::ui::GroupSettingsPanelState shown;
    velmora::ui::GroupSettingsPanelState getState() const override { return shown; }
    void setState (const velmora::ui::GroupSettingsPanelState& state) override { shown = state; }
    bool isSelectedGroupEnabled() const override { return true; }
    void setSelectedGroupEnabled (bool) override {}
    void setSubtitle (const juce::String&) override {}
    void setTitle (const juce::String&) override {}
    void setDrumModeActive (bool) override {}
    bool isDrumModeActive() const override { return false; }
    void setRoundRobinState (velmora::RoundRobinKind, int) override {}
    RoundRobinControlFlags getRoundRobinControlFlags() const override { return {}; }
    void setDrumLayerCcEnabled (bool) override {}
    void setRoundRobinAvailable (bool) override {}
    void setRoundRobinKindEditable (bool) override {}
    void setRoundRobinPositionEditable (bool) override {}
    void setRoundRobinPositionMixed (bool) override {}
    void setDrumLayerCcMixed (const velmora::ui::GroupSettingsPanelDrumCcChange&) override {}
};

struct Editor : velmora::ui::EditorPanelPort
{
    velmora::ui::EditorPanelState shown;
    // Counts the calls of setMixedValueState, whose argument is dropped.
    int mixedUpdates = 0;
    velmora::ui::EditorPanelState getState() const override { return shown; }
    void setState (const velmora::ui::EditorPanelState& state) override { shown = state; }
    void setMixedValueState (const velmora::ui::EditorPanelMixedValueState&) override { ++mixedUpdates; }
    void setEnvelopeMixedStates (bool, bool) override {}
    bool isSelectedGroupEnabled() const override { return true; }
    void setSelectedGroupEnabled (bool) override {}
    void setSubtitle (const juce::String&) override {}
    // There is no FX rack and no region table here, so a caller that asks for either has to cope
    // with a null pointer.
    velmora::ui::FxRackPort* getFxRackPanel() override { return nullptr; }
    void setDrumModeActive (bool) override {}
    velmora::ui::RegionTablePort* getRegionTable() override { return nullptr; }
    void focusRegionTable() override {}
};

struct Controls : velmora::ui::MainViewControlsPort
{
    void setFxCaptions (const juce::String&, const juce::String&) override {}
    // Every control reads as 0.5 whatever was set before, because setGlobalControlValue drops its
    // value.
    float getGlobalControlValue (GlobalControl) const override { return 0.5f; }
    void setGlobalControlValue (GlobalControl, float) override {}
    void updateGlobalControlDisplays() override {}
    void updatePitchBendControlDisplays() override {}
    void setProjectName (const juce::String&) override {}
    void showMicrotuningScale (const MicrotuningScale&) override {}
    void layoutAndRepaint() override {}
};

} // namespace velmora::bench
