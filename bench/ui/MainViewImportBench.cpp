/*
 * Times how the edit state takes in a tone structure whose groups have new ids, with a plain copy
 * of the structure as the yardstick. Two structures with the same groups under shifted ids are
 * built up front and handed over in turn, so each iteration brings a change of ids. The records
 * filled in before the loop belong to the ids of the first structure, which the edit state starts
 * with.
 */
#include "bench/support/PairedTiming.h"
#include "bench/ui/MainViewBenchPorts.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora;
using namespace velmora::bench;

InstrumentStructure makeToneStructure (int groups, int idOffset)
{
    InstrumentStructure structure;
    for (int i = 0; i < groups; ++i)
    {
        ToneGroupStructure group;
        group.name = "Group " + juce::String (i % 500); // names repeat: the k-th of a name matters
        group.sourceLabel = group.name;
        // The ids are a rotation of 1 to groups, so none is missing or doubled: with 2,000 groups
        // and an offset of 1, group 0 gets id 2 and group 1999 gets id 1.
        group.sourceIndex = (i + idOffset) % groups + 1;
        // The region number ignores the offset, so a group keeps its region while its id changes.
        group.regions = { RegionRef { (std::uint32_t) i } };
        structure.toneGroups.push_back (std::move (group));
    }
    return structure;
}

// A rebuild that renumbered all 2,000 tone groups taken by the edit state: every record of the five
// per-group maps moved to its group's new id. Reported against one copy of that structure.
void BM_MainViewImportStructure (benchmark::State& state)
{
    constexpr int groupCount = 2000;
    Groups groups;
    Settings settings;
    Editor editor;
    Controls controls;
    ui::MainViewEditState edit (groups, settings, editor, controls);
    const std::array<InstrumentStructure, 2> structures { makeToneStructure (groupCount, 0), makeToneStructure (groupCount, 1) };
    edit.instrumentStructure = structures[0];
    for (int id = 1; id <= groupCount; ++id)
    {
        edit.groupSettingsStates[id].transpose = id % 24;
        edit.editorStates[id].volumeDb = -(double) (id % 90);
        edit.groupFxStates[id];
        edit.groupAmpEnvelopeOverrides[id] = id % 2 == 0;
        edit.groupFilterEnvelopeOverrides[id] = false;
    }

    PairedTiming timing (state);
    // Starts at 1 because the edit state already holds structure 0, which would leave the first
    // iteration nothing to renumber.
    size_t next = 1;
    size_t checksum = 0;
    for (auto _ : state)
    {
        const auto& incoming = structures[next];
        timing.measure ([&] { edit.setImportedInstrumentStructure (incoming); });
        timing.reference (
            [&]
            {
                const InstrumentStructure copy = incoming;
                benchmark::DoNotOptimize (copy);
                checksum += copy.toneGroups.size();
            });
        next = 1 - next;
    }
    benchmark::DoNotOptimize (checksum);

    if (edit.groupSettingsStates.size() != (size_t) groupCount || edit.toneGroupRuntimeNames.size() != (size_t) groupCount)
        state.SkipWithError ("the records did not follow their groups");
    state.counters["timesStructureCopy"] = timing.ratio();
}
BENCHMARK (BM_MainViewImportStructure)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
