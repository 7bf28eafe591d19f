#include "fx/amplifier/AmplifierFxProcessor.h"
#include "fx/engine/FxPreparationWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace velmora::fx
{
namespace
{
bool poolHoldsAmplifier (const FxPreparationWorker& worker, std::uint32_t formatId)
{
    for (auto* record = worker.getHead().load(); record != nullptr; record = record->next)
    {
        const auto key = record->key.load();
        if (key != 0 && isAmplifierKey (key) && formatOfKey (key) == formatId)
            return true;
    }
    return false;
}

// Runs during exit, after every static created later than it has been destroyed: the process-wide worker
// prepares an amplifier now, the way a model load still in flight finishes while the program exits.
void prepareAmplifierDuringExit()
{
    const auto worker = FxPreparationWorker::shared();
    const auto formatId = worker->configure (48000.0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (! poolHoldsAmplifier (*worker, formatId))
    {
        if (std::chrono::steady_clock::now() > deadline)
            std::_Exit (3);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

TEST (FxPreparationWorkerExit, AmplifierPreparedWhileTheProgramExitsFindsItsModels)
{
    // The exit runs in a fresh process, so the order in which its statics are created is the one set up
    // below. That process runs this test again up to the statement: it must not look the models up first.
    testing::GTEST_FLAG (death_test_style) = "threadsafe";
    const bool inExitingProcess = ! testing::GTEST_FLAG (internal_run_death_test).empty();
    if (! inExitingProcess && ! AmplifierFxProcessor::findNamModelsDirectory().isDirectory())
        GTEST_SKIP() << "no NAM models folder in this build";

    EXPECT_EXIT (
        {
            juce::ignoreUnused (FxPreparationWorker::shared());
            std::atexit (&prepareAmplifierDuringExit);
            // The plug-in looks the models up itself after the worker exists (its amplifier editor does).
            juce::ignoreUnused (AmplifierFxProcessor::findNamModelsDirectory());
            std::exit (0);
        },
        testing::ExitedWithCode (0), "");
}
std::shared_ptr<FxPreparationWorker>* instanceAliveAtQuit = nullptr;

// Runs last of all at exit, after the statics created later than it: the worker a still-alive instance
// holds must have stopped its thread by then.
void checkWorkerStopped()
{
    std::_Exit (instanceAliveAtQuit != nullptr && (*instanceAliveAtQuit)->isPreparing() ? 4 : 0);
}

TEST (FxPreparationWorkerExit, AHostQuittingWithAnInstanceAliveStopsTheWorkerFirst)
{
    testing::GTEST_FLAG (death_test_style) = "threadsafe";

    EXPECT_EXIT (
        {
            std::atexit (&checkWorkerStopped);
            // The instance is never destroyed, as when a host calls exit with a plug-in still open.
            instanceAliveAtQuit = new std::shared_ptr<FxPreparationWorker> (FxPreparationWorker::shared());
            juce::ignoreUnused ((*instanceAliveAtQuit)->configure (48000.0));
            if (! (*instanceAliveAtQuit)->isPreparing())
                std::_Exit (5);
            std::exit (0);
        },
        testing::ExitedWithCode (0), "");
}
} // namespace
} // namespace velmora::fx
