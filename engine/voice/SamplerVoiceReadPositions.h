#pragma once

// The read positions of a run of samples at a constant step, with the end and loop rules.

#include "engine/voice/SamplerVoice.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine::voice_detail
{
/** What the caller knows of a run of read positions: nothing, that they never fall (a constant step
    without a wrap), or that they are whole frames one apart (a step of exactly 1 from a whole
    frame), so that every fraction is 0. */
enum class PositionRun
{
    any,
    rising,
    wholeFrames
};

/** The read positions of up to n samples at a constant step, each one the last wrap's position plus a
    multiple of the step, so that no sample waits for the addition of the one before. A one-shot stops
    at its end (two frames before the last); a loop wraps after each step. Returns true, with n cut to
    the samples before the end, when the sample ended. The same positions, one sample at a time. */
inline bool constantStepPositionsInOrder (double& position, double step, const SampleReadRange& range,
                                          double* positions, int& n) noexcept
{
    const auto loopLength = static_cast<double> (range.loopLength());
    const auto loopEnd = static_cast<double> (range.loopEnd);
    const auto endPosition = static_cast<double> (std::max (range.length, 2) - 2);
    const auto wraps = range.loop && loopLength > 0.0;
    auto origin = position;
    auto steps = 0.0;

    for (int j = 0; j < n; ++j)
    {
        if (! range.loop && position >= endPosition)
        {
            n = j;
            return true;
        }

        positions[j] = position;
        steps += 1.0;
        position = origin + steps * step;

        if (wraps && position >= loopEnd)
        {
            while (position >= loopEnd)
                position -= loopLength;
            origin = position;
            steps = 0.0;
        }
    }

    return false;
}

/** constantStepPositionsInOrder with the same results, for a rising step worked out side by side: the
    positions origin + j * step do not depend on each other, and since they never fall the sample
    that ends the run (or whose step passes the loop's end) is found by counting. run tells the
    caller what the positions are known to be. A caller that reads whole frames without the array
    (readFrames on a preloaded sample) passes fillWholeFrames false: then a run of whole frames
    leaves only positions[0] written. One that works a rising run's positions out from the first
    one and the step (readFrames with the fused kernels, given the step) passes fillRising false:
    then a rising run leaves only positions[0] written, the others being origin + j * step. */
inline bool constantStepPositions (double& position, double step, const SampleReadRange& range, double* positions,
                                   int& n, PositionRun& run, bool fillWholeFrames = true,
                                   bool fillRising = true) noexcept
{
    run = PositionRun::any;
    if (! (step > 0.0) || ! std::isfinite (position) || n <= 0)
        return constantStepPositionsInOrder (position, step, range, positions, n);

    const auto origin = position;
    const auto at = [origin, step] (int j) { return j == 0 ? origin : origin + static_cast<double> (j) * step; };
    const auto next = at (n);

    // Whole numbers below 2^31 add exactly: then every position is the whole frame origin + j.
    const auto wholeFrames = step == 1.0 && origin >= 0.0 && origin + static_cast<double> (n) < 2147483647.0 &&
                             origin == std::floor (origin);
    const auto unrolled = wholeFrames ? PositionRun::wholeFrames : PositionRun::rising;

    positions[0] = origin;
    if (wholeFrames ? fillWholeFrames : fillRising)
        for (int j = 1; j < n; ++j)
            positions[j] = origin + static_cast<double> (j) * step;

    if (! range.loop)
    {
        const auto endPosition = static_cast<double> (std::max (range.length, 2) - 2);
        if (at (n - 1) >= endPosition)
        {
            auto before = 0;
            for (int j = 0; j < n; ++j)
                before += at (j) < endPosition ? 1 : 0;

            position = at (before);
            n = before;
            run = unrolled;
            return true;
        }

        position = next;
        run = unrolled;
        return false;
    }

    const auto loopLength = static_cast<double> (range.loopLength());
    const auto loopEnd = static_cast<double> (range.loopEnd);
    if (! (loopLength > 0.0) || next < loopEnd)
    {
        position = next;
        run = unrolled;
        return false;
    }

    // The first step to reach the loop's end wraps; from there on, one sample at a time.
    for (int j = 1; j < n; ++j)
        positions[j] = at (j);
    auto wrapAt = 1;
    for (int j = 1; j < n; ++j)
        wrapAt += positions[j] < loopEnd ? 1 : 0;

    position = wrapAt < n ? positions[wrapAt] : next;
    while (position >= loopEnd)
        position -= loopLength;

    auto rest = n - wrapAt;
    constantStepPositionsInOrder (position, step, range, positions + wrapAt, rest);
    return false;
}

/** constantStepPositions for a caller that does not ask what the positions are. */
inline bool constantStepPositions (double& position, double step, const SampleReadRange& range, double* positions,
                                   int& n) noexcept
{
    auto run = PositionRun::any;
    return constantStepPositions (position, step, range, positions, n, run);
}
} // namespace velmora::engine::voice_detail
