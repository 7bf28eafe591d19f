#include "plugin/processor/InstrumentFileOpener.h"
#include "tests/plugin/processor/MessageThread.h"
#include "tests/plugin/processor/SilentAudioThread.h"
#include "tests/plugin/processor/VelmoraAudioProcessorRenderFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora::plugin::test
{
namespace
{
using InstrumentFileOpenerThreaded = VelmoraAudioProcessorRender;

// Two lists given at once open one after the other, each completing on the message thread once its
// instrument plays: with no audio running (activated at once) and with audio running (swapped in).
TEST_F (InstrumentFileOpenerThreaded, ListsOpenInTurnAndCompleteOnTheMessageThreadOnceTheyPlay)
{
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        GTEST_SKIP() << "another message thread exists in this process";

    const auto first = writeInstrument ("first");
    const auto second = writeInstrument ("second");
    const auto missing = files.getFolder().getChildFile ("missing.sfz");

    for (const bool audioRuns : { false, true })
    {
        SCOPED_TRACE (audioRuns ? "audio runs" : "no audio");
        auto processor = makePrepared (48000.0, 256);
        MessageThread messageThread;
        std::unique_ptr<SilentAudioThread> audio;
        if (audioRuns)
            audio = std::make_unique<SilentAudioThread> (*processor);

        std::mutex lock;
        std::vector<InstrumentFileOpener::Result> results;
        std::vector<juce::File> playingAtCompletion;
        juce::WaitableEvent bothDone;

        MessageThread::run (
            [&]
            {
                auto& opener = processor->getInstrumentFileOpener();
                const auto completion = [&] (const InstrumentFileOpener::Result& result)
                {
                    EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
                    const std::lock_guard<std::mutex> guard (lock);
                    results.push_back (result);
                    playingAtCompletion.push_back (processor->getEngine().document.sourceFile);
                    if (results.size() == 2)
                        bothDone.signal();
                };
                opener.openFiles ({ missing, first }, completion);
                opener.openFiles ({ second }, completion);
                EXPECT_TRUE (opener.isOpening());
            });

        ASSERT_TRUE (bothDone.wait (20000));
        const std::lock_guard<std::mutex> guard (lock);
        ASSERT_EQ (results.size(), 2u);
        EXPECT_EQ (results[0].file, first);
        EXPECT_EQ (results[0].failures.size(), 1u);
        EXPECT_EQ (playingAtCompletion[0], first) << "the first completed before the second began";
        EXPECT_EQ (results[1].file, second);
        EXPECT_EQ (playingAtCompletion[1], second);
        EXPECT_EQ (results[1].describe(), "Loaded second.sfz: 1 region, 0 warnings");

        audio = nullptr;
        MessageThread::run ([&] { processor = nullptr; });
    }
}
} // namespace
} // namespace velmora::plugin::test
