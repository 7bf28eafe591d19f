// The amplifier's speakers are made on the effects worker's thread when it hands a spare to a slot and
// let go when the slot gives the amplifier back, while the audio thread plays the slot: model changes
// and removals under a running audio thread leave JUCE's convolution loader thread to the amplifiers in
// use, and it stops once none is.

#include "fx/amplifier/AmplifierFxProcessor.h"
#include "fx/engine/FxPreparationWorker.h"
#include "fx/engine/FxRackProcessor.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velmora::fx
{
namespace
{
constexpr const char* modelFiles[]{ "1. Clean Combo.nam", "2. Crunch Stack.nam",   "3. Overdrive Stack.nam",
                                    "2. Crunch Lead.nam", "3. Overdrive Lead.nam", "4. Dist Stack.nam" };

/** Waits until the condition holds, for ten seconds at most. */
template <typename Condition>
bool within10Seconds (Condition&& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    return condition();
}

TEST (AmplifierHandOverThreaded, ModelChangesUnderTheAudioThreadKeepTheLoaderToTheAmplifiersInUse)
{
    // Six one-tap models and both speakers (ramps), found through the override variable.
    test::TempFolder folder;
    for (int i = 0; i < 6; ++i)
        folder.writeText (juce::String ("NAM models/") + modelFiles[i],
                          R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 1,
                              "bias": false}, "metadata": {}, "weights": [0.5]})");
    test::TestWavSpec ramp;
    ramp.numFrames = 64;
    for (const auto* speaker : { "Speaker Room.wav", "Speaker Close.wav" })
        test::writeTestWav (folder, juce::String ("NAM models/") + speaker, ramp);
    const test::ScopedEnvironment environment{ { "VELMORA_NAM_MODELS",
                                                 folder.getFolder().getChildFile ("NAM models").getFullPathName() } };

    auto worker = std::make_shared<FxPreparationWorker> (&FxPreparationWorker::createProcessor, true);
    {
        FxRackProcessor rack (worker);
        rack.prepare (48000.0, 512, 2);

        std::atomic<bool> running{ true };
        std::atomic<int> blocks{ 0 };
        std::thread audio (
            [&]
            {
                juce::AudioBuffer<float> buffer (2, 512);
                while (running.load())
                {
                    for (int c = 0; c < 2; ++c)
                        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f, 512);
                    rack.processInsert (buffer);
                    blocks.fetch_add (1);
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });

        FxSlotState slot;
        slot.type = EffectType::amplifier;
        for (int round = 0; round < 12; ++round)
        {
            slot.type = round % 4 == 3 ? EffectType::none : EffectType::amplifier;
            slot.params[0] = static_cast<float> (round % 6);
            rack.setSlotState (0, slot);
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        }
        slot.type = EffectType::amplifier;
        rack.setSlotState (0, slot);
        EXPECT_TRUE (within10Seconds ([] { return AmplifierFxProcessor::isConvolutionLoaderRunning(); }))
            << "the slot's amplifier has its speakers";

        slot.type = EffectType::none;
        rack.setSlotState (0, slot);
        EXPECT_TRUE (within10Seconds ([] { return ! AmplifierFxProcessor::isConvolutionLoaderRunning(); }))
            << "no amplifier is in use: the loader thread stops";

        running = false;
        audio.join();
        EXPECT_GT (blocks.load(), 0);
    }
}
} // namespace
} // namespace velmora::fx
