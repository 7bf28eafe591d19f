#include "tests/support/GoldenFiles.h"
#include "tests/ui/plugineditor/ScriptedChooser.h"
#include "tests/ui/plugineditor/EditorFixture.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/ValueBoxTyping.h"

namespace velmora::ui::test
{
namespace
{
/** A musician's first minutes in a real window: instruments dropped on it, played from MIDI and from
    the space bar, edited, saved and loaded again. */
class EndToEndDisplay : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
        processor = makePrepared (sampleRate, blockSize);
        processor->setSampleLoadingMode (engine::SampleLoadingMode::fullLoad, nullptr);
        auto options = scriptedEditorOptions (chooser);
        editor = std::make_unique<VelmoraAudioProcessorEditor> (*processor, options);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        pumpMessages (100);
    }

    void TearDown() override
    {
        closeValueBoxEntry();
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    juce::File copyData (const juce::String& name)
    {
        const auto target = homeFolder.getChildFile ("instruments").getChildFile (name);
        target.getParentDirectory().createDirectory();
        velmora::test::testDataFile ("ui/" + name).copyFileTo (target);
        return target;
    }

    void dropOnWindow (const juce::File& file)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        juce::ComponentPeer::DragInfo info;
        info.files.add (file.getFullPathName());
        info.position = { 700, 500 };
        peer->handleDragMove (info);
        peer->handleDragDrop (info);
        finishLoads();
    }

    void finishLoads()
    {
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        do
        {
            pumpMessages (5);
            editor->runTimerTick();
        } while (editor->getFileCommands().isLoading() && juce::Time::getMillisecondCounter() < until);
        ASSERT_FALSE (editor->getFileCommands().isLoading());
        editor->runTimerTick();
        pumpMessages (30);
    }

    void shot (const juce::String& name)
    {
        EXPECT_TRUE (saveSnapshotAs (paintSnapshot (*editor), "EndToEnd", name).existsAsFile());
    }

    /** The level of a block rendered with these MIDI events. */
    float blockLevel (juce::MidiBuffer midi = {})
    {
        const auto block = render (*processor, blockSize, midi);
        return std::max (block.getMagnitude (0, 0, blockSize), block.getMagnitude (1, 0, blockSize));
    }


    void silence()
    {
        for (int i = 0; i < 400 && processor->getEngine().voiceManager.getActiveVoiceCount() > 0; ++i)
            render (*processor, blockSize);
    }


    IsolatedHome isolated;
    const juce::File& homeFolder = isolated.folder;
    std::shared_ptr<ScriptedChooser::Script> chooser = std::make_shared<ScriptedChooser::Script>();
    std::unique_ptr<plugin::VelmoraAudioProcessor> processor;
    std::unique_ptr<VelmoraAudioProcessorEditor> editor;
};

TEST_F (EndToEndDisplay, DropPlayEditSaveAndLoadAgain)
{
    // A dropped tone opens and plays from MIDI input.
    const auto tone = copyData ("tone.sfz");
    copyData ("tone.wav");
    dropOnWindow (tone);
    auto& view = editor->getMainView();
    EXPECT_EQ (processor->getLoadedSfzFile(), tone);
    EXPECT_EQ (view.getProjectNameHeader().getProjectName(), "tone");
    shot ("01-tone-dropped.png");
    EXPECT_NEAR (cents (playedFrequency (*processor, 69), 440.0), 0.0, 2.0);

    // The space bar auditions the focused region: sound in the next block, silence after its release.
    silence();
    bool spaceDown = false;
    view.setSpaceKeyQuery ([&spaceDown] { return spaceDown; }); // synthetic keys leave the X key state alone
    auto& table = view.getEditorPanel().getRegionEditTable();
    ASSERT_FALSE (table.rows.empty());
    table.selectionState.primaryRegionIndex = table.rows.front().regionIndex;
    view.grabKeyboardFocus();
    pumpMessages (30);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    spaceDown = true;
    peer->handleKeyUpOrDown (true);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey));
    pumpMessages (30);
    EXPECT_TRUE (view.isRegionAuditionActive());
    EXPECT_GT (blockLevel(), 0.01f) << "the space bar auditions the region";
    shot ("02-space-audition.png");
    spaceDown = false;
    peer->handleKeyUpOrDown (false);
    pumpMessages (30);
    EXPECT_FALSE (view.isRegionAuditionActive());
    silence();
    EXPECT_LT (blockLevel(), 1.0e-4f) << "its release stops it";

    // Transpose 12 typed into the group settings is heard an octave up.
    typeIntoValueBox (view.getGroupSettingsPanel().transposeField.control, "12");
    editor->flushAllPendingEdits();
    shot ("03-transpose-12.png");
    EXPECT_NEAR (cents (playedFrequency (*processor, 69), 880.0), 0.0, 2.0);

    // Save As, then Load SFZ of the saved file: it still plays an octave up.
    const auto saved = tone.getParentDirectory().getChildFile ("tone-saved.sfz");
    chooser->answers.push_back (saved);
    view.onSaveAsRequested();
    ASSERT_TRUE (saved.existsAsFile());
    chooser->answers.push_back (saved);
    view.onLoadSfzRequested();
    finishLoads();
    EXPECT_EQ (processor->getLoadedSfzFile(), saved);
    EXPECT_EQ (view.getProjectNameHeader().getProjectName(), "tone-saved");
    shot ("04-saved-and-loaded.png");
    EXPECT_NEAR (cents (playedFrequency (*processor, 69), 880.0), 0.0, 2.0);

    // A drum kit dropped next: note 36 sounds.
    const auto drums = tone.getParentDirectory().getChildFile ("drums.sfz");
    drums.replaceWithText ("// Velmora: Drums\n<region> sample=tone.wav key=36 pitch_keycenter=36\n");
    dropOnWindow (drums);
    EXPECT_TRUE (view.getEditState().drumModeActive);
    shot ("05-drums-dropped.png");
    EXPECT_GT (blockLevel (midiOf ({ { 0, juce::MidiMessage::noteOn (1, 36, 0.8f) } })), 0.01f);
}
} // namespace
} // namespace velmora::ui::test
