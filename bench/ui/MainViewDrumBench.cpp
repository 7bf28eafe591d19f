#include "bench/support/PairedTiming.h"
#include "bench/ui/MainViewBenchPorts.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
using namespace velmora;
using namespace velmora::bench;

/** A groups list of one row per tone group, the focused row movable. */
struct GroupRows : Groups
{
    std::vector<ui::GroupsPanelRow> rows;
    int focused = 0;
    std::vector<int> selected;

    std::vector<ui::GroupsPanelRow> getRows() const override { return rows; }
    int getFocusedRowIndex() const override { return focused; }
    std::vector<int> getSelectedRowIndices() const override { return selected; }
};

// One tick of the editor's timer in tone mode: 4,096 triggered regions handed to the MIDI follow of a
// 10,000-region instrument of 100 groups, all selected. The focus moves to another group before each
// tick, so every tick finds the selection changed. Reported against one listing of the selection's rows.
template <typename Tick>
void runMidiFollow (benchmark::State& state, Tick&& tick)
{
    constexpr int groupCount = 100, regionsPerGroup = 100, triggered = 4096;
    InstrumentStructure structure;
    for (int g = 0; g < groupCount; ++g)
    {
        ToneGroupStructure group;
        group.name = "Group " + juce::String (g + 1);
        group.sourceIndex = g + 1;
        for (int i = 0; i < regionsPerGroup; ++i)
        {
            const auto index = g * regionsPerGroup + i;
            group.regions.push_back (RegionRef { (std::uint32_t) index });
            RegionEditState row;
            row.regionIndex = index;
            row.name = "Region " + juce::String (index);
            row.samplePath = "samples/" + row.name + ".wav";
            structure.regions.push_back (row);
        }
        structure.toneGroups.push_back (std::move (group));
    }

    GroupRows groups;
    for (int g = 0; g < groupCount; ++g)
    {
        groups.rows.push_back ({ g + 1, "Group " + juce::String (g + 1), true, false, 0 });
        groups.selected.push_back (g);
    }
    Settings settings;
    Editor editor;
    Controls controls;
    ui::MainViewEditState edit (groups, settings, editor, controls);
    edit.instrumentStructure = structure;
    for (int g = 1; g <= groupCount; ++g)
        edit.selectedGroupIds.push_back (g);

    std::vector<int> regions (triggered);
    std::mt19937 random (7);
    std::uniform_int_distribution<int> anyRegion (0, groupCount * regionsPerGroup - 1);
    for (auto& r : regions)
        r = anyRegion (random);

    PairedTiming timing (state);
    size_t checksum = 0;
    for (auto _ : state)
    {
        groups.focused = (groups.focused + 1) % groupCount;
        edit.selectedGroupId = groups.focused + 1;
        timing.measure ([&] { tick (edit, regions); });
        timing.reference ([&] { checksum += edit.getRegionEditRowsForSelection().size(); });
        checksum += (size_t) edit.focusedRegionIndex;
    }
    benchmark::DoNotOptimize (checksum);

    if (edit.focusedRegionIndex / regionsPerGroup != groups.focused)
        state.SkipWithError ("the highlighted region is not one of the focused group's");
    state.counters["timesRowScan"] = timing.ratio();
}

void BM_MainViewDrumMidiFollow (benchmark::State& state)
{
    runMidiFollow (state, [] (ui::MainViewEditState& edit, const std::vector<int>& regions)
                   { edit.selectTriggeredRegionsFromMidi (regions); });
}
BENCHMARK (BM_MainViewDrumMidiFollow)->UseManualTime()->Unit (benchmark::kMillisecond);

// The same tick handed over one region at a time, as a caller without the batch would.
void BM_MainViewDrumMidiFollowPerRegion (benchmark::State& state)
{
    runMidiFollow (state, [] (ui::MainViewEditState& edit, const std::vector<int>& regions)
                   {
                       for (const auto r : regions)
                           edit.selectTriggeredRegionFromMidi (r);
                   });
}
BENCHMARK (BM_MainViewDrumMidiFollowPerRegion)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
