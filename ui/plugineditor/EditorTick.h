#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::ui
{
/** The editor's timer: calls its function every intervalMs on the message thread. While the component
    is in a window it ticks at the window's display frames (the toolkit's frame tick runs for as long as
    the window exists, so the ticks add no wake-up of their own), the first frame that is at most a few
    milliseconds early; without a window, or when the frames stop coming, a timer of its own ticks. A
    slow timer looks after that (twice a second). Owned by the editor beside the component; message
    thread only. */
class EditorTick final : private juce::Timer, private juce::ComponentPeer::VBlankListener
{
public:
    EditorTick (juce::Component& component, int intervalMs, std::function<void()> tick);
    ~EditorTick() override;

    void start();
    void stop();
    /** Follows the component's window: called when the component's parents change. */
    void followWindow();

    bool isRunning() const noexcept { return running; }
    /** Whether the window's frames drive the ticks now (else the own timer does, while running). */
    bool isDrivenByFramesForTest() const noexcept { return running && framesCame(); }

    /** A frame this much before the tick is due is taken. */
    static constexpr int earlyMs = 5;
    /** The slow timer's interval while frames drive the ticks. */
    static constexpr int watchMs = 500;

private:
    void onVBlank() override;
    void timerCallback() override;
    bool framesCame() const noexcept;

    juce::Component& component;
    const int intervalMs;
    std::function<void()> tick;
    bool running = false;
    juce::ComponentPeer* peer = nullptr; // the one listened to, checked before it is let go
    juce::uint32 nextTickMs = 0, lastFrameMs = 0;

    JUCE_DECLARE_NON_COPYABLE (EditorTick)
};
} // namespace velmora::ui
