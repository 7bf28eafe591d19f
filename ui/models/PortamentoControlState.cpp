#include "ui/models/PortamentoControlState.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
float limitFinite (float v, float lo, float hi) noexcept
{
    return std::isfinite (v) ? std::clamp (v, lo, hi) : lo;
}
} // namespace

PortamentoControlState canonicalise (PortamentoControlState s) noexcept
{
    s.type = s.type > 1 ? 2 : 1;
    s.mode = s.mode > 1 ? 2 : 1;

    if (! std::isfinite (s.timeMs) || s.timeMs < 0.0f)
        s.timeMs = std::isnan (s.timeMs) || s.timeMs < 0.0f ? 0.0f : 500.0f;
    else if (s.timeMs > 500.0f)
        s.timeMs = 500.0f;
    else if (s.timeMs > 0.0001f && s.timeMs < 1.0f)
        s.timeMs = 0.001f;

    s.curve = limitFinite (s.curve, -100.0f, 100.0f);
    s.velocityTimePercent = limitFinite (s.velocityTimePercent, -100.0f, 100.0f);
    s.limit = s.limit < 2 ? 1 : (s.limit >= 24 ? 127 : s.limit);
    s.velocityMode = std::clamp (s.velocityMode, (std::int32_t) 1, (std::int32_t) 3);

    s.referenceMs = canonicalReferenceMs (s.referenceMs);
    return s;
}

float canonicalReferenceMs (float referenceMs) noexcept
{
    const auto ms = (double) limitFinite (referenceMs, 0.1f, 5000.0f);
    const auto tenths = std::round (ms * 10.0);
    return tenths < 100.0 ? (float) (tenths / 10.0) : (float) std::round (ms);
}
} // namespace velmora::ui
