// The standalone program's window as a window manager and a user meet it, on the display the test
// command gives (a 1920 x 1200 virtual screen): its title, the size limits it gives the window manager,
// and the sizes it takes when asked for more than the screen or resized from outside, its frame included.
// A window manager of Debian's (twm) runs for the test when none does.

#include "tests/programs/AudioMidiSettingsDialog.h"
#include "tests/programs/StandaloneProgram.h"
#include "tests/support/GoldenFiles.h"
#include "tests/support/Sf2Writer.h"
#include "tests/support/X11Client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace velmora::test
{
namespace
{
constexpr int designWidth = 1500, designHeight = 1006;

class StandaloneProgramWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() || ! x.isConnected())
            GTEST_SKIP() << "needs a display: the test command runs the display tests under xvfb-run";
        const auto area = x.workArea();
        if (area.width < 1600 || area.height < 1100)
            GTEST_SKIP() << "the screen (" << area.width << " x " << area.height
                         << ") is smaller than the test's 1920 x 1200";
    }

    /** Starts the program with the instrument and waits for its window to name it; prepareHome may
        write the settings it starts with. */
    unsigned long startWith (const juce::File& instrument, const std::function<void (const juce::File&)>& prepareHome = {})
    {
        program = std::make_unique<StandaloneProgram> (std::vector<std::string>{ instrument.getFullPathName().toStdString() },
                                                       std::vector<std::string>{}, prepareHome);
        std::string line;
        EXPECT_TRUE (program->waitForLine (std::regex ("^Loaded "), line)) << program->transcript();
        const auto title = "Velmora - " + instrument.getFileName().toStdString();
        unsigned long window = 0;
        EXPECT_TRUE (x.waitFor ([&] { return (window = x.findWindow (title)) != 0; }, 10000))
            << "no window titled \"" << title << "\"";
        return window;
    }

    /** The window's size once it has stayed the same for a moment. */
    velmora::test::x11::Client::Geometry settledGeometry (unsigned long window)
    {
        velmora::test::x11::Client::Geometry last{};
        int same = 0;
        x.waitFor (
            [&]
            {
                const auto now = x.geometry (window).value_or (velmora::test::x11::Client::Geometry{});
                same = now.width == last.width && now.height == last.height ? same + 1 : 0;
                last = now;
                return same >= 10;
            },
            8000);
        return last;
    }

    x11::Client::Pixels screenshot (unsigned long window, const std::string& name)
    {
        const auto g = x.geometry (window).value_or (velmora::test::x11::Client::Geometry{});
        auto pixels = x.grab (g.x, g.y, g.width, g.height);
        EXPECT_NE (velmora::test::x11::Client::savePng (pixels, "StandaloneProgramWindow", name), "");
        return pixels;
    }

    /** The window's bottom right corner: its border and the editor's corner grip, which keep their size
        at any scale. An editor larger than the window shows its inside there instead. */
    static constexpr int cornerSize = 10;
    static x11::Client::Pixels corner (const x11::Client::Pixels& window)
    {
        x11::Client::Pixels result;
        result.width = result.height = std::min ({ cornerSize, window.width, window.height });
        for (int y = 0; y < result.height; ++y)
            for (int x = 0; x < result.width; ++x)
                result.rgb.push_back (window.at (window.width - result.width + x, window.height - result.height + y));
        return result;
    }

    /** Whether the pixels show more than one colour: a window the program has not painted yet (a busy
        machine paints it a moment after it is shown) is all one. */
    static bool showsSomething (const x11::Client::Pixels& pixels)
    {
        return std::any_of (pixels.rgb.begin(), pixels.rgb.end(), [&] (std::uint32_t p) { return p != pixels.rgb.front(); });
    }

    /** How many pixels of two corners differ by more than a little antialiasing. */
    static int differingPixels (const x11::Client::Pixels& a, const x11::Client::Pixels& b)
    {
        int count = 0;
        for (std::size_t i = 0; i < std::min (a.rgb.size(), b.rgb.size()); ++i)
            for (const int shift : { 0, 8, 16 })
                if (std::abs ((int) ((a.rgb[i] >> shift) & 0xff) - (int) ((b.rgb[i] >> shift) & 0xff)) > 40)
                {
                    ++count;
                    break;
                }
        return count + (int) std::max (a.rgb.size(), b.rgb.size()) - (int) std::min (a.rgb.size(), b.rgb.size());
    }

    velmora::test::x11::Client x;
    std::unique_ptr<StandaloneProgram> program;
};

TEST_F (StandaloneProgramWindow, StaysWithinTheScreenAndScalesWhenResizedFromOutside)
{
    const x11::WindowManager manager;
    VELMORA_REQUIRE_WINDOW_MANAGER (manager);
    const auto window = startWith (testDataFile ("ui/tone.sfz"));
    ASSERT_NE (window, 0u);
    const auto area = x.workArea();

    // What a window manager reads: the limits of 67 % and 160 % of the design size around the frame,
    // within the screen, and the editor's aspect past the frame.
    // Read once the window has settled, as a window manager reads them again on each change.
    std::optional<x11::Client::SizeHints> hints;
    x.waitFor ([&] { return (hints = x.sizeHints (window)) && hints->minimum && hints->maximum && hints->aspect; }, 3000);
    ASSERT_TRUE (hints.has_value());
    ASSERT_TRUE (hints->minimum && hints->maximum && hints->aspect) << "the window names no minimum, maximum or aspect";
    const auto initial = settledGeometry (window);
    const auto frameW = initial.width - designWidth, frameH = initial.height - designHeight;
    // What the window manager puts around the window (none without one) counts against the screen.
    const auto framed = x.frame (window).value_or (initial);
    const auto managerW = framed.width - initial.width, managerH = framed.height - initial.height;
    EXPECT_EQ (hints->minimum->first - frameW, 1005);
    EXPECT_EQ (hints->minimum->second - frameH, 674);
    EXPECT_LE (hints->maximum->first, std::min (area.width - managerW, 2400 + frameW));
    EXPECT_LE (hints->maximum->second, std::min (area.height - managerH, 1610 + frameH));
    EXPECT_NEAR (hints->aspect->first, (double) designWidth / designHeight, 0.001);
    EXPECT_NEAR (hints->aspect->second, (double) designWidth / designHeight, 0.001);
    // The editor fills the window as it opens: its corner grip sits in the window's corner, once the
    // program has painted it.
    x.waitFor (
        [&]
        {
            const auto now = x.geometry (window).value_or (initial);
            const auto shown = x.grab (now.x, now.y, now.width, now.height);
            return showsSomething (shown) && showsSomething (corner (shown));
        },
        10000);
    const auto openedCorner = corner (screenshot (window, "opened"));

    struct Case
    {
        const char* name;
        int width, height;
    };
    for (const auto& c : { Case{ "larger than the screen", 2600, 1700 }, Case{ "nearly the screen", area.width - 4, area.height - 4 },
                           Case{ "600 x 400 from outside", 600, 400 }, Case{ "1200 x 850 from outside", 1200, 850 } })
    {
        SCOPED_TRACE (c.name);
        x.resize (window, c.width, c.height);
        auto g = settledGeometry (window);
        // The frame as the window manager has it, title bar and border included, within the work area:
        // the program moves a frame left off it back a moment after the resize (later on a busy machine).
        // The size may still be on its way to the legal one (the program answers the window manager's).
        auto f = x.frame (window).value_or (g);
        x.waitFor (
            [&]
            {
                g = x.geometry (window).value_or (g);
                f = x.frame (window).value_or (g);
                const auto aspect = (double) (g.width - frameW) / (g.height - frameH);
                return f.x >= area.x && f.y >= area.y && f.x + f.width <= area.x + area.width
                       && f.y + f.height <= area.y + area.height
                       && std::abs (aspect - (double) designWidth / designHeight) <= 0.005;
            },
            5000);
        EXPECT_GE (f.x, area.x);
        EXPECT_GE (f.y, area.y);
        EXPECT_LE (f.x + f.width, area.x + area.width) << "the frame is " << f.width << " wide at " << f.x;
        EXPECT_LE (f.y + f.height, area.y + area.height) << "the frame is " << f.height << " high at " << f.y << ", the window " << g.height << " at " << g.y;
        const auto contentW = g.width - frameW, contentH = g.height - frameH;
        EXPECT_GE (contentW, 1005);
        EXPECT_GE (contentH, 674);
        EXPECT_NEAR ((double) contentW / contentH, (double) designWidth / designHeight, 0.005)
            << "the window is " << g.width << " x " << g.height;
        if (c.width == 600)
        {
            EXPECT_EQ (g.width, hints->minimum->first);
            EXPECT_EQ (g.height, hints->minimum->second);
        }
        // The editor is laid out at the window's size, not cut off at the right and bottom: the window's
        // corner shows the editor's own corner, as it did when the window opened.
        // It may take a moment to paint at the new size.
        int differing = 0;
        x.waitFor (
            [&]
            {
                const auto now = x.geometry (window).value_or (g);
                differing = differingPixels (corner (x.grab (now.x, now.y, now.width, now.height)), openedCorner);
                return differing <= cornerSize * cornerSize / 10;
            },
            5000);
        screenshot (window, juce::String (c.name).replaceCharacters (" ", "_").toStdString());
        EXPECT_LE (differing, cornerSize * cornerSize / 10)
            << "the editor does not end at the window's corner (the window is " << g.width << " x " << g.height << ")";
    }

    EXPECT_EQ (program->terminate(), 0) << program->transcript();
}

// A file manager's drag: the XDND protocol from a drag source of the test's own, with the files as a
// text/uri-list (a name with a space is escaped). Each drop opens its file as the File menu does.
TEST_F (StandaloneProgramWindow, OpensFilesDroppedOnItThroughXdnd)
{
    const TempFolder folder;
    const auto instruments = folder.getFolder();
    testDataFile ("ui/tone.wav").copyFileTo (instruments.getChildFile ("tone.wav"));
    const auto sfz = instruments.getChildFile ("dropped tone.sfz");
    testDataFile ("ui/tone.sfz").copyFileTo (sfz);
    auto spec = wholeAndSplitSoundFont();
    spec.presets.pop_back(); // one preset: it opens without asking
    const auto bytes = writeSf2 (spec);
    const auto sf2 = instruments.getChildFile ("dropped bank.sf2");
    sf2.replaceWithData (bytes.data(), bytes.size());

    const auto window = startWith (testDataFile ("ui/tone.sfz"));
    ASSERT_NE (window, 0u);
    const auto size = settledGeometry (window);

    for (const auto& file : { sfz, sf2 })
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto failure = x.dropFiles (window, size.width / 2, size.height / 2, { file.getFullPathName().toStdString() });
        EXPECT_EQ (failure, "");
        const auto title = "Velmora - " + file.getFileName().toStdString();
        EXPECT_TRUE (x.waitFor ([&] { return x.windowTitle (window) == title; }, 20000))
            << "the title is \"" << x.windowTitle (window) << "\"; it printed:\n" << program->transcript();
        screenshot (window, "dropped_" + file.getFileExtension().substring (1).toStdString());
    }

    EXPECT_EQ (program->terminate(), 0) << program->transcript();
}

// Under twm, which places a frame by the window's gravity: a toolkit that rewrote the window's hints
// without the program's static gravity on each activation moved the window down by its title bar at
// every focus change or click, until it left the screen.
TEST_F (StandaloneProgramWindow, KeepsItsPlaceThroughFocusChangesMenuClicksAndDialogs)
{
    const x11::WindowManager manager;
    VELMORA_REQUIRE_WINDOW_MANAGER (manager);
    const auto window = startWith (testDataFile ("ui/tone.sfz"));
    ASSERT_NE (window, 0u);
    // Where the program placed it, once its start-up has settled, before the first activation.
    x.waitFor ([] { return false; }, 5000);
    const auto first = x.geometry (window).value_or (x11::Client::Geometry{});
    const auto area = x.workArea();
    // The editor's places at 100 %, in its own coordinates: the File button and an empty spot of the
    // groups column; the editor sits the window's border from its left, right and bottom edges.
    const auto border = (first.width - designWidth) / 2;
    const auto editorX = [&] (int ex) { return x.geometry (window).value_or (first).x + border + ex; };
    const auto editorY = [&] (int ey)
    {
        const auto g = x.geometry (window).value_or (first);
        return g.y + g.height - designHeight - border + ey;
    };

    const auto wait = [this] (int ms) { x.waitFor ([] { return false; }, ms); };
    int steps = 0, moved = 0, withoutGravity = 0;
    for (int i = 0; i < 50; ++i)
    {
        // Away and back: the pointer leaves for the root window, which takes the focus, and returns,
        // the window manager handing the focus back.
        x.movePointer (area.width - 2, area.height - 2);
        x.setInputFocus (0);
        wait (200);
        x.movePointer (editorX (480), editorY (170));
        wait (200);
        x.click (editorX (480), editorY (170));
        wait (200);
        // A click on the File button opens its menu, one on the groups column closes it; every fifth
        // round the Volume box's value editor opens and is cancelled by a click elsewhere.
        x.click (editorX (544), editorY (80));
        wait (80);
        x.click (editorX (1300), editorY (700));
        if (i % 5 == 0)
        {
            x.click (editorX (35), editorY (124), 3);
            wait (80);
            x.click (editorX (1300), editorY (700));
        }
        wait (80);
        const auto now = x.geometry (window).value_or (x11::Client::Geometry{});
        ++steps;
        moved += now.x != first.x || now.y != first.y ? 1 : 0;
        // What twm reads on the next move: the static gravity, whoever wrote the hints last.
        const auto hints = x.sizeHints (window);
        withoutGravity += hints && hints->isStaticGravity.value_or (false) ? 0 : 1;
    }
    const auto last = settledGeometry (window);
    screenshot (window, "after_50_focus_changes");
    EXPECT_EQ (last.x, first.x);
    EXPECT_EQ (last.y, first.y) << "the window moved down by " << last.y - first.y << " px";
    EXPECT_EQ (moved, 0) << "away from its place after " << moved << " of " << steps << " rounds";
    EXPECT_EQ (withoutGravity, 0) << "the hints named no static gravity after " << withoutGravity << " rounds";
    EXPECT_EQ (last.width, first.width);
    EXPECT_EQ (last.height, first.height);
    EXPECT_EQ (program->terminate(), 0) << program->transcript();
}

// The program's dialog windows keep their place as its main window does: under twm the file chooser
// for the sample editor program crept down by the title bar each time the pointer entered it, and Save
// As moved once. Each is opened from its menu with real clicks and worked through 50 rounds of the
// pointer leaving and entering, the focus going away and back and a click on the dialog's title.
TEST_F (StandaloneProgramWindow, DialogWindowsKeepTheirPlaceThroughFocusChanges)
{
    const x11::WindowManager manager;
    VELMORA_REQUIRE_WINDOW_MANAGER (manager);
    const auto window = startWith (testDataFile ("ui/tone.sfz"));
    ASSERT_NE (window, 0u);
    x.waitFor ([] { return false; }, 3000);
    const auto main = x.geometry (window).value_or (x11::Client::Geometry{});
    const auto border = (main.width - designWidth) / 2;
    const auto at = [&] (int ex, int ey)
    { return std::pair<int, int> (main.x + border + ex, main.y + main.height - designHeight - border + ey); };
    const auto wait = [this] (int ms) { x.waitFor ([] { return false; }, ms); };
    const auto area = x.workArea();

    const struct
    {
        const char* title;
        std::pair<int, int> button, item; // the menu's button and its item, in the editor at 100 %
    } cases[] = {
        { "Choose the Sample Editor Program", { 680, 124 }, { 690, 327 } },
        { "Save As", { 544, 80 }, { 569, 196 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        const auto button = at (c.button.first, c.button.second), item = at (c.item.first, c.item.second);
        x.click (button.first, button.second);
        wait (300);
        x.click (item.first, item.second);
        unsigned long dialog = 0;
        ASSERT_TRUE (x.waitFor ([&] { return (dialog = x.findWindow (c.title)) != 0; }, 5000))
            << "no window titled \"" << c.title << "\"";
        wait (1000);
        const auto first = x.geometry (dialog).value_or (x11::Client::Geometry{});
        int moved = 0;
        for (int i = 0; i < 50; ++i)
        {
            x.movePointer (area.width - 2, area.height - 2);
            x.setInputFocus (0);
            wait (100);
            x.movePointer (first.x + first.width / 2, first.y + 8);
            wait (100);
            // A click on the dialog's own title strip, which moves nothing.
            const auto g = x.geometry (dialog).value_or (first);
            x.click (g.x + g.width / 2, g.y + 8);
            wait (100);
            const auto now = x.geometry (dialog).value_or (x11::Client::Geometry{});
            moved += now.x != first.x || now.y != first.y ? 1 : 0;
        }
        const auto last = x.geometry (dialog).value_or (x11::Client::Geometry{});
        screenshot (dialog, juce::String (c.title).replaceCharacters (" ", "_").toStdString());
        EXPECT_EQ (last.x, first.x);
        EXPECT_EQ (last.y, first.y) << "the dialog moved down by " << last.y - first.y << " px";
        EXPECT_EQ (moved, 0) << "away from its place after " << moved << " of 50 rounds";
        const auto hints = x.sizeHints (dialog);
        EXPECT_TRUE (hints && hints->isStaticGravity.value_or (false)) << "the hints name the static gravity";
        // Cancel, in the bottom right corner.
        x.click (last.x + last.width - 137, last.y + last.height - 24);
        ASSERT_TRUE (x.waitFor ([&] { return x.findWindow (c.title) == 0; }, 5000)) << "the dialog did not close";
        wait (300);
    }
    EXPECT_EQ (program->terminate(), 0) << program->transcript();
}

TEST_F (StandaloneProgramWindow, ComesBackAtTheSizeItWasLeftAt)
{
    const x11::WindowManager manager;
    VELMORA_REQUIRE_WINDOW_MANAGER (manager);
    const TempFolder kept;
    auto window = startWith (testDataFile ("ui/tone.sfz"));
    ASSERT_NE (window, 0u);
    const auto opened = settledGeometry (window);
    x.resize (window, 1300, 901);
    x.waitFor ([] { return false; }, 1500);
    const auto left = settledGeometry (window);
    ASSERT_LT (left.width, opened.width) << "the resize from outside did not happen";
    EXPECT_EQ (program->terminate(), 0) << program->transcript();
    program->getHome().getChildFile (".config").copyDirectoryTo (kept.getFolder());

    window = startWith (testDataFile ("ui/tone.sfz"),
                        [&] (const juce::File& home) { kept.getFolder().copyDirectoryTo (home.getChildFile (".config")); });
    ASSERT_NE (window, 0u);
    const auto back = settledGeometry (window);
    EXPECT_EQ (back.width, left.width);
    EXPECT_EQ (back.height, left.height);
    EXPECT_EQ (program->terminate(), 0) << program->transcript();
}

// Without a JACK server the Options menu's Audio/MIDI Settings list the system's MIDI inputs alone (on a
// machine without them, the toolkit's "(No MIDI inputs available)") and offer no JACK connections: the
// panel ends with that one list.
TEST_F (StandaloneProgramWindow, AudioMidiSettingsWithoutJackOfferNoJackPort)
{
    const x11::WindowManager manager;
    VELMORA_REQUIRE_WINDOW_MANAGER (manager);
    const auto window = startWith (testDataFile ("ui/tone.sfz"));
    ASSERT_NE (window, 0u);
    x.waitFor ([] { return false; }, 1500);
    const auto dialog = openAudioMidiSettings (x, window);
    ASSERT_NE (dialog, 0u) << "the Options menu opened no settings";
    const auto panel = screenshot (dialog, "audio-midi-settings");

    // Bottom up: one list, then, well above it, the selector's last control (a second list would follow
    // a few pixels above the first).
    const auto edges = edgesFromBottom (panel, 3);
    ASSERT_EQ (edges.size(), 3u);
    const int listHeight = edges[0] - edges[1] + 1, row = 22;
    EXPECT_EQ ((listHeight - 2) % row, 0) << "the panel does not end with the MIDI inputs' list";
    EXPECT_GT (edges[1] - edges[2], row / 2) << "a second list follows the MIDI inputs";
    EXPECT_GT (panel.height - edges[0], row) << "the list runs into the panel's edge";
    EXPECT_EQ (program->transcript().find ("JACK MIDI input"), std::string::npos) << program->transcript();

    x.pressKey ("Escape");
    EXPECT_TRUE (x.waitFor ([&] { return x.findWindow ("Audio/MIDI Settings") == 0; }, 3000));
    EXPECT_EQ (program->terminate(), 0) << program->transcript();
}
} // namespace
} // namespace velmora::test
