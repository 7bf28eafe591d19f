// The toolkit's table of X functions is reached through its X headers, which it declares only where
// asked to before its module header is first included.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/standalone/StandaloneWindowSizing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace velmora::plugin
{
/** A connection of our own to the X server: the toolkit's is not reachable from outside it. Setting a
    property of the window is the same request from any client. */
struct StandaloneWindowSizing::Connection
{
    Connection() : display (XOpenDisplay (nullptr)) {}
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** What the window manager adds around the window (its title bar and border), in the screen's
        pixels: its _NET_FRAME_EXTENTS where it sets them, else what the frame it reparented the window
        into (the window's ancestor below the root) holds beyond the window. Empty when there is none. */
    juce::BorderSize<int> frameAround (::Window window) const
    {
        const auto placed = placement (window);
        if (! placed)
            return {};
        const auto& [frame, inner] = *placed;
        return { std::max (0, inner.getY() - frame.getY()), std::max (0, inner.getX() - frame.getX()),
                 std::max (0, frame.getBottom() - inner.getBottom()), std::max (0, frame.getRight() - inner.getRight()) };
    }

    /** Moves the window by what its frame runs past the area (screen pixels), as the window manager
        has it placed; the window's hints name a static gravity, so the place asked for is the
        window's own whatever frame surrounds it. */
    void keepFrameWithin (::Window window, juce::Rectangle<int> area) const
    {
        const auto placed = placement (window);
        if (! placed)
            return;
        const auto& [frame, inner] = *placed;
        const auto shift = [] (int start, int length, int areaStart, int areaLength)
        {
            if (start + length > areaStart + areaLength)
                return std::max (areaStart, areaStart + areaLength - length) - start;
            return start < areaStart ? areaStart - start : 0;
        };
        const auto dx = shift (frame.getX(), frame.getWidth(), area.getX(), area.getWidth());
        const auto dy = shift (frame.getY(), frame.getHeight(), area.getY(), area.getHeight());
        if (dx != 0 || dy != 0)
        {
            XMoveWindow (display, window, inner.getX() + dx, inner.getY() + dy);
            XFlush (display);
        }
    }

    Display* display;

private:
    /** The outer edge of what frames the window (itself when nothing does) and the window, on the screen. */
    std::optional<std::pair<juce::Rectangle<int>, juce::Rectangle<int>>> placement (::Window window) const
    {
        if (display == nullptr || window == 0)
            return std::nullopt;
        const auto inner = outline (window, false);
        if (! inner)
            return std::nullopt;
        if (const auto extents = frameExtents (window))
            return std::pair{ extents->addedTo (*inner), *inner };

        ::Window root = 0, parent = window, top = window;
        while (true)
        {
            ::Window parentOfParent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) == 0)
                return std::nullopt;
            if (children != nullptr)
                XFree (children);
            if (parentOfParent == root || parentOfParent == 0)
                break;
            top = parent = parentOfParent;
        }
        if (top == window)
            return std::pair{ *inner, *inner };
        const auto frame = outline (top, true);
        return frame ? std::optional (std::pair{ *frame, *inner }) : std::nullopt;
    }

    /** A window's area on the screen, with its X border or without. */
    std::optional<juce::Rectangle<int>> outline (::Window w, bool withBorder) const
    {
        ::Window root = 0, child = 0;
        int x = 0, y = 0, rootX = 0, rootY = 0;
        unsigned width = 0, height = 0, borderWidth = 0, depth = 0;
        if (XGetGeometry (display, w, &root, &x, &y, &width, &height, &borderWidth, &depth) == 0)
            return std::nullopt;
        XTranslateCoordinates (display, w, root, 0, 0, &rootX, &rootY, &child);
        const auto bw = withBorder ? (int) borderWidth : 0;
        return juce::Rectangle<int> (rootX - bw, rootY - bw, (int) width + 2 * bw, (int) height + 2 * bw);
    }

    std::optional<juce::BorderSize<int>> frameExtents (::Window window) const
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<juce::BorderSize<int>> result;
        if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                                XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && data != nullptr)
        {
            if (format == 32 && count == 4)
            {
                const auto* values = reinterpret_cast<const long*> (data); // left, right, top, bottom
                result = juce::BorderSize<int> ((int) values[2], (int) values[0], (int) values[3], (int) values[1]);
            }
            XFree (data);
        }
        return result;
    }
};

namespace
{
/** The program's own WM_NORMAL_HINTS kept in every one the toolkit writes for the main window, and the
    static gravity in those of the program's other windows. The toolkit writes the
    window's hints itself when it places the window (position and size only) and when the window
    manager reports a change (minimum and maximum only), on its activation among others: a window
    manager that read them without the static gravity would place the frame, not the window, at the
    window's position, and the window would move down by its title bar each time. Its writes go
    through its table of X functions, where this one stands in for XSetWMNormalHints: what it writes
    for a window of ours is our hints with its position and size. Message thread (the toolkit's X
    calls and ours). */
struct KeptHints
{
    using Write = decltype (juce::X11Symbols::xSetWMNormalHints);

    static void install()
    {
        if (toolkitWrite != nullptr)
            return;
        if (auto* symbols = juce::X11Symbols::getInstanceWithoutCreating())
        {
            toolkitWrite = symbols->xSetWMNormalHints;
            symbols->xSetWMNormalHints = &write;
        }
    }

    static void uninstall()
    {
        if (toolkitWrite == nullptr || ! windows.empty())
            return;
        if (auto* symbols = juce::X11Symbols::getInstanceWithoutCreating())
            symbols->xSetWMNormalHints = toolkitWrite;
        toolkitWrite = nullptr;
    }

    static void write (::Display* display, ::Window window, XSizeHints* hints)
    {
        if (hints == nullptr)
            return toolkitWrite (display, window, hints);
        const auto kept = windows.find (window);
        if (kept == windows.end())
        {
            // Every other window of the program (a file chooser, a dialog) is placed by the toolkit as
            // the main window is: its hints name the static gravity too, from the first write on, so
            // that the window manager neither moves it by its title bar on an activation nor once when
            // a later write would first name the gravity.
            auto placed = *hints;
            placed.flags |= PWinGravity;
            placed.win_gravity = StaticGravity;
            return toolkitWrite (display, window, &placed);
        }
        auto merged = kept->second;
        if ((hints->flags & (USPosition | PPosition)) != 0)
        {
            merged.x = hints->x;
            merged.y = hints->y;
        }
        if ((hints->flags & (USSize | PSize)) != 0)
        {
            merged.width = hints->width;
            merged.height = hints->height;
        }
        toolkitWrite (display, window, &merged);
    }

    static inline Write toolkitWrite = nullptr;
    static inline std::map<::Window, XSizeHints> windows;
};

/** The editor inside the window's content (the standalone wrapper's content holds it as a child). */
juce::AudioProcessorEditor* findEditor (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (child))
            return editor;
        if (auto* inner = findEditor (*child))
            return inner;
    }
    return nullptr;
}

/** After a change of size the window manager may frame the window anew; the hints (and the frame's
    place on the screen) are checked again shortly after, and later again for a busy message loop. */
constexpr int rewriteDelaysMs[] = { 60, 400, 1000 };
} // namespace

StandaloneWindowSizing::StandaloneWindowSizing (juce::ResizableWindow& w)
    : window (w), x11 (std::make_unique<Connection>())
{
    window.setConstrainer (this);
    window.addComponentListener (this);
    KeptHints::install();
}

StandaloneWindowSizing::~StandaloneWindowSizing()
{
    stopTimer();
    if (hintedWindow != 0)
        KeptHints::windows.erase ((::Window) hintedWindow);
    KeptHints::uninstall();
    window.removeComponentListener (this);
    if (window.getConstrainer() == this)
        window.setConstrainer (nullptr);
    masterReference.clear();
}

StandaloneWindowSizing::Rules StandaloneWindowSizing::currentRules() const
{
    Rules rules;
    rules.border = window.getContentComponentBorder();
    auto* content = window.getContentComponent();
    auto* editor = content != nullptr ? findEditor (*content) : nullptr;
    if (editor == nullptr)
        return rules;

    // Whatever the wrapper shows above or beside the editor inside its content counts as frame.
    const auto inContent = content->getLocalArea (editor, editor->getLocalBounds());
    rules.border.setTop (rules.border.getTop() + inContent.getY());
    rules.border.setLeft (rules.border.getLeft() + inContent.getX());

    if (auto* constrainer = editor->getConstrainer())
    {
        rules.minimum = { constrainer->getMinimumWidth(), constrainer->getMinimumHeight() };
        rules.maximum = { constrainer->getMaximumWidth(), constrainer->getMaximumHeight() };
        rules.aspect = constrainer->getFixedAspectRatio();
    }
    else
    {
        rules.minimum = rules.maximum = { editor->getWidth(), editor->getHeight() };
    }

    // The work area of the screen the window is on limits the largest size.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
    if (display == nullptr)
        display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display != nullptr)
    {
        auto area = rules.border.subtractedFrom (managerFrame().subtractedFrom (display->userArea));
        auto width = std::min (rules.maximum.x, area.getWidth());
        auto height = std::min (rules.maximum.y, area.getHeight());
        if (rules.aspect > 0.0)
        {
            width = std::min (width, (int) std::floor (height * rules.aspect));
            height = (int) std::lround (width / rules.aspect);
        }
        // A screen too small for the smallest size still gets the smallest size.
        rules.maximum = { std::max (width, rules.minimum.x), std::max (height, rules.minimum.y) };
    }
    return rules;
}

juce::Point<int> StandaloneWindowSizing::allowedSize (juce::Point<int> requested) const
{
    const auto rules = currentRules();
    const auto frameW = rules.border.getLeftAndRight(), frameH = rules.border.getTopAndBottom();
    auto width = requested.x - frameW, height = requested.y - frameH;
    if (rules.aspect > 0.0)
    {
        // The largest content of the aspect inside the request.
        width = std::min (width, (int) std::floor (height * rules.aspect));
        width = juce::jlimit (rules.minimum.x, rules.maximum.x, width);
        height = width == rules.maximum.x ? rules.maximum.y : (int) std::lround (width / rules.aspect);
        height = std::max (height, rules.minimum.y);
    }
    else
    {
        width = juce::jlimit (rules.minimum.x, rules.maximum.x, width);
        height = juce::jlimit (rules.minimum.y, rules.maximum.y, height);
    }
    return { width + frameW, height + frameH };
}

void StandaloneWindowSizing::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                          const juce::Rectangle<int>&, bool stretchingTop, bool stretchingLeft,
                                          bool, bool)
{
    const auto size = allowedSize ({ bounds.getWidth(), bounds.getHeight() });
    // The sides being dragged move; the opposite ones stay where they were.
    const auto x = stretchingLeft ? previous.getRight() - size.x : bounds.getX();
    const auto y = stretchingTop ? previous.getBottom() - size.y : bounds.getY();
    bounds = { x, y, size.x, size.y };
}

juce::BorderSize<int> StandaloneWindowSizing::managerFrame() const
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return {};
    const auto frame = x11->frameAround ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle());
    const auto scale = peer->getPlatformScaleFactor();
    const auto logical = [scale] (int v) { return (int) std::ceil (v / scale); };
    return { logical (frame.getTop()), logical (frame.getLeft()), logical (frame.getBottom()), logical (frame.getRight()) };
}

void StandaloneWindowSizing::apply()
{
    if (adjusting)
        return;
    fit();
    writeHintsSoon (true);
}

void StandaloneWindowSizing::fit()
{
    if (adjusting || window.getWidth() <= 0)
        return;
    const auto size = allowedSize ({ window.getWidth(), window.getHeight() });
    auto bounds = window.getBounds().withSize (size.x, size.y);
    // A window that grew keeps on the screen, the window manager's frame with it: moved back into the
    // work area where it ran off.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds()))
    {
        const auto area = managerFrame().subtractedFrom (display->userArea);
        bounds.setPosition (juce::jlimit (area.getX(), std::max (area.getX(), area.getRight() - bounds.getWidth()), bounds.getX()),
                            juce::jlimit (area.getY(), std::max (area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY()));
    }
    if (bounds != window.getBounds())
    {
        const juce::ScopedValueSetter<bool> guard (adjusting, true);
        fittingTo = bounds;
        window.setBounds (bounds);
    }
    fitEditor();

    // A resize that came while this one was under way (the wrapper following its editor, an answer of
    // the window manager's) gets a fit of its own once this one has returned.
    if (std::exchange (resizedWhileFitting, false))
    {
        juce::WeakReference<StandaloneWindowSizing> self (this);
        juce::MessageManager::callAsync (
            [self]
            {
                if (self != nullptr)
                    self->apply();
            });
    }
}

void StandaloneWindowSizing::fitEditor()
{
    // The wrapper lays its editor out when its content is resized, but not while it is itself following
    // a change of the editor's size: a window brought back from an outside resize past its limits would
    // keep the editor at the size it took on the way and cut it off. The editor fills the content below
    // and beside what the wrapper shows there, and scales as with its corner grip.
    auto* content = window.getContentComponent();
    auto* editor = content != nullptr ? findEditor (*content) : nullptr;
    if (editor == nullptr || editor->getParentComponent() != content || content->getWidth() <= 0)
        return;
    const auto area = content->getLocalBounds().withTrimmedLeft (editor->getX()).withTrimmedTop (editor->getY());
    if (area.getWidth() > 0 && area.getHeight() > 0 && editor->getBounds() != area)
    {
        const juce::ScopedValueSetter<bool> guard (adjusting, true);
        fittingTo = window.getBounds();
        editor->setBounds (area);
    }
}


void StandaloneWindowSizing::writeHintsSoon (bool keepOnScreen)
{
    writeHints (keepOnScreen);
    // A timer of the object's own: nothing is left waiting when the program ends.
    rewritesKeepOnScreen = rewritesKeepOnScreen || keepOnScreen;
    nextRewrite = 0;
    startTimer (rewriteDelaysMs[0]);
}

void StandaloneWindowSizing::timerCallback()
{
    // The window manager may have framed the window meanwhile.
    if (rewritesKeepOnScreen)
        fit();
    writeHints (rewritesKeepOnScreen);
    if (++nextRewrite < (int) std::size (rewriteDelaysMs))
    {
        startTimer (rewriteDelaysMs[nextRewrite] - rewriteDelaysMs[nextRewrite - 1]);
        return;
    }
    stopTimer();
    rewritesKeepOnScreen = false;
}

void StandaloneWindowSizing::writeHints (bool keepOnScreen)
{
    auto* peer = window.getPeer();
    if (x11->display == nullptr || peer == nullptr)
        return;
    const auto rules = currentRules();
    const auto frameW = rules.border.getLeftAndRight(), frameH = rules.border.getTopAndBottom();
    const auto scale = peer->getPlatformScaleFactor();
    const auto physical = [scale] (int v) { return (int) std::lround (v * scale); };

    XSizeHints hints{};
    // A place asked for is the window's own, not its frame's: the toolkit reads back where the window
    // itself is, and a window manager without frame extents would otherwise offset every move by its
    // title bar.
    hints.flags = USPosition | USSize | PMinSize | PMaxSize | PBaseSize | PWinGravity;
    hints.win_gravity = StaticGravity;
    const auto bounds = window.getScreenBounds();
    hints.x = physical (bounds.getX());
    hints.y = physical (bounds.getY());
    hints.width = physical (bounds.getWidth());
    hints.height = physical (bounds.getHeight());
    hints.min_width = physical (rules.minimum.x + frameW);
    hints.min_height = physical (rules.minimum.y + frameH);
    hints.max_width = physical (rules.maximum.x + frameW);
    hints.max_height = physical (rules.maximum.y + frameH);
    hints.base_width = physical (frameW);
    hints.base_height = physical (frameH);
    if (rules.aspect > 0.0)
    {
        // The aspect of the size past the base size: the editor's.
        hints.flags |= PAspect;
        constexpr int denominator = 10000;
        hints.min_aspect.x = hints.max_aspect.x = (int) std::lround (rules.aspect * denominator);
        hints.min_aspect.y = hints.max_aspect.y = denominator;
    }
    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    if (hintedWindow != 0 && hintedWindow != (unsigned long) handle)
        KeptHints::windows.erase ((::Window) hintedWindow);
    hintedWindow = (unsigned long) handle;
    KeptHints::windows[handle] = hints;
    XSetWMNormalHints (x11->display, handle, &hints);
    XFlush (x11->display);

    // The toolkit places the window as if nothing framed it: a frame it moved off the work area is
    // brought back by the window manager's own account of it.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
    if (keepOnScreen && display != nullptr)
    {
        const auto area = display->userArea.toDouble() * scale;
        x11->keepFrameWithin (handle, area.getSmallestIntegerContainer());
    }
}

void StandaloneWindowSizing::componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized)
{
    // While a fit is under way, only a size other than the one it is setting needs another. The toolkit
    // rewrites the hints on a move as well: ours go back after it (a move alone keeps where the user put
    // the window).
    if (wasResized && adjusting)
        resizedWhileFitting = resizedWhileFitting || window.getBounds() != fittingTo;
    else if (wasResized)
        apply();
    else if (wasMoved)
        writeHintsSoon (false);
}

void StandaloneWindowSizing::componentVisibilityChanged (juce::Component&)
{
    if (window.isVisible())
        apply();
}
} // namespace velmora::plugin
