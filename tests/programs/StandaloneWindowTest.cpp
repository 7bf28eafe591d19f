// The standalone program's window as a window manager and a user meet it, on the display the test
// command gives (a 1920 x 1200 virtual screen): its title, the size limits it gives the window manager,
// and the sizes it takes when asked for more than the screen or resized from outside. A window manager
// of Debian's (twm) runs for the test when none does.

#include "tests/programs/StandaloneProgram.h"
#include "tests/support/GoldenFiles.h"
#include "tests/support/X11Client.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::test
{
namespace
{
constexpr int designWidth = 1500, designHeight = 1006;

/** twm started for the test, or nothing when it is missing or another window manager runs (twm then
    ends at once). */
class WindowManager
{
public:
    WindowManager()
    {
        char name[] = "twm";
        char* argv[] = { name, nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp (&pid, "twm", &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        std::this_thread::sleep_for (std::chrono::milliseconds (500));
        if (pid > 0 && ::waitpid (pid, nullptr, WNOHANG) == pid)
            pid = -1;
    }
    ~WindowManager()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }
    bool isOurs() const { return pid > 0; }

private:
    pid_t pid = -1;
};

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

    /** Starts the program with the instrument and waits for its window to name it. */
    unsigned long startWith (const juce::File& instrument)
    {
        program = std::make_unique<StandaloneProgram> (std::vector<std::string>{ instrument.getFullPathName().toStdString() });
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

    void screenshot (unsigned long window, const std::string& name)
    {
        const auto g = x.geometry (window).value_or (velmora::test::x11::Client::Geometry{});
        EXPECT_NE (velmora::test::x11::Client::savePng (x.grab (g.x, g.y, g.width, g.height), "StandaloneProgramWindow", name), "");
    }

    velmora::test::x11::Client x;
    std::unique_ptr<StandaloneProgram> program;
};

TEST_F (StandaloneProgramWindow, StaysWithinTheScreenAndScalesWhenResizedFromOutside)
{
    const WindowManager manager;
    const auto window = startWith (testDataFile ("ui/tone.sfz"));
    ASSERT_NE (window, 0u);
    const auto area = x.workArea();

    // What a window manager reads: the limits of 67 % and 160 % of the design size around the frame,
    // within the screen, and the editor's aspect past the frame.
    const auto hints = x.sizeHints (window);
    ASSERT_TRUE (hints.has_value());
    ASSERT_TRUE (hints->minimum && hints->maximum && hints->aspect) << "the window names no minimum, maximum or aspect";
    const auto initial = settledGeometry (window);
    const auto frameW = initial.width - designWidth, frameH = initial.height - designHeight;
    EXPECT_EQ (hints->minimum->first - frameW, 1005);
    EXPECT_EQ (hints->minimum->second - frameH, 674);
    EXPECT_LE (hints->maximum->first, std::min (area.width, 2400 + frameW));
    EXPECT_LE (hints->maximum->second, std::min (area.height, 1610 + frameH));
    EXPECT_NEAR (hints->aspect->first, (double) designWidth / designHeight, 0.001);
    EXPECT_NEAR (hints->aspect->second, (double) designWidth / designHeight, 0.001);
    screenshot (window, "opened");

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
        const auto g = settledGeometry (window);
        EXPECT_LE (g.width, area.width);
        EXPECT_LE (g.height, area.height);
        // On the screen side to side (a window manager's title bar above it is its own).
        EXPECT_GE (g.x, area.x);
        EXPECT_LE (g.x + g.width, area.x + area.width);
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
        screenshot (window, juce::String (c.name).replaceCharacters (" ", "_").toStdString());
    }

    EXPECT_EQ (program->terminate(), 0) << program->transcript();
}
} // namespace
} // namespace velmora::test
