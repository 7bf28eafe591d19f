#pragma once

#include <juce_events/juce_events.h>

namespace velmora::ui::test
{
/** Runs the message loop for a while, so posted asynchronous steps (callAsync) run. */
inline void pumpMessages (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace velmora::ui::test
