#pragma once

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"
#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

#include <deque>
#include <memory>
#include <vector>

namespace velmora::ui::test
{
/** The file commands' chooser in tests: each question is kept and answered at once with the next
    queued file, or cancelled when none waits. */
class ScriptedChooser final : public FileChooserPort
{
public:
    struct Script
    {
        std::vector<Question> questions;
        std::deque<juce::File> answers;
    };
    explicit ScriptedChooser (std::shared_ptr<Script> s) : script (std::move (s)) {}

    void ask (const Question& question, Answer answer) override
    {
        script->questions.push_back (question);
        juce::Array<juce::File> files;
        if (! script->answers.empty())
        {
            files.add (script->answers.front());
            script->answers.pop_front();
        }
        answer (files);
    }

private:
    std::shared_ptr<Script> script;
};

/** An editor's options for tests: no timer, a 1920 x 1200 display, the script's chooser. */
inline VelmoraAudioProcessorEditor::Options scriptedEditorOptions (std::shared_ptr<ScriptedChooser::Script> script)
{
    VelmoraAudioProcessorEditor::Options options;
    options.startTimer = false;
    options.displayArea = [] { return juce::Rectangle<int> (0, 0, 1920, 1200); };
    options.makeChooser = [script] { return std::make_unique<ScriptedChooser> (script); };
    return options;
}

/** A home folder of its own: the settings, the Trash and the sample editor's exchange folder lie in it. */
struct IsolatedHome
{
    velmora::test::TempFolder temp;
    const juce::File folder = temp.getFolder();
    velmora::test::ScopedEnvironment environment{
        { "HOME", folder.getFullPathName() },
        { "XDG_CONFIG_HOME", folder.getChildFile (".config").getFullPathName() },
        { "XDG_DATA_HOME", folder.getChildFile (".local/share").getFullPathName() },
        { "XDG_CACHE_HOME", folder.getChildFile (".cache").getFullPathName() }
    };
};
} // namespace velmora::ui::test
