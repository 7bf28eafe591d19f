// The editor shows what an SFZ file of another program plays: no effect the file does not state, no
// route rows, filter or voice limit of the mode, the file's own filter where it states one in
// "<global>"; the user can still put a reverb in the send rack.
#include "tests/ui/plugineditor/EditorFixture.h"
#include "tests/ui/support/Snapshot.h"

namespace velmora::ui::test
{
namespace
{
using ForeignFileEditor = EditorTest;

bool anyRouteActive (const ModulationMatrixEditorState& matrix)
{
    for (int route = 0; route < ModulationMatrixEditorState::numRoutes; ++route)
        if (matrix.isActive (route))
            return true;
    return false;
}

TEST_F (ForeignFileEditor, ThePanelsShowWhatTheFilePlays)
{
    writeSine ("sine.wav", 440.0);
    struct Case
    {
        const char* name;
        const char* text;
        bool filtered;
    };
    const Case cases[] = {
        { "plain", "<group>\n<region> sample=sine.wav\n", false },
        { "global filter", "<global> cutoff=300 fil_type=lpf_2p\n<group>\n<region> sample=sine.wav\n", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makePrepared (sampleRate, blockSize);
        loadSfz (*processor, c.text);
        auto editor = makeEditor (*processor);
        auto& view = editor->getMainView();
        auto& state = view.getEditState();
        pumpMessages();

        ASSERT_GE (state.selectedGroupId, 1);
        const auto& settings = state.groupSettingsStates.at (state.selectedGroupId);
        const auto& sound = state.editorStates.at (state.selectedGroupId);
        EXPECT_EQ (settings.voiceCount, 128) << "no voice limit of the mode";
        EXPECT_FALSE (anyRouteActive (sound.pitchMatrix)) << "no vibrato rows";
        EXPECT_FALSE (anyRouteActive (sound.filterMatrices[0]));
        EXPECT_NEAR (sound.filterSlots[0].cutoff, c.filtered ? 300.0 : 20000.0, 0.5);
        EXPECT_EQ (sound.filterSlots[0].depth, 0.0);
        EXPECT_NEAR (sound.ampShape.release, 0.001f, 1.0e-6f);
        EXPECT_EQ (processor->getFxEngine().getState(), fx::FxState()) << "no effect plays in any rack";
        EXPECT_EQ (state.defaultFxState, fx::FxState()) << "no effect shows in any rack";
        EXPECT_TRUE (saveSnapshotAs (paintSnapshot (*editor), "ForeignFileEditor", juce::String (c.name) + ".png")
                         .existsAsFile());

        // The user puts a reverb into send 1 at 30 %, as the rack's controls do: it plays and shows.
        view.setEditorFxViewMode (EditorPanel::FxViewMode::sendFx);
        state.setFxSlotEffect (fx::RackType::send, 0, fx::EffectType::reverb, juce::dontSendNotification);
        state.handleFxSlotEffectEdited (fx::RackType::send, 0, fx::EffectType::reverb);
        state.setFxSlotAmount (fx::RackType::send, 0, 0.3f, juce::dontSendNotification);
        state.handleFxSlotAmountEdited (fx::RackType::send, 0, 0.3f);
        pumpMessages();
        const auto sendSlot = (std::size_t) fx::FxState::slotIndex (fx::RackType::send, 0);
        EXPECT_EQ (processor->getFxEngine().getState().slots[sendSlot].type, fx::EffectType::reverb);
        EXPECT_FLOAT_EQ (processor->getFxEngine().getState().slots[sendSlot].amount, 0.3f);
        EXPECT_TRUE (saveSnapshotAs (paintSnapshot (*editor), "ForeignFileEditor", juce::String (c.name) + "-send.png")
                         .existsAsFile());
    }
}
} // namespace
} // namespace velmora::ui::test
