// Keys typed right after the program's own file chooser closes, under a window manager: the chooser the
// standalone shows on a desktop without a native dialog program (JUCE's file browser in a window of its
// own), opened from the File menu with real clicks, closed by Cancel or by picking a file, and then the
// first keystrokes into the library search field or the group's key range.

#include "settings/interface/FileDialogSettings.h"
#include "tests/ui/plugineditor/DesktopWindowFixture.h"
#include "tests/ui/support/ValueBoxTyping.h"

namespace velmora::ui::test
{
namespace
{
class ChooserFocusDisplay : public DesktopWindowTest
{
protected:
    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        if (! hasDisplay() || ! x.isConnected())
            GTEST_SKIP() << "no display";
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "a native file dialog program is installed: the program's own chooser is not shown";
        manager = std::make_unique<velmora::test::x11::WindowManager>();
        VELMORA_REQUIRE_WINDOW_MANAGER (*manager);
        processor = makePrepared (sampleRate, blockSize);
        writeSine ("sine.wav", 440.0);
        loadSfz (*processor, "<group> group_label=Lead\n<region> sample=sine.wav lokey=36 hikey=96\n");

        // The chooser opens in the folder that holds the instrument to pick.
        instruments = files.getFolder().getChildFile ("instruments");
        instruments.createDirectory();
        writeSine ("other.wav", 220.0).moveFileTo (instruments.getChildFile ("other.wav"));
        instruments.getChildFile ("other.sfz").replaceWithText ("<group> group_label=Other\n<region> sample=other.wav\n");
        file_dialog_settings::saveLastFolder (file_dialog_settings::DialogKind::openFile, instruments);

        editor = makeEditor (*processor); // the desktop's choosers, as the standalone has them
        showEditorInWindow();
        if (! IsSkipped())
            waitUntilPlaced (*window);
    }

    void TearDown() override
    {
        closeValueBoxEntry();
        if (auto* box = openChooser())
            box->exitModalState (0);
        pumpMessages (50);
        DesktopWindowTest::TearDown();
    }

    /** Waits until the window stays where it is (the window manager has placed it). */
    void waitUntilPlaced (juce::Component& topLevel)
    {
        int still = 0;
        auto last = placed (topLevel);
        for (int waited = 0; waited < 3000 && still < 5; waited += 20)
        {
            settle (20);
            const auto now = placed (topLevel);
            still = now.has_value() && last.has_value() && now->x == last->x && now->y == last->y ? still + 1 : 0;
            last = now;
        }
        EXPECT_GE (still, 5) << "the window did not settle";
    }

    /** A key every 80 ms, the program running meanwhile. */
    void typeAtAUsersPace (const std::string& text)
    {
        for (const char character : text)
        {
            settle (80);
            x.type (std::string (1, character));
        }
        settle (300);
    }

    /** The chooser's window while it shows. */
    static juce::FileChooserDialogBox* openChooser()
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i));
                box != nullptr && box->isVisible())
                return box;
        return nullptr;
    }

    template <typename Type>
    static Type* findChild (juce::Component& parent, const std::function<bool (Type&)>& matches)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
                return typed;
            if (auto* inner = findChild<Type> (*child, matches))
                return inner;
        }
        return nullptr;
    }

    static juce::TextButton* buttonOf (juce::Component& box, const juce::String& text)
    {
        return findChild<juce::TextButton> (box, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
    }

    /** File > Load SFZ clicked as a user does; the chooser's window once it shows (null when none did). */
    juce::FileChooserDialogBox* openTheChooserFromTheFileMenu()
    {
        auto& view = editor->getMainView();
        clickCentre (view.getFileButton());
        settle (200);
        auto& menu = view.getFileMenu();
        EXPECT_TRUE (menu.isShowing()) << "the File menu did not open";
        click (menu, menu.getItemBounds (FileMenuDropdown::Item::load).getCentre());
        juce::FileChooserDialogBox* box = nullptr;
        for (int waited = 0; waited < 3000 && (box == nullptr || ! box->isShowing()); waited += 20)
        {
            settle (20);
            box = openChooser();
        }
        if (box != nullptr)
            waitUntilPlaced (*box);
        return box;
    }

    /** Picks the instrument in the chooser's list with a click and confirms with its Open button. */
    void pickTheInstrument (juce::FileChooserDialogBox& box)
    {
        auto* list = findChild<juce::FileListComponent> (box, [] (juce::FileListComponent&) { return true; });
        ASSERT_NE (list, nullptr);
        // The list is filled by a thread of the browser's own.
        int row = -1;
        for (int waited = 0; waited < 3000 && row < 0; waited += 20)
        {
            settle (20);
            const auto& contents = list->directoryContentsList;
            for (int i = 0; i < contents.getNumFiles(); ++i)
                if (contents.getFile (i).getFileName() == "other.sfz")
                    row = i;
        }
        ASSERT_GE (row, 0) << "the chooser does not list the instrument";
        click (*list, list->getRowPosition (row, true).getCentre());
        settle (200);
        auto* open = buttonOf (box, "Open");
        ASSERT_NE (open, nullptr);
        ASSERT_TRUE (open->isEnabled()) << "the click did not select the instrument";
        clickCentre (*open);
    }

    juce::File instruments;
};

TEST_F (ChooserFocusDisplay, KeysTypedRightAfterTheFileChooserClosesReachTheTextFieldUnderAWindowManager)
{
    enum class Field
    {
        librarySearch,
        keyRangeLow
    };
    struct Case
    {
        const char* name;
        bool pickAFile; // else Cancel
        Field field;
        const char* typed;
    };
    const Case cases[] = {
        { "cancel_search", false, Field::librarySearch, "strings" },
        { "cancel_key_range", false, Field::keyRangeLow, "48" },
        { "pick_search", true, Field::librarySearch, "piano" },
        { "pick_key_range", true, Field::keyRangeLow, "40" },
    };

    auto& view = editor->getMainView();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The field's panel shows before the chooser opens: the library for the search, else the groups.
        if (view.getLibrarySearchEditor().isShowing() != (c.field == Field::librarySearch))
        {
            view.getLibraryButton().onClick();
            settle (300);
        }
        view.getLibrarySearchEditor().clear();

        auto* box = openTheChooserFromTheFileMenu();
        ASSERT_NE (box, nullptr) << "no file chooser opened";
        saveSnapshot (paintSnapshot (*box), std::string (c.name) + "_chooser");

        if (c.pickAFile)
            pickTheInstrument (*box);
        else
        {
            auto* cancel = buttonOf (*box, "Cancel");
            ASSERT_NE (cancel, nullptr);
            clickCentre (*cancel);
        }

        // Straight on: a click into the field as soon as the chooser has gone (before the window manager
        // has handed the keyboard back), then the keys at a typist's pace.
        juce::String shown;
        if (c.field == Field::librarySearch)
        {
            auto& search = view.getLibrarySearchEditor();
            ASSERT_TRUE (search.isShowing());
            clickCentre (search);
            typeAtAUsersPace (c.typed);
            shown = search.getText();
        }
        else
        {
            auto& low = view.getGroupSettingsPanel().keyRangeField.lowControl;
            ASSERT_TRUE (low.isShowing());
            clickCentre (low, 3); // a right-click opens the typed entry
            typeAtAUsersPace (c.typed);
            auto* entry = ValueEditDialog::getCurrent();
            EXPECT_NE (entry, nullptr) << "the key range's typed entry closed before the keys were typed";
            shown = entry != nullptr ? entry->getEditor().getText() : juce::String();
        }
        EXPECT_EQ (shown, c.typed) << "keys typed right after the chooser closed were lost";
        EXPECT_EQ (openChooser(), nullptr) << "the chooser's window still shows";
        saveSnapshot (paintSnapshot (*window), std::string (c.name) + "_typed");
        closeValueBoxEntry();

        if (c.pickAFile)
        {
            for (int waited = 0; waited < 10000 && editor->getFileCommands().isLoading(); waited += 20)
                settle (20);
            EXPECT_EQ (processor->getLoadedSfzFile().getFileName(), "other.sfz") << "the picked instrument did not open";
        }
        settle (200);
    }
}
} // namespace
} // namespace velmora::ui::test
