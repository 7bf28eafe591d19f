#include "bench/support/PairedTiming.h"
#include "bench/ui/MainViewBenchPorts.h"
#include "ui/mainview/MainViewEditState.h"
#include "ui/models/RuntimeSettingsBuilder.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora;
using namespace velmora::bench;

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
