#pragma once

#include "tests/ui/plugineditor/EditorFixture.h"
#include "tests/ui/plugineditor/ScriptedChooser.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/ValueBoxTyping.h"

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

    IsolatedHome isolated;
    const juce::File& homeFolder = isolated.folder;
    std::shared_ptr<ScriptedChooser::Script> chooser = std::make_shared<ScriptedChooser::Script>();
    std::unique_ptr<plugin::VelmoraAudioProcessor> processor;
    std::unique_ptr<VelmoraAudioProcessorEditor> editor;
};
} // namespace velmora::ui::test
