#include "sfz/opcodes/SfzLfoControllerFormCodec.h"

#include "sfz/document/SfzOpcodeNumberFormat.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace velmora::sfz
{
namespace
{
namespace names = modulation_opcodes;
using Parameter = LfoControlledParameter;

constexpr const char* amplitudeName = "amplitude";
constexpr const char* phaseName = "phase";
constexpr int numFormControllers = 142;

// The largest amount either way a form of each parameter keeps, in the parameter's unit: room for any
// file's swing, and never a value the voice's sums could overflow.
} // namespace

double SfzLfoControllerFormCodec::limitOf (Parameter parameter) noexcept
{
    if (parameter == Parameter::stepValue)
        return 2.0; // the whole range of a step and more, as a share of full value
    if (parameter >= Parameter::rateSwing)
        return 100.0; // Hz of another's rate
    switch (parameter)
    {
        case Parameter::pitch:
        case Parameter::cutoff:
        case Parameter::cutoff2: return 12000.0;
        case Parameter::volume:
        case Parameter::eq1Gain:
        case Parameter::eq2Gain:
        case Parameter::eq3Gain: return 96.0;
        case Parameter::resonance:
        case Parameter::resonance2: return 40.0;
        case Parameter::eq1Frequency:
        case Parameter::eq2Frequency:
        case Parameter::eq3Frequency: return 30000.0;
        case Parameter::eq1Bandwidth:
        case Parameter::eq2Bandwidth:
        case Parameter::eq3Bandwidth: return 4.0;
        case Parameter::frequency: return 100.0;
        case Parameter::delay:
        case Parameter::fade: return 10.0;
        default: return 200.0; // percent and pan
    }
}

namespace
{
// The rate-swing opcode of LFO lfoIndex onto each LFO, empty for its own rate.
std::array<juce::String, LfoSettings::numRateTargets> rateSwingStems (int lfoIndex)
{
    std::array<juce::String, LfoSettings::numRateTargets> stems;
    for (int t = 0; t < LfoSettings::numRateTargets; ++t)
        if (t != lfoIndex)
            stems[(size_t) t] = names::lfoRateSwingHzOpcode (lfoIndex, t);
    return stems;
}

// The step (1..32) a "step3" or "step03" names, or 0.
int stepNamed (const juce::String& name)
{
    const auto digits = name.substring (4);
    if (! name.startsWith ("step") || digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789"))
        return 0;
    const auto step = digits.getIntValue();
    return step >= 1 && step <= LfoSettings::maxSteps ? step : 0;
}

// The controller number a name ends with after "_oncc" (one to three digits), or -1.
int controllerAfter (const juce::String& digits)
{
    if (digits.isEmpty() || digits.length() > 3 || ! digits.containsOnly ("0123456789"))
        return -1;
    const auto controller = digits.getIntValue();
    return names::isLfoFormController (controller) ? controller : -1;
}
} // namespace

bool SfzLfoControllerFormCodec::isReadHere (LfoControlledParameter parameter, int controller) noexcept
{
    if (! names::isLfoFormController (controller) || parameter >= Parameter::numParameters)
        return false;

    switch (parameter)
    {
        case Parameter::pitch:
        case Parameter::volume:
        case Parameter::pan:
        case Parameter::cutoff:
        case Parameter::cutoff2:
        case Parameter::resonance:
        case Parameter::resonance2:
        case Parameter::frequency: return controller > names::polyAftertouchController;
        default: return true;
    }
}

void SfzLfoControllerFormCodec::read (const SfzBlock& block, int lfoIndex, LfoSettings& lfo)
{
    readUnder (block, names::lfoPrefix (lfoIndex), lfoIndex, lfo);
}

void SfzLfoControllerFormCodec::readExtra (const SfzBlock& block, const juce::String& lfoPrefix, LfoSettings& lfo)
{
    readUnder (block, lfoPrefix, -1, lfo);
}

void SfzLfoControllerFormCodec::readUnder (const SfzBlock& block, const juce::String& lfoPrefix, int lfoIndex,
                                           LfoSettings& lfo)
{
    const auto prefix = lfoPrefix + "_";

    if (const auto* opcode = block.findLastOpcode (prefix + amplitudeName))
        if (const auto percent = parseFiniteDouble (opcode->value))
            lfo.amplitudePercent = (float) std::clamp (*percent, -limitOf (Parameter::amplitude), limitOf (Parameter::amplitude));

    auto forms = lfo.controllerForms;
    std::array<std::optional<double>, numFormControllers> phaseCycles{};
    auto statesForms = false;

    // An extra LFO (no index) takes every controller on its depths, and its rate swings elsewhere.
    const auto isExtra = lfoIndex < 0;
    const auto swingStems = isExtra ? decltype (rateSwingStems (0)){} : rateSwingStems (lfoIndex);
    for (const auto& opcode : block.opcodes)
    {
        const auto& name = opcode.name.text();
        const auto isSwing = ! isExtra && name.startsWith ("brevont_");
        if (! (isSwing || name.startsWith (prefix)))
            continue;

        const auto rest = isSwing ? name : name.substring (prefix.length());
        const auto at = rest.lastIndexOf ("_oncc");
        if (at <= 0)
            continue;
        const auto controller = controllerAfter (rest.substring (at + 5));
        const auto value = controller >= 0 ? parseFiniteDouble (opcode.value) : std::nullopt;
        if (! value)
            continue;

        const auto parameterName = rest.substring (0, at);
        if (! isSwing && parameterName == phaseName)
        {
            phaseCycles[(size_t) controller] = value;
            continue;
        }

        // A step's value takes its controller in percent, as the step itself.
        const auto step = isSwing ? 0 : stepNamed (parameterName);
        auto parameter = step > 0   ? Parameter::stepValue
                         : isSwing ? Parameter::numParameters
                                   : names::lfoControlledParameterNamed (parameterName);
        for (size_t t = 0; isSwing && t < swingStems.size(); ++t)
            if (parameterName == swingStems[t])
                parameter = (Parameter) ((int) Parameter::rateSwing + (int) t);
        // An extra LFO takes no rate swing forms.
        const auto extraTakes = parameter < Parameter::rateSwing || parameter == Parameter::stepValue;
        if (isExtra ? ! extraTakes || ! names::isLfoFormController (controller) : ! isReadHere (parameter, controller))
            continue;

        statesForms = true;

        // A level's form adds to those of the levels before it, the last of a name winning; a form past
        // the record's room is not played.
        const auto limit = limitOf (parameter);
        const auto amount = std::clamp (step > 0 ? *value / 100.0 : *value, -limit, limit);
        const LfoControllerForm form{ (std::int16_t) controller, parameter, (std::uint8_t) step, (float) amount };
        auto found = std::find_if (forms.begin(), forms.end(), [&] (const LfoControllerForm& f)
                                   {
                                       return f.controller < 0 || (f.controller == form.controller &&
                                                                   f.parameter == parameter && f.step == form.step);
                                   });
        if (found != forms.end())
            *found = form;
    }

    if (statesForms)
    {
        // Forms of no amount move nothing (a level may so turn off an outer one's): they leave no entry,
        // so the first unused one ends the list.
        const auto end = std::remove_if (forms.begin(), forms.end(),
                                         [] (const LfoControllerForm& f) { return f.controller < 0 || f.amount == 0.0f; });
        std::fill (end, forms.end(), LfoControllerForm{});
        lfo.controllerForms = forms;
    }

    // The start phase follows one controller: the lowest numbered that moves it.
    for (int controller = 0; controller < numFormControllers; ++controller)
    {
        const auto cycles = phaseCycles[(size_t) controller];
        if (cycles && *cycles != 0.0)
        {
            lfo.phaseController = controller;
            lfo.phaseControllerCycles = (float) std::clamp (*cycles, -1000.0, 1000.0);
            break;
        }
    }
}

void SfzLfoControllerFormCodec::write (SfzBlock& block, int lfoIndex, const LfoSettings& lfo)
{
    writeUnder (block, names::lfoPrefix (lfoIndex), lfoIndex, lfo);
}

void SfzLfoControllerFormCodec::writeExtra (SfzBlock& block, const juce::String& lfoPrefix, const LfoSettings& lfo)
{
    writeUnder (block, lfoPrefix, -1, lfo);
}

void SfzLfoControllerFormCodec::writeUnder (SfzBlock& block, const juce::String& lfoPrefix, int lfoIndex,
                                            const LfoSettings& lfo)
{
    const auto prefix = lfoPrefix + "_";
    if (lfo.amplitudePercent != 0.0f)
        block.setOpcode (prefix + amplitudeName, formatModulationOpcodeNumber ((double) lfo.amplitudePercent, 6));

    for (const auto& form : lfo.controllerForms)
    {
        if (form.controller < 0 || form.amount == 0.0f)
            continue;
        if (form.parameter == Parameter::stepValue)
        {
            block.setOpcode (prefix + "step" + juce::String ((int) form.step).paddedLeft ('0', 2) +
                                 names::controllerSuffix (form.controller),
                             formatModulationOpcodeNumber (100.0 * (double) form.amount, 6));
            continue;
        }
        const auto target = (int) form.parameter - (int) Parameter::rateSwing;
        const auto* parameterName = names::lfoControlledParameterName (form.parameter);
        const auto name = lfoIndex >= 0 && target >= 0 && target < LfoSettings::numRateTargets && target != lfoIndex
                              ? names::lfoRateSwingHzOpcode (lfoIndex, target)
                              : parameterName != nullptr ? prefix + parameterName : juce::String();
        if (name.isNotEmpty())
            block.setOpcode (name + names::controllerSuffix (form.controller),
                             formatModulationOpcodeNumber ((double) form.amount, 6));
    }

    if (names::isLfoFormController (lfo.phaseController) && lfo.phaseControllerCycles != 0.0f)
        block.setOpcode (prefix + phaseName + names::controllerSuffix (lfo.phaseController),
                         formatModulationOpcodeNumber ((double) lfo.phaseControllerCycles, 6));
}
} // namespace velmora::sfz
