#include "bench/support/PairedTiming.h"
#include "ui/mainview/MainViewEditState.h"
#include "ui/models/RuntimeSettingsBuilder.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora;

struct Groups : ui::GroupsPanelPort
{
    std::vector<ui::GroupsPanelRow> getRows() const override { return {}; }
    int getFocusedRowIndex() const override { return -1; }
    std::vector<int> getSelectedRowIndices() const override { return {}; }
    void setDrumSendLevels (const std::array<float, 4>&) override {}
    void setToneStructure (const InstrumentStructure&) override {}
    void setGroupEnabled (int, bool) override {}
    void selectGroupsByIds (const std::vector<int>&, int) override {}
    void setGroupsFromNames (const juce::StringArray&) override {}
    void setSelectedDrumNotes (const std::vector<int>&, int) override {}
};

struct Settings : ui::GroupSettingsPanelPort
{
    ui::GroupSettingsPanelState shown;
    ui::GroupSettingsPanelState getState() const override { return shown; }
    void setState (const ui::GroupSettingsPanelState& state) override { shown = state; }
    bool isSelectedGroupEnabled() const override { return true; }
    void setSelectedGroupEnabled (bool) override {}
    void setSubtitle (const juce::String&) override {}
};

struct Editor : ui::EditorPanelPort
{
    ui::EditorPanelState shown;
    int mixedUpdates = 0;
    ui::EditorPanelState getState() const override { return shown; }
    void setState (const ui::EditorPanelState& state) override { shown = state; }
    void setMixedValueState (const ui::EditorPanelMixedValueState&) override { ++mixedUpdates; }
    void setEnvelopeMixedStates (bool, bool) override {}
    bool isSelectedGroupEnabled() const override { return true; }
    void setSelectedGroupEnabled (bool) override {}
    void setSubtitle (const juce::String&) override {}
    ui::FxRackPort* getFxRackPanel() override { return nullptr; }
};

struct Controls : ui::MainViewControlsPort
{
    void setFxCaptions (const juce::String&, const juce::String&) override {}
    float getGlobalControlValue (GlobalControl) const override { return 0.5f; }
    void setGlobalControlValue (GlobalControl, float) override {}
    void updateGlobalControlDisplays() override {}
    void updatePitchBendControlDisplays() override {}
    void setProjectName (const juce::String&) override {}
};

// One step of a knob drag in the sound editor with all 128 drum notes selected: the edit merged into
// 128 stored records, the mixed values of the selection found again and 128 notes published to a
// counting sink. Reported against building the 128 notes' runtime settings alone, in the same run.
void BM_MainViewEditStateKnobStep (benchmark::State& state)
{
    Groups groups;
    Settings settings;
    Editor editor;
    Controls controls;
    ui::MainViewEditState edit (groups, settings, editor, controls);
    edit.drumModeActive = true;
    edit.instrumentMode = ui::MainViewEditState::InstrumentMode::drums;
    edit.selectedDrumNotes.clear();
    for (int note = 0; note < 128; ++note)
    {
        edit.selectedDrumNotes.push_back (note);
        edit.drumNoteSettingsStates[note] = settings.shown;
        edit.drumNoteEditorStates[note] = editor.shown;
        edit.drumNoteEditorStates[note].pan = note - 64.0; // the selection differs in pan
    }
    edit.focusedDrumNote = 36;
    editor.shown = edit.drumNoteEditorStates[36];

    int sent = 0;
    edit.onNoteRuntimeSettingsChanged = [&sent] (int, const GroupRuntimeSettings& s)
    {
        sent += s.polyphony > 0 ? 1 : 0;
    };

    velmora::bench::PairedTiming timing (state);
    double cutoff = 1000.0;
    double checksum = 0.0;
    for (auto _ : state)
    {
        cutoff = cutoff >= 19000.0 ? 1000.0 : cutoff + 10.0;
        editor.shown.filterSlots[0].cutoff = cutoff;
        timing.measure ([&] { edit.handleEditorPanelStateChanged (false); });
        timing.reference (
            [&]
            {
                for (const auto note : edit.selectedDrumNotes)
                {
                    const auto built = ui::RuntimeSettingsBuilder::makeGroupRuntimeSettings (
                        edit.drumNoteSettingsStates[note], edit.drumNoteEditorStates[note], false, false);
                    checksum += built.filters[0].cutoff;
                }
            });
    }
    benchmark::DoNotOptimize (checksum);

    if (sent != 128 * (int) state.iterations() || edit.drumNoteEditorStates[100].filterSlots[0].cutoff != cutoff)
        state.SkipWithError ("the edit did not reach every note");
    state.counters["timesBuild"] = timing.ratio();
}
BENCHMARK (BM_MainViewEditStateKnobStep)->UseManualTime()->Unit (benchmark::kMicrosecond);
} // namespace
