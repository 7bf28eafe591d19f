#include "sfz/compiler/VelocityCurve.h"

#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"

#include <string_view>

namespace velmora::sfz
{
namespace
{
constexpr std::string_view curvePrefix = "amp_velcurve_";

// The velocity an opcode name gives after the prefix, or -1: digits only, 0..127.
int curveVelocityOf (std::string_view name)
{
    if (name.size() <= curvePrefix.size() || name.substr (0, curvePrefix.size()) != curvePrefix)
        return -1;

    auto velocity = 0;
    for (const auto c : name.substr (curvePrefix.size()))
    {
        if (c < '0' || c > '9')
            return -1;
        velocity = std::min (velocity * 10 + (c - '0'), 1000);
    }
    return velocity <= 127 ? velocity : -1;
}
} // namespace

void addVelocityCurvePoint (VelocityCurve& curve, const juce::String& name, const juce::String& value)
{
    const auto velocity = curveVelocityOf (utf8BytesOf (name));
    if (velocity < 0)
        return;

    SfzOpcodeReads::note (name);
    const auto gain = parseFiniteDouble (value);
    if (! gain)
        return;

    const auto point = std::make_pair (velocity, (float) std::clamp (*gain, 0.0, 1.0));
    const auto at = std::lower_bound (curve.begin(), curve.end(), velocity,
                                      [] (const auto& entry, int v) { return entry.first < v; });
    if (at != curve.end() && at->first == velocity)
        *at = point;
    else
        curve.insert (at, point);
}

VelocityCurve readVelocityCurve (const SfzBlock& block)
{
    VelocityCurve curve;
    for (const auto& opcode : block.opcodes)
        addVelocityCurvePoint (curve, opcode.name, opcode.value.text());
    return curve;
}
} // namespace velmora::sfz
