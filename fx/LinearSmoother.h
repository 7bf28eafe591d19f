#pragma once

#include <cfloat>
#include <cmath>

namespace velmora::fx
{
/** A linear parameter ramp: a new target starts a ramp of a fixed number of steps from the present
    value. A target approximately equal to the present target (within FLT_MIN absolutely or FLT_EPSILON
    relatively) is ignored, so a host repeating a value that moved by rounding does not restart the
    ramp. Owned by an effect core; plain value, nothing allocates. */
class LinearSmoother
{
public:
    /** The ramp length for new targets, in samples; also ends any ramp under way at the target. */
    void setRampLength (int numSteps) noexcept
    {
        stepsToTarget = numSteps > 0 ? numSteps : 0;
        setCurrentAndTargetValue (target);
    }

    /** floor (seconds × sampleRate) steps. */
    void setRampLength (double sampleRate, double rampSeconds) noexcept
    {
        setRampLength (static_cast<int> (std::floor (rampSeconds * sampleRate)));
    }

    void setCurrentAndTargetValue (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }

    void setTargetValue (float newTarget) noexcept
    {
        if (isApproximatelyEqual (newTarget, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (newTarget);
            return;
        }

        target = newTarget;
        countdown = stepsToTarget;
        step = (target - current) / static_cast<float> (countdown);
    }

    /** Advances one sample and returns the value reached. */
    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;

        if (countdown > 0)
            current += step;
        else
            current = target;

        return current;
    }

    /** Advances numSamples at once and returns the value reached. */
    float skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            setCurrentAndTargetValue (target);
            return target;
        }

        current += step * static_cast<float> (numSamples);
        countdown -= numSamples;
        return current;
    }

    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    bool isSmoothing() const noexcept { return countdown > 0; }
    int getRampLength() const noexcept { return stepsToTarget; }

private:
    static bool isApproximatelyEqual (float a, float b) noexcept
    {
        const auto difference = std::abs (a - b);
        return difference <= FLT_MIN || difference <= FLT_EPSILON * std::fmax (std::abs (a), std::abs (b));
    }

    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};
} // namespace velmora::fx
