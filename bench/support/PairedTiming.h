#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace velmora::bench
{
/** Times a measured step and its reference in turn inside each iteration of a benchmark, so both run
    the same number of times under the same conditions (clock speed, caches, other load on the
    machine), and their ratio is taken after the loop. The benchmark's own time is the measured
    step's: register it with ->UseManualTime(). */
class PairedTiming
{
public:
    explicit PairedTiming (benchmark::State& stateToReport) noexcept : state (stateToReport) {}

    /** Runs and times the step being measured, and reports its time as the iteration's. */
    template <typename Step>
    void measure (Step&& step)
    {
        const auto seconds = timeOf (step);
        measuredSeconds += seconds;
        state.SetIterationTime (seconds);
    }

    /** Runs and times the reference the measured step is divided by. */
    template <typename Step>
    void reference (Step&& step)
    {
        referenceSeconds += timeOf (step);
    }

    /** The measured step's time per unit of work over the reference's, both summed over every
        iteration. The units say how much work one step of each does (frames, events, blocks). */
    double ratio (double measuredUnitsPerStep = 1.0, double referenceUnitsPerStep = 1.0) const noexcept
    {
        if (referenceSeconds <= 0.0 || measuredUnitsPerStep <= 0.0)
            return 0.0;

        return (measuredSeconds / measuredUnitsPerStep) / (referenceSeconds / referenceUnitsPerStep);
    }

    /** The measured step's time summed over every iteration. */
    double getMeasuredSeconds() const noexcept { return measuredSeconds; }

    /** The reference's time summed over every iteration. */
    double getReferenceSeconds() const noexcept { return referenceSeconds; }

private:
    using Clock = std::chrono::steady_clock;

    template <typename Step>
    static double timeOf (Step& step)
    {
        const auto start = Clock::now();
        step();
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    benchmark::State& state;
    double measuredSeconds = 0.0;
    double referenceSeconds = 0.0;
};
} // namespace velmora::bench
