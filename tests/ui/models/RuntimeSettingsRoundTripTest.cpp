#include "ui/models/EditorStateFields.h"
#include "ui/models/RuntimeSettingsBuilder.h"
#include "ui/models/RuntimeSettingsUiMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace velmora::test
{
namespace
{
using ui::EditorPanelState;
using ui::GroupSettingsPanelState;
using ui::ModulationMatrixEditorState;

class RandomRecords
{
public:
    explicit RandomRecords (unsigned seed) : engine (seed) {}

    int integer (int low, int high) { return std::uniform_int_distribution<int> (low, high) (engine); }
    double real (double low, double high) { return std::uniform_real_distribution<double> (low, high) (engine); }
    float realF (double low, double high) { return (float) real (low, high); }
    bool flag() { return integer (0, 1) == 1; }

    GroupSettingsPanelState settings()
    {
        GroupSettingsPanelState s;
        s.triggerId = integer (1, 5);
        s.repeatId = integer (1, 3);
        s.polyphonyId = flag() ? integer (1, 8) : 1000 + integer (0, 128);
        s.voiceCount = ui::voiceCountForPolyphonyId (s.polyphonyId);
        s.exclusiveGroupId = integer (1, 11);
        s.keyLow = integer (0, 127);
        s.keyHigh = integer (s.keyLow, 127);
        s.ccTrigger = integer (-1, 127);
        s.ccRangeLow = integer (0, 127);
        s.ccRangeHigh = integer (s.ccRangeLow, 127);
        s.ccCrossfadePercent = realF (0, 100);
        s.ccCrossfadeCurve = integer (0, 1);
        s.ccFadeInEnabled = flag();
        s.ccFadeInLow = integer (0, 127);
        s.ccFadeInHigh = integer (0, 127);
        s.ccFadeOutEnabled = flag();
        s.ccFadeOutLow = integer (0, 127);
        s.ccFadeOutHigh = integer (0, 127);
        s.velocityLow = integer (1, 127);
        s.velocityHigh = integer (s.velocityLow, 127);
        s.transpose = integer (-24, 24);
        s.portamentoTypeId = integer (1, 2);
        s.portamentoVelocityModeId = integer (1, 3);
        s.portamentoReferenceManual = flag();
        s.portamentoReferenceMs = realF (0.1, 5000);
        s.portamentoMs = realF (0, 500);
        s.portamentoModeId = integer (1, 2);
        s.portamentoCurve = realF (-100, 100);
        s.portamentoLimit = flag() ? 127 : integer (1, 23);
        for (auto& send : s.sendLevels)
            send = realF (0, 1);
        s.portamentoVelocityTimePercent = flag() ? 0.0f : realF (-100, 100);
        return s;
    }

    void shape (ui::EnvelopeEditorShape& e)
    {
        for (auto* time : { &e.attack, &e.hold, &e.decay1, &e.decay2, &e.release })
            *time = realF (0, 100);
        for (auto* curve : { &e.attackShape, &e.decay1Shape, &e.decay2Shape, &e.releaseShape })
            *curve = realF (-9, 9);
        e.sustain1 = realF (0, 1);
        e.sustain2 = realF (0, 1);
    }

    ModulationMatrixEditorState matrix (int destinationCount)
    {
        ModulationMatrixEditorState m;
        for (size_t i = 0; i < 6; ++i)
        {
            m.sources[i] = flag() ? integer (1, 15) : integer (101, 227);
            m.destinations[i] = integer (0, 9) == 0 ? 1000 : integer (1, destinationCount);
            m.depths[i] = realF (0, 1);
        }
        return m;
    }

    EditorPanelState editor()
    {
        EditorPanelState e;
        e.volumeDb = real (-120, 6);
        e.pan = real (-100, 100);
        e.pitchCoarse = integer (-12, 12);
        e.pitchFine = real (-100, 100);
        e.pitchEnvelopeDepth = real (-120, 120);
        e.ampDelay = real (0, 10);
        for (auto& slot : e.filterSlots)
            slot = { real (20, 20000), real (0, 20), real (-100, 100), flag() ? 24.0 : 12.0, (double) integer (0, 2) };
        for (auto* s : { &e.ampShape, &e.filterShapes[0], &e.filterShapes[1], &e.pitchShape })
            shape (*s);
        e.ampMatrix = matrix (16);
        e.filterMatrices = { matrix (19), matrix (19) };
        e.pitchMatrix = matrix (16);
        e.pitchKeytrackCentsPerKey = integer (0, 200);
        e.sustainPedalEnabled = flag();
        for (auto& lfo : e.lfos)
            lfo = { integer (1, 8), flag(), flag(), realF (0.01, 20), realF (0, 10), realF (0, 10) };
        for (auto& keytrack : e.keytracks)
            keytrack.centerNote = realF (0, 1);
        e.ampEnvelopeMixed = flag();
        e.filterEnvelopeMixed = flag();
        e.selectedFilter = integer (0, 1);
        return e;
    }

    /** A runtime record as an SFZ file may hold it, with values beyond what the panels show. */
    GroupRuntimeSettings runtime()
    {
        GroupRuntimeSettings r;
        r.trigger = integer (0, 7);
        r.keyLow = integer (0, 127);
        r.keyHigh = integer (0, 127);
        r.velocityLow = integer (1, 127);
        r.velocityHigh = integer (1, 127);
        r.ccTriggerController = integer (-1, 127);
        r.ccTriggerLow = integer (0, 127);
        r.ccTriggerHigh = integer (0, 127);
        r.ccCrossfade = { realF (0, 100), flag() ? CcCrossfadeCurve::gain : CcCrossfadeCurve::power, flag(),
                          integer (0, 127), integer (0, 127), flag(), integer (0, 127), integer (0, 127) };
        r.transpose = integer (-60, 60);
        r.repeat = integer (0, 3);
        r.polyphony = integer (1, 160);
        r.exclusiveGroup = integer (0, 40);
        r.volumeDb = real (-144, 24);
        r.pan = real (-100, 100);
        r.tuneCents = real (-4800, 4800);
        r.pitchKeytrackCentsPerKey = integer (0, 200);
        r.sustainPedalEnabled = flag();
        r.bendUp = real (0, 12);
        r.bendDown = real (0, 12);
        r.portamentoMs = real (0, 2000);
        r.portamentoType = integer (0, 1);
        r.portamentoVelocityMode = integer (0, 4);
        r.portamentoReferenceManual = flag();
        r.portamentoReferenceMs = real (0, 80000);
        r.portamentoMode = integer (0, 1);
        r.portamentoCurve = realF (-100, 100);
        r.portamentoLimit = integer (1, 127);
        r.portamentoVelocityTimeDepth = real (-1, 1);
        for (auto& send : r.sends)
            send = realF (0, 1);
        const auto envelope = [this] (FlexEnvelopeSettings& e)
        {
            for (auto* v : { &e.delay, &e.attack, &e.hold, &e.decay1, &e.decay2, &e.release })
                *v = real (0, 60);
            for (auto* v : { &e.attackShape, &e.decay1Shape, &e.decay2Shape, &e.releaseShape })
                *v = real (-9, 9);
            e.sustain1 = real (0, 1);
            e.sustain2 = real (0, 1);
        };
        const auto routes = [this] (ModulationMatrix& m)
        {
            for (auto& route : m.routes)
                route = { integer (1, 20), static_cast<ModulationDestination> (integer (0, 43)), real (-1, 1) };
        };
        routes (r.pitchMatrix);
        envelope (r.pitchEnvelope);
        r.pitchEnvelopeDepthCents = real (-20000, 20000);
        for (auto& lfo : r.lfos)
            lfo = { integer (0, 8), flag(), flag(), realF (0.001, 100), realF (0, 60), realF (0, 60) };
        for (auto& keytrack : r.keytracks)
            keytrack.root = integer (0, 127);
        envelope (r.ampEnvelope);
        routes (r.ampMatrix);
        r.selectedFilterIndex = integer (0, 1);
        for (auto& e : r.filterEnvelopes)
            envelope (e);
        for (auto& f : r.filters)
            f = { integer (0, 6), real (10, 22000), real (0, 60), real (-30000, 30000) };
        for (auto& m : r.filterMatrices)
            routes (m);
        r.ampEnvelopeOverride = flag();
        r.filterEnvelopeOverride = flag();
        r.ampEnvelopeMixed = flag();
        r.filterEnvelopeMixed = flag();
        return r;
    }

private:
    std::mt19937 engine;
};

void clearInactiveRoutes (ModulationMatrixEditorState& m, bool amplitude)
{
    for (size_t i = 0; i < 6; ++i)
        if (! m.isActive ((int) i) || (amplitude && m.destinations[i] == 8))
        {
            m.sources[i] = 1;
            m.destinations[i] = 1000;
            m.depths[i] = 0.5f;
        }
}

template <typename Descriptor, typename Record>
void expectNear (const std::vector<Descriptor>& table, const Record& actual, const Record& expected,
                 const std::string& where)
{
    for (const auto& field : table)
    {
        const auto a = field.read (actual), e = field.read (expected);
        EXPECT_NEAR (a, e, 1.0e-4 * std::max (1.0, std::abs (e))) << where << field.name;
    }
}

// Random panel records in their ranges, built and mapped back, come back as they were, except for
// what the conversions lose on purpose:
// - a polyphony id of 1000 + n for a listed count comes back as the list id (1000 as 1);
// - coarse and fine come back as the split of their sum (coarse truncated toward zero);
// - an open filter (19999 Hz or more, no resonance, no depth) comes back as a 12 dB low pass, and a
//   band pass always at 12 dB (the builder makes band passes two-pole);
// - an inactive route (no source, no destination, or amplitude destination 8) comes back as the
//   default route;
// - a pitch route from velocity to portamento time moves into the velocity-to-time percent when that
//   is 0 (else it is dropped);
// - keytrack centres come back on whole notes;
// - products and quotients (x 100, / 100, x 2, x 120, 2 d - 1) come back within rounding;
// - round robin, the centre key and the editor's view fields come from the templates.
TEST (RuntimeSettingsUiMapperRoundTrip, RandomPanelRecordsComeBackButForTheLossyConversions)
{
    RandomRecords random (49);
    const GroupSettingsPanelState settingsTemplate;
    const EditorPanelState editorTemplate;
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        SCOPED_TRACE ("iteration " + std::to_string (iteration));
        const auto settings = random.settings();
        const auto editor = random.editor();
        const auto amp = random.flag(), filter = random.flag();
        const auto built = ui::RuntimeSettingsBuilder::makeGroupRuntimeSettings (settings, editor, amp, filter);
        const auto back = ui::RuntimeSettingsUiMapper::makeUiState (built, settingsTemplate, editorTemplate, false, -1);
        EXPECT_EQ (back.ampEnvelopeOverride, amp);
        EXPECT_EQ (back.filterEnvelopeOverride, filter);

        auto expectedSettings = settings;
        expectedSettings.polyphonyId = ui::polyphonyIdForVoiceCount (settings.voiceCount);
        auto expectedEditor = editor;
        const auto sum = editor.pitchCoarse * 100.0 + editor.pitchFine;
        expectedEditor.pitchCoarse = std::trunc (sum / 100.0);
        expectedEditor.pitchFine = sum - expectedEditor.pitchCoarse * 100.0;
        for (auto& slot : expectedEditor.filterSlots)
            if (slot.cutoff >= 19999.0 && slot.resonance == 0.0 && slot.depth == 0.0)
                slot.slope = 12.0, slot.mode = 0.0;
            else if (slot.mode == 2.0)
                slot.slope = 12.0;
        for (size_t i = 0; i < 6; ++i)
        {
            auto& pitch = expectedEditor.pitchMatrix;
            if (pitch.sources[i] == 5 && pitch.destinations[i] == 16)
            {
                if (settings.portamentoVelocityTimePercent == 0.0f)
                    expectedSettings.portamentoVelocityTimePercent = (2.0f * pitch.depths[i] - 1.0f) * 100.0f;
                pitch.sources[i] = 1;
            }
        }
        clearInactiveRoutes (expectedEditor.ampMatrix, true);
        for (auto& m : expectedEditor.filterMatrices)
            clearInactiveRoutes (m, false);
        clearInactiveRoutes (expectedEditor.pitchMatrix, false);
        for (auto& keytrack : expectedEditor.keytracks)
            keytrack.centerNote = (float) std::lround (keytrack.centerNote * 127.0) / 127.0f;
        expectedSettings.roundRobinId = settingsTemplate.roundRobinId;
        expectedSettings.roundRobinPosition = settingsTemplate.roundRobinPosition;
        expectedSettings.centerKey = settingsTemplate.centerKey;

        auto actualSettings = back.settings;
        EXPECT_NEAR (actualSettings.portamentoVelocityTimePercent, expectedSettings.portamentoVelocityTimePercent, 1.0e-3);
        actualSettings.portamentoVelocityTimePercent = expectedSettings.portamentoVelocityTimePercent;
        EXPECT_EQ (actualSettings, expectedSettings);

        using Fields = ui::EditorStateFields;
        expectNear (Fields::panelFields(), back.editor, expectedEditor, "");
        const std::pair<const char*, size_t> shapes[] = { { "ampShape.", 0 }, { "filterShapes[0].", 1 }, { "filterShapes[1].", 2 }, { "pitchShape.", 3 } };
        const auto shapeOf = [] (const EditorPanelState& e, size_t i) -> const ui::EnvelopeEditorShape&
        { return i == 0 ? e.ampShape : (i == 3 ? e.pitchShape : e.filterShapes[i - 1]); };
        const auto matrixOf = [] (const EditorPanelState& e, size_t i) -> const ModulationMatrixEditorState&
        { return i == 0 ? e.ampMatrix : (i == 3 ? e.pitchMatrix : e.filterMatrices[i - 1]); };
        for (const auto& [name, i] : shapes)
        {
            expectNear (Fields::envelopeShapeFields(), shapeOf (back.editor, i), shapeOf (expectedEditor, i), name);
            expectNear (Fields::matrixFields(), matrixOf (back.editor, i), matrixOf (expectedEditor, i), name);
        }
        if (HasFailure())
            break;
    }
}

// Publishing a loaded record that nobody edited gives it back field for field, whatever the panels
// could show of it; this also catches a field that keepUntouchedFields does not know.
TEST (RuntimeSettingsBuilderRoundTrip, AnUneditedLoadedRecordIsPublishedUnchanged)
{
    RandomRecords random (4949);
    for (int iteration = 0; iteration < 300; ++iteration)
    {
        SCOPED_TRACE ("iteration " + std::to_string (iteration));
        const auto loaded = random.runtime();
        const auto shown = ui::RuntimeSettingsUiMapper::makeUiState (loaded, {}, {}, false, -1);
        const auto built = ui::RuntimeSettingsBuilder::makeGroupRuntimeSettings (shown.settings, shown.editor,
                                                                                 shown.ampEnvelopeOverride,
                                                                                 shown.filterEnvelopeOverride);
        EXPECT_EQ (ui::RuntimeSettingsBuilder::keepUntouchedFields (built, loaded), loaded);
        if (HasFailure())
            break;
    }
}
} // namespace
} // namespace velmora::test
