#include "sfz/opcodes/SfzCcCrossfadeOpcodeCodec.h"

#include "sfz/document/SfzControllerSuffix.h"
#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <array>
#include <optional>

namespace velmora::sfz
{
namespace
{
constexpr int maxValue = 127;

const juce::String fadeInLowPrefix ("xfin_locc");
const juce::String fadeInHighPrefix ("xfin_hicc");
const juce::String fadeOutLowPrefix ("xfout_locc");
const juce::String fadeOutHighPrefix ("xfout_hicc");
const juce::String curveOpcode ("xf_cccurve");

bool isValidController (int controller) noexcept
{
    return controller >= 0 && controller <= maxValue;
}

int clampValue (int value) noexcept
{
    return std::clamp (value, 0, maxValue);
}

struct Range
{
    int controller = -1;
    int low = 0;
    int high = 0;
};

// The range one pair of prefixes describes. The controller is taken from the last opcode of the pair
// that names an accepted controller (any, when wanted is negative); both of its values must then be
// integers. Values are collected in the same walk, keyed by the parsed number, because a controller may
// be spelled with leading zeros ("xfin_locc007" is controller 7) and a name rebuilt from the number
// would miss it.
std::optional<Range> readRange (const SfzBlock& block, const juce::String& lowPrefix, const juce::String& highPrefix,
                                int wanted)
{
    std::array<const juce::String*, maxValue + 1> lowValues{}, highValues{};
    int controller = -1;
    for (const auto& opcode : block.opcodes)
    {
        auto number = parseControllerSuffix (opcode.name, lowPrefix);
        auto* values = &lowValues;
        if (! number.has_value())
        {
            number = parseControllerSuffix (opcode.name, highPrefix);
            values = &highValues;
        }

        if (! number.has_value())
            continue;

        SfzOpcodeReads::note (opcode.name);
        (*values)[(size_t) *number] = &opcode.value.text();
        if (wanted < 0 || *number == wanted)
            controller = *number;
    }

    if (controller < 0)
        return std::nullopt;

    const auto* lowText = lowValues[(size_t) controller];
    const auto* highText = highValues[(size_t) controller];
    if (lowText == nullptr || highText == nullptr)
        return std::nullopt;

    const auto low = parseInteger (*lowText);
    const auto high = parseInteger (*highText);
    if (! low.has_value() || ! high.has_value())
        return std::nullopt;

    return Range{ controller, clampValue (std::min (*low, *high)), clampValue (std::max (*low, *high)) };
}

// The middle of a range, halves rounded up (away from zero: the values are never negative).
int middleOf (const Range& range) noexcept
{
    return clampValue ((range.low + range.high + 1) / 2);
}

// The controller a crossfade range opcode names, whichever of the four prefixes it has; none for any
// other opcode.
std::optional<int> rangeOpcodeController (const SfzOpcode& opcode)
{
    for (const auto* prefix : { &fadeInLowPrefix, &fadeInHighPrefix, &fadeOutLowPrefix, &fadeOutHighPrefix })
        if (const auto number = parseControllerSuffix (opcode.name, *prefix))
            return number;
    return std::nullopt;
}

void writeRange (SfzBlock& block, const juce::String& lowPrefix, const juce::String& highPrefix, int controller, int a,
                 int b)
{
    if (! isValidController (controller))
        return;

    const juce::String number (controller);
    block.setOpcode (lowPrefix + number, juce::String (clampValue (std::min (a, b))));
    block.setOpcode (highPrefix + number, juce::String (clampValue (std::max (a, b))));
}
} // namespace

void SfzCcCrossfadeOpcodeCodec::readFromBlock (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    const auto incoming = settings.ccTriggerController;
    const auto hasIncoming = isValidController (incoming);
    auto& crossfade = settings.ccCrossfade;

    if (block.hasOpcode (curveOpcode))
    {
        const auto curve = block.getLastOpcodeValue (curveOpcode).trim();
        if (curve.equalsIgnoreCase ("gain"))
            crossfade.curve = CcCrossfadeCurve::gain;
        else if (curve.equalsIgnoreCase ("power"))
            crossfade.curve = CcCrossfadeCurve::power;
    }

    auto fadeIn = readRange (block, fadeInLowPrefix, fadeInHighPrefix, incoming);
    auto fadeOut =
        readRange (block, fadeOutLowPrefix, fadeOutHighPrefix, fadeIn.has_value() ? fadeIn->controller : incoming);

    // Without a controller of its own the scope adopts the block's: find the fade-out on any controller,
    // then the fade-in on the same one.
    if (! fadeIn.has_value() && ! fadeOut.has_value() && ! hasIncoming)
    {
        fadeOut = readRange (block, fadeOutLowPrefix, fadeOutHighPrefix, -1);
        if (fadeOut.has_value())
            fadeIn = readRange (block, fadeInLowPrefix, fadeInHighPrefix, fadeOut->controller);
    }

    const auto takeFadeOut = [&crossfade] (const Range& range)
    {
        crossfade.hasFadeOut = true;
        crossfade.fadeOutLow = range.low;
        crossfade.fadeOutHigh = range.high;
    };

    if (fadeIn.has_value())
    {
        settings.ccTriggerController = fadeIn->controller;
        crossfade.hasFadeIn = true;
        crossfade.fadeInLow = fadeIn->low;
        crossfade.fadeInHigh = fadeIn->high;

        if (! hasIncoming)
        {
            settings.ccTriggerLow = middleOf (*fadeIn);
            if (fadeOut.has_value())
            {
                takeFadeOut (*fadeOut);
                settings.ccTriggerHigh = middleOf (*fadeOut);
            }
        }
        else if (fadeOut.has_value())
        {
            takeFadeOut (*fadeOut);
        }
    }
    else if (fadeOut.has_value())
    {
        settings.ccTriggerController = fadeOut->controller;
        takeFadeOut (*fadeOut);
        if (! hasIncoming)
            settings.ccTriggerHigh = middleOf (*fadeOut);
    }
}

void SfzCcCrossfadeOpcodeCodec::clearPrimaryCrossfade (SfzBlock& block, int controller)
{
    int used = -1;
    for (const auto& opcode : block.opcodes)
        if (const auto number = rangeOpcodeController (opcode))
            used = *number;

    // Every spelling of either controller goes, "xfin_locc007" as well as "xfin_locc7": a leftover would
    // still fade the layer beside the crossfade written next.
    juce::StringArray doomed;
    for (const auto& opcode : block.opcodes)
        if (const auto number = rangeOpcodeController (opcode);
            number && ((isValidController (controller) && *number == controller) || *number == used))
            doomed.addIfNotAlreadyThere (opcode.name);
    doomed.add (curveOpcode);

    block.removeOpcodes (doomed);
}

void SfzCcCrossfadeOpcodeCodec::writeFadeIn (SfzBlock& block, int controller, int a, int b)
{
    writeRange (block, fadeInLowPrefix, fadeInHighPrefix, controller, a, b);
}

void SfzCcCrossfadeOpcodeCodec::writeFadeOut (SfzBlock& block, int controller, int a, int b)
{
    writeRange (block, fadeOutLowPrefix, fadeOutHighPrefix, controller, a, b);
}

void SfzCcCrossfadeOpcodeCodec::writeCurve (SfzBlock& block, CcCrossfadeCurve curve)
{
    block.setOpcode (curveOpcode, curve == CcCrossfadeCurve::gain ? "gain" : "power");
}
} // namespace velmora::sfz
