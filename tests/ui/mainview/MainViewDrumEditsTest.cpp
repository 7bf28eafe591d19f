/*
 * Drives the view through the callbacks of its groups panel and checks what drum edits do to the
 * view's state and what they send to the engine, which a callback recorder plays. A reorder is
 * applied locally first and then offered to the engine, whose answer decides whether it stays. Key
 * presses, send levels and layer focus are limited or completed on their way in. Tests load a kit,
 * set the focus and clear the recorder before the action, so that the counts start from that
 * action.
 */
#include "tests/ui/mainview/MainViewEditsFixture.h"

namespace velmora::ui::test
{
namespace
{
// Adds the drum selection steps to the general edits fixture, for kits whose first note is 38.
struct MainViewDrumEdits : MainViewEditsTest
{
    /** Note 38 focused and selected, its layers as the strip selects them. */
    void focusLayers (std::vector<int> layers, int focused)
    {
        auto& s = state();
        // The note has to come first: a change of note clears the layer selection, so layers set
        // earlier would be lost.
        s.handleDrumNotesSelected (38, { 38 });
        s.selectedDrumLayers = std::move (layers);
        s.focusedDrumLayer = focused;
    }
    /** The sample paths of note 38's layers, in order (each layer has one row). */
    std::vector<juce::String> layerSamples (const InstrumentStructure& structure)
    {
        std::vector<juce::String> samples;
        // A layer's region reference is resolved through findRegionRow and not used as a row
        // number itself.
        for (const auto& l : structure.drumNotes[0].layers)
            samples.push_back (structure.regions[(size_t) structure.findRegionRow (l.regions[0])].samplePath);
        return samples;
    }
};

TEST_F (MainViewDrumEdits, MovedLayersGoInAsABlockAndTheEngineGetsTheOrderByGroup)
{
    loadDrums (fourLayerKit());
    focusLayers ({ 0, 1 }, 0);
    recorder->answerStructure ("onDrumLayerOrderChanged", fourLayerKit());
    recorder->clear();
    // The insertion place counts the layers that remain once the moved ones are taken out: 2 and 3
    // remain, and place 2 is behind them, which gives 2, 3, 0, 1.
    groups().onDrumLayersReordered ({ 0, 1 }, 2);

    ASSERT_EQ (recorder->count ("onDrumLayerOrderChanged"), 1);
    // An entry reads group, note, new place: { 1, 38, 2 } says that group 1, so far in layer 0,
    // now stands at place 2.
    const auto& orders = recorder->last ("onDrumLayerOrderChanged").argument<std::vector<DrumLayerGroupOrder>> (0);
    // Layers 2, 3, 0, 1 hold groups 3, 4, 1, 2.
    const std::vector<DrumLayerGroupOrder> expected { { 1, 38, 2 }, { 2, 38, 3 }, { 3, 38, 0 }, { 4, 38, 1 } };
    EXPECT_EQ (orders, expected);
    // Selection and focus travel with the layers and do not stay on the old indices: 0 and 1
    // become 2 and 3, and the focus goes from 0 to 2.
    EXPECT_EQ (state().selectedDrumLayers, (std::vector<int> { 2, 3 }));
    EXPECT_EQ (state().focusedDrumLayer, 2);
}

TEST_F (MainViewDrumEdits, ARefusedMoveRestoresEverythingAndShowsTheOldOrderAgain)
{
    const auto kit = fourLayerKit();
    loadDrums (kit);
    focusLayers ({ 0, 1 }, 1);
    recorder->clear(); // no answer: the engine refuses
    groups().onDrumLayersReordered ({ 0, 1 }, 2);
    ASSERT_EQ (recorder->count ("onDrumLayerOrderChanged"), 1);

    // Sample paths identify layers whatever their index, so equal lists mean that the old order is
    // back.
    EXPECT_EQ (layerSamples (state().instrumentStructure), layerSamples (kit));
    EXPECT_EQ (state().selectedDrumLayers, (std::vector<int> { 0, 1 }));
    EXPECT_EQ (state().focusedDrumLayer, 1);
    // The stored order has to go as well; an entry left behind would still describe the refused
    // move.
    EXPECT_TRUE (state().drumLayerStateStore.layerOrders.empty());
    EXPECT_EQ (groups().getLayerStrip().layerNames,
               (juce::StringArray { "Layer 1", "Layer 2", "Layer 3", "Layer 4" }));
}

TEST_F (MainViewDrumEdits, MovesThatDoNotFitSkipANoteAndSharedGroupsSendTheWholeStructure)
{
    auto kit = fourLayerKit();
    kit.drumNotes[0].layers[3].name = "Rim";
    loadDrums (kit);
    auto& s = state();
    // With both notes selected, one move is tried on 38 and on 40, and the number of layers in
    // each note decides whether it fits there.
    s.handleDrumNotesSelected (38, { 38, 40 });
    s.selectedDrumLayers = { 0, 1 };
    s.focusedDrumLayer = 0;
    recorder->answerStructure ("onDrumLayerOrderChanged", std::nullopt);
    recorder->clear();

    // Insert at 2 fits the four layers of 38 but not the two of 40 (2 > 2 - 2).
    const auto before40 = s.instrumentStructure.drumNotes[1];
    view->onDrumLayerOrderChanged = nullptr; // keep the local result to look at
    groups().onDrumLayersReordered ({ 0, 1 }, 2);
    EXPECT_EQ (s.instrumentStructure.drumNotes[1], before40);
    const auto& moved = s.instrumentStructure.drumNotes[0].layers;
    // The new order is 2, 3, 0, 1. An unnamed layer takes the number of its old place, so the
    // former layer 2 is "Layer 3" although it now comes first; "Rim" keeps its own name.
    EXPECT_EQ (moved[0].name, "Layer 3") << "named by the place before the move";
    EXPECT_EQ (moved[1].name, "Rim");
    EXPECT_EQ (moved[2].name, "Layer 1");

    // Out of range anywhere: nothing at all.
    const auto structure = s.instrumentStructure;
    // Neither note has a layer 7. In the second call one of four layers is taken out of note 38,
    // which leaves 3 as the last insertion place, so 4 fits nowhere.
    groups().onDrumLayersReordered ({ 0, 7 }, 0);
    groups().onDrumLayersReordered ({ 0 }, 4);
    EXPECT_EQ (s.instrumentStructure, structure);

    // Two layers listing one group: the structure goes to the engine whole.
    view = std::make_unique<MainView>();
    recorder = std::make_unique<MainViewCallbackRecorder> (*view);
    auto shared = fourLayerKit();
    // Layer 0 holds group 1 too. An order with one place per group cannot express that, since
    // group 1 would need two places.
    shared.drumNotes[0].layers[1].sourceIndices = { 1, 2 };
    loadDrums (shared);
    focusLayers ({ 3 }, 3);
    recorder->answerStructure ("onRoundRobinStructureChanged", shared);
    groups().onDrumLayersReordered ({ 3 }, 0);
    EXPECT_EQ (recorder->count ("onRoundRobinStructureChanged"), 1);
    EXPECT_EQ (recorder->count ("onDrumLayerOrderChanged"), 0);
}

TEST_F (MainViewDrumEdits, KeysSoundWithTheirVelocityAndNotesAreLimitedInTheList)
{
    loadDrums (fourLayerKit());
    // Velocity is scaled by 127, rounded and kept within 1..127: 0.5 gives 63.5 and so 64, 0.004
    // gives 0.508 and so 1. Zero is raised to 1, because a MIDI note-on with velocity 0 means
    // note-off.
    const std::pair<float, int> velocities[] = { { 0.004f, 1 }, { 0.0f, 1 }, { 0.5f, 64 }, { 1.0f, 127 }, { 3.0f, 127 } };
    for (const auto& [velocity, expected] : velocities)
    {
        recorder->clear();
        groups().onDrumNotePressed (38, velocity);
        ASSERT_EQ (recorder->count ("onAuditionNoteOn"), 1);
        EXPECT_EQ (recorder->last ("onAuditionNoteOn").argument<int> (1), expected) << velocity;
    }
    groups().onDrumNoteReleased (38);
    EXPECT_EQ (recorder->last ("onAuditionNoteOff").argument<int> (0), 38);

    // A note number above the MIDI range is limited, not refused: 200 selects 127.
    groups().onDrumNoteSelected (200);
    EXPECT_EQ (state().selectedDrumNotes, (std::vector<int> { 127 }));
}

TEST_F (MainViewDrumEdits, ASendLevelIsLimitedAndStoredInTheNotesOfTheEdit)
{
    loadDrums (fourLayerKit());
    auto& s = state();
    s.handleDrumNotesSelected (40, { 40 });
    s.selectedDrumNotes.clear(); // no selection: the focused note takes the edit
    recorder->clear();
    groups().onDrumSendLevelChanged (1, -0.2f);
    EXPECT_EQ (s.drumNoteSettingsStates.at (40).sendLevels[1], 0.0f);
    EXPECT_EQ (view->getGroupSettingsPanel().getState().sendLevels[1], 0.0f);

    // The focus is still on 40, but with a selection present the level goes to the selected notes,
    // so 38 gets it too; 1.5 is limited to 1.
    s.selectedDrumNotes = { 38, 40 };
    groups().onDrumSendLevelChanged (2, 1.5f);
    EXPECT_EQ (s.drumNoteSettingsStates.at (38).sendLevels[2], 1.0f);
    EXPECT_EQ (s.drumNoteSettingsStates.at (40).sendLevels[2], 1.0f);
    EXPECT_GE (recorder->count ("onNoteRuntimeSettingsChanged"), 1);

    const auto stored = s.drumNoteSettingsStates;
    // A level out of range is limited, but an index out of range drops the edit. The whole map is
    // compared, so a change to any note would show.
    groups().onDrumSendLevelChanged (4, 0.5f);
    groups().onDrumSendLevelChanged (-1, 0.5f);
    EXPECT_EQ (s.drumNoteSettingsStates, stored);
}

TEST_F (MainViewDrumEdits, TheLayerFocusTakesTheStripsSelection)
{
    loadDrums (fourLayerKit());
    state().handleDrumNotesSelected (38, { 38 });
    groups().getLayerStrip().setLayerNames ({ "a", "b", "c", "d" });
    // The callback below carries only the focused layer 3. Layer 1 can reach the state only from
    // the selection set in the strip here.
    groups().setSelectedDrumLayers ({ 1, 3 }, 3);
    groups().onDrumLayerSelected (3);
    EXPECT_EQ (state().focusedDrumLayer, 3);
    EXPECT_EQ (state().selectedDrumLayers, (std::vector<int> { 1, 3 }));
    std::vector<int> shown;
    for (const auto& row : view->getEditorPanel().getRegionEditTable().rows)
        shown.push_back (row.regionIndex);
    // Layer 1 of this kit holds row 1 and layer 3 row 3, so the table follows the whole layer
    // selection and not just the focus.
    EXPECT_EQ (shown, (std::vector<int> { 1, 3 }));
}
} // namespace
} // namespace velmora::ui::test
