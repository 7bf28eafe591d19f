// What the window says when a service it hands work to is missing, as a user meets it in a real
// window: the About box, the library download with no server, the desktop opener missing (no
// browser, no file manager), the sample editor not yet chosen, and "<<" / ">>" over a folder of
// instruments of several formats.

#include "tests/support/GoldenFiles.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Sf2Writer.h"
#include "tests/ui/plugineditor/ScriptedChooser.h"
#include "tests/ui/plugineditor/WindowedEditorFixture.h"
#include "tests/ui/support/Snapshot.h"
#include "ui/library/LibraryBankMenuDropdown.h"
#include "ui/plugineditor/SampleEditorHandOff.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace velmora::ui::test
{
namespace
{
using ::testing::HasSubstr;
using ::testing::Not;

class EditorMessagesDisplay : public WindowedEditorTest
{
protected:
    juce::String toastText() { return view().getToast().isVisible() ? view().getToast().getMessage() : juce::String(); }

    /** Pumps the message loop (and the editor's tick) until the predicate holds, 10 s at most. */
    bool pumpUntil (const std::function<bool()>& done)
    {
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (! done() && juce::Time::getMillisecondCounter() < until)
        {
            pumpMessages (10);
            editor->runTimerTick();
        }
        return done();
    }

    void finishLoads()
    {
        ASSERT_TRUE (pumpUntil ([this] { return ! editor->getFileCommands().isLoading(); }));
        editor->runTimerTick();
        pumpMessages (20);
    }

    void shot (const std::string& name) { snapshot (*editor, name); }

    /** The texts of the dialog's visible buttons, left to right. */
    juce::StringArray visibleDialogButtons()
    {
        auto& dialog = editor->getDialog();
        std::vector<SfzConfirmDialog::DialogButton*> buttons{ &dialog.getConfirmButton(), &dialog.getSecondaryButton(), &dialog.getCancelButton() };
        std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
        juce::StringArray texts;
        for (auto* b : buttons)
            if (b->isVisible())
                texts.add (b->getButtonText());
        return texts;
    }

};

TEST_F (EditorMessagesDisplay, TheAboutBoxShowsOnlyButtonsThatSaySomething)
{
    view().onAboutRequested();
    ASSERT_TRUE (editor->getDialog().isVisible());
    EXPECT_EQ (visibleDialogButtons(), juce::StringArray ({ "OK", "Website" }));
    for (const auto& text : visibleDialogButtons())
        EXPECT_TRUE (text.isNotEmpty());
    shot ("about");
    editor->getDialog().confirm();
    EXPECT_FALSE (editor->getDialog().isVisible());
}

TEST_F (EditorMessagesDisplay, DownloadWithNoServerSaysSoAndWhereToSetIt)
{
    view().onDownloadLibraryRequested();
    ASSERT_TRUE (pumpUntil ([this] { return editor->getDialog().isVisible(); }));
    const auto message = editor->getDialog().getMessage().toStdString();
    EXPECT_THAT (message, HasSubstr ("No download server is set"));
    EXPECT_THAT (message, HasSubstr ("\"serverBase\" of the section \"Network\""));
    EXPECT_THAT (message, HasSubstr ("settings.xml"));
    EXPECT_THAT (message, Not (HasSubstr ("not a valid"))) << "the library is not to blame";
    shot ("download_without_server");
}

TEST_F (EditorMessagesDisplay, WithNoOpenerTheManualTheWebsiteAndShowLocationSayWhatToOpen)
{
    // No xdg-open on the PATH: as on a desktop without a browser or file manager.
    velmora::test::TempFolder emptyBin;
    const velmora::test::ScopedEnvironment noOpener{ { "PATH", emptyBin.getFolder().getFullPathName() } };

    view().onUserManualRequested();
    ASSERT_TRUE (pumpUntil ([this] { return toastText().isNotEmpty(); }));
    EXPECT_THAT (toastText().toStdString(), HasSubstr ("Could not open https://"));
    EXPECT_THAT (toastText().toStdString(), HasSubstr ("xdg-open"));
    shot ("manual_without_opener");

    view().getToast().setVisible (false);
    view().onAboutRequested();
    editor->getDialog().getSecondaryButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return toastText().isNotEmpty(); }));
    EXPECT_THAT (toastText().toStdString(), HasSubstr ("Could not open https://"));

    // "Show location" of a library patch names the folder it could not show.
    view().getToast().setVisible (false);
    const auto library = isolated.folder.getChildFile ("Library");
    library.getChildFile ("Keys").createDirectory();
    library.getChildFile ("Keys/piano.sfz").replaceWithText ("<region> sample=piano.wav\n");
    auto settings = view().getLibraryTable().settings;
    settings.path = library;
    view().setLibrarySettings (settings, true);
    view().getLibraryButton().onClick();
    auto& table = view().getLibraryTable();
    ASSERT_TRUE (pumpUntil ([&] { return ! table.isScanning() && ! table.visibleRows.empty(); }));
    table.showBankMenu (table.localPointToGlobal (juce::Point<int> (200, 53)), 0);
    ASSERT_NE (table.getBankMenu(), nullptr);
    table.getBankMenu()->onShowLocationChosen();
    ASSERT_TRUE (pumpUntil ([this] { return toastText().isNotEmpty(); }));
    EXPECT_THAT (toastText().toStdString(), HasSubstr ("Could not open " + library.getChildFile ("Keys").getFullPathName().toStdString()));
    shot ("show_location_without_opener");
}

TEST_F (EditorMessagesDisplay, TheFirstHandOffAsksForTheSampleEditorAndGoesOn)
{
    writeSine ("sine.wav", 440.0);
    loadSfz (*processor, "<region> sample=sine.wav lokey=0 hikey=127\n");
    editor->takeInstrumentFromProcessor();
    ASSERT_TRUE (SampleEditorHandOff::getProgram().isEmpty());

    // The "program": a script that notes the file it was given.
    const auto handedTo = isolated.folder.getChildFile ("handed.txt");
    const auto program = isolated.folder.getChildFile ("bin/sample-editor");
    program.getParentDirectory().createDirectory();
    program.replaceWithText ("#!/bin/sh\necho \"$1\" > '" + handedTo.getFullPathName() + "'\n", false, false, "\n");
    ::chmod (program.getFullPathName().toRawUTF8(), 0755);
    chooser->answers.push_back (program);

    view().onOpenInKestrelleRequested();
    ASSERT_EQ (chooser->questions.size(), 1u) << "asked for the program";
    EXPECT_EQ (chooser->questions[0].title, "Choose the Sample Editor Program");
    EXPECT_EQ (SampleEditorHandOff::getProgram(), program.getFullPathName()) << "stored where the hand-off reads it";
    ASSERT_TRUE (pumpUntil ([&] { return handedTo.existsAsFile() && handedTo.loadFileAsString().contains (".sfz"); }))
        << toastText();
    EXPECT_THAT (toastText().toStdString(), Not (HasSubstr ("settings.xml")));

    // Once chosen, it is not asked for again.
    handedTo.deleteFile();
    view().onOpenInKestrelleRequested();
    EXPECT_EQ (chooser->questions.size(), 1u);
    EXPECT_TRUE (pumpUntil ([&] { return handedTo.existsAsFile(); }));
    shot ("handed_off");

    // A program that has gone is asked for again; cancelling the question hands nothing over.
    program.deleteFile();
    handedTo.deleteFile();
    view().onOpenInKestrelleRequested();
    EXPECT_EQ (chooser->questions.size(), 2u);
    pumpMessages (200);
    EXPECT_FALSE (handedTo.existsAsFile());

    // Settings changes it: the chosen program is stored and confirmed, nothing is handed over.
    const auto other = isolated.folder.getChildFile ("bin/other-editor");
    other.replaceWithText ("#!/bin/sh\n", false, false, "\n");
    ::chmod (other.getFullPathName().toRawUTF8(), 0755);
    chooser->answers.push_back (other);
    view().getSettingsMenu().onSampleEditor();
    ASSERT_EQ (chooser->questions.size(), 3u);
    EXPECT_EQ (chooser->questions.back().title, "Choose the Sample Editor Program");
    EXPECT_EQ (SampleEditorHandOff::getProgram(), other.getFullPathName());
    EXPECT_THAT (toastText().toStdString(), HasSubstr ("Sample editor: " + other.getFullPathName().toStdString()));
}

TEST_F (EditorMessagesDisplay, PreviousAndNextStepThroughEveryFormatOfTheFolderAndWrap)
{
    // A folder of its own: the fixture's instruments folder holds a sample of its own.
    const auto formats = isolated.folder.getChildFile ("formats");
    formats.createDirectory();
    velmora::test::testDataFile ("ui/tone.wav").copyFileTo (formats.getChildFile ("tone.wav"));
    velmora::test::testDataFile ("ui/tone.sfz").copyFileTo (formats.getChildFile ("a tone.sfz"));
    auto spec = velmora::test::wholeAndSplitSoundFont();
    spec.presets.pop_back(); // one preset: it opens without asking
    const auto bytes = velmora::test::writeSf2 (spec);
    formats.getChildFile ("b bank.sf2").replaceWithData (bytes.data(), bytes.size());
    formats.getChildFile ("c broken.nki").replaceWithText ("not a Kontakt file");
    formats.getChildFile ("d preset.dspreset")
        .replaceWithText ("<DecentSampler><groups><group><sample path=\"tone.wav\" rootNote=\"69\" loNote=\"0\" "
                          "hiNote=\"127\"/></group></groups></DecentSampler>");
    formats.getChildFile ("notes.txt").replaceWithText ("not an instrument");

    editor->filesDropped ({ formats.getChildFile ("a tone.sfz").getFullPathName() }, 10, 10);
    finishLoads();
    ASSERT_EQ (processor->getLoadedSfzFile(), formats.getChildFile ("a tone.sfz"));

    struct Step
    {
        int delta;
        const char* opened; // the file now playing
        const char* toast;  // the start of the message shown; empty: none
    };
    const Step steps[] = {
        { +1, "b bank.sf2", "" },
        { +1, "b bank.sf2", "Could not open c broken.nki: " }, // says why, and what played stays
        { +1, "d preset.dspreset", "" },                        // the next step passes the broken file
        { +1, "a tone.sfz", "" },                               // wraps at the end
        { -1, "d preset.dspreset", "" },                        // and at the start
        { -1, "d preset.dspreset", "Could not open c broken.nki: " },
        { -1, "b bank.sf2", "" },
    };
    juce::String opened = "a tone.sfz";
    int n = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE ("step " + std::to_string (++n));
        view().getToast().setVisible (false);
        const auto before = processor->getEngine().getInstrument();
        (step.delta > 0 ? view().getNextFileButton() : view().getPreviousFileButton()).onClick();
        finishLoads();
        const bool changed = processor->getEngine().getInstrument() != before;
        EXPECT_EQ (changed, juce::String (step.opened) != opened);
        opened = step.opened;
        const auto name = juce::File::createFileWithoutCheckingPath (step.opened).getFileNameWithoutExtension();
        EXPECT_THAT (view().getProjectNameHeader().getProjectName().toStdString(), HasSubstr (name.fromFirstOccurrenceOf (" ", false, false).toStdString()));
        if (*step.toast != 0)
            EXPECT_THAT (toastText().toStdString(), HasSubstr (step.toast));
        else
            EXPECT_EQ (toastText(), "");
        shot ("step" + std::to_string (n));
    }
}
// An error stays until it is clicked or the next action, and goes with Escape wherever the keyboard is
// in the window: the key through the window's peer, as the keyboard's own.
TEST_F (EditorMessagesDisplay, EscapePutsAnErrorAwayWhereverTheKeyboardIs)
{
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    editor->toFront (true);
    pumpMessages (200);
    auto& search = view().getLibrarySearchEditor();
    struct Case
    {
        const char* name;
        bool inLibrary;
        juce::Component* focused;
    };
    const Case cases[] = {
        { "groups view", false, &view() },
        { "library table", true, &view().getLibraryTable() },
        { "search field", true, &search },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (search.isShowing() != c.inLibrary)
        {
            view().getLibraryButton().onClick();
            pumpMessages (300);
        }
        search.setText ("str", false);
        c.focused->grabKeyboardFocus();
        pumpMessages (50);
        ASSERT_TRUE (c.focused->hasKeyboardFocus (false));

        view().showToast ("Could not write \"/media/usb/Kit.sfz\": the disk is full. Free some space and save again.", true);
        pumpMessages (100);
        ASSERT_TRUE (view().getToast().isVisible());
        if (c.focused == &view())
            snapshot (view().getToast(), "error_toast");
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessages (100);
        EXPECT_FALSE (view().getToast().isVisible()) << "Escape left the message";
        if (c.inLibrary)
            EXPECT_EQ (search.getText(), "str") << "the Escape that put the message away also cleared the search";
    }
}
} // namespace
} // namespace velmora::ui::test
