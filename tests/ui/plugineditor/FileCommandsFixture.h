#pragma once

#include "tests/support/GoldenFiles.h"
#include "tests/ui/plugineditor/EditorFixture.h"
#include "tests/ui/plugineditor/ScriptedChooser.h"
#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"

namespace velmora::ui::test
{
/** A real processor (whole samples in memory) and its editor with the scripted chooser, in a home
    folder of its own. */
class FileCommandsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = makePrepared (sampleRate, blockSize);
        // Whole samples in memory: with no audio device nothing would stream the rest in time.
        processor->setSampleLoadingMode (engine::SampleLoadingMode::fullLoad, nullptr);
        auto options = scriptedEditorOptions (chooser);
        options.linkOpener = [this] (const juce::URL& url)
        {
            openedLinks.add (url.toString (true));
            return true;
        };
        editor = std::make_unique<VelmoraAudioProcessorEditor> (*processor, options);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        EditorTest::TearDown();
    }

    /** The committed tone instrument and its sample, copied into the test's folder. */
    juce::File copyTone (const juce::String& name = "tone.sfz")
    {
        const auto folder = homeFolder.getChildFile ("instruments");
        folder.createDirectory();
        velmora::test::testDataFile ("ui/tone.wav").copyFileTo (folder.getChildFile ("tone.wav"));
        const auto sfz = folder.getChildFile (name);
        velmora::test::testDataFile ("ui/tone.sfz").copyFileTo (sfz);
        return sfz;
    }

    /** Runs the editor's ticks and the message loop until no load runs (10 s at most). */
    void finishLoads()
    {
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (editor->getFileCommands().isLoading() && juce::Time::getMillisecondCounter() < until)
        {
            pumpMessages (5);
            editor->runTimerTick();
        }
        ASSERT_FALSE (editor->getFileCommands().isLoading()) << "the load never finished";
        editor->runTimerTick();
    }

    void finishExports()
    {
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (editor->getFileCommands().isExporting() && juce::Time::getMillisecondCounter() < until)
            pumpMessages (5);
        ASSERT_FALSE (editor->getFileCommands().isExporting()) << "the export never finished";
    }

    void drop (const juce::File& file) { editor->filesDropped ({ file.getFullPathName() }, 10, 10); }


    juce::String toastText() { return editor->getMainView().getToast().getMessage(); }

    IsolatedHome isolated;
    const juce::File& homeFolder = isolated.folder;
    std::shared_ptr<ScriptedChooser::Script> chooser = std::make_shared<ScriptedChooser::Script>();
    juce::StringArray openedLinks;
    std::unique_ptr<plugin::VelmoraAudioProcessor> processor;
    std::unique_ptr<VelmoraAudioProcessorEditor> editor;
};
/** The same with the editor shown in a window of its own; skips without a display. */
class WindowedFileCommandsTest : public FileCommandsTest
{
protected:
    void SetUp() override
    {
        FileCommandsTest::SetUp();
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        pumpMessages (50);
    }

    void TearDown() override
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        FileCommandsTest::TearDown();
    }
};
} // namespace velmora::ui::test
