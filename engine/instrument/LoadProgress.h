#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::engine
{
/** A progress report of a load: how far it is and the text shown with it. A plain value. */
struct LoadProgress
{
    double fraction = 0.0; // 0 to 1
    juce::String stage;

    bool operator== (const LoadProgress&) const = default;
};

/** Receives the reports on the loading thread; may be empty. */
using LoadProgressCallback = std::function<void (const LoadProgress&)>;
} // namespace velmora::engine
