#include "engine/voice/ModulationProcessor.h"

#include "engine/voice/ModulationArithmetic.h"
#include "engine/voice/ModulationRouteInspector.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"
#include "sfz/settings/SfzModulationRanges.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace velmora::engine
{
namespace
{
namespace ranges = sfz::modulation_ranges;
namespace opcodes = sfz::modulation_opcodes;
using Destination = ModulationDestination;
using modulation_arithmetic::clampAmount;
using modulation_arithmetic::clampToRange;
using modulation_arithmetic::curvedAmount;
using modulation_arithmetic::finiteOrZero;
using modulation_arithmetic::negligibleAmount;
using modulation_arithmetic::push;
using modulation_arithmetic::velocityVolumeDb;

constexpr double longestGlideMs = 500.0;
constexpr double openCutoffHz = 19999.0;                 // from here on a filter counts as fully open
constexpr double log2HighestCutoff = 14.287712379549449; // log2 (20000)
constexpr double log2LowestCutoff = 4.321928094887363;   // log2 (20)
constexpr double negligibleGlideAmount = 0.0001;

/** Everything besides the matrix that a route's source value depends on. */
struct SourceInputs
{
    const MidiModulationState& midi;
    const ModulationProcessor::LfoValues& lfoValues;
    const ModulationProcessor::Keytracks& keytracks;
    int velocity;
    int note;

    float valueOf (int source) const noexcept
    {
        return ModulationProcessor::getSourceValue (source, midi, lfoValues, keytracks, velocity, note);
    }

    /** The route's value, -1..1; velocity acts on a square-law curve. */
    double routeValue (const ModulationRoute& route) const noexcept
    {
        return curvedAmount (route.depth, valueOf (route.source), route.source == modulation_source::velocity);
    }
};

bool takesPart (const ModulationRoute& route) noexcept
{
    return route.destination != Destination::none && route.source != modulation_source::none;
}

float keytrackValue (int root, int note) noexcept
{
    const auto r = std::clamp (root, 0, 127);
    const auto n = std::clamp (note, 0, 127);

    if (n == r)
        return 0.0f;

    const auto divisor = n > r ? 127 - r : r;

    if (divisor == 0)
        return 0.0f;

    return std::clamp (static_cast<float> (n - r) / static_cast<float> (divisor), -1.0f, 1.0f);
}

/** Pushes the envelope stage a destination names, if it names one of the section's stages. The stage
    tables list attack, hold, decay 1, sustain 1, decay 2, sustain 2, release. */
bool pushEnvelopeStage (FlexEnvelopeSettings& envelope, const std::array<Destination, 7>& stageDestinations,
                        Destination destination, double amount) noexcept
{
    static constexpr std::array<double FlexEnvelopeSettings::*, 7> stages{
        &FlexEnvelopeSettings::attack,   &FlexEnvelopeSettings::hold,   &FlexEnvelopeSettings::decay1,
        &FlexEnvelopeSettings::sustain1, &FlexEnvelopeSettings::decay2, &FlexEnvelopeSettings::sustain2,
        &FlexEnvelopeSettings::release
    };

    for (size_t i = 0; i < stages.size(); ++i)
    {
        if (stageDestinations[i] != destination)
            continue;

        const auto isLevel =
            stages[i] == &FlexEnvelopeSettings::sustain1 || stages[i] == &FlexEnvelopeSettings::sustain2;
        auto& value = envelope.*stages[i];
        value = push (value, 0.0, isLevel ? 1.0 : ranges::longestEnvelopeSeconds, amount);
        return true;
    }

    return false;
}

/** Moves a cutoff on a logarithmic scale toward 20 kHz (amount >= 0) or 20 Hz. */
double pushCutoff (double cutoffHz, double amount) noexcept
{
    const auto l = std::log2 (clampToRange (cutoffHz, ranges::lowestCutoffHz, ranges::highestCutoffHz));
    const auto target = amount >= 0.0 ? log2HighestCutoff : log2LowestCutoff;
    return std::exp2 (l + (target - l) * std::abs (clampAmount (amount)));
}
} // namespace

float ModulationProcessor::getSourceValue (int source, const MidiModulationState& midi, const LfoValues& lfoValues,
                                           const Keytracks& keytracks, int velocity, int note) noexcept
{
    namespace id = modulation_source;

    switch (source)
    {
        case id::lfo1:
            return lfoValues[0];
        case id::lfo2:
            return lfoValues[1];
        case id::lfo3:
            return lfoValues[2];
        case id::lfo4:
            return lfoValues[3];
        case id::lfo5:
            return lfoValues[4];
        case id::velocity:
            return velocity >= 1 ? static_cast<float> (std::min (velocity, 127) - 1) / 126.0f : 0.0f;
        case id::modulationWheel:
            return midi.controllers[1];
        case id::keytrack1:
            return keytrackValue (keytracks[0].root, note);
        case id::keytrack2:
            return keytrackValue (keytracks[1].root, note);
        case id::keytrack3:
            return keytrackValue (keytracks[2].root, note);
        case id::channelAftertouch:
            return midi.channelPressure;
        case id::pitchBend:
            return midi.pitchBend;
        case id::sustainPedal:
            return midi.sustainPedal ? 1.0f : 0.0f;
        case id::polyAftertouch:
            return midi.polyPressure[(size_t) std::clamp (note, 0, 127)];
        default:
            break;
    }

    // Controllers 0..127. The editor offers only 1..127, but the SFZ route opcodes read "oncc0" as id
    // 100, and such a route must act on the sound as the file says.
    if (source >= id::controllerBase && source <= id::lastController)
        return midi.controllers[(size_t) (source - id::controllerBase)];

    return 0.0f;
}

LfoModulationResult ModulationProcessor::applyLfoMatrices (const LfoSettings& settings, int lfoIndex,
                                                           const ModulationMatrix* firstMatrix,
                                                           const ModulationMatrix* secondMatrix,
                                                           const ModulationMatrix* thirdMatrix,
                                                           const ModulationMatrix* fourthMatrix,
                                                           const MidiModulationState& midi, const LfoValues& lfoValues,
                                                           const Keytracks& keytracks, int velocity, int note) noexcept
{
    LfoModulationResult result{ settings, 1.0f };
    const SourceInputs inputs{ midi, lfoValues, keytracks, velocity, note };

    const auto pairIndex = (size_t) (lfoIndex >= 1 && lfoIndex < opcodes::numLfos ? lfoIndex : 0);
    const auto depthDestination = opcodes::lfoDepthDestinations[pairIndex];
    const auto rateDestination = opcodes::lfoRateDestinations[pairIndex];
    // LFO 3's depth is scaled into the pitch by applyPitchMatrix, not by the LFO itself.
    const auto isDepthHere = lfoIndex != 2;

    auto depthSum = 0.0;
    auto isDepthRouted = false;

    for (const auto* matrix : { firstMatrix, secondMatrix, thirdMatrix, fourthMatrix })
    {
        if (matrix == nullptr || ! ModulationRouteInspector::targetsLfoControls (*matrix, lfoIndex))
            continue;

        for (const auto& route : matrix->routes)
        {
            if (route.source == modulation_source::none)
                continue;

            if (route.destination == rateDestination)
            {
                const auto frequency = static_cast<double> (result.settings.frequency);
                result.settings.frequency = static_cast<float> (
                    push (frequency, ranges::lowestLfoRateHz, ranges::highestLfoRateHz, inputs.routeValue (route)));
            }
            else if (route.destination == depthDestination && isDepthHere)
            {
                depthSum += inputs.routeValue (route);
                isDepthRouted = true;
            }
        }
    }

    if (isDepthRouted)
        result.depth = static_cast<float> (clampAmount (depthSum));

    return result;
}

AmpModulationResult ModulationProcessor::applyAmpMatrix (double volumeDb, double pan,
                                                         const FlexEnvelopeSettings& envelope,
                                                         const ModulationMatrix& matrix,
                                                         const MidiModulationState& midi, const LfoValues& lfoValues,
                                                         const Keytracks& keytracks, int velocity, int note,
                                                         bool lfo1InDecibels) noexcept
{
    AmpModulationResult result{ volumeDb, pan, envelope };

    if (! ModulationRouteInspector::hasActiveRoutes (matrix))
        return result;

    const SourceInputs inputs{ midi, lfoValues, keytracks, velocity, note };

    for (const auto& route : matrix.routes)
    {
        if (! takesPart (route))
            continue;

        if (route.destination == Destination::volume)
        {
            if (route.source == modulation_source::velocity)
            {
                // Velocity scales the level as a square law in dB, unclamped, rather than pushing it.
                const auto depth = clampAmount (route.depth);

                if (std::abs (depth) > negligibleAmount)
                    result.volumeDb += depth * velocityVolumeDb (velocity);
            }
            else if (route.source == modulation_source::lfo1 && lfo1InDecibels)
            {
                result.volumeDb += inputs.routeValue (route) * ranges::lfo1DecibelSpan;
            }
            else
            {
                result.volumeDb =
                    push (result.volumeDb, ranges::volumeMinimumDb, ranges::volumeMaximumDb, inputs.routeValue (route));
            }
        }
        else if (route.destination == Destination::pan)
        {
            result.pan = push (result.pan, -ranges::panLimit, ranges::panLimit, inputs.routeValue (route));
        }
        else
        {
            pushEnvelopeStage (result.envelope, opcodes::ampEnvelopeStageDestinations, route.destination,
                               inputs.routeValue (route));
        }
    }

    // A routed LFO 1 depth that no route reads as a source means "LFO 1 on the volume".
    if (ModulationRouteInspector::hasActiveDestination (matrix, Destination::lfo1Depth) &&
        ! ModulationRouteInspector::hasActiveSource (matrix, modulation_source::lfo1))
    {
        const auto amount = clampAmount (finiteOrZero (lfoValues[0]));
        result.volumeDb = lfo1InDecibels ? result.volumeDb + amount * ranges::lfo1DecibelSpan
                                         : push (result.volumeDb, ranges::volumeMinimumDb, ranges::volumeMaximumDb, amount);
    }

    return result;
}

FilterModulationResult
ModulationProcessor::applyFilterMatrix (const FlexEnvelopeSettings& envelope, const FilterSettings& filter1,
                                        const FilterSettings& filter2, const ModulationMatrix& matrix, int filterIndex,
                                        const MidiModulationState& midi, const LfoValues& lfoValues,
                                        const Keytracks& keytracks, int velocity, int note) noexcept
{
    FilterModulationResult result{ envelope, { filter1, filter2 }, {} };

    if (! ModulationRouteInspector::hasActiveRoutes (matrix))
        return result;

    const SourceInputs inputs{ midi, lfoValues, keytracks, velocity, note };
    std::array<double, 2> depthSums{};
    std::array<bool, 2> isDepthRouted{};

    for (const auto& route : matrix.routes)
    {
        if (! takesPart (route))
            continue;

        const auto destination = route.destination;
        const auto amount = inputs.routeValue (route);

        if (destination == Destination::filter1Cutoff || destination == Destination::filter2Cutoff)
        {
            const auto i = (size_t) (destination == Destination::filter1Cutoff ? 0 : 1);

            if (route.source == modulation_source::lfo2)
                result.lfoCutoffAmount[i] += static_cast<float> (amount);
            else if (result.filters[i].cutoff < openCutoffHz)
                result.filters[i].cutoff = pushCutoff (result.filters[i].cutoff, amount);
        }
        else if (destination == Destination::filter1Resonance || destination == Destination::filter2Resonance)
        {
            auto& filter = result.filters[destination == Destination::filter1Resonance ? 0 : 1];
            filter.resonance = push (filter.resonance, 0.0, ranges::resonanceMaximumDb, amount);
        }
        else if (destination == Destination::filter1EnvelopeDepth || destination == Destination::filter2EnvelopeDepth)
        {
            const auto i = (size_t) (destination == Destination::filter1EnvelopeDepth ? 0 : 1);
            depthSums[i] += amount;
            isDepthRouted[i] = true;
        }
        else
        {
            pushEnvelopeStage (result.envelope, opcodes::filterEnvelopeStageDestinations, destination, amount);
        }
    }

    for (size_t i = 0; i < result.filters.size(); ++i)
        if (isDepthRouted[i])
            result.filters[i].depth = push (result.filters[i].depth, -ranges::envelopeDepthLimitCents,
                                            ranges::envelopeDepthLimitCents, clampAmount (depthSums[i]));

    // A routed LFO 2 depth that no route reads as a source means "LFO 2 on this filter's cutoff".
    if (ModulationRouteInspector::hasActiveDestination (matrix, Destination::lfo2Depth) &&
        ! ModulationRouteInspector::hasActiveSource (matrix, modulation_source::lfo2))
    {
        result.lfoCutoffAmount[filterIndex < 1 ? 0 : 1] +=
            static_cast<float> (clampAmount (finiteOrZero (lfoValues[1])));
    }

    return result;
}

PitchModulationResult ModulationProcessor::applyPitchMatrix (double pitchCents, double envelopeDepthCents,
                                                             const FlexEnvelopeSettings& envelope,
                                                             const ModulationMatrix& matrix,
                                                             const MidiModulationState& midi,
                                                             const LfoValues& lfoValues, const Keytracks& keytracks,
                                                             int velocity, int note) noexcept
{
    PitchModulationResult result{ pitchCents, envelopeDepthCents, envelope };

    if (! ModulationRouteInspector::hasActiveRoutes (matrix))
        return result;

    const SourceInputs inputs{ midi, lfoValues, keytracks, velocity, note };
    const auto limit = ranges::pitchLimitCents;
    auto lfoDepthSum = 0.0;

    for (const auto& route : matrix.routes)
    {
        if (! takesPart (route))
            continue;

        const auto destination = route.destination;
        const auto amount = inputs.routeValue (route);

        if (destination == Destination::pitch)
        {
            // LFO 3 swings the pitch around its value; every other source pushes it.
            if (route.source == modulation_source::lfo3)
                result.pitchCents = clampToRange (result.pitchCents + ranges::centsPerOctave * amount, -limit, limit);
            else
                result.pitchCents = push (result.pitchCents, -limit, limit, amount);
        }
        else if (destination == Destination::lfo3Depth)
        {
            lfoDepthSum += amount;
        }
        else if (destination == Destination::pitchEnvelopeDepth)
        {
            result.envelopeDepthCents = push (result.envelopeDepthCents, -ranges::envelopeDepthLimitCents,
                                              ranges::envelopeDepthLimitCents, amount);
        }
        else
        {
            pushEnvelopeStage (result.envelope, opcodes::pitchEnvelopeStageDestinations, destination, amount);
        }
    }

    result.lfo3DepthSum = lfoDepthSum;
    if (std::abs (lfoDepthSum) > negligibleAmount)
        result.pitchCents = clampToRange (result.pitchCents + clampAmount (lfoDepthSum) * finiteOrZero (lfoValues[2]) *
                                                                  ranges::centsPerOctave,
                                          -limit, limit);

    return result;
}

float ModulationProcessor::applyPortamentoTimeMatrix (float timeMs, const ModulationMatrix& matrix,
                                                      const MidiModulationState& midi, const LfoValues& lfoValues,
                                                      const Keytracks& keytracks, int velocity, int note,
                                                      double velocityTimeDepth) noexcept
{
    auto timeValue = clampToRange (static_cast<double> (timeMs), 0.0, longestGlideMs);

    // No glide stays no glide, whatever the routes say.
    if (timeValue <= negligibleGlideAmount)
        return 0.0f;

    const SourceInputs inputs{ midi, lfoValues, keytracks, velocity, note };
    auto isModulated = false;

    if (std::abs (velocityTimeDepth) > negligibleGlideAmount)
    {
        const auto amount = curvedAmount (velocityTimeDepth, inputs.valueOf (modulation_source::velocity), true);
        timeValue = push (timeValue, 0.0, longestGlideMs, amount);
        isModulated = true;
    }

    // Unlike the other families, every route to the glide time is applied, live or not.
    for (const auto& route : matrix.routes)
    {
        if (route.destination != Destination::portamentoTime || route.source == modulation_source::none)
            continue;

        timeValue = push (timeValue, 0.0, longestGlideMs, inputs.routeValue (route));

        if (std::abs (route.depth) > negligibleGlideAmount)
            isModulated = true;
    }

    // A modulated glide lasts at least 1 ms, so modulation never turns a glide off.
    timeValue = std::min (timeValue, longestGlideMs);
    return static_cast<float> (isModulated ? std::max (timeValue, 1.0) : std::max (timeValue, 0.0));
}
} // namespace velmora::engine
