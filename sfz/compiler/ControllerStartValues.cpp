#include "sfz/compiler/ControllerStartValues.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzOpcodeIndex.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace velmora::sfz
{
namespace
{
// The controller a start-value opcode names after its prefix, or -1: digits only, 0..127.
int startValueControllerOf (std::string_view name, std::string_view prefix)
{
    if (name.size() <= prefix.size() || name.substr (0, prefix.size()) != prefix)
        return -1;

    auto number = 0;
    for (const auto c : name.substr (prefix.size()))
    {
        if (c < '0' || c > '9')
            return -1;
        number = std::min (number * 10 + (c - '0'), 1000); // leading zeros count for nothing
    }

    return number < ControllerStartValues::numControllers ? number : -1;
}
} // namespace

bool ControllerStartValues::any() const noexcept
{
    return std::find (stated.begin(), stated.end(), true) != stated.end();
}

ControllerStartValues ControllerStartValues::read (const SfzDocument& document)
{
    ControllerStartValues result;

    for (const auto& block : document.blocks)
    {
        if (block.type != SfzHeaderType::control)
            continue;

        for (const auto& opcode : block.opcodes)
        {
            const auto name = utf8BytesOf (opcode.name);
            auto controller = startValueControllerOf (name, "set_cc");
            auto highResolution = false;
            if (controller < 0)
            {
                controller = startValueControllerOf (name, "set_hdcc");
                highResolution = true;
            }
            if (controller < 0)
                continue;

            // Counted as played however its value reads, as the other readers count what they look up.
            SfzOpcodeReads::note (name);
            const auto value = parseFiniteDouble (opcode.value);
            if (! value)
                continue;

            const auto normalised = highResolution ? std::clamp (*value, 0.0, 1.0) : std::clamp (*value, 0.0, 127.0) / 127.0;
            result.values[(std::size_t) controller] = (float) normalised;
            result.stated[(std::size_t) controller] = true;
        }
    }

    return result;
}

void ControllerStartValues::writeTo (SfzDocument& document) const
{
    if (! any())
        return;

    auto control = std::find_if (document.blocks.begin(), document.blocks.end(),
                                 [] (const SfzBlock& block) { return block.type == SfzHeaderType::control; });
    auto& block = control != document.blocks.end() ? *control : document.insertBlock (0, SfzHeaderType::control, 0);

    for (int c = 0; c < numControllers; ++c)
    {
        if (! stated[(std::size_t) c])
            continue;

        const auto midiValue = (double) values[(std::size_t) c] * 127.0;
        if (const auto whole = std::round (midiValue); std::abs (midiValue - whole) < 1.0e-4)
            block.setOpcode ("set_cc" + juce::String (c), integerText ((int) whole));
        else
            block.setOpcode ("set_hdcc" + juce::String (c), formatFixedTrimmed (values[(std::size_t) c], 6));
    }
}
} // namespace velmora::sfz
