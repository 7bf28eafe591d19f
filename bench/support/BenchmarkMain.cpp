#include <benchmark/benchmark.h>

#include <iostream>
#include <string>
#include <vector>

namespace
{
/** The console table, plus a list of the runs that reported an error (SkipWithError): Google
    Benchmark's own main returns 0 for them, and a benchmark's self-check must be able to fail the run. */
class ErrorCollectingReporter : public benchmark::ConsoleReporter
{
public:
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
