#include "engine/voice/LfoControlPlan.h"

#include "engine/voice/ModulationArithmetic.h"
#include "engine/voice/ModulationRouteInspector.h"
#include "sfz/settings/SfzModulationRanges.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
namespace ranges = sfz::modulation_ranges;
namespace arithmetic = modulation_arithmetic;
using Destination = ModulationDestination;

bool takesPart (const ModulationRoute& route) noexcept
{
    return route.destination != Destination::none && route.source != modulation_source::none;
}

/** The LFO (0..4) a source id reads, or -1. */
int lfoOfSource (int source) noexcept
{
    for (int k = 0; k < (int) ModulationProcessor::LfoValues{}.size(); ++k)
        if (source == ModulationRouteInspector::lfoSourceId (k))
            return k;
    return -1;
}

bool isCutoff (Destination destination) noexcept
{
    return destination == Destination::filter1Cutoff || destination == Destination::filter2Cutoff;
}
} // namespace

double LfoControlPlan::Step::amountWith (const LfoValues& values) const noexcept
{
    switch (kind)
    {
        case Amount::routed:
            return arithmetic::curvedAmount (amount, values[(size_t) lfo], false);
        case Amount::direct:
            return arithmetic::clampAmount (arithmetic::finiteOrZero (values[(size_t) lfo]));
        case Amount::scaled:
            return amount * arithmetic::finiteOrZero (values[(size_t) lfo]);
        case Amount::fixed:
            break;
    }
    return amount;
}

void LfoControlPlan::Parameter::reset (double value, double low, double high) noexcept
{
    start = value;
    lo = low;
    hi = high;
    numSteps = 0;
}

void LfoControlPlan::Parameter::append (const Step& step) noexcept
{
    // Fixed moves ahead of every LFO's give the same value each block: worked out once, here.
    if (step.kind == Step::Amount::fixed && numSteps == 0)
    {
        Parameter folded{ start, lo, hi, 1, { step } };
        start = folded.evaluate ({});
        return;
    }
    if (numSteps < maxSteps)
        steps[(size_t) numSteps++] = step;
}

double LfoControlPlan::Parameter::evaluate (const LfoValues& values) const noexcept
{
    auto value = start;
    for (int i = 0; i < numSteps; ++i)
    {
        const auto& step = steps[(size_t) i];
        const auto amount = step.amountWith (values);
        switch (step.operation)
        {
            case Step::Operation::push:
                value = arithmetic::push (value, lo, hi, amount);
                break;
            case Step::Operation::add:
                value = value + step.span * amount;
                break;
            case Step::Operation::addClamped:
                value = arithmetic::clampToRange (value + step.span * amount, lo, hi);
                break;
        }
    }
    return value;
}

LfoControlPlan LfoControlPlan::build (const VoiceStartModifiers& m, const ModulationActivity& activity, int velocity,
                                      int note) noexcept
{
    LfoControlPlan plan;
    // An LFO whose rate or depth follows another LFO changes what it scales its output by: the plan
    // holds only while every running LFO's controls do.
    for (size_t k = 0; k < activity.lfoActive.size(); ++k)
        if (activity.lfoActive[k] && ! activity.lfoControlsFixed[k])
            return plan;

    plan.parameters = activity.parametersFollowLfos;
    plan.applicable = plan.buildPitch (m, velocity, note) && plan.buildAmp (m, velocity, note) &&
                      plan.buildCutoffs (m, activity);
    return plan;
}

bool LfoControlPlan::buildPitch (const VoiceStartModifiers& m, int velocity, int note) noexcept
{
    pitch.reset (m.tuneCents, -ranges::pitchLimitCents, ranges::pitchLimitCents);
    if (! ModulationRouteInspector::hasActiveRoutes (m.pitchMatrix))
        return true;

    auto depthSum = 0.0;
    for (const auto& route : m.pitchMatrix.routes)
    {
        if (! takesPart (route))
            continue;

        const auto lfo = lfoOfSource (route.source);
        const auto fixedAmount =
            lfo >= 0 ? route.depth
                     : arithmetic::curvedAmount (route.depth,
                                                 ModulationProcessor::getSourceValue (route.source, m.midiState, {},
                                                                                      m.keytracks, velocity, note),
                                                 route.source == modulation_source::velocity);
        if (route.destination == Destination::pitch)
        {
            // LFO 3 swings the pitch around its value; every other source pushes it.
            Step step;
            step.operation = route.source == modulation_source::lfo3 ? Step::Operation::addClamped : Step::Operation::push;
            step.kind = lfo >= 0 ? Step::Amount::routed : Step::Amount::fixed;
            step.lfo = std::max (lfo, 0);
            step.amount = fixedAmount;
            step.span = ranges::centsPerOctave;
            pitch.append (step);
        }
        else if (lfo >= 0)
        {
            return false; // an LFO on the pitch envelope
        }
        else if (route.destination == Destination::lfo3Depth)
        {
            depthSum += fixedAmount;
        }
    }

    if (std::abs (depthSum) > arithmetic::negligibleAmount)
        pitch.append ({ Step::Operation::addClamped, Step::Amount::scaled, 2, arithmetic::clampAmount (depthSum),
                        ranges::centsPerOctave });
    return true;
}

bool LfoControlPlan::buildAmp (const VoiceStartModifiers& m, int velocity, int note) noexcept
{
    volume.reset (m.volumeDb, ranges::volumeMinimumDb, ranges::volumeMaximumDb);
    panning.reset (m.pan, -ranges::panLimit, ranges::panLimit);
    const auto& matrix = m.ampMatrix;
    if (! ModulationRouteInspector::hasActiveRoutes (matrix))
        return true;

    for (const auto& route : matrix.routes)
    {
        if (! takesPart (route))
            continue;

        const auto lfo = lfoOfSource (route.source);
        Step step;
        step.kind = lfo >= 0 ? Step::Amount::routed : Step::Amount::fixed;
        step.lfo = std::max (lfo, 0);
        step.amount = lfo >= 0 ? route.depth
                               : arithmetic::curvedAmount (route.depth,
                                                           ModulationProcessor::getSourceValue (
                                                               route.source, m.midiState, {}, m.keytracks, velocity, note),
                                                           route.source == modulation_source::velocity);
        if (route.destination == Destination::volume)
        {
            if (route.source == modulation_source::velocity)
            {
                // A square-law level in dB, added.
                const auto depth = arithmetic::clampAmount (route.depth);
                if (std::abs (depth) > arithmetic::negligibleAmount)
                    volume.append ({ Step::Operation::add, Step::Amount::fixed, 0,
                                     depth * arithmetic::velocityVolumeDb (velocity), 1.0 });
                continue;
            }

            const auto inDecibels = route.source == modulation_source::lfo1 && m.lfo1VolumeInDecibels;
            step.operation = inDecibels ? Step::Operation::add : Step::Operation::push;
            step.span = ranges::lfo1DecibelSpan;
            volume.append (step);
        }
        else if (route.destination == Destination::pan)
        {
            panning.append (step);
        }
        else if (lfo >= 0)
        {
            return false; // an LFO on the amplitude envelope
        }
    }

    // A routed LFO 1 depth that no route reads as a source: LFO 1 on the volume.
    if (ModulationRouteInspector::hasActiveDestination (matrix, Destination::lfo1Depth) &&
        ! ModulationRouteInspector::hasActiveSource (matrix, modulation_source::lfo1))
        volume.append ({ m.lfo1VolumeInDecibels ? Step::Operation::add : Step::Operation::push, Step::Amount::direct, 0,
                         0.0, ranges::lfo1DecibelSpan });
    return true;
}

bool LfoControlPlan::buildCutoffs (const VoiceStartModifiers& m, const ModulationActivity& activity) noexcept
{
    cutoffs = false;
    for (size_t k = 0; k < cutoffSums.size(); ++k)
    {
        matrixApplies[k] = k == 0 ? activity.filter1RoutesActive : activity.filter2RoutesActive;
        if (! matrixApplies[k])
            continue;

        const auto& matrix = m.filterMatrices[k];
        const auto add = [&] (size_t filter, const Step& step)
        {
            auto& sum = cutoffSums[k][filter];
            if (sum.numSteps < maxSteps)
                sum.steps[(size_t) sum.numSteps++] = step;
            cutoffs = true;
        };

        for (const auto& route : matrix.routes)
        {
            if (! takesPart (route) || lfoOfSource (route.source) < 0)
                continue;
            // LFO 2 on a cutoff becomes the filter's LFO amount; any other LFO moves a filter's settings.
            if (route.source != modulation_source::lfo2 || ! isCutoff (route.destination))
                return false;
            add (route.destination == Destination::filter1Cutoff ? 0 : 1,
                 { Step::Operation::add, Step::Amount::routed, 1, route.depth, 1.0 });
        }

        // A routed LFO 2 depth that no route reads as a source: LFO 2 on this matrix's filter.
        if (ModulationRouteInspector::hasActiveDestination (matrix, Destination::lfo2Depth) &&
            ! ModulationRouteInspector::hasActiveSource (matrix, modulation_source::lfo2))
            add (k, { Step::Operation::add, Step::Amount::direct, 1, 0.0, 1.0 });
    }
    return true;
}

std::array<float, 2> LfoControlPlan::cutoffAmounts (const LfoValues& values) const noexcept
{
    std::array<float, 2> total{};
    for (size_t k = 0; k < cutoffSums.size(); ++k)
    {
        if (! matrixApplies[k])
            continue;
        for (size_t filter = 0; filter < total.size(); ++filter)
        {
            // Summed in single precision per matrix, then over the matrices, as the processor's results are.
            auto part = 0.0f;
            const auto& sum = cutoffSums[k][filter];
            for (int i = 0; i < sum.numSteps; ++i)
                part += static_cast<float> (sum.steps[(size_t) i].amountWith (values));
            total[filter] += part;
        }
    }
    for (auto& amount : total)
        amount = std::isnan (amount) ? 0.0f : std::clamp (amount, -1.0f, 1.0f);
    return total;
}
} // namespace velmora::engine
