#pragma once

#include "engine/instrument/LoadProgress.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

namespace velmora::ui
{
/** How far the running load is, as the editor's timer shows it: the fraction (0..1) as an atomic, the
    stage text under a lock (written by the loader thread, read by the message thread). Before the first
    report the load is indeterminate. */
class FileLoadProgress
{
public:
    /** A new load starts: fraction 0, no stage text, indeterminate. Any thread. */
    void reset (const juce::String& title);

    /** The loader's report. Any thread. */
    void report (const engine::LoadProgress& progress);

    double getFraction() const noexcept { return fraction.load(); }
    bool isIndeterminate() const noexcept { return ! reported.load(); }
    juce::String getStage() const;
    juce::String getTitle() const;

private:
    std::atomic<double> fraction{ 0.0 };
    std::atomic<bool> reported{ false };
    mutable std::mutex lock;
    juce::String stage, title;
};
} // namespace velmora::ui
