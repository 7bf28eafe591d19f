#include "engine/sampler/SamplerEngine.h"
#include "engine/samples/LoadTiming.h"
#include "tests/engine/instrument/HostPreloadFixture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace velmora::engine
{
namespace
{
using test::HostPreloadFixture;
using test::makeStateBlock;

juce::String kitText (const juce::Array<juce::File>& samples)
{
    juce::String text;
    for (int i = 0; i < samples.size(); ++i)
        text << "<region> key=" << (60 + i) << " sample=" << samples[i].getFullPathName() << "\n";
    return text;
}

/** Polls the status file until it reports the session complete; false after the timeout. */
bool waitForCompleteStatus (const HostPreloadFixture& f, const juce::String& session, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juce::Time::getMillisecondCounter() < end)
    {
        // One reading for both fields: the pool may replace the file between two readings, and a
        // finished session's "complete" beside the next one's name would end the wait too soon.
        const auto status = juce::JSON::parse (f.status.loadFileAsString());

        if ((bool) status["complete"] && status["session"].toString() == session)
            return true;

        juce::Thread::sleep (10);
    }

    return false;
}
} // namespace

TEST (SharedSamplePoolHostThreaded, EnginesRestoreWhileThePoolThreadPreparesAndTheHostRewritesItsManifest)
{
    HostPreloadFixture f{ true, SharedSamplePool::ThreadMode::runThread };
    juce::Array<juce::File> samples;
    for (int i = 0; i < 8; ++i)
        samples.add (f.addSample (f.home.getFolder().getChildFile ("Samples/s" + juce::String (i) + ".wav")));

    const auto sfz = f.home.getFolder().getChildFile ("Kit.sfz");
    const auto first = kitText ({ samples[0], samples[1], samples[2] });
    const auto second = kitText (samples);
    const auto programs =
        juce::Array<juce::File>{ f.writeProgram ("A.qprog", { makeStateBlock ({ sfz.getFullPathName(), first }) }),
                                 f.writeProgram ("B.qprog", { makeStateBlock ({ sfz.getFullPathName(), second }) }) };
    f.writeManifest ("sampleStart", programs);

    // Two instances restore the host's programs while the pool prepares the same ones: a round of one
    // restore each as the pool starts on each program, and one as the host rewrites its manifest. The
    // rounds follow the pool's steps, so the restores overlap them without ever crowding out the pool's
    // thread, however busy the machine is.
    // Shared with the pool's observer, which the pool keeps past this test's locals.
    struct Rounds
    {
        std::mutex lock;
        std::condition_variable started;
        int count = 0;
        bool stop = false;
    };
    const auto rounds = std::make_shared<Rounds>();
    const auto startRound = [rounds]
    {
        {
            const std::scoped_lock guard (rounds->lock);
            ++rounds->count;
        }
        rounds->started.notify_all();
    };
    f.pool.setProgramPreparationObserver ([startRound] (const SharedSamplePool::QuillonProgramSnapshot&)
                                          { startRound(); });

    testing::internal::CaptureStderr();
    f.configure();

    std::atomic<int> failures{ 0 }, restores{ 0 };
    std::mutex errorsLock;
    juce::StringArray errors; // what a failed restore said, for the report
    std::vector<std::thread> restorers;
    for (int t = 0; t < 2; ++t)
        restorers.emplace_back (
            [&, t]
            {
                SamplerEngine::Options options;
                options.pool = &f.pool;
                options.temporaryRoot = f.home.getFolder().getChildFile ("Temp" + juce::String (t));
                SamplerEngine engine (std::move (options));

                for (int done = 0;; ++done)
                {
                    {
                        std::unique_lock guard (rounds->lock);
                        rounds->started.wait (guard, [&] { return rounds->count > done || rounds->stop; });

                        if (rounds->count <= done)
                            return;
                    }

                    juce::String error, warnings;
                    const auto& text = t == 0 ? first : second;
                    if (engine.prepareSfzLoad (sfz, InstrumentPlaybackMode::tone, &error, &warnings, {}, {}, text) ==
                        nullptr)
                    {
                        ++failures;
                        const std::scoped_lock guard (errorsLock);
                        errors.add ("restorer " + juce::String (t) + ", round " + juce::String (done) + ": " + error);
                    }
                    ++restores;
                }
            });

    const auto firstDone = waitForCompleteStatus (f, "session-1", 30000);
    const auto firstStatus = f.status.loadFileAsString();
    startRound();
    f.writeManifest ("fullLibrary", programs, "session-2"); // the host switches to whole samples
    const auto secondDone = waitForCompleteStatus (f, "session-2", 30000);
    {
        const std::scoped_lock guard (rounds->lock);
        rounds->stop = true;
    }
    rounds->started.notify_all();
    for (auto& restorer : restorers)
        restorer.join();
    const auto diagnostics = testing::internal::GetCapturedStderr();
    const auto roundCount = rounds->count;
    SCOPED_TRACE ("the pool's diagnostics:\n" + diagnostics);

    EXPECT_TRUE (firstDone) << firstStatus;
    ASSERT_TRUE (secondDone) << f.status.loadFileAsString();
    EXPECT_EQ (failures.load(), 0) << errors.joinIntoString ("\n");
    EXPECT_EQ (roundCount, 5) << "the pool started on each program once per session";
    EXPECT_EQ (restores.load(), 2 * 5) << "a round for each of two programs in two sessions, and the rewrite";
    EXPECT_EQ ((int) f.statusValue ("ready"), 2);
    EXPECT_EQ (f.pool.getNumPreparedPrograms(), 2u) << "one load per program, however often it was restored";
    EXPECT_TRUE (f.pool.containsKey (SharedSamplePool::makeKey (samples[7], SampleLoadPlan{})));
}

// Runs only inside a copy of this test program named like the host (see the test below).
TEST (SharedSamplePoolHostScenario, DISABLED_OneHostPreloadPass)
{
    ASSERT_TRUE (brevont::load_timing::enabled());
    HostPreloadFixture f;
    const auto kick = f.addSample (f.home.getFolder().getChildFile ("Samples/Kick.wav"));
    f.writeManifest ("sampleStart", { f.writeProgram ("Kit.qprog", { makeStateBlock ({ {}, kitText ({ kick }) }) }) });
    f.configure();
    f.pool.runIdlePass();
    EXPECT_EQ (f.pool.getNumPreparedPrograms(), 1u);
    // The timing lines are written when the sink goes at process exit.
}

TEST (SharedSamplePoolHostThreaded, ThePreloadPassRecordsItsPhasesInTheHostsLoadTimingLog)
{
    const test::TempFolder programs, logs;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto host = programs.getFolder().getChildFile ("QUILLON");
    // A hard link keeps the name it was run by; a copy does too, only slower.
    if (::link (self.getFullPathName().toRawUTF8(), host.getFullPathName().toRawUTF8()) != 0)
    {
        ASSERT_TRUE (self.copyFileTo (host));
        ASSERT_TRUE (host.setExecutePermission (true));
    }

    {
        const test::ScopedEnvironment environment{ { "XDG_STATE_HOME", logs.getFolder().getFullPathName() } };
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray{ host.getFullPathName(), "--gtest_also_run_disabled_tests",
                                                     "--gtest_filter=SharedSamplePoolHostScenario.*" },
                                  juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        const auto output = child.readAllProcessOutput();
        ASSERT_EQ (child.getExitCode(), 0u) << output;
    }

    const auto files =
        logs.getFolder().getChildFile ("QUILLON").findChildFiles (juce::File::findFiles, false, "*.jsonl");
    ASSERT_EQ (files.size(), 1);
    juce::StringArray phases;
    for (const auto& line : juce::StringArray::fromLines (files[0].loadFileAsString().trim()))
    {
        const auto object = juce::JSON::parse (line);
        phases.add (object["phase"].toString() + " " + object["detail"].toString());
    }

    // The first user's pass with nothing configured, then the host's pass of one program and one sample.
    EXPECT_EQ (phases.joinIntoString ("; "),
               "preload.programs 0; preload.sample_pinning 0; preload.library_total sampleStart/off; "
               "preload.programs 1; preload.sample_pinning 1; preload.library_total sampleStart/off");
}
} // namespace velmora::engine
