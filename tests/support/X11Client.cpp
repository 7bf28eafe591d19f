#include "tests/support/X11Client.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace velmora::test::x11
{
namespace
{
Display* xDisplay (void* d)
{
    return static_cast<Display*> (d);
}

/** A channel of an XImage pixel scaled to 8 bits. */
std::uint32_t channel (unsigned long pixel, unsigned long mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const auto top = mask >> shift;
    return (std::uint32_t) ((((pixel & mask) >> shift) * 255u + top / 2) / top);
}

std::string readTextProperty (Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty (display, window, property, 0, 1024, False, type, &actualType, &format, &count, &after,
                            &data) == Success
        && data != nullptr)
    {
        if (format == 8)
            text.assign (reinterpret_cast<const char*> (data), count);
        XFree (data);
    }
    return text;
}

/** The percent-escaped file: URI of a path, as file managers put it in text/uri-list. */
std::string fileUri (const std::string& path)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char character : path)
    {
        const auto c = (unsigned char) character;
        if (std::isalnum (c) != 0 || std::strchr ("/-_.~", c) != nullptr)
            uri += (char) c;
        else
        {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}
} // namespace

Client::Client() : display (XOpenDisplay (nullptr))
{
    // A request about a window that has just gone fails; the caller sees the empty answer, the test
    // goes on (Xlib's default handler would end the process).
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
}

Client::~Client()
{
    if (display != nullptr)
        XCloseDisplay (xDisplay (display));
}

void Client::pause (int milliseconds)
{
    if (display != nullptr)
        XSync (xDisplay (display), False);
    std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
}

Client::Pixels Client::grab (int x, int y, int width, int height)
{
    Pixels result;
    if (display == nullptr || width <= 0 || height <= 0)
        return result;
    auto* d = xDisplay (display);
    // Only the part on the screen can be read.
    const auto screenW = DisplayWidth (d, DefaultScreen (d)), screenH = DisplayHeight (d, DefaultScreen (d));
    const auto right = std::min (x + width, screenW), bottom = std::min (y + height, screenH);
    x = std::max (0, x);
    y = std::max (0, y);
    width = right - x;
    height = bottom - y;
    if (width <= 0 || height <= 0)
        return result;
    XSync (d, False);
    XImage* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return result;
    result.width = width;
    result.height = height;
    result.rgb.resize ((std::size_t) (width * height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const auto pixel = XGetPixel (image, column, row);
            result.rgb[(std::size_t) (row * width + column)] = (channel (pixel, image->red_mask) << 16)
                                                               | (channel (pixel, image->green_mask) << 8)
                                                               | channel (pixel, image->blue_mask);
        }
    XDestroyImage (image);
    return result;
}

std::string Client::savePng (const Pixels& pixels, const std::string& folder, const std::string& name)
{
    if (pixels.width <= 0 || pixels.height <= 0)
        return {};
    const char* root = std::getenv ("VELMORA_SNAPSHOT_DIR");
    const std::filesystem::path base = root != nullptr && *root != 0 ? root : VELMORA_SNAPSHOT_ROOT;
    const auto directory = base / "ui-snapshots" / folder;
    std::error_code error;
    std::filesystem::create_directories (directory, error);
    const auto ppm = directory / (name + ".ppm");
    const auto png = directory / (name + ".png");
    {
        std::ofstream out (ppm, std::ios::binary);
        out << "P6\n" << pixels.width << " " << pixels.height << "\n255\n";
        for (const auto rgb : pixels.rgb)
        {
            const char bytes[3] = { (char) ((rgb >> 16) & 255), (char) ((rgb >> 8) & 255), (char) (rgb & 255) };
            out.write (bytes, 3);
        }
        if (! out)
            return {};
    }
    const auto command = "convert '" + ppm.string() + "' '" + png.string() + "'";
    const bool converted = std::system (command.c_str()) == 0;
    std::filesystem::remove (ppm, error);
    return converted ? png.string() : std::string();
}

std::string Client::windowTitle (unsigned long window)
{
    if (display == nullptr)
        return {};
    auto* d = xDisplay (display);
    auto title = readTextProperty (d, window, XInternAtom (d, "_NET_WM_NAME", False), XInternAtom (d, "UTF8_STRING", False));
    if (title.empty())
        title = readTextProperty (d, window, XA_WM_NAME, AnyPropertyType);
    return title;
}

unsigned long Client::findWindow (const std::string& titleStart)
{
    if (display == nullptr)
        return 0;
    auto* d = xDisplay (display);
    // A window manager reparents the program's window into a frame: search two levels down.
    std::vector<Window> pending{ DefaultRootWindow (d) };
    for (int depth = 0; depth < 3 && ! pending.empty(); ++depth)
    {
        std::vector<Window> next;
        for (const auto parent : pending)
        {
            Window root = 0, parentOfParent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree (d, parent, &root, &parentOfParent, &children, &count) == 0)
                continue;
            for (unsigned i = 0; i < count; ++i)
            {
                XWindowAttributes attributes;
                if (XGetWindowAttributes (d, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
                    continue;
                if (windowTitle (children[i]).rfind (titleStart, 0) == 0 && ! titleStart.empty())
                {
                    const auto found = children[i];
                    XFree (children);
                    return found;
                }
                next.push_back (children[i]);
            }
            if (children != nullptr)
                XFree (children);
        }
        pending = std::move (next);
    }
    return 0;
}

std::optional<Client::Geometry> Client::geometry (unsigned long window)
{
    if (display == nullptr || window == 0)
        return std::nullopt;
    auto* d = xDisplay (display);
    XWindowAttributes attributes;
    if (XGetWindowAttributes (d, window, &attributes) == 0)
        return std::nullopt;
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return Geometry{ x, y, attributes.width, attributes.height };
}

std::optional<Client::Geometry> Client::frame (unsigned long window)
{
    auto inner = geometry (window);
    if (! inner)
        return std::nullopt;
    auto* d = xDisplay (display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (d, window, XInternAtom (d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                            &format, &count, &after, &data)
            == Success
        && data != nullptr)
    {
        const auto* e = reinterpret_cast<const long*> (data); // left, right, top, bottom
        const bool set = format == 32 && count == 4;
        const Geometry framed{ inner->x - (int) e[0], inner->y - (int) e[2], inner->width + (int) (e[0] + e[1]),
                               inner->height + (int) (e[2] + e[3]) };
        XFree (data);
        if (set)
            return framed;
    }

    // The ancestor right below the root is the window manager's frame, when it reparented the window.
    Window top = (Window) window;
    for (Window parent = top;;)
    {
        Window root = 0, above = 0, *children = nullptr;
        unsigned childCount = 0;
        if (XQueryTree (d, parent, &root, &above, &children, &childCount) == 0)
            return inner;
        if (children != nullptr)
            XFree (children);
        if (above == root || above == 0)
            break;
        top = parent = above;
    }
    if (top == (Window) window)
        return inner;
    auto outer = geometry (top);
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (! outer || XGetGeometry (d, top, &root, &x, &y, &width, &height, &border, &depth) == 0)
        return inner;
    return Geometry{ outer->x - (int) border, outer->y - (int) border, outer->width + 2 * (int) border,
                     outer->height + 2 * (int) border };
}

std::optional<Client::SizeHints> Client::sizeHints (unsigned long window)
{
    if (display == nullptr || window == 0)
        return std::nullopt;
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints (xDisplay (display), window, &hints, &supplied) == 0)
        return std::nullopt;
    SizeHints result;
    if ((hints.flags & PMinSize) != 0)
        result.minimum = std::pair{ hints.min_width, hints.min_height };
    if ((hints.flags & PMaxSize) != 0)
        result.maximum = std::pair{ hints.max_width, hints.max_height };
    if ((hints.flags & PAspect) != 0 && hints.min_aspect.y > 0 && hints.max_aspect.y > 0)
        result.aspect = std::pair{ (double) hints.min_aspect.x / hints.min_aspect.y,
                                   (double) hints.max_aspect.x / hints.max_aspect.y };
    if ((hints.flags & PWinGravity) != 0)
        result.isStaticGravity = hints.win_gravity == StaticGravity;
    return result;
}

bool Client::movePointer (int screenX, int screenY)
{
    if (display == nullptr)
        return false;
    auto* d = xDisplay (display);
    XTestFakeMotionEvent (d, DefaultScreen (d), screenX, screenY, CurrentTime);
    XSync (d, False);
    pause (60);
    return true;
}

bool Client::click (int screenX, int screenY, int button)
{
    if (display == nullptr)
        return false;
    auto* d = xDisplay (display);
    XTestFakeMotionEvent (d, DefaultScreen (d), screenX, screenY, CurrentTime);
    XSync (d, False);
    pause (60);
    XTestFakeButtonEvent (d, (unsigned) button, True, CurrentTime);
    XSync (d, False);
    pause (60);
    XTestFakeButtonEvent (d, (unsigned) button, False, CurrentTime);
    XSync (d, False);
    return true;
}

bool Client::setButton (bool down, int button)
{
    if (display == nullptr)
        return false;
    auto* d = xDisplay (display);
    XTestFakeButtonEvent (d, (unsigned) button, down ? True : False, CurrentTime);
    XSync (d, False);
    return true;
}

bool Client::type (const std::string& text)
{
    if (display == nullptr)
        return false;
    auto* d = xDisplay (display);
    for (const char c : text)
    {
        const char name[2] = { c, 0 };
        const auto* keysymName = c == ' ' ? "space" : c == '-' ? "minus" : c == '.' ? "period" : c == '\n' ? "Return" : name;
        const auto keycode = XKeysymToKeycode (d, XStringToKeysym (keysymName));
        if (keycode == 0)
            return false;
        XTestFakeKeyEvent (d, keycode, True, CurrentTime);
        XTestFakeKeyEvent (d, keycode, False, CurrentTime);
        XSync (d, False);
    }
    return true;
}

bool Client::pressKey (const std::string& keysymName)
{
    if (display == nullptr)
        return false;
    auto* d = xDisplay (display);
    const auto keycode = XKeysymToKeycode (d, XStringToKeysym (keysymName.c_str()));
    if (keycode == 0)
        return false;
    XTestFakeKeyEvent (d, keycode, True, CurrentTime);
    XTestFakeKeyEvent (d, keycode, False, CurrentTime);
    XSync (d, False);
    return true;
}

bool Client::setInputFocus (unsigned long window)
{
    if (display == nullptr)
        return false;
    auto* d = xDisplay (display);
    XSetInputFocus (d, window != 0 ? window : PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync (d, False);
    return true;
}

bool Client::closeWindow (unsigned long window)
{
    if (display == nullptr || window == 0)
        return false;
    auto* d = xDisplay (display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const auto sent = XSendEvent (d, window, False, NoEventMask, &event) != 0;
    XSync (d, False);
    return sent;
}

bool Client::resize (unsigned long window, int width, int height)
{
    if (display == nullptr || window == 0)
        return false;
    XResizeWindow (xDisplay (display), window, (unsigned) width, (unsigned) height);
    XSync (xDisplay (display), False);
    return true;
}

Client::Geometry Client::workArea()
{
    if (display == nullptr)
        return {};
    auto* d = xDisplay (display);
    const auto root = DefaultRootWindow (d);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Geometry area{ 0, 0, DisplayWidth (d, DefaultScreen (d)), DisplayHeight (d, DefaultScreen (d)) };
    if (XGetWindowProperty (d, root, XInternAtom (d, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL, &type, &format,
                            &count, &after, &data) == Success
        && data != nullptr)
    {
        if (format == 32 && count >= 4)
        {
            const auto* values = reinterpret_cast<const long*> (data);
            area = { (int) values[0], (int) values[1], (int) values[2], (int) values[3] };
        }
        XFree (data);
    }
    return area;
}

std::string Client::dropFiles (unsigned long target, int x, int y, const std::vector<std::string>& paths)
{
    if (display == nullptr || target == 0)
        return "no X display or no target window";
    auto* d = xDisplay (display);
    const auto root = DefaultRootWindow (d);
    const auto atom = [d] (const char* name) { return XInternAtom (d, name, False); };
    const Atom aware = atom ("XdndAware"), enter = atom ("XdndEnter"), position = atom ("XdndPosition"),
               status = atom ("XdndStatus"), drop = atom ("XdndDrop"), finished = atom ("XdndFinished"),
               leave = atom ("XdndLeave"), selection = atom ("XdndSelection"), uriList = atom ("text/uri-list"),
               copy = atom ("XdndActionCopy");

    // The target announces the protocol on its top-level window.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long version = 0;
    if (XGetWindowProperty (d, target, aware, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data)
            != Success
        || data == nullptr || count == 0)
        return "the window has no XdndAware property";
    version = *reinterpret_cast<const long*> (data);
    XFree (data);
    if (version > 5)
        version = 5;

    std::string list;
    for (const auto& path : paths)
        list += fileUri (path) + "\r\n";

    // The drag source: a window of its own that owns the drag selection.
    const auto source = XCreateSimpleWindow (d, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput (d, source, PropertyChangeMask);
    XSetSelectionOwner (d, selection, source, CurrentTime);

    const auto send = [&] (Atom messageType, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = d;
        event.xclient.window = target;
        event.xclient.message_type = messageType;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) source;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent (d, target, False, NoEventMask, &event);
        XFlush (d);
    };

    // Handles this client's events until one is the client message wanted (its data, or none on time out).
    const auto awaitMessage = [&] (Atom wanted, int timeoutMs) -> std::optional<XClientMessageEvent>
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            while (XPending (d) > 0)
            {
                XEvent event;
                XNextEvent (d, &event);
                if (event.type == ClientMessage && event.xclient.message_type == wanted)
                    return event.xclient;
                if (event.type == SelectionRequest)
                {
                    const auto& request = event.xselectionrequest;
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.display = d;
                    reply.xselection.requestor = request.requestor;
                    reply.xselection.selection = request.selection;
                    reply.xselection.target = request.target;
                    reply.xselection.time = request.time;
                    reply.xselection.property = None;
                    if (request.target == uriList && request.property != None)
                    {
                        XChangeProperty (d, request.requestor, request.property, uriList, 8, PropModeReplace,
                                         reinterpret_cast<const unsigned char*> (list.data()), (int) list.size());
                        reply.xselection.property = request.property;
                    }
                    XSendEvent (d, request.requestor, False, NoEventMask, &reply);
                    XFlush (d);
                }
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return std::nullopt;
    };

    std::string failure;
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates (d, target, root, x, y, &rootX, &rootY, &child);

    send (enter, version << 24, (long) uriList, 0, 0);
    // A file manager sends a position on every move of the pointer; the target may answer only once it
    // has read the dragged files, so the position goes again until a status comes.
    std::optional<XClientMessageEvent> reply;
    for (int tries = 0; tries < 25 && ! reply; ++tries)
    {
        send (position, 0, ((long) rootX << 16) | (long) rootY, CurrentTime, (long) copy);
        reply = awaitMessage (status, 200);
    }
    if (! reply)
        failure = "the target sent no XdndStatus";
    else if ((reply->data.l[1] & 1) == 0)
    {
        failure = "the target refused the drop";
        send (leave, 0, 0, 0, 0);
    }
    else
    {
        send (drop, 0, CurrentTime, 0, 0);
        if (! awaitMessage (finished, 10000))
            failure = "the target sent no XdndFinished";
    }

    XDestroyWindow (d, source);
    XSync (d, False);
    return failure;
}
WindowManager::WindowManager()
{
    char name[] = "twm";
    char* argv[] = { name, nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    if (posix_spawnp (&child, "twm", &actions, nullptr, argv, environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy (&actions);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    if (child > 0 && ::waitpid (child, nullptr, WNOHANG) == child)
        child = -1;
    pid = child;
}

WindowManager::~WindowManager()
{
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }
}
} // namespace velmora::test::x11
