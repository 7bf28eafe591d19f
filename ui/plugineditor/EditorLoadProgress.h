#pragma once

#include "engine/instrument/LoadProgress.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

namespace velmora::ui
{
/** What a running load or import tells the editor's timer: whether one runs, its title, its fraction
    (an atomic) and its stage text (under a lock). The loader thread reports, the timer reads. */
class EditorLoadProgress
{
public:
    struct Reading
    {
        bool active = false;
        juce::String title;
        juce::String stage;
        double fraction = 0.0;
        bool indeterminate = false; // a stage without a fraction yet
    };

    /** A load starts (message thread): fraction 0, no stage, indeterminate until the first report. */
    void begin (const juce::String& title);
    /** A report from the loader (any thread): the fraction limited to 0 ... 1 (not finite: kept). */
    void report (const engine::LoadProgress& progress);
    /** The load ended, whichever way (message thread). */
    void end();

    Reading read() const;

private:
    std::atomic<bool> active{ false };
    std::atomic<double> fraction{ 0.0 };
    std::atomic<bool> reported{ false };
    mutable std::mutex textLock;
    juce::String title, stage;
};
} // namespace velmora::ui
