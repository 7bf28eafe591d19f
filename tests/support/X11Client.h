#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test::x11
{
/** A client of the X server of its own, as a window manager or a file manager is to the program under
    test: it reads the screen and the windows' properties and acts on them with the calls those
    programs use. Opens $DISPLAY; every call fails (false, empty) when it could not. Message thread of
    the test only; the program's own connection is left alone. */
class Client
{
public:
    Client();
    ~Client();
    Client (const Client&) = delete;
    Client& operator= (const Client&) = delete;

    bool isConnected() const noexcept { return display != nullptr; }

    /** 0xRRGGBB pixels of a screen area as a user sees it (the root window's, row by row). */
    struct Pixels
    {
        int width = 0, height = 0;
        std::vector<std::uint32_t> rgb;
        std::uint32_t at (int x, int y) const { return rgb[(std::size_t) (y * width + x)]; }
    };
    Pixels grab (int x, int y, int width, int height);

    /** Writes the pixels as ui-snapshots/<folder>/<name>.png under VELMORA_SNAPSHOT_DIR (the temporary
        folder when unset), through ImageMagick's convert; the file's path, or empty when it failed. */
    static std::string savePng (const Pixels& pixels, const std::string& folder, const std::string& name);

    /** The top-level window whose WM_NAME (or _NET_WM_NAME) starts with the text; 0 when none does. */
    unsigned long findWindow (const std::string& titleStart);
    std::string windowTitle (unsigned long window);

    /** A window's place on the screen and its size, without a frame a window manager adds. */
    struct Geometry
    {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<Geometry> geometry (unsigned long window);

    /** The window with the frame a window manager put around it, as the window manager has it: the
        window grown by its _NET_FRAME_EXTENTS where set, else the outer edge (X border included) of
        the window's ancestor below the root; the window itself when nothing frames it. */
    std::optional<Geometry> frame (unsigned long window);

    /** WM_NORMAL_HINTS as a window manager reads them (XGetWMNormalHints): min and max size, the
        aspect range and whether the gravity is static, each present when its flag is set. */
    struct SizeHints
    {
        std::optional<std::pair<int, int>> minimum, maximum;
        std::optional<std::pair<double, double>> aspect; // the smallest and largest width / height
        std::optional<bool> isStaticGravity;             // present with a gravity
    };
    std::optional<SizeHints> sizeHints (unsigned long window);

    /** Moves the pointer to the screen point (XTest), as a user does. */
    bool movePointer (int screenX, int screenY);

    /** Moves the pointer to the screen point and clicks the button there (XTest), as a user does. */
    bool click (int screenX, int screenY, int button = 1);

    /** Presses (down) or releases the button where the pointer is (XTest), for a press held while the
        test looks at what it does. */
    bool setButton (bool down, int button = 1);

    /** Types the text (letters, digits, spaces, '-', '.' and '\n' for Return) with XTest key events, as
        a user at the keyboard. */
    bool type (const std::string& text);

    /** Presses and releases the key of the X keysym name ("Escape", "Return", "Tab"). */
    bool pressKey (const std::string& keysymName);

    /** Gives the keyboard focus to the window, or to the root window for 0, as a window manager does. */
    bool setInputFocus (unsigned long window);

    /** Asks the window to close (WM_DELETE_WINDOW), as a window manager's close does. */
    bool closeWindow (unsigned long window);

    /** Resizes the window from outside, as a window manager does on a drag of its frame. */
    bool resize (unsigned long window, int width, int height);

    /** The work area the window manager reports (_NET_WORKAREA), or the root window's size. */
    Geometry workArea();

    /** Drags the files over the window and drops them at the point (window coordinates) through the
        XDND protocol, as a file manager does: enter, position, the target's status, drop, finished.
        Returns what failed, or an empty text when the target accepted the drop and finished it. */
    std::string dropFiles (unsigned long window, int x, int y, const std::vector<std::string>& paths);

    /** Waits (at most the time) for the predicate, flushing and handling this client's events. */
    template <typename Predicate>
    bool waitFor (Predicate predicate, int timeoutMs);

private:
    void pause (int milliseconds);
    void* display = nullptr;
};

/** Debian's twm started for a test, or nothing when it is missing or another window manager runs (twm
    then ends at once); ended with the object. */
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();
    WindowManager (const WindowManager&) = delete;
    WindowManager& operator= (const WindowManager&) = delete;
    bool isOurs() const noexcept { return pid > 0; }

private:
    int pid = -1;
};

template <typename Predicate>
bool Client::waitFor (Predicate predicate, int timeoutMs)
{
    for (int waited = 0; waited <= timeoutMs; waited += 20)
    {
        if (predicate())
            return true;
        pause (20);
    }
    return false;
}
} // namespace velmora::test::x11

/** In a test body or SetUp: a window manager that did not start fails the test under CI=true (CI
    installs twm and its fonts, scripts/install-deps.sh) and skips it elsewhere, so a test meant to run
    under one never passes quietly without it. */
#define VELMORA_REQUIRE_WINDOW_MANAGER(manager)                                                               \
    if (! (manager).isOurs())                                                                                \
    {                                                                                                        \
        const char* ci = std::getenv ("CI");                                                                 \
        ASSERT_FALSE (ci != nullptr && std::string (ci) == "true") << "twm did not start";                   \
        GTEST_SKIP() << "twm did not start: it is not installed, lacks its fonts, or another window manager runs"; \
    }
