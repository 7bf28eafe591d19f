#include "engine/voice/LfoVoiceControls.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
using Parameter = LfoControlledParameter;

double finiteOrZero (double value) noexcept
{
    return std::isfinite (value) ? value : 0.0;
}
} // namespace

float LfoVoiceControls::valueOf (int controller, const MidiModulationState& midi) const noexcept
{
    return RegionVoicePlay::controllerValue (midi, controller, note, velocity, event);
}

inline void LfoVoiceControls::addStartAmounts (const LfoSettings& lfo, const MidiModulationState& midi, float& rate,
                                               float& delay, float& fade) const noexcept
{
    for (const auto& form : lfo.controllerForms)
    {
        if (form.controller < 0)
            break;
        const auto amount = (float) finiteOrZero ((double) form.amount * (double) valueOf (form.controller, midi));
        if (form.parameter == Parameter::frequency)
            rate += amount;
        else if (form.parameter == Parameter::delay)
            delay += amount;
        else if (form.parameter == Parameter::fade)
            fade += amount;
    }
}

LfoVoiceControls::StartAmounts LfoVoiceControls::startAmounts (const LfoSettings& lfo,
                                                               const MidiModulationState& midi) const noexcept
{
    StartAmounts amounts;
    addStartAmounts (lfo, midi, amounts.rateHz, amounts.delaySeconds, amounts.fadeSeconds);
    return amounts;
}

void LfoVoiceControls::start (const Lfos& lfos, const MidiModulationState& midi, int newNote, int newVelocity,
                              const NoteEventControllers& noteEvent) noexcept
{
    note = newNote;
    velocity = newVelocity;
    event = noteEvent;
    rateHz = {};
    delaySeconds = {};
    fadeSeconds = {};
    stepsMoved = 0;

    for (size_t k = 0; k < lfos.size(); ++k)
    {
        addStartAmounts (lfos[k], midi, rateHz[k], delaySeconds[k], fadeSeconds[k]);
        for (size_t f = 0; f < lfos[k].controllerForms.size() && lfos[k].controllerForms[f].controller >= 0; ++f)
        {
            const auto& form = lfos[k].controllerForms[f];
            if (form.parameter != Parameter::stepValue)
                continue;
            stepShares[k][f] = (float) finiteOrZero ((double) form.amount * (double) valueOf (form.controller, midi));
            stepsMoved = (std::uint8_t) (stepsMoved | (1u << k));
        }
    }
}

void LfoVoiceControls::moveStep (LfoSettings& settings, int step, float share) noexcept
{
    if (step >= 1 && step <= LfoSettings::maxSteps)
    {
        auto& value = settings.steps[(size_t) step - 1];
        value = std::clamp (value + share, -1.0f, 1.0f);
    }
}

void LfoVoiceControls::adjust (const StartAmounts& amounts, LfoSettings& settings) noexcept
{
    // The LFO clamps what it is given to its ranges; a delay or fade-in shortened below 0 is none.
    settings.frequency += amounts.rateHz;
    settings.delay = std::max (settings.delay + amounts.delaySeconds, 0.0f);
    settings.attack = std::max (settings.attack + amounts.fadeSeconds, 0.0f);
}

void LfoVoiceControls::adjust (int lfoIndex, LfoSettings& settings) const noexcept
{
    if (lfoIndex < 0 || lfoIndex >= numLfos)
        return;
    const auto k = (size_t) lfoIndex;
    settings.frequency += rateHz[k];
    settings.delay = std::max (settings.delay + delaySeconds[k], 0.0f);
    settings.attack = std::max (settings.attack + fadeSeconds[k], 0.0f);
    if ((stepsMoved & (1u << k)) == 0)
        return;
    for (size_t f = 0; f < settings.controllerForms.size() && settings.controllerForms[f].controller >= 0; ++f)
        if (settings.controllerForms[f].parameter == Parameter::stepValue)
            moveStep (settings, settings.controllerForms[f].step, stepShares[k][f]);
}

inline void LfoVoiceControls::movePhase (LfoSettings& settings, const MidiModulationState& midi) const noexcept
{
    if (settings.phaseController < 0 || settings.phaseControllerCycles == 0.0f)
        return;
    const auto phase = (double) settings.phase + (double) valueOf (settings.phaseController, midi) *
                                                     (double) settings.phaseControllerCycles;
    settings.phase = std::isfinite (phase) ? (float) (phase - std::floor (phase)) : 0.0f;
}

void LfoVoiceControls::adjustStart (int lfoIndex, LfoSettings& settings, const MidiModulationState& midi) const noexcept
{
    adjust (lfoIndex, settings);
    movePhase (settings, midi);
}

void LfoVoiceControls::adjustStart (const StartAmounts& amounts, LfoSettings& settings,
                                    const MidiModulationState& midi) const noexcept
{
    adjust (amounts, settings);
    for (const auto& form : settings.controllerForms)
    {
        if (form.controller < 0)
            break;
        if (form.parameter == Parameter::stepValue)
            moveStep (settings, form.step,
                      (float) finiteOrZero ((double) form.amount * (double) valueOf (form.controller, midi)));
    }
    movePhase (settings, midi);
}

double LfoVoiceControls::rateSwingHz (const LfoSettings& lfo, int target, const MidiModulationState& midi) const noexcept
{
    if (target < 0 || target >= LfoSettings::numRateTargets)
        return 0.0;
    auto hz = (double) lfo.rateSwingHz[(size_t) target];
    const auto parameter = (Parameter) ((int) Parameter::rateSwing + target);
    for (const auto& form : lfo.controllerForms)
    {
        if (form.controller < 0)
            break;
        if (form.parameter == parameter)
            hz += (double) form.amount * (double) valueOf (form.controller, midi);
    }
    return finiteOrZero (hz);
}

RegionVoicePlay::LfoShifts LfoVoiceControls::shifts (const Lfos& lfos, const Values& values,
                                                     const MidiModulationState& midi) const noexcept
{
    RegionVoicePlay::LfoShifts s;
    for (size_t k = 0; k < lfos.size(); ++k)
        addShifts (lfos[k], (double) values[k], midi, s);
    return s;
}

void LfoVoiceControls::addShifts (const LfoSettings& lfo, double lfoValue, const MidiModulationState& midi,
                                  RegionVoicePlay::LfoShifts& s) const noexcept
{
    const auto value = finiteOrZero (lfoValue);
    if (value == 0.0)
        return;

    s.widthPercent += value * lfo.widthPercent;
    for (size_t b = 0; b < s.eq.size(); ++b)
    {
        s.eq[b].frequencyHz += value * lfo.eqFrequencyHz[b];
        s.eq[b].bandwidthOctaves += value * lfo.eqBandwidthOctaves[b];
        s.eq[b].gainDb += value * lfo.eqGainDb[b];
    }

    auto amplitudePercent = (double) lfo.amplitudePercent;
    for (const auto& form : lfo.controllerForms)
    {
        if (form.controller < 0)
            break;
        if (form.parameter >= Parameter::frequency)
            continue;

        const auto depth = (double) form.amount * (double) valueOf (form.controller, midi);
        const auto amount = value * depth;
        switch (form.parameter)
        {
            case Parameter::pitch: s.pitchCents += amount; break;
            case Parameter::volume: s.volumeDb += amount; break;
            case Parameter::amplitude: amplitudePercent += depth; break;
            case Parameter::pan: s.pan += amount; break;
            case Parameter::cutoff: s.cutoffCents[0] += amount; break;
            case Parameter::cutoff2: s.cutoffCents[1] += amount; break;
            case Parameter::resonance: s.resonanceDb[0] += amount; break;
            case Parameter::resonance2: s.resonanceDb[1] += amount; break;
            case Parameter::width: s.widthPercent += amount; break;
            default:
            {
                const auto offset = (int) form.parameter - (int) Parameter::eq1Gain;
                auto& band = s.eq[(size_t) (offset / 3)];
                (offset % 3 == 0 ? band.gainDb : offset % 3 == 1 ? band.frequencyHz : band.bandwidthOctaves) += amount;
                break;
            }
        }
    }

    // Each LFO's tremolo scales the level by its own factor, which never turns the phase over.
    if (amplitudePercent != 0.0)
        s.amplitude *= std::max (1.0 + value * amplitudePercent / 100.0, 0.0);
}
} // namespace velmora::engine
