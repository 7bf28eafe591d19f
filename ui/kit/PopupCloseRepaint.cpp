#include "ui/kit/PopupCloseRepaint.h"

namespace velmora::ui
{
namespace
{
/** Delays after which the area is repainted again: the window server takes the window away a moment
    after the program asked, and a busy message loop may run the first repaint before that. */
constexpr int repaintDelaysMs[] = { 40, 200 };

void repaintNow (juce::Rectangle<int> screenArea)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isShowing())
        {
            const auto local = window->getLocalArea (nullptr, screenArea).getIntersection (window->getLocalBounds());
            if (! local.isEmpty())
                window->repaint (local);
        }
}

/** Follows one pop-up window: when it is hidden or deleted, the area it had is repainted. */
class PopupCloseListener final : public juce::ComponentListener
{
public:
    explicit PopupCloseListener (juce::Component& window) { window.addComponentListener (this); }

    void componentVisibilityChanged (juce::Component& window) override
    {
        if (window.isVisible())
            lastArea = window.getScreenBounds();
        else
            repaintScreenArea (lastArea.getUnion (window.getScreenBounds()));
    }

    void componentMovedOrResized (juce::Component& window, bool, bool) override
    {
        // A menu grows and moves while it opens: everything it covered is the area to repaint.
        lastArea = lastArea.getUnion (window.getScreenBounds());
    }

    void componentBeingDeleted (juce::Component& window) override
    {
        repaintScreenArea (lastArea.getUnion (window.getScreenBounds()));
        window.removeComponentListener (this);
        delete this;
    }

private:
    juce::Rectangle<int> lastArea;
};
} // namespace

void repaintScreenArea (juce::Rectangle<int> screenArea)
{
    if (screenArea.isEmpty())
        return;
    repaintNow (screenArea);
    for (const auto delayMs : repaintDelaysMs)
        juce::Timer::callAfterDelay (delayMs, [screenArea] { repaintNow (screenArea); });
}

void repaintUnderWhenClosed (juce::Component& popupWindow)
{
    new PopupCloseListener (popupWindow);
}
} // namespace velmora::ui
