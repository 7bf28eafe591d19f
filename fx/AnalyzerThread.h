#pragma once

#include "library/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace velmora::fx
{
/** The thread and switches a spectrum analyser shares with the others: an enabled flag the audio
    thread's input side checks, a reset request, a frame callback, and a loop that sleeps until the input
    side has a frame's worth of samples waiting (it wakes the thread without a lock) or a reset is asked
    for, then does the analyser's work while it publishes frames. The thread runs only between start()
    and stop(), which its view's owner calls as the view is shown and hidden. Derived classes must call
    stop() in their own destructor, before their buffers go. */
class AnalyzerThread : public juce::Thread
{
public:
    using juce::Thread::Thread;

    /** Worker thread, while the analyser is stopped. The callback runs on the analyser thread. */
    void setFrameCallback (std::function<void()> callback) { frameCallback = std::move (callback); }

    /** Enables the input side and starts the thread. */
    void start()
    {
        enabled.store (true);
        startThread();
    }

    /** Clears the enabled flag; if the analyser was running, wakes it and stops the thread, waiting at
        most 500 ms. Returns at once for an analyser that never ran. */
    void stop()
    {
        if (! enabled.exchange (false) && ! isThreadRunning())
            return;

        signalThreadShouldExit();
        wakeUp.post();
        stopThread (500);
    }

    bool isEnabled() const noexcept { return enabled.load(); }

    /** Enables or disables the input side without touching the thread; tests step the thread's work
        with analyseOnce instead. */
    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled); }

    /** Asks the thread to discard what is pending and publish a frame of zeros. Any thread. */
    void requestReset() noexcept
    {
        resetRequested.store (true);
        wakeUp.post();
    }

    /** One pass of the thread's work without waiting; returns whether a frame was published. The
        analyser thread, or a test while the thread is not running. */
    virtual bool analyseOnce() = 0;

protected:
    /** Takes the pending reset request, if any. */
    bool takeResetRequest() noexcept { return resetRequested.exchange (false); }

    /** The input side, once a frame's worth of samples waits: wakes the thread. Audio thread: lock- and
        allocation-free. */
    void wakeAnalyser() noexcept { wakeUp.post(); }

    void callFrameCallback() const
    {
        if (frameCallback)
            frameCallback();
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            wakeUp.wait (-1);

            // Every frame that waits is published before the thread sleeps again: the input side wakes
            // it only as the samples arrive.
            while (enabled.load() && ! threadShouldExit() && analyseOnce())
            {
            }
        }
    }

    std::function<void()> frameCallback;
    std::atomic<bool> enabled{ false };
    std::atomic<bool> resetRequested{ false };
    library::WakeSignal wakeUp;
};
} // namespace velmora::fx
