#include "ui/plugineditor/FileLoadProgress.h"

#include <algorithm>

namespace velmora::ui
{
void FileLoadProgress::reset (const juce::String& newTitle)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stage = {};
        title = newTitle;
    }
    reported.store (false);
    fraction.store (0.0);
}

void FileLoadProgress::report (const engine::LoadProgress& progress)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stage = progress.stage;
    }
    fraction.store (std::isfinite (progress.fraction) ? std::clamp (progress.fraction, 0.0, 1.0) : 0.0);
    reported.store (true);
}

juce::String FileLoadProgress::getStage() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return stage;
}

juce::String FileLoadProgress::getTitle() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return title;
}
} // namespace velmora::ui
