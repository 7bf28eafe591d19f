#include "ui/models/EditorMixedValueState.h"
#include "ui/models/EditorStateFields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

namespace velmora::test
{
namespace
{
using ui::EditorMixedValueState;
using ui::EditorPanelMixedValueState;
using ui::EditorPanelState;

// The flags record holds bools only, so its bytes are its flags.
static_assert (alignof (EditorPanelMixedValueState) == 1);
constexpr size_t flagCount = sizeof (EditorPanelMixedValueState);

std::vector<size_t> setFlags (const EditorPanelMixedValueState& mixed)
{
    unsigned char bytes[flagCount];
    std::memcpy (bytes, &mixed, flagCount);
    std::vector<size_t> set;
    for (size_t i = 0; i < flagCount; ++i)
        if (bytes[i] != 0)
            set.push_back (i);
    return set;
}

TEST (EditorMixedValueState, DifferencesBeyondTheToleranceSetTheirFlagOnly)
{
    struct Case
    {
        const char* name;
        std::function<void (EditorPanelState&)> change;
        std::function<bool (const EditorPanelMixedValueState&)> flag; // empty: no flag expected
    };
    const Case cases[] = {
        { "LFO 3 rate by 5e-7", [] (EditorPanelState& e) { e.lfos[2].rate += 0.0000005f; }, {} },
        { "LFO 3 rate by 1e-5", [] (EditorPanelState& e) { e.lfos[2].rate += 0.00001f; },
          [] (const EditorPanelMixedValueState& m) { return m.lfos[2].rate; } },
        { "an envelope curve", [] (EditorPanelState& e) { e.ampShape.decay1Shape = 3.0f; }, {} },
        { "a route source", [] (EditorPanelState& e) { e.filterMatrices[0].sources[2] = 7; }, {} },
        { "a waveform and a keytrack centre", [] (EditorPanelState& e) { e.lfos[0].waveform = 3; e.keytracks[1].centerNote = 0.1f; }, {} },
        { "view fields", [] (EditorPanelState& e) { e.selectedLfo = 2; e.selectedFilter = 1; e.ampEnvelopeMixed = true; }, {} },
        { "amplitude sustain 1", [] (EditorPanelState& e) { e.ampShape.sustain1 = 0.5f; },
          [] (const EditorPanelMixedValueState& m) { return m.ampEnvelope[3]; } },
        { "filter 2 release", [] (EditorPanelState& e) { e.filterShapes[1].release = 2.0f; },
          [] (const EditorPanelMixedValueState& m) { return m.filterEnvelopes[1][6]; } },
        { "pitch route 5 depth", [] (EditorPanelState& e) { e.pitchMatrix.depths[4] = 0.7f; },
          [] (const EditorPanelMixedValueState& m) { return m.pitchMatrixDepths[4]; } },
        { "pitch track by one cent", [] (EditorPanelState& e) { e.pitchKeytrackCentsPerKey = 101; },
          [] (const EditorPanelMixedValueState& m) { return m.pitchKeytrackCentsPerKey; } },
        { "filter 1 slope", [] (EditorPanelState& e) { e.filterSlots[0].slope = 24.0; },
          [] (const EditorPanelMixedValueState& m) { return m.filterSlots[0].slope; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorPanelState changed;
        c.change (changed);
        const auto mixed = EditorMixedValueState::fromStates ({ EditorPanelState{}, changed });
        EXPECT_EQ (setFlags (mixed).size(), c.flag ? 1u : 0u);
        if (c.flag)
            EXPECT_TRUE (c.flag (mixed));
    }
}

TEST (EditorMixedValueState, FewerThanTwoRecordsAndFlagsStaySetAcrossRecords)
{
    EditorPanelState other;
    other.volumeDb = -3.0;
    EXPECT_TRUE (setFlags (EditorMixedValueState::fromStates ({ other })).empty());
    EXPECT_TRUE (setFlags (EditorMixedValueState::fromStates ({})).empty());

    EditorPanelState third;
    third.pan = 20.0;
    // The second record differs in volume, the third only in pan: both flags, whatever the order.
    for (const auto& states : { std::vector{ EditorPanelState{}, other, third }, std::vector{ EditorPanelState{}, third, other } })
    {
        const auto mixed = EditorMixedValueState::fromStates (states);
        EXPECT_TRUE (mixed.volumeDb && mixed.pan);
        EXPECT_EQ (setFlags (mixed).size(), 2u);
    }
}

// Every flag of the record is reached by exactly one field of the tables.
TEST (EditorMixedValueState, EachFlagBelongsToOneField)
{
    std::set<size_t> reached;
    const auto probe = [&reached] (const auto& table, auto record, auto place)
    {
        for (const auto& field : table)
        {
            if (! field.mixedFlag)
                continue;
            SCOPED_TRACE (field.name.toStdString());
            auto changed = record;
            field.write (changed, field.read (record) == field.high ? field.low : field.high);
            EditorPanelState a, b;
            place (b, changed);
            const auto flags = setFlags (EditorMixedValueState::fromStates ({ a, b }));
            ASSERT_EQ (flags.size(), 1u);
            EXPECT_TRUE (reached.insert (flags.front()).second) << "flag shared with another field";
        }
    };
    probe (ui::EditorStateFields::panelFields(), EditorPanelState{}, [] (EditorPanelState& e, const EditorPanelState& c) { e = c; });
    const std::function<ui::EnvelopeEditorShape& (EditorPanelState&)> shapes[] = {
        [] (EditorPanelState& e) -> ui::EnvelopeEditorShape& { return e.ampShape; },
        [] (EditorPanelState& e) -> ui::EnvelopeEditorShape& { return e.filterShapes[0]; },
        [] (EditorPanelState& e) -> ui::EnvelopeEditorShape& { return e.filterShapes[1]; },
        [] (EditorPanelState& e) -> ui::EnvelopeEditorShape& { return e.pitchShape; },
    };
    for (const auto& shape : shapes)
        probe (ui::EditorStateFields::envelopeShapeFields(), ui::EnvelopeEditorShape{},
               [&shape] (EditorPanelState& e, const ui::EnvelopeEditorShape& c) { shape (e) = c; });
    const std::function<ui::ModulationMatrixEditorState& (EditorPanelState&)> matrices[] = {
        [] (EditorPanelState& e) -> ui::ModulationMatrixEditorState& { return e.ampMatrix; },
        [] (EditorPanelState& e) -> ui::ModulationMatrixEditorState& { return e.filterMatrices[0]; },
        [] (EditorPanelState& e) -> ui::ModulationMatrixEditorState& { return e.filterMatrices[1]; },
        [] (EditorPanelState& e) -> ui::ModulationMatrixEditorState& { return e.pitchMatrix; },
    };
    for (const auto& matrix : matrices)
    {
        EditorPanelState base;
        probe (ui::EditorStateFields::matrixFields(), matrix (base),
               [&matrix] (EditorPanelState& e, const ui::ModulationMatrixEditorState& c) { matrix (e) = c; });
    }
    EXPECT_EQ (reached.size(), flagCount);
}
} // namespace
} // namespace velmora::test
