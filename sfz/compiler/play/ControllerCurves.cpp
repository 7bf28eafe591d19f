// The controller curves of a document, which the region play reader gives its routes.
#include "sfz/compiler/play/RegionPlayReader.h"

#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"

#include <cmath>

namespace velmora::sfz
{
namespace
{
ControllerCurves::Curve makeCurve (int index)
{
    ControllerCurves::Curve curve{};
    for (int i = 0; i < ControllerRoute::numCurvePoints; ++i)
    {
        const auto x = (float) i / 127.0f;
        switch (index)
        {
            case 1: curve[(size_t) i] = 2.0f * x - 1.0f; break;
            case 2: curve[(size_t) i] = 1.0f - x; break;
            case 3: curve[(size_t) i] = 1.0f - 2.0f * x; break;
            case 4: curve[(size_t) i] = x * x; break;
            case 5: curve[(size_t) i] = std::sqrt (x); break;
            case 6: curve[(size_t) i] = std::sqrt (1.0f - x); break;
            default: curve[(size_t) i] = x; break;
        }
    }
    return curve;
}

const std::array<ControllerCurves::Curve, 7>& builtInCurves()
{
    static const auto curves = []
    {
        std::array<ControllerCurves::Curve, 7> made{};
        for (int i = 0; i < 7; ++i)
            made[(size_t) i] = makeCurve (i);
        return made;
    }();
    return curves;
}
} // namespace

ControllerCurves::ControllerCurves (const SfzDocument& document)
{
    for (const auto& block : document.blocks)
    {
        if (! isCurveHeader (block))
            continue;

        const auto* indexOpcode = block.findLastOpcode ("curve_index");
        const auto index = indexOpcode != nullptr ? parseInteger (indexOpcode->value.text()) : std::nullopt;
        if (! index || *index < 0)
            continue;
        SfzOpcodeReads::note (indexOpcode->name);

        std::array<std::optional<float>, ControllerRoute::numCurvePoints> given{};
        for (const auto& opcode : block.opcodes)
        {
            const auto name = juce::String (opcode.name);
            if (name.length() < 2 || name[0] != 'v' || ! name.substring (1).containsOnly ("0123456789"))
                continue;
            const auto point = name.substring (1).getIntValue();
            if (point < 0 || point > 127)
                continue;
            if (const auto value = parseFiniteDouble (opcode.value.text()))
            {
                given[(size_t) point] = (float) *value;
                SfzOpcodeReads::note (name);
            }
        }

        if (! given[0])
            given[0] = 0.0f;
        if (! given[127])
            given[127] = 1.0f;

        Curve curve{};
        int previous = 0;
        for (int i = 1; i < ControllerRoute::numCurvePoints; ++i)
        {
            if (! given[(size_t) i])
                continue;
            const auto a = *given[(size_t) previous];
            const auto b = *given[(size_t) i];
            for (int k = previous; k <= i; ++k)
                curve[(size_t) k] = a + (b - a) * (float) (k - previous) / (float) (i - previous);
            previous = i;
        }
        fromHeaders[*index] = curve;
    }
}

bool ControllerCurves::isCurveHeader (const SfzBlock& block) noexcept
{
    return block.type == SfzHeaderType::unknown && block.headerWord == "curve";
}

const ControllerCurves::Curve& ControllerCurves::builtIn (int index) noexcept
{
    const auto& curves = builtInCurves();
    return curves[(size_t) (index >= 0 && index < 7 ? index : 0)];
}

const ControllerCurves::Curve& ControllerCurves::get (int index) const noexcept
{
    if (const auto found = fromHeaders.find (index); found != fromHeaders.end())
        return found->second;
    return builtIn (index);
}
} // namespace velmora::sfz
