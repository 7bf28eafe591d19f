#include "bench/support/ChildTask.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
/** The console table, plus a list of the runs that reported an error (SkipWithError): Google
    Benchmark's own main returns 0 for them, and a benchmark's self-check must be able to fail the run. */
class ErrorCollectingReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, so logs stay plain text.
    ErrorCollectingReporter() : ConsoleReporter (isatty (fileno (stdout)) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.error_occurred)
                errors.push_back (run.benchmark_name() + ": " + run.error_message);

        ConsoleReporter::ReportRuns (runs);
    }

    std::vector<std::string> errors;
};
} // namespace

int main (int argc, char** argv)
{
    // A benchmark's step that runs in a process of its own (see ChildTask).
    if (const auto exitCode = velmora::bench::ChildTask::runIfRequested (argc, argv))
        return *exitCode;

    // JUCE's GUI set-up stays up for the whole run and is never shut down: a benchmark's own
    // ScopedJuceInitialiser_GUI then never reaches the shutdown, which deletes every DeletedAtShutdown
    // object, those other benchmarks' static fixtures hold by value included. Placed in static storage,
    // so nothing is allocated that would outlive main.
    alignas (juce::ScopedJuceInitialiser_GUI) static unsigned char guiStorage[sizeof (juce::ScopedJuceInitialiser_GUI)];
    new (guiStorage) juce::ScopedJuceInitialiser_GUI();

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    ErrorCollectingReporter reporter;
    const auto ran = benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    if (! reporter.errors.empty())
    {
        std::cerr << reporter.errors.size() << " of " << ran << " benchmarks reported an error:\n";

        for (const auto& error : reporter.errors)
            std::cerr << "  " << error << "\n";

        return 1;
    }

    return 0;
}
