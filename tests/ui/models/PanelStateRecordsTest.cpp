#include "ui/models/PanelStateRecords.h"

#include <gtest/gtest.h>

namespace velmora::test
{
namespace
{
using ui::EditorPanelState;
using ui::GroupSettingsPanelState;

TEST (PanelStateRecords, DefaultGroupSettingsReadAsANewGroup)
{
    const GroupSettingsPanelState s;
    struct Field
    {
        const char* name;
        double actual, expected;
    };
    const Field fields[] = {
        { "triggerId", (double) s.triggerId, 1 },
        { "repeatId", (double) s.repeatId, 1 },
        { "polyphonyId", (double) s.polyphonyId, 6 },
        { "voiceCount", (double) s.voiceCount, 32 },
        { "roundRobinId", (double) s.roundRobinId, 1 },
        { "roundRobinPosition", (double) s.roundRobinPosition, 1 },
        { "exclusiveGroupId", (double) s.exclusiveGroupId, 1 },
        { "centerKey", (double) s.centerKey, 60 },
        { "keyLow", (double) s.keyLow, 0 },
        { "keyHigh", (double) s.keyHigh, 127 },
        { "ccTrigger", (double) s.ccTrigger, -1 },
        { "ccRangeLow", (double) s.ccRangeLow, 0 },
        { "ccRangeHigh", (double) s.ccRangeHigh, 127 },
        { "ccCrossfadePercent", s.ccCrossfadePercent, 30 },
        { "ccCrossfadeCurve", (double) s.ccCrossfadeCurve, 1 },
        { "ccFadeInEnabled", (double) s.ccFadeInEnabled, 0 },
        { "ccFadeInLow", (double) s.ccFadeInLow, 0 },
        { "ccFadeInHigh", (double) s.ccFadeInHigh, 0 },
        { "ccFadeOutEnabled", (double) s.ccFadeOutEnabled, 0 },
        { "ccFadeOutLow", (double) s.ccFadeOutLow, 127 },
        { "ccFadeOutHigh", (double) s.ccFadeOutHigh, 127 },
        { "velocityLow", (double) s.velocityLow, 1 },
        { "velocityHigh", (double) s.velocityHigh, 127 },
        { "transpose", (double) s.transpose, 0 },
        { "portamentoTypeId", (double) s.portamentoTypeId, 1 },
        { "portamentoVelocityModeId", (double) s.portamentoVelocityModeId, 1 },
        { "portamentoReferenceManual", (double) s.portamentoReferenceManual, 0 },
        { "portamentoReferenceMs", s.portamentoReferenceMs, 0 },
        { "portamentoMs", s.portamentoMs, 0 },
        { "portamentoModeId", (double) s.portamentoModeId, 1 },
        { "portamentoCurve", s.portamentoCurve, 0 },
        { "portamentoLimit", (double) s.portamentoLimit, 127 },
        { "sendLevels[0]", s.sendLevels[0], 0 },
        { "sendLevels[3]", s.sendLevels[3], 0 },
        { "portamentoVelocityTimePercent", s.portamentoVelocityTimePercent, 0 },
    };
    for (const auto& f : fields)
        EXPECT_EQ (f.actual, f.expected) << f.name;
}

TEST (PanelStateRecords, DefaultEditorStateIsNeutralButForTheVelocityToVolumeRoute)
{
    const EditorPanelState e;
    for (const auto& slot : e.filterSlots)
        EXPECT_EQ (slot, (ui::EditorPanelFilterSlot{ 20000.0, 0.0, 0.0, 12.0, 0.0 }));

    const ui::EnvelopeEditorShape neutral{ 0, 0, 0, 0, -5, 1, 0, -5, 1, 0, -5 };
    for (const auto* shape : { &e.ampShape, &e.filterShapes[0], &e.filterShapes[1], &e.pitchShape })
        EXPECT_EQ (*shape, neutral);

    auto activeRoutes = 0;
    for (const auto* matrix : { &e.ampMatrix, &e.filterMatrices[0], &e.filterMatrices[1], &e.pitchMatrix })
        for (int i = 0; i < ui::ModulationMatrixEditorState::numRoutes; ++i)
            activeRoutes += matrix->isActive (i) ? 1 : 0;
    EXPECT_EQ (activeRoutes, 1);
    EXPECT_EQ (e.ampMatrix.sources[0], 5);
    EXPECT_EQ (e.ampMatrix.destinations[0], 1);
    EXPECT_EQ (e.ampMatrix.depths[0], 1.0f);
    EXPECT_EQ (e.pitchMatrix.depths[3], 0.5f);

    EXPECT_EQ (e.pitchKeytrackCentsPerKey, 100);
    EXPECT_TRUE (e.sustainPedalEnabled);
    for (const auto& lfo : e.lfos)
        EXPECT_EQ (lfo, (ui::LfoEditorState{ 1, true, false, 5.0f, 0.0f, 0.0f }));
    for (const auto& keytrack : e.keytracks)
        EXPECT_EQ (keytrack.centerNote, 64.0f / 127.0f);
    EXPECT_EQ (e.selectedFilter, 0);
    EXPECT_EQ (e.selectedLfo, 0);
    EXPECT_FALSE (e.ampEnvelopeMixed || e.filterEnvelopeMixed);
}

TEST (PanelStateRecords, VoiceCountOfPolyphonyIds)
{
    const std::pair<int, int> cases[] = {
        { 1, 1 },     { 2, 2 },    { 3, 4 },    { 5, 16 }, { 6, 32 },  { 8, 128 },    { 9, 32 },
        { 0, 32 },    { -3, 32 },  { 999, 32 }, { 1000, 1 }, { 1001, 1 }, { 1050, 50 }, { 1128, 128 },
        { 1300, 128 },
    };
    for (const auto& [id, count] : cases)
        EXPECT_EQ (ui::voiceCountForPolyphonyId (id), count) << "id " << id;
}

TEST (PanelStateRecords, PolyphonyIdOfVoiceCounts)
{
    const std::pair<int, int> cases[] = {
        { 1, 1 },     { 0, 1 },     { -5, 1 },   { 2, 2 }, { 4, 3 }, { 32, 6 }, { 64, 7 }, { 128, 8 },
        { 12, 1012 }, { 3, 1003 },  { 200, 1128 }, { 129, 1128 },
    };
    for (const auto& [count, id] : cases)
        EXPECT_EQ (ui::polyphonyIdForVoiceCount (count), id) << "count " << count;
}

TEST (PanelStateRecords, ARouteWithoutSourceOrDestinationIsInactiveWhateverItsDepth)
{
    ui::ModulationMatrixEditorState m;
    m.sources = { 1, 5, 5, 2, 100, 0 };
    m.destinations = { 3, 1000, 3, 3, 7, 3 };
    m.depths = { 1.0f, 0.0f, 0.5f, 0.0f, 1.0f, 1.0f };
    const bool expected[] = { false, false, true, true, true, false };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (m.isActive (i), expected[i]) << "route " << i;
}
} // namespace
} // namespace velmora::test
