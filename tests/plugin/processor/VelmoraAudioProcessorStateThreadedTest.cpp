#include "tests/plugin/processor/MessageThread.h"
#include "tests/plugin/processor/VelmoraAudioProcessorInstrumentFixture.h"

#include <gmock/gmock.h>

#include <atomic>
#include <thread>

namespace velmora::plugin::test
{
namespace
{
/** Renders blocks with a note now and then on a thread of its own until destroyed. */
class AudioThread
{
public:
    explicit AudioThread (VelmoraAudioProcessor& processor)
        : thread (
              [this, &processor]
              {
                  juce::AudioBuffer<float> buffer (2, 256);
                  for (int block = 0; ! stop.load(); ++block)
                  {
                      juce::MidiBuffer midi;
                      if (block % 8 == 0)
                          midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
                      processor.processBlock (buffer, midi);
                      std::this_thread::yield();
                  }
              })
    {
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

private:
    std::atomic<bool> stop{ false };
    std::thread thread;
};

using VelmoraAudioProcessorStateThreaded = VelmoraAudioProcessorInstrumentTest;
} // namespace

// A host that restores and saves on a thread of its own while audio runs: the load is prepared on the
// host's thread, installed on the message thread, and saving waits for the message thread's capture.
TEST_F (VelmoraAudioProcessorStateThreaded, AHostThreadRestoresThroughTheMessageThreadWhileAudioPlays)
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        GTEST_SKIP() << "another message thread exists in this process";

    const auto keys = writeSfz ("Keys.sfz", "<region> sample=tone.wav key=60\n");
    auto processor = makeProcessorOnPool();
    processor->prepareToPlay (48000.0, 256);

    engine::PluginStateSerializer::Snapshot state;
    state.sfzFile = keys;
    state.sfzDocumentText = keys.loadFileAsString();
    const auto block = stateBlock (state);

    {
        MessageThread messageThread;
        AudioThread audioThread (*processor);

        // While the message thread is busy the install waits for it; the host's call does not return.
        juce::WaitableEvent messageThreadFree;
        juce::MessageManager::callAsync ([&messageThreadFree] { messageThreadFree.wait(); });
        std::atomic<bool> restored{ false };
        std::thread host (
            [&]
            {
                restore (*processor, block);
                restored.store (true);
            });

        juce::Thread::sleep (300);
        EXPECT_FALSE (restored.load());
        EXPECT_EQ (processor->getEngine().getInstrument(), nullptr) << "nothing installed off the message thread";
        EXPECT_EQ (processor->stateRestoreGeneration.load(), 0u);

        messageThreadFree.signal();
        host.join();
        EXPECT_TRUE (restored.load());
        EXPECT_EQ (processor->getLoadedSfzFile(), keys);
        EXPECT_EQ (processor->stateRestoreGeneration.load(), 1u);

        juce::String savedText;
        std::thread saver ([&] { savedText = savedState (*processor).sfzDocumentText; });
        saver.join();
        EXPECT_THAT (savedText.toStdString(), ::testing::HasSubstr ("tone.wav"));
    }

    processor->releaseResources();
}
} // namespace velmora::plugin::test
