#pragma once

#include "plugin/processor/VelmoraAudioProcessor.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace velmora::plugin::test
{
/** Renders silent blocks on a thread of its own until destroyed, as a running audio device does. */
class SilentAudioThread
{
public:
    explicit SilentAudioThread (VelmoraAudioProcessor& processor)
        : thread (
              [this, &processor]
              {
                  juce::AudioBuffer<float> buffer (2, 256);
                  while (! stop.load())
                  {
                      juce::MidiBuffer midi;
                      processor.processBlock (buffer, midi);
                      std::this_thread::sleep_for (std::chrono::milliseconds (2));
                  }
              })
    {
    }

    ~SilentAudioThread()
    {
        stop.store (true);
        thread.join();
    }

    SilentAudioThread (const SilentAudioThread&) = delete;
    SilentAudioThread& operator= (const SilentAudioThread&) = delete;

private:
    std::atomic<bool> stop{ false };
    std::thread thread;
};
} // namespace velmora::plugin::test
