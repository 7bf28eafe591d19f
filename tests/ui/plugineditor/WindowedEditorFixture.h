#pragma once

#include "tests/ui/plugineditor/EditorFixture.h"
#include "tests/ui/plugineditor/ScriptedChooser.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/ValueBoxTyping.h"

#include <optional>

namespace velmora::ui::test
{
/** The standalone's window on a (virtual) screen: a real processor with whole samples in memory and its
    editor on the desktop, the scripted chooser answering its file questions, in a home folder of its
    own. Skips without a display. */
class WindowedEditorTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
        processor = makePrepared (sampleRate, blockSize);
        processor->setSampleLoadingMode (engine::SampleLoadingMode::fullLoad, nullptr);
        editor = std::make_unique<VelmoraAudioProcessorEditor> (*processor, scriptedEditorOptions (chooser));
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        pumpMessages (100);
        folder = homeFolder.getChildFile ("instruments");
        folder.createDirectory();
        writeSine ("sine.wav", 440.0, 4800).copyFileTo (folder.getChildFile ("sine.wav"));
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

    MainView& view() { return editor->getMainView(); }
    MainViewEditState& state() { return editor->getMainView().getEditState(); }

    /** A file of the text in the instruments folder. */
    juce::File write (const juce::String& name, const juce::String& text)
    {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    }

    /** Opens the files as a drop or the command line does, and runs the editor's ticks until the load has
        finished (10 s at most); how the open ended, if it did. */
    std::optional<FileCommands::OpenResult> openAndWait (const juce::Array<juce::File>& files)
    {
        std::optional<FileCommands::OpenResult> reported;
        editor->openInstrumentFiles (files, [&reported] (const FileCommands::OpenResult& r) { reported = r; });
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        do
        {
            pumpMessages (5);
            editor->runTimerTick();
        } while (editor->getFileCommands().isLoading() && juce::Time::getMillisecondCounter() < until);
        editor->runTimerTick();
        pumpMessages (20);
        return reported;
    }

    IsolatedHome isolated;
    const juce::File& homeFolder = isolated.folder;
    std::shared_ptr<ScriptedChooser::Script> chooser = std::make_shared<ScriptedChooser::Script>();
    std::unique_ptr<plugin::VelmoraAudioProcessor> processor;
    std::unique_ptr<VelmoraAudioProcessorEditor> editor;
    juce::File folder; // homeFolder's "instruments", with a 440 Hz "sine.wav"
};
} // namespace velmora::ui::test
