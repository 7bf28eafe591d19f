#include "tests/support/GoldenFiles.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/X11Client.h"
#include "tests/ui/plugineditor/WindowedEditorFixture.h"

namespace velmora::ui::test
{
namespace
{
/** A musician's first minutes in a real window: instruments dropped on it, played from MIDI and from
    the space bar, edited, saved and loaded again. */
class EndToEndDisplay : public WindowedEditorTest
{
protected:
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


    /** The program renders the file with the note held for 2 s (a MIDI file written here); the left
        channel from 0.2 s to 1.8 s, or an empty buffer when it failed. */
    juce::AudioBuffer<float> renderWithTheProgram (const juce::File& program, const juce::File& sfz, int note)
    {
        const auto folder = homeFolder.getChildFile ("render");
        folder.createDirectory();
        juce::MidiMessageSequence track;
        track.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0.0);
        track.addEvent (juce::MidiMessage::noteOff (1, note), 384.0); // 2 s at 96 ticks a beat, 120 bpm
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (96);
        midi.addTrack (track);
        const auto midiFile = folder.getChildFile ("note.mid");
        {
            juce::FileOutputStream out (midiFile);
            out.setPosition (0);
            out.truncate();
            midi.writeTo (out);
        }
        const auto wav = folder.getChildFile ("note.wav");

        // The sanitizer's leak report at exit is not the renderer's answer.
        const velmora::test::ScopedEnvironment quietExit{ { "ASAN_OPTIONS", juce::String ("detect_leaks=0") } };
        juce::ChildProcess child;
        const bool started = child.start (juce::StringArray{ program.getFullPathName(), "--sfz", sfz.getFullPathName(),
                                                             "--midi", midiFile.getFullPathName(), "--wav",
                                                             wav.getFullPathName(), "--rate", "48000" });
        EXPECT_TRUE (started);
        const auto output = started ? child.readAllProcessOutput() : juce::String();
        EXPECT_TRUE (child.waitForProcessToFinish (60000));
        EXPECT_EQ (child.getExitCode(), 0u) << output;

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        if (reader == nullptr || reader->lengthInSamples < (juce::int64) (1.8 * sampleRate))
        {
            ADD_FAILURE() << "no rendering in " << wav.getFullPathName() << "\n" << output;
            return {};
        }
        EXPECT_EQ (reader->sampleRate, sampleRate);
        const auto start = (int) (0.2 * sampleRate), length = (int) (1.6 * sampleRate);
        juce::AudioBuffer<float> audio (1, length);
        reader->read (&audio, 0, length, start, true, false);
        return audio;
    }

    /** One block, as the device renders while the test works the window: the processor refuses a
        start after a longer pause without one (a snapshot or a repaint under the sanitizer takes a
        good part of it), as it would from a stalled device. */
    void audioBlock() { render (*processor, blockSize); }

    void silence()
    {
        for (int i = 0; i < 400 && processor->getEngine().voiceManager.getActiveVoiceCount() > 0; ++i)
            render (*processor, blockSize);
    }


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
    audioBlock();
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


    // The offline renderer plays the saved file an octave up as well.
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getParentDirectory()
                             .getParentDirectory()
                             .getChildFile ("tools/velmora-render");
    if (! program.existsAsFile())
        GTEST_SKIP() << "velmora-render is not built at " << program.getFullPathName()
                     << " (build the velmora_render target): its render of tone-saved.sfz was not checked";
    const auto rendered = renderWithTheProgram (program, saved, 69);
    ASSERT_GT (rendered.getNumSamples(), 0);
    EXPECT_NEAR (cents (measuredFrequency (rendered), 880.0), 0.0, 2.0) << "velmora-render of the saved file";
}

TEST_F (EndToEndDisplay, ADroppedDrumKitPlaysFromAClickOnItsKeyboard)
{
    // A drum kit dropped on the window: note 36 sounds from MIDI input.
    copyData ("tone.wav");
    const auto drums = homeFolder.getChildFile ("instruments/drums.sfz");
    drums.replaceWithText ("// Velmora: Drums\n<region> sample=tone.wav key=36 pitch_keycenter=36 loop_mode=loop_continuous\n");
    dropOnWindow (drums);
    auto& view = editor->getMainView();
    ASSERT_TRUE (view.getEditState().drumModeActive);
    shot ("05-drums-dropped.png");
    EXPECT_GT (blockLevel (midiOf ({ { 0, juce::MidiMessage::noteOn (1, 36, 0.8f) } })), 0.01f);
    render (*processor, blockSize, midiOf ({ { 0, juce::MidiMessage::noteOff (1, 36) } }));
    silence();
    ASSERT_LT (blockLevel(), 1.0e-4f);

    // A press on key 36 of the drum keyboard, through the window's peer: sound in the next block. A
    // running device renders while the press selects the key and updates the panels, which under the
    // sanitizers can take longer than the processor waits for a callback before it refuses a start:
    // a block just before the audition starts stands in for it.
    const auto audition = view.onAuditionNoteOn;
    ASSERT_TRUE (audition != nullptr);
    int auditions = 0;
    view.onAuditionNoteOn = [this, audition, &auditions] (int note, int velocity)
    {
        ++auditions;
        audioBlock();
        audition (note, velocity);
    };
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0)
        << "a modal component would take the press";
    auto& keyboard = view.getGroupsPanel().getDrumKeyboard();
    ASSERT_TRUE (keyboard.isShowing());
    const auto key = keyboard.getRectangleForKey (36);
    ASSERT_TRUE (keyboard.getLocalBounds().toFloat().contains (key.getCentre())) << "key 36 is on screen";
    const auto at = editor->localPointToGlobal (editor->getLocalPoint (&keyboard, key.getCentre())).roundToInt();

    // The press comes from the X server's own pointer (XTest), as a user's does: a press handed to the
    // peer directly is released by the next real motion event the server reports without the button.
    velmora::test::x11::Client x;
    if (! x.isConnected())
        GTEST_SKIP() << "no X display to press the key through";
    const auto pump = [] { pumpMessages (60); };
    x.movePointer (at.x, at.y);
    pump();
    audioBlock();
    x.setButton (true);
    pump();
    EXPECT_EQ (auditions, 1) << "the press starts one audition";
    EXPECT_GT (blockLevel(), 0.01f) << "the pressed key sounds in the next block";
    shot ("06-drum-key-pressed.png");

    // Its release stops it (the region loops: only the release ends it).
    x.setButton (false);
    pump();
    silence();
    EXPECT_LT (blockLevel(), 1.0e-4f) << "the released key stops";
    EXPECT_EQ (processor->getEngine().voiceManager.getActiveVoiceCount(), 0);
    shot ("07-drum-key-released.png");
}
} // namespace
} // namespace velmora::ui::test
