#pragma once

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
/** The bend law of a flex-envelope segment: how far along its level change a segment is at time
    fraction t (0 ... 1) for a bend b. u (t) = expm1 (k t) / expm1 (k) with k = b limited to -9 ... 9;
    a straight line when |b| < 0.000001. Positive bends start slowly and end steeply, negative ones the
    other way. The voices play it and the envelope editor draws it, so both agree. Pure; any thread,
    including the audio thread. */
inline bool envelopeCurveIsStraight (double bend) noexcept
{
    return std::abs (bend) < 1.0e-6;
}

/** The law for one bend with its divisor worked out once, for callers that take many points of one
    curve (the voices' curve table): at (t) is envelopeCurveLaw (t, bend) to the bit. */
class EnvelopeCurveOfBend
{
public:
    explicit EnvelopeCurveOfBend (double bend) noexcept
        : straight (envelopeCurveIsStraight (bend)), k (std::clamp (bend, -9.0, 9.0)),
          divisor (straight ? 1.0 : std::expm1 (k))
    {
    }

    double at (double t) const noexcept { return straight ? t : std::expm1 (k * t) / divisor; }

private:
    bool straight;
    double k, divisor;
};

inline double envelopeCurveLaw (double t, double bend) noexcept
{
    return EnvelopeCurveOfBend (bend).at (t);
}
} // namespace velmora::engine
