#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace velmora::plugin
{
/** Keeps the standalone program's window within the screen and tells the window manager its limits.
    The window's own constrainer: its content (the editor) keeps the editor's aspect and size limits,
    and the whole window, with the frame a window manager puts around it, never grows past the work
    area of its screen (the side that would run off shrinks the other with it). A resize from outside
    (the window manager's frame, another client) is brought to that size, so that the editor scales as
    its corner grip scales it. After each change
    the window's WM_NORMAL_HINTS name its minimum and maximum size and the content's aspect, which
    the toolkit's own hints leave out, and the toolkit's own writes of them keep them (with the static
    gravity that keeps the window in its place); the program's other windows (file choosers, dialogs)
    get that gravity in every write of theirs too. Owned by the application beside its window; message
    thread. */
class StandaloneWindowSizing final : public juce::ComponentBoundsConstrainer,
                                     private juce::ComponentListener,
                                     private juce::Timer
{
public:
    explicit StandaloneWindowSizing (juce::ResizableWindow& window);
    ~StandaloneWindowSizing() override;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                      bool stretchingBottom, bool stretchingRight) override;

    /** Brings the window to a size and place its rules allow and writes its hints again. */
    void apply();

private:
    struct Rules
    {
        juce::BorderSize<int> border; // the title bar and frame around the editor
        juce::Point<int> minimum, maximum; // of the editor
        double aspect = 0.0;              // the editor's width / height (0: free)
    };
    Rules currentRules() const;
    /** The window manager's frame around the window (title bar, border), in the window's pixels. */
    juce::BorderSize<int> managerFrame() const;
    /** The size and place of apply(), without writing the hints. */
    void fit();
    /** The editor brought to the window's content area where the wrapper left it at another size. */
    void fitEditor();
    /** The window size the rules give for a requested window size. */
    juce::Point<int> allowedSize (juce::Point<int> requested) const;
    /** keepOnScreen: after a change of size, a frame that ran off the work area is moved back in. */
    void writeHints (bool keepOnScreen);
    /** Now, and again once the toolkit's own requests have gone out. */
    void writeHintsSoon (bool keepOnScreen);

    void timerCallback() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;

    juce::ResizableWindow& window;
    struct Connection;
    std::unique_ptr<Connection> x11;
    bool adjusting = false;          // a fit is setting the window's or the editor's bounds
    juce::Rectangle<int> fittingTo;  // the window's bounds that fit is setting
    bool resizedWhileFitting = false; // to another size meanwhile: fitted again once it returns
    int nextRewrite = 0;              // of the delays of writeHintsSoon
    bool rewritesKeepOnScreen = false;
    unsigned long hintedWindow = 0;   // the X window whose hints are kept in the toolkit's writes
    juce::WeakReference<StandaloneWindowSizing>::Master masterReference;
    friend class juce::WeakReference<StandaloneWindowSizing>;
};
} // namespace velmora::plugin
