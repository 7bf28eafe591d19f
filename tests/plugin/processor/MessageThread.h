#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <thread>

namespace velmora::plugin::test
{
/** A message thread of the test's own (JUCE's dispatch loop on a thread that becomes the message
    thread), so that the test's threads play the host's other threads. Deleted again at the end, so
    later tests run without a message thread as before. */
class MessageThread
{
public:
    MessageThread()
        : thread (
              [this]
              {
                  auto* messageManager = juce::MessageManager::getInstance();
                  messageManager->setCurrentThreadAsMessageThread();
                  running.signal();
                  messageManager->runDispatchLoop();
              })
    {
        running.wait();
    }

    ~MessageThread()
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        thread.join();
        juce::MessageManager::deleteInstance();
    }

    /** Runs work on the message thread and waits for it to finish. */
    static void run (std::function<void()> work)
    {
        juce::WaitableEvent done;
        juce::MessageManager::callAsync (
            [&]
            {
                work();
                done.signal();
            });
        done.wait();
    }

private:
    juce::WaitableEvent running;
    std::thread thread;
};
} // namespace velmora::plugin::test
