/*
 * Tests how load times are recorded as lines of JSON, in a file named after lane, creation time
 * and process. Events enter a Sink through add(), or come from Span and record(); flush() appends
 * the waiting batch to the file, and a sink with a writer thread writes what is left when it is
 * destroyed. Most sink tests call flush() themselves on a temporary folder. Recording is off in
 * the test program itself, so the whole path is tested by running it under the host's name as a
 * child process and reading the file that process leaves.
 */
#include "engine/samples/LoadTiming.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace brevont::load_timing
{
namespace
{
using velmora::test::ScopedEnvironment;
using velmora::test::TempFolder;

// Gives an empty string when the file cannot be read, so a missing log shows up in readLines() as
// 0 lines.
juce::String readFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    return juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize()));
}

// The file's lines without their CR LF endings; fails the test when a line feed lacks its CR.
juce::StringArray readLines (const juce::File& file)
{
    const auto text = readFile (file);
    const auto bytes = text.toStdString();
    // Works on the raw text because addLines() below also splits at a lone line feed and would
    // hide a missing CR. The test for i == 0 keeps bytes[i - 1] inside the string.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            ADD_FAILURE() << "a line feed without CR at byte " << i;
    juce::StringArray lines;
    lines.addLines (text); // splits at CR LF
    // Text that ends in CR LF leaves an empty string behind the last break. Without it "a", CR LF,
    // "b", CR LF gives 2 lines, so the line count equals the number of records.
    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    return lines;
}

// Text that is not valid JSON gives a void var, whose properties read as empty, so the caller's
// comparisons fail instead of the parse.
juce::var parseLine (const juce::String& line)
{
    return juce::JSON::parse (line);
}

Sink::Event event (const char* phase, double startMs, double durationMs, juce::String detail = {})
{
    return { phase, startMs, durationMs, std::move (detail) };
}

// Looks through the threads of this process, one folder each under /proc/self/task. The name
// searched for is cut to "QUILLON load ti", and trim() removes the line feed that ends the comm
// file.
bool loadTimingThreadRuns()
{
    // Linux keeps the first 15 bytes of a thread name.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() ==
            juce::String ("QUILLON load timing").substring (0, 15))
            return true;
    return false;
}

TEST (LoadTiming, LogFolderLiesInTheXdgStateFolder)
{
    const TempFolder home;
    const ScopedEnvironment environment{ { "HOME", home.getFolder().getFullPathName() },
                                         { "XDG_STATE_HOME", std::nullopt } };

    EXPECT_EQ (logFolder(), home.getFolder().getChildFile (".local/state/QUILLON"));
    {
        const ScopedEnvironment xdg{ { "XDG_STATE_HOME", home.getFolder().getChildFile ("st").getFullPathName() } };
        EXPECT_EQ (logFolder(), home.getFolder().getChildFile ("st/QUILLON"));
    }
    {
        // A relative XDG_STATE_HOME is ignored, as if the variable were not set, and the folder
        // below HOME is used.
        const ScopedEnvironment relative{ { "XDG_STATE_HOME", juce::String ("st") } };
        EXPECT_EQ (logFolder(), home.getFolder().getChildFile (".local/state/QUILLON"));
    }
}

TEST (LoadTiming, OutsideTheHostNothingIsRecordedOrCreated)
{
    const TempFolder home;
    const ScopedEnvironment environment{ { "HOME", home.getFolder().getFullPathName() },
                                         { "XDG_STATE_HOME", std::nullopt } };
    // A precondition: the calls below only prove something while recording is off in this process.
    ASSERT_FALSE (enabled());

    {
        Span<Lane::sfz> span ("sfz.prepare_program", "Piano.sfz");
        span.mark ("sfz.parse", "Piano.sfz");
        record<Lane::sfz> ("sfz.fx_prepare", juce::Time::getMillisecondCounterHiRes(), {});
    }

    EXPECT_FALSE (logFolder().exists());
    // HOME is a fresh temporary folder, so a recursive search that finds nothing shows that not
    // even a parent folder of the log was made.
    EXPECT_EQ (home.getFolder().findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
    EXPECT_FALSE (loadTimingThreadRuns());
}

TEST (LoadTimingSink, WritesOneJsonLinePerEventWithCrLf)
{
    const TempFolder folder;
    Sink sink (Lane::sfz, folder.getFolder(), false);

    sink.flush();
    EXPECT_FALSE (sink.getLogFile().exists()) << "an empty batch writes nothing";

    // The times have fractions that a double holds exactly, such as 0.0625 = 1/16, so the expected
    // text can be written out digit by digit.
    sink.add (event ("sfz.fx_prepare", 812.5, 3.25));
    sink.add (event ("sfz.restore_document", 1000.0625, 0.5,
                     juce::String (juce::CharPointer_UTF8 ("Fl\xc3\xbcgel \"A\"\\1.sfz"))));
    sink.flush();

    // Reads the raw bytes, since JUCE's conversion to a string in readFile() drops a UTF-8
    // byte-order mark and the check could not see it.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (sink.getLogFile().loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 0u);
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[0], '{') << "no byte-order mark";

    EXPECT_EQ (readFile (sink.getLogFile()),
               juce::String (juce::CharPointer_UTF8 (
                   "{\"phase\": \"sfz.fx_prepare\", \"start_ms\": 812.5, \"ms\": 3.25, \"detail\": \"\"}\r\n"
                   "{\"phase\": \"sfz.restore_document\", \"start_ms\": 1000.0625, \"ms\": 0.5, "
                   "\"detail\": \"Fl\\u00fcgel \\\"A\\\"\\\\1.sfz\"}\r\n")));

    // A later batch is appended, never written over the first.
    sink.add (event ("sfz.apply_fx", 2000.25, 1.5, "Piano.sfz"));
    sink.flush();
    const auto lines = readLines (sink.getLogFile());
    ASSERT_EQ (lines.size(), 3);
    EXPECT_EQ (parseLine (lines[2])["phase"].toString(), "sfz.apply_fx");
    EXPECT_EQ (parseLine (lines[2])["detail"].toString(), "Piano.sfz");
}

TEST (LoadTimingSink, KeepsAtMost8192EventsAndCountsTheRest)
{
    const TempFolder folder;
    Sink sink (Lane::sfz, folder.getFolder(), false);

    // With a limit of 8192 the events are numbered 0 to 8194. Numbers 0 to 8191 are kept, the last
    // 3 are only counted, and the file gets 8192 event lines and one line with the count.
    for (size_t i = 0; i < Sink::maxEvents + 3; ++i)
        sink.add (event ("preload.programs", static_cast<double> (i), 1.0));
    sink.flush();

    auto lines = readLines (sink.getLogFile());
    ASSERT_EQ (lines.size(), static_cast<int> (Sink::maxEvents) + 1);
    EXPECT_EQ (static_cast<double> (parseLine (lines[static_cast<int> (Sink::maxEvents) - 1])["start_ms"]),
               static_cast<double> (Sink::maxEvents - 1))
        << "the first events are the ones kept";
    EXPECT_EQ (lines[lines.size() - 1], "{\"phase\":\"dropped_events\",\"count\":3}");

    // The count starts again from 0 after a flush, and the list takes events again.
    sink.add (event ("preload.sample_pinning", 1.0, 2.0, "12"));
    sink.flush();
    lines = readLines (sink.getLogFile());
    // One line more than before: a count that had not been reset would have added a second
    // dropped_events line here.
    ASSERT_EQ (lines.size(), static_cast<int> (Sink::maxEvents) + 2);
    EXPECT_EQ (parseLine (lines[lines.size() - 1])["phase"].toString(), "preload.sample_pinning");
}

TEST (LoadTimingSink, BatchIsLostWhenTheFileCannotBeOpened)
{
    const TempFolder folder;
    Sink sink (Lane::sfz, folder.getFolder(), false);

    // A folder in the file's place makes the open fail.
    ASSERT_TRUE (sink.getLogFile().createDirectory());
    sink.add (event ("sfz.parse", 1.0, 1.0));
    sink.flush();
    ASSERT_TRUE (sink.getLogFile().deleteRecursively());

    sink.add (event ("sfz.compile", 2.0, 1.0));
    sink.flush();
    const auto lines = readLines (sink.getLogFile());
    // Only the second event is there: the batch that failed was dropped by its flush and not held
    // back for the next one.
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (parseLine (lines[0])["phase"].toString(), "sfz.compile");
}

TEST (LoadTimingSink, UncreatableFolderIsIgnored)
{
    const TempFolder folder;
    // An ordinary file stands where a parent folder is needed, so the folder below it cannot be
    // created, whatever the user's permissions.
    const auto blocker = folder.writeText ("Logs", "a file where the folder should be");
    Sink sink (Lane::sfz, blocker.getChildFile ("QUILLON"), false);

    sink.add (event ("sfz.parse", 1.0, 1.0));
    sink.flush();
    EXPECT_FALSE (sink.getLogFile().exists());
}

TEST (LoadTimingSink, FileIsNamedAfterLaneCreationTimeAndProcess)
{
    const TempFolder folder;
    const auto before = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const Sink sink (Lane::sfz, folder.getFolder(), false);
    const auto after = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");

    const auto name = sink.getLogFile().getFileName();
    EXPECT_EQ (sink.getLogFile().getParentDirectory(), folder.getFolder());
    ASSERT_THAT (name.toStdString(), ::testing::MatchesRegex ("LoadTiming-sfz-[0-9]{8}-[0-9]{6}-[0-9]+\\.jsonl"));
    const auto stamp = name.fromFirstOccurrenceOf ("sfz-", false, false).substring (0, 15);
    // The stamp has 8 + 1 + 6 = 15 characters of fixed width, so comparing text compares time.
    // Taking the time before and after allows for the second changing while the sink is made.
    EXPECT_GE (stamp, before);
    EXPECT_LE (stamp, after);
    EXPECT_TRUE (name.endsWith ("-" + juce::String (static_cast<int> (::getpid())) + ".jsonl"));
}

TEST (LoadTimingSinkThreaded, WriterFlushesEverythingRecordedBeforeShutdown)
{
    const TempFolder folder;
    auto sink = std::make_unique<Sink> (Lane::sfz, folder.getFolder(), true);
    EXPECT_EQ (sink->getThreadName(), "QUILLON load timing");
    EXPECT_TRUE (sink->isThreadRunning());
    // Taken now because the sink is gone by the time the file is read.
    const auto logFile = sink->getLogFile();

    constexpr int numThreads = 4;
    constexpr int eventsPerThread = 500;
    std::vector<std::thread> recorders;
    for (int t = 0; t < numThreads; ++t)
        recorders.emplace_back (
            [&sink, t]
            {
                for (int i = 0; i < eventsPerThread; ++i)
                    sink->add (event ("sfz.samples", static_cast<double> (i), 0.0, juce::String (t)));
            });
    // All recorders must be done before the sink is destroyed, since they call it through the
    // pointer captured by reference.
    for (auto& recorder : recorders)
        recorder.join();

    // The writer may already have written some; destruction writes the rest before the thread ends.
    sink.reset();

    const auto lines = readLines (logFile);
    // 4 * 500 = 2000 events stay below the sink's limit, so none may be dropped even if the writer
    // thread wrote nothing before shutdown.
    ASSERT_EQ (lines.size(), numThreads * eventsPerThread);
    std::vector<int> nextPerThread (numThreads, 0);
    for (const auto& line : lines)
    {
        const auto object = parseLine (line);
        const int t = object["detail"].toString().getIntValue();
        ASSERT_TRUE (t >= 0 && t < numThreads) << line;
        // The value expected next for thread t, counted up after each line. Lines of different
        // threads may mix freely, but within one thread start_ms must run 0, 1, 2 and so on
        // without a gap.
        EXPECT_EQ (static_cast<double> (object["start_ms"]), nextPerThread[static_cast<size_t> (t)]++)
            << "each thread's events keep their order";
    }
}

// The scenario below runs only in a copy of this test program named like the host (see
// LoadTimingInHostThreaded); it is disabled in normal runs.
TEST (LoadTimingHostScenario, DISABLED_SpanWithTwoMarksThenAnotherPhase)
{
    ASSERT_TRUE (enabled());
    // The parent process finds this run's log file by the number printed here, so the "pid=" text
    // must match what runHostScenario() searches for.
    std::printf ("pid=%d\n", static_cast<int> (::getpid()));
    {
        // The inner block ends the span before the next phase is recorded, which puts the span's
        // own line after its two marks and before sfz.fx_prepare.
        Span<Lane::sfz> span ("sfz.prepare_program", "Piano.sfz");
        span.mark ("sfz.parse", "Piano.sfz");
        span.mark ("sfz.compile", "Piano.sfz");
    }
    record<Lane::sfz> ("sfz.fx_prepare", juce::Time::getMillisecondCounterHiRes(), {});
    EXPECT_TRUE (sink<Lane::sfz>().isThreadRunning());
    EXPECT_EQ (sink<Lane::sfz>().getLogFile().getParentDirectory(), logFolder());
    // The last events are written when the sink goes at process exit.
}

// Runs the scenario above in a child process whose executable bears the host's name, as recording
// is off under the test program's own name.
class LoadTimingInHostThreaded : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        host = programs.getFolder().getChildFile ("QUILLON");
        // A hard link keeps the name it was run by in /proc/self/exe; a copy does too, only slower.
        if (::link (self.getFullPathName().toRawUTF8(), host.getFullPathName().toRawUTF8()) != 0)
        {
            // A hard link cannot cross file systems, so this path is taken when, for example, the
            // temporary folder lies on another one.
            ASSERT_TRUE (self.copyFileTo (host));
            ASSERT_TRUE (host.setExecutePermission (true));
        }
    }

    // Runs the host copy's scenario with HOME and XDG_STATE_HOME in the temporary home; returns its pid.
    int runHostScenario()
    {
        // The child inherits these variables when it starts, so they have to be set before start()
        // is called.
        const ScopedEnvironment environment{ { "HOME", home.getFolder().getFullPathName() },
                                             { "XDG_STATE_HOME", std::nullopt } };
        juce::ChildProcess child;
        // The filter must repeat the scenario's suite and test name exactly. With no match the
        // child would run no test and still exit with 0; only the missing "pid=" line would then
        // fail the check below.
        const juce::StringArray arguments{
            host.getFullPathName(), "--gtest_also_run_disabled_tests",
            "--gtest_filter=LoadTimingHostScenario.DISABLED_SpanWithTwoMarksThenAnotherPhase"
        };
        EXPECT_TRUE (child.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        // Reads until the child closes its output, so the exit code is asked for after the run and
        // the log is complete.
        const auto output = child.readAllProcessOutput();
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        const auto pidText =
            output.fromFirstOccurrenceOf ("pid=", false, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (pidText.containsOnly ("0123456789") && pidText.isNotEmpty()) << output;
        return pidText.getIntValue();
    }

    // Spelled out here because logFolder() follows the environment of the calling process, not
    // that of the child.
    juce::File logFolderInHome() const { return home.getFolder().getChildFile (".local/state/QUILLON"); }

    TempFolder programs;
    TempFolder home;
    juce::File host;
};

TEST_F (LoadTimingInHostThreaded, SpanLineFollowsItsMarksAndEveryProcessWritesItsOwnFile)
{
    const int firstPid = runHostScenario();
    const int secondPid = runHostScenario();
    ASSERT_NE (firstPid, secondPid);

    const auto files = logFolderInHome().findChildFiles (juce::File::findFiles, false, "*.jsonl");
    ASSERT_EQ (files.size(), 2) << "one file per process run";

    for (const int pid : { firstPid, secondPid })
    {
        SCOPED_TRACE (pid);
        juce::File file;
        for (const auto& f : files)
            if (f.getFileName().startsWith ("LoadTiming-sfz-") &&
                f.getFileName().endsWith ("-" + juce::String (pid) + ".jsonl"))
                file = f;
        ASSERT_NE (file, juce::File()) << "no file named with the process id";

        const auto lines = readLines (file);
        ASSERT_EQ (lines.size(), 4);
        const auto parse = parseLine (lines[0]);
        const auto compile = parseLine (lines[1]);
        const auto span = parseLine (lines[2]);
        EXPECT_EQ (parse["phase"].toString(), "sfz.parse");
        EXPECT_EQ (compile["phase"].toString(), "sfz.compile");
        EXPECT_EQ (span["phase"].toString(), "sfz.prepare_program");
        EXPECT_EQ (parseLine (lines[3])["phase"].toString(), "sfz.fx_prepare");
        // The fourth line is left out, as sfz.fx_prepare is recorded with an empty detail.
        for (const auto& object : { parse, compile, span })
            EXPECT_EQ (object["detail"].toString(), "Piano.sfz");

        const auto start = [] (const juce::var& o) { return static_cast<double> (o["start_ms"]); };
        const auto end = [&start] (const juce::var& o) { return start (o) + static_cast<double> (o["ms"]); };
        // Exact equality is right here, since both starts are read back without arithmetic. The
        // ends below are sums of two rounded numbers and get a tolerance of 1.0e-6 ms: a parse
        // from 100 lasting 2 ends at 102, and compile may start no earlier than 101.999999.
        EXPECT_EQ (start (parse), start (span)) << "the first mark starts with the span";
        EXPECT_GE (start (compile), end (parse) - 1.0e-6) << "the second mark starts where the first ended";
        EXPECT_LE (end (compile), end (span) + 1.0e-6);
        EXPECT_GE (static_cast<double> (span["ms"]), 0.0);
    }
}
} // namespace
} // namespace brevont::load_timing
