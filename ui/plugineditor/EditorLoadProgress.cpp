/*
 * Passes a load's progress between threads: the writers fill atomics and locked strings, and the
 * timer polls a copy through read().
 */
#include "ui/plugineditor/EditorLoadProgress.h"

#include <cmath>

namespace velmora::ui
{
void EditorLoadProgress::begin (const juce::String& newTitle)
{
    {
        const std::lock_guard<std::mutex> lock (textLock);
        title = newTitle;
        stage = {};
    }
    fraction.store (0.0);
    reported.store (false);
    // Raised last, so a reader that sees the new load as active also finds the fraction and the
    // reported flag reset.
    active.store (true);
}

void EditorLoadProgress::report (const engine::LoadProgress& progress)
{
    if (std::isfinite (progress.fraction))
        fraction.store (juce::jlimit (0.0, 1.0, progress.fraction));
    {
        const std::lock_guard<std::mutex> lock (textLock);
        stage = progress.stage;
    }
    reported.store (true);
}

void EditorLoadProgress::end()
{
    // The old texts stay stored, but read() returns an empty reading once this flag is down.
    active.store (false);
}

EditorLoadProgress::Reading EditorLoadProgress::read() const
{
    Reading reading;
    reading.active = active.load();
    if (! reading.active)
        return reading;

    reading.fraction = fraction.load();
    reading.indeterminate = ! reported.load();
    const std::lock_guard<std::mutex> lock (textLock);
    reading.title = title;
    reading.stage = stage;
    return reading;
}
} // namespace velmora::ui
