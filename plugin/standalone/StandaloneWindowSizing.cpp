#include "plugin/standalone/StandaloneWindowSizing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>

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
    Display* display;
};

namespace
{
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

/** The toolkit writes its own hints (position and size only) when it moves the window; ours follow
    shortly after, once its requests have gone out. */
constexpr int rewriteDelayMs = 60;
} // namespace

StandaloneWindowSizing::StandaloneWindowSizing (juce::ResizableWindow& w)
    : window (w), x11 (std::make_unique<Connection>())
{
    window.setConstrainer (this);
    window.addComponentListener (this);
}

StandaloneWindowSizing::~StandaloneWindowSizing()
{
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
        auto area = rules.border.subtractedFrom (display->userArea);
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

void StandaloneWindowSizing::apply()
{
    if (adjusting || window.getWidth() <= 0)
        return;
    const auto size = allowedSize ({ window.getWidth(), window.getHeight() });
    auto bounds = window.getBounds().withSize (size.x, size.y);
    // A window that grew keeps on the screen: moved back into the work area where it ran off.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds()))
    {
        const auto area = display->userArea;
        bounds.setPosition (juce::jlimit (area.getX(), std::max (area.getX(), area.getRight() - bounds.getWidth()), bounds.getX()),
                            juce::jlimit (area.getY(), std::max (area.getY(), area.getBottom() - bounds.getHeight()), bounds.getY()));
    }
    if (bounds != window.getBounds())
    {
        const juce::ScopedValueSetter<bool> guard (adjusting, true);
        window.setBounds (bounds);
    }
    writeHints();
    juce::WeakReference<StandaloneWindowSizing> self (this);
    juce::Timer::callAfterDelay (rewriteDelayMs,
                                 [self]
                                 {
                                     if (self != nullptr)
                                         self->writeHints();
                                 });
}

void StandaloneWindowSizing::writeHints()
{
    auto* peer = window.getPeer();
    if (x11->display == nullptr || peer == nullptr)
        return;
    const auto rules = currentRules();
    const auto frameW = rules.border.getLeftAndRight(), frameH = rules.border.getTopAndBottom();
    const auto scale = peer->getPlatformScaleFactor();
    const auto physical = [scale] (int v) { return (int) std::lround (v * scale); };

    XSizeHints hints{};
    hints.flags = USPosition | USSize | PMinSize | PMaxSize | PBaseSize;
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
    XSetWMNormalHints (x11->display, handle, &hints);
    XFlush (x11->display);
}

void StandaloneWindowSizing::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        apply();
}

void StandaloneWindowSizing::componentVisibilityChanged (juce::Component&)
{
    if (window.isVisible())
        apply();
}
} // namespace velmora::plugin
