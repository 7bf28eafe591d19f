#include "ui/models/EditorStateChangeMerger.h"
#include "ui/models/EditorStateFields.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace velmora::test
{
namespace
{
using ui::EditorPanelState;
using ui::EditorStateChangeMerger;

template <typename T>
struct MergeCase
{
    const char* name;
    std::function<T& (EditorPanelState&)> field;
    T before, after, target;
    bool relative;
    T expected;
};

// Sets the field in before, after and target, merges, and expects the target changed in that field
// alone (an unrelated value stays).
template <typename T>
void expectMerges (const std::vector<MergeCase<T>>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorPanelState before, after, target;
        c.field (before) = c.before;
        c.field (after) = c.after;
        c.field (target) = c.target;
        target.volumeDb = -7.0;
        auto expected = target;
        c.field (expected) = c.expected;
        EditorStateChangeMerger::applyChangedFields (target, before, after, c.relative);
        EXPECT_NEAR ((double) c.field (target), (double) c.expected, 1.0e-6);
        c.field (target) = c.expected;
        EXPECT_EQ (target, expected);
    }
}

TEST (EditorStateChangeMerger, AbsoluteCopiesAndRelativeAddsWithinTheFieldsBounds)
{
    const auto cutoff = [] (EditorPanelState& e) -> double& { return e.filterSlots[0].cutoff; };
    const auto slope = [] (EditorPanelState& e) -> double& { return e.filterSlots[1].slope; };
    const auto mode = [] (EditorPanelState& e) -> double& { return e.filterSlots[1].mode; };
    expectMerges<double> ({
        { "absolute cutoff, high target", cutoff, 1000, 2000, 19500, false, 2000 },
        { "absolute cutoff, low target", cutoff, 1000, 2000, 500, false, 2000 },
        { "relative cutoff clamps", cutoff, 1000, 2000, 19500, true, 20000 },
        { "relative cutoff adds", cutoff, 1000, 2000, 500, true, 1500 },
        { "relative slope is copied", slope, 12, 24, 12, true, 24 },
        { "relative mode is copied", mode, 0, 2, 1, true, 2 },
        { "unchanged field out of range is left", cutoff, 1000, 1000, 50000, true, 50000 },
        { "not-a-number before is a change", cutoff, std::numeric_limits<double>::quiet_NaN(), 3000, 500, true, 3000 },
    });
}

TEST (EditorStateChangeMerger, RelativeEnvelopeAndLfoChangesClampToTheirRanges)
{
    using E = EditorPanelState;
    expectMerges<float> ({
        { "sustain to 0", [] (E& e) -> float& { return e.ampShape.sustain1; }, 0.8f, 0.6f, 0.1f, true, 0.0f },
        { "sustain down", [] (E& e) -> float& { return e.filterShapes[1].sustain1; }, 0.8f, 0.6f, 0.5f, true, 0.3f },
        { "LFO rate floor", [] (E& e) -> float& { return e.lfos[3].rate; }, 1.0f, 0.5f, 0.3f, true, 0.01f },
        { "curve ceiling", [] (E& e) -> float& { return e.pitchShape.releaseShape; }, 0.0f, 4.0f, 7.0f, true, 9.0f },
        { "route depth", [] (E& e) -> float& { return e.pitchMatrix.depths[5]; }, 0.5f, 0.75f, 0.9f, true, 1.0f },
        { "keytrack centre", [] (E& e) -> float& { return e.keytracks[2].centerNote; }, 0.5f, 0.25f, 0.1f, true, 0.0f },
        { "absolute LFO delay", [] (E& e) -> float& { return e.lfos[0].delay; }, 1.0f, 2.0f, 9.5f, false, 2.0f },
    });
}

TEST (EditorStateChangeMerger, ChoicesFlagsAndViewFieldsAreCopiedAndBipolarNeverMerged)
{
    EditorPanelState before, after, target;
    target.pitchKeytrackCentsPerKey = 190;
    after.pitchKeytrackCentsPerKey = 150; // +50 from 100
    after.sustainPedalEnabled = false;
    after.lfos[1].waveform = 6;
    after.lfos[1].freeRunning = true;
    after.lfos[1].bipolar = false;
    after.ampMatrix.sources[3] = 101;
    after.ampMatrix.destinations[3] = 9;
    after.selectedLfo = 3;
    after.selectedFilter = 1;
    after.keytrackColumnSelection = 2;
    after.filterEnvelopeMixed = true;

    EditorStateChangeMerger::applyChangedFields (target, before, after, true);
    EXPECT_EQ (target.pitchKeytrackCentsPerKey, 200);
    EXPECT_FALSE (target.sustainPedalEnabled);
    EXPECT_EQ (target.lfos[1].waveform, 6);
    EXPECT_TRUE (target.lfos[1].freeRunning);
    EXPECT_TRUE (target.lfos[1].bipolar);
    EXPECT_EQ (target.ampMatrix.sources[3], 101);
    EXPECT_EQ (target.ampMatrix.destinations[3], 9);
    EXPECT_EQ (target.selectedLfo, 3);
    EXPECT_EQ (target.selectedFilter, 1);
    EXPECT_EQ (target.keytrackColumnSelection, 2);
    EXPECT_TRUE (target.filterEnvelopeMixed);
}

// Each field of the tables, changed alone, reaches the target and touches nothing else.
TEST (EditorStateChangeMerger, EveryFieldOfTheTableIsMergedAloneIntoItsOwnPlace)
{
    const auto check = [] (const auto& table, auto record, auto merge)
    {
        for (const auto& field : table)
        {
            SCOPED_TRACE (field.name.toStdString());
            auto before = record, after = record, target = record;
            const auto value = field.read (before) == field.high ? field.low : field.high;
            field.write (after, value);
            auto expected = target;
            if (field.merge != ui::EditorFieldMerge::never)
                field.write (expected, value);
            merge (target, before, after);
            EXPECT_TRUE (target == expected);
        }
    };
    check (ui::EditorStateFields::panelFields(), EditorPanelState{},
           [] (auto& t, const auto& b, const auto& a) { EditorStateChangeMerger::applyChangedFields (t, b, a, false); });
    check (ui::EditorStateFields::envelopeShapeFields(), ui::EnvelopeEditorShape{},
           [] (auto& t, const auto& b, const auto& a) { EditorStateChangeMerger::applyChangedEnvelopeFields (t, b, a, false); });
    check (ui::EditorStateFields::matrixFields(), ui::ModulationMatrixEditorState{},
           [] (auto& t, const auto& b, const auto& a) { EditorStateChangeMerger::applyChangedMatrixFields (t, b, a, true); });
}
} // namespace
} // namespace velmora::test
