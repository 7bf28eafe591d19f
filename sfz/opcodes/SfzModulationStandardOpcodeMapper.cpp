#include "sfz/opcodes/SfzModulationStandardOpcodeMapper.h"

#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"
#include "sfz/settings/SfzModulationRanges.h"
#include "sfz/document/SfzOpcodeNumberFormat.h"

#include <algorithm>
#include <cmath>

namespace velmora::sfz
{
namespace names = modulation_opcodes;
using Destination = ModulationDestination;

namespace
{
// Routes at or below this magnitude have no opcode (the envelope depths excepted).
constexpr double routeThreshold = 0.0001;
constexpr double lfoSourceThreshold = 0.000001;

// The ranges are shared with the reader, which must measure depths against the same ones.
using namespace modulation_ranges;
constexpr int decimals = 3;

bool isLive (double depth)
{
    return std::abs (depth) > routeThreshold;
}

// Velocity on the cutoffs, on pitch and on the envelopes follows the square of the depth.
double shapedDepth (double depth, bool squared)
{
    const auto d = std::clamp (depth, -1.0, 1.0);
    return squared ? d * std::abs (d) : d;
}

double rangeDelta (double depth, double base, double minimum, double maximum, bool squared)
{
    const auto d = shapedDepth (depth, squared);
    const auto b = base < minimum ? minimum : std::min (base, maximum);
    return d >= 0.0 ? d * (maximum - b) : std::abs (d) * (minimum - b);
}

// The cents between the cutoff and the top (positive depths) or the bottom (negative depths) of the
// audible range, times the depth.
double cutoffCents (double depth, double cutoffHz, bool squared)
{
    const auto d = shapedDepth (depth, squared);
    const auto b = cutoffHz < lowestCutoffHz ? lowestCutoffHz : std::min (cutoffHz, highestCutoffHz);
    const auto t = d >= 0.0 ? highestCutoffHz : lowestCutoffHz;
    return std::abs (centsPerOctave * std::log2 (t / b)) * d;
}

double pitchDelta (double depth, const GroupRuntimeSettings& settings, bool squared)
{
    return rangeDelta (depth, settings.tuneCents, -pitchLimitCents, pitchLimitCents, squared);
}

// The physical amount of a depth on the level-like destinations: volume, pan, the cutoffs and
// resonances, and the LFO rates. Pitch differs per opcode family and is left to the callers.
std::optional<double> physicalAmount (Destination destination, double depth, const GroupRuntimeSettings& settings,
                                      bool squared = false)
{
    const auto& filters = settings.filters;
    if (destination == Destination::volume)
        return rangeDelta (depth, settings.volumeDb, volumeMinimumDb, volumeMaximumDb, squared);
    if (destination == Destination::pan)
        return rangeDelta (depth, settings.pan, -panLimit, panLimit, squared);
    if (destination == Destination::filter1Cutoff)
        return cutoffCents (depth, filters[0].cutoff, squared);
    if (destination == Destination::filter1Resonance)
        return rangeDelta (depth, filters[0].resonance, 0.0, resonanceMaximumDb, squared);
    if (destination == Destination::filter2Cutoff)
        return cutoffCents (depth, filters[1].cutoff, squared);
    if (destination == Destination::filter2Resonance)
        return rangeDelta (depth, filters[1].resonance, 0.0, resonanceMaximumDb, squared);

    if (const auto lfoIndex = names::lfoIndexForRateDestination (destination); lfoIndex >= 0)
        return rangeDelta (depth, static_cast<double> (settings.lfos[(size_t) lfoIndex].frequency), lowestLfoRateHz,
                           highestLfoRateHz, squared);

    return std::nullopt;
}

void setValue (SfzBlock& block, const juce::String& name, double value)
{
    block.setOpcode (name, SfzModulationStandardOpcodeMapper::formatDouble (value, decimals));
}

int filterIndexForSlot (int filterSlot)
{
    return filterSlot > 0 ? 1 : 0;
}

double summedDepth (const ModulationMatrix& matrix, int source, Destination destination)
{
    double sum = 0.0;
    for (const auto& route : matrix.routes)
        if (route.source == source && route.destination == destination)
            sum += route.depth;

    return std::clamp (sum, -1.0, 1.0);
}

// Where the stages of an envelope sit among its flex-envelope points: time K is the segment that ends
// at point K, level K the level of point K.
struct StageBinding
{
    int kind;
    int pointNumber;
    double FlexEnvelopeSettings::*field;
};

constexpr std::array<StageBinding, 7> stageBindings{ {
    { FlexModulationBinding::segmentTime, 1, &FlexEnvelopeSettings::attack },
    { FlexModulationBinding::segmentTime, 2, &FlexEnvelopeSettings::hold },
    { FlexModulationBinding::segmentTime, 3, &FlexEnvelopeSettings::decay1 },
    { FlexModulationBinding::level, 3, &FlexEnvelopeSettings::sustain1 },
    { FlexModulationBinding::segmentTime, 4, &FlexEnvelopeSettings::decay2 },
    { FlexModulationBinding::level, 4, &FlexEnvelopeSettings::sustain2 },
    { FlexModulationBinding::segmentTime, 5, &FlexEnvelopeSettings::release },
} };

// The destinations of the stages above, in the same order, for each envelope section.
constexpr const auto& ampStageDestinations = names::ampEnvelopeStageDestinations;
constexpr const auto& filterStageDestinations = names::filterEnvelopeStageDestinations;
constexpr const auto& pitchStageDestinations = names::pitchEnvelopeStageDestinations;

constexpr int ampEnvelopeNumber = 1;
constexpr int filter1EnvelopeNumber = 2;
constexpr int filter2EnvelopeNumber = 3;
constexpr int pitchEnvelopeNumber = 4;

std::optional<FlexModulationBinding> stageBinding (const std::array<Destination, 7>& destinations,
                                                   Destination destination, int envelopeNumber,
                                                   const FlexEnvelopeSettings& envelope)
{
    const auto found = std::find (destinations.begin(), destinations.end(), destination);
    if (found == destinations.end())
        return std::nullopt;

    const auto& stage = stageBindings[(size_t) (found - destinations.begin())];
    FlexModulationBinding binding;
    binding.envelopeNumber = envelopeNumber;
    binding.pointNumber = stage.pointNumber;
    binding.kind = stage.kind;
    binding.baseValue = envelope.*stage.field;
    binding.minimum = 0.0;
    binding.maximum = stage.kind == FlexModulationBinding::level ? 1.0 : longestEnvelopeSeconds;
    return binding;
}

FlexModulationBinding depthBinding (int envelopeNumber, SfzFlexEnvelopeOpcodeCodec::Target target, double base)
{
    // The target word is the envelope codec's, so both spell "cutoff2" from one place.
    SfzFlexEnvelopeOpcodeCodec::Assignment assignment;
    assignment.envelopeNumber = envelopeNumber;
    assignment.target = target;

    FlexModulationBinding binding;
    binding.envelopeNumber = envelopeNumber;
    binding.kind = FlexModulationBinding::envelopeDepth;
    binding.targetName = SfzFlexEnvelopeOpcodeCodec::targetOpcode (assignment)
                             .substring (SfzFlexEnvelopeOpcodeCodec::prefix (envelopeNumber).length());
    binding.baseValue = base;
    binding.minimum = -envelopeDepthLimitCents;
    binding.maximum = envelopeDepthLimitCents;
    return binding;
}

void writeVelocityRoute (SfzBlock& block, const ModulationRoute& route, const GroupRuntimeSettings& settings)
{
    const auto* routeNames = names::findRouteOpcodeNames (route.destination);
    if (routeNames == nullptr || routeNames->velocityTrack == nullptr)
        return;

    const juce::String name (routeNames->velocityTrack);
    if (route.destination == Destination::volume)
        SfzModulationStandardOpcodeMapper::setDepthOpcode (block, name, route.depth);
    else if (route.destination == Destination::pitch)
        setValue (block, name, pitchDelta (route.depth, settings, true));
    else if (const auto amount = physicalAmount (route.destination, route.depth, settings, true))
        setValue (block, name, *amount);
}

void writeLfoRoute (SfzBlock& block, const ModulationRoute& route, const ModulationMatrix& matrix,
                    const GroupRuntimeSettings& settings)
{
    const auto lfoIndex = names::lfoIndexForSource (route.source);
    const auto prefix = names::lfoPrefix (lfoIndex);

    // When a controller drives the depth of LFO 4 or LFO 5, the controller opcodes carry the LFO's
    // amounts and the LFO's own opcodes stand at 0.
    const auto isZeroMode = (route.source == modulation_source::lfo4 &&
                             SfzModulationStandardOpcodeMapper::settingsHaveAssignableLfoDepthController (
                                 settings, Destination::lfo4Depth)) ||
                            (route.source == modulation_source::lfo5 &&
                             SfzModulationStandardOpcodeMapper::settingsHaveAssignableLfoDepthController (
                                 settings, Destination::lfo5Depth));

    if (const auto targetLfo = names::lfoIndexForDepthDestination (route.destination); targetLfo >= 0)
    {
        SfzModulationStandardOpcodeMapper::setDepthOpcode (block, names::lfoDepthModulationOpcode (lfoIndex, targetLfo),
                                                           route.depth);
        return;
    }

    if (const auto targetLfo = names::lfoIndexForRateDestination (route.destination); targetLfo >= 0)
    {
        const auto name = names::lfoRateModulationOpcode (lfoIndex, targetLfo);
        if (isZeroMode)
            block.setOpcode (name, "0");
        else
            setValue (block, name, *physicalAmount (route.destination, route.depth, settings));
        return;
    }

    const auto* routeNames = names::findRouteOpcodeNames (route.destination);
    if (routeNames == nullptr || routeNames->lfoTarget == nullptr)
        return;

    const auto name = prefix + "_" + routeNames->lfoTarget;
    if (isZeroMode)
    {
        block.setOpcode (name, "0");
        return;
    }

    // LFO 1 on volume and LFO 2 on the cutoffs write the summed depth of the matrix, or 0 when a
    // controller carries it.
    if (route.source == modulation_source::lfo1 && route.destination == Destination::volume)
    {
        if (SfzModulationStandardOpcodeMapper::hasLfoDepthController (matrix, Destination::lfo1Depth))
            block.setOpcode (name, "0");
        else
            setValue (block, name, SfzModulationStandardOpcodeMapper::getAmpLfoPhysicalDepth (matrix, settings));
        return;
    }

    if (route.source == modulation_source::lfo2 &&
        (route.destination == Destination::filter1Cutoff || route.destination == Destination::filter2Cutoff))
    {
        if (SfzModulationStandardOpcodeMapper::hasLfoDepthController (matrix, Destination::lfo2Depth))
            block.setOpcode (name, "0");
        else
            setValue (block, name,
                      SfzModulationStandardOpcodeMapper::getFilterLfoPhysicalDepth (
                          matrix, settings, route.destination == Destination::filter2Cutoff ? 1 : 0));
        return;
    }

    if (route.destination == Destination::pitch)
        SfzModulationStandardOpcodeMapper::setScaledDepthOpcode (block, name, route.depth, centsPerOctave);
    else
        setValue (block, name, *physicalAmount (route.destination, route.depth, settings));
}
} // namespace

juce::String SfzModulationStandardOpcodeMapper::formatDouble (double value, int numberOfDecimals)
{
    return formatModulationOpcodeNumber (value, numberOfDecimals);
}

juce::String SfzModulationStandardOpcodeMapper::standardLfoPrefix (int lfoIndex)
{
    return names::lfoPrefix (lfoIndex);
}

void SfzModulationStandardOpcodeMapper::setDepthOpcode (SfzBlock& block, const juce::String& name, double depth)
{
    setValue (block, name, shapedDepth (depth, false) * 100.0);
}

void SfzModulationStandardOpcodeMapper::setScaledDepthOpcode (SfzBlock& block, const juce::String& name, double depth,
                                                              double scale)
{
    setValue (block, name, shapedDepth (depth, false) * scale);
}

void SfzModulationStandardOpcodeMapper::setRangeDeltaOpcode (SfzBlock& block, const juce::String& name, double depth,
                                                             double base, double minimum, double maximum, bool squared)
{
    setValue (block, name, rangeDelta (depth, base, minimum, maximum, squared));
}

void SfzModulationStandardOpcodeMapper::setCutoffCentsOpcode (SfzBlock& block, const juce::String& name, double depth,
                                                              double cutoffHz, bool squared)
{
    setValue (block, name, cutoffCents (depth, cutoffHz, squared));
}

double SfzModulationStandardOpcodeMapper::getAmpLfoPhysicalDepth (const ModulationMatrix& matrix,
                                                                  const GroupRuntimeSettings& settings)
{
    const auto lfoDepth = summedDepth (matrix, modulation_source::lfo1, Destination::volume);
    if (settings.lfo1VolumeInDecibels)
        return lfoDepth * lfo1DecibelSpan;
    return rangeDelta (lfoDepth, settings.volumeDb, volumeMinimumDb, volumeMaximumDb, false);
}

bool SfzModulationStandardOpcodeMapper::hasFilterLfoSource (const ModulationMatrix& matrix)
{
    return std::any_of (matrix.routes.begin(), matrix.routes.end(),
                        [] (const ModulationRoute& route)
                        {
                            return route.source == modulation_source::lfo2 && route.destination != Destination::none &&
                                   std::abs (route.depth) > lfoSourceThreshold;
                        });
}

double SfzModulationStandardOpcodeMapper::getFilterLfoPhysicalDepth (const ModulationMatrix& matrix,
                                                                     const GroupRuntimeSettings& settings,
                                                                     int filterSlot)
{
    const auto filterIndex = filterIndexForSlot (filterSlot);
    const auto cutoffDestination = filterIndex == 1 ? Destination::filter2Cutoff : Destination::filter1Cutoff;

    // Without an LFO 2 route of its own the matrix's controllers scale the LFO's full range.
    const auto lfoDepth =
        hasFilterLfoSource (matrix) ? summedDepth (matrix, modulation_source::lfo2, cutoffDestination) : 1.0;
    return cutoffCents (lfoDepth, settings.filters[(size_t) filterIndex].cutoff, false);
}

bool SfzModulationStandardOpcodeMapper::hasLfoDepthController (const ModulationMatrix& matrix,
                                                               ModulationDestination destination)
{
    return std::any_of (matrix.routes.begin(), matrix.routes.end(),
                        [destination] (const ModulationRoute& route)
                        { return route.destination == destination && names::isControllerSource (route.source); });
}

bool SfzModulationStandardOpcodeMapper::settingsHaveAssignableLfoDepthController (const GroupRuntimeSettings& settings,
                                                                                  ModulationDestination destination)
{
    for (const auto* matrix :
         { &settings.ampMatrix, &settings.filterMatrices[0], &settings.filterMatrices[1], &settings.pitchMatrix })
        for (const auto& route : matrix->routes)
            if (route.destination == destination && names::isControllerSource (route.source) && isLive (route.depth))
                return true;

    return false;
}

std::optional<FlexModulationBinding>
SfzModulationStandardOpcodeMapper::flexBindingForDestination (ModulationDestination destination,
                                                              const GroupRuntimeSettings& settings, int filterSlot)
{
    if (destination == Destination::filter1EnvelopeDepth)
        return depthBinding (filter1EnvelopeNumber, SfzFlexEnvelopeOpcodeCodec::cutoff, settings.filters[0].depth);
    if (destination == Destination::filter2EnvelopeDepth)
        return depthBinding (filter2EnvelopeNumber, SfzFlexEnvelopeOpcodeCodec::cutoff2, settings.filters[1].depth);
    if (destination == Destination::pitchEnvelopeDepth)
        return depthBinding (pitchEnvelopeNumber, SfzFlexEnvelopeOpcodeCodec::pitch, settings.pitchEnvelopeDepthCents);

    if (auto binding = stageBinding (ampStageDestinations, destination, ampEnvelopeNumber, settings.ampEnvelope))
        return binding;

    if (auto binding = stageBinding (pitchStageDestinations, destination, pitchEnvelopeNumber, settings.pitchEnvelope))
        return binding;

    const auto usesFilter2 = filterSlot >= 1;
    return stageBinding (filterStageDestinations, destination,
                         usesFilter2 ? filter2EnvelopeNumber : filter1EnvelopeNumber,
                         settings.filterEnvelopes[usesFilter2 ? 1 : 0]);
}

juce::String SfzModulationStandardOpcodeMapper::flexModulationOpcode (const FlexModulationBinding& binding,
                                                                      int controller)
{
    auto name = SfzFlexEnvelopeOpcodeCodec::prefix (binding.envelopeNumber);
    if (binding.kind == FlexModulationBinding::segmentTime)
        name << "time" << binding.pointNumber;
    else if (binding.kind == FlexModulationBinding::level)
        name << "level" << binding.pointNumber;
    else
        name << binding.targetName;

    return name + names::controllerSuffix (controller);
}

bool SfzModulationStandardOpcodeMapper::writeFlexModulationRoute (SfzBlock& block, const ModulationRoute& route,
                                                                  int controller, const GroupRuntimeSettings& settings,
                                                                  int filterSlot)
{
    const auto binding = flexBindingForDestination (route.destination, settings, filterSlot);
    if (! binding)
        return false;

    setRangeDeltaOpcode (block, flexModulationOpcode (*binding, controller), route.depth, binding->baseValue,
                         binding->minimum, binding->maximum, controller == names::velocityController);
    return true;
}

void SfzModulationStandardOpcodeMapper::writeFilterLfoDepthController (SfzBlock& block, const ModulationMatrix& matrix,
                                                                       const GroupRuntimeSettings& settings,
                                                                       int filterSlot, int controller, double depth)
{
    const auto filterIndex = filterIndexForSlot (filterSlot);
    const auto number = juce::String (controller);

    // The controller depth scales the physical amount as it is, unclamped.
    setValue (block, names::filterLfoDepthControllerPrefix (filterIndex) + number,
              getFilterLfoPhysicalDepth (matrix, settings, filterIndex) * depth);

    // Without an LFO 2 route the standard opcode holds the full-range amount, which does not say how
    // deep the controller route was; the program's own opcode keeps that depth for reading back.
    if (! hasFilterLfoSource (matrix))
        setDepthOpcode (block, names::filterLfoOwnDepthControllerPrefix (filterIndex) + number, depth);
}

void SfzModulationStandardOpcodeMapper::writeAssignableLfoDepthController (SfzBlock& block, int lfoIndex,
                                                                           int controller, double depth,
                                                                           const GroupRuntimeSettings& settings)
{
    const auto source = names::lfoSources[(size_t) std::clamp (lfoIndex, 0, names::numLfos - 1)];
    const auto suffix = names::controllerSuffix (controller);

    for (const auto* matrix :
         { &settings.ampMatrix, &settings.filterMatrices[0], &settings.filterMatrices[1], &settings.pitchMatrix })
    {
        for (const auto& route : matrix->routes)
        {
            if (route.source != source || route.destination == Destination::none || ! isLive (route.depth))
                continue;

            if (const auto targetLfo = names::lfoIndexForRateDestination (route.destination); targetLfo >= 0)
            {
                setValue (block, names::lfoRateModulationOpcode (lfoIndex, targetLfo) + suffix,
                          *physicalAmount (route.destination, route.depth, settings) * depth);
                continue;
            }

            const auto* routeNames = names::findRouteOpcodeNames (route.destination);
            if (routeNames == nullptr || routeNames->lfoTarget == nullptr)
                continue;

            const auto name = names::lfoTargetOpcode (lfoIndex, routeNames->lfoTarget) + suffix;
            const auto amount = route.destination == Destination::pitch
                                    ? shapedDepth (route.depth, false) * centsPerOctave
                                    : *physicalAmount (route.destination, route.depth, settings);
            setValue (block, name, amount * depth);
        }
    }
}

void SfzModulationStandardOpcodeMapper::writeKeytrackRoute (SfzBlock& block, const ModulationRoute& route,
                                                            const GroupRuntimeSettings& settings)
{
    const auto* routeNames = names::findRouteOpcodeNames (route.destination);
    if (routeNames == nullptr || routeNames->keyTrack == nullptr)
        return;

    const auto keytrackIndex =
        std::clamp (route.source - modulation_source::keytrack1, 0, GroupRuntimeSettings::numKeytracks - 1);
    const auto root = std::clamp (settings.keytracks[(size_t) keytrackIndex].root, 0, 127);

    // The route's depth is the change over the keys from the root up to key 127; SFZ wants it per key.
    const auto keysAboveRoot = root == 127 ? 1 : 127 - root;
    const auto amount = *physicalAmount (route.destination, route.depth, settings);

    setValue (block, routeNames->keyTrack, amount / keysAboveRoot);
    block.setOpcode (routeNames->keyCentre, juce::String (root));
}

void SfzModulationStandardOpcodeMapper::writeCcRoute (SfzBlock& block, const ModulationRoute& route, int controller,
                                                      const ModulationMatrix& matrix,
                                                      const GroupRuntimeSettings& settings, int filterSlot)
{
    if (writeFlexModulationRoute (block, route, controller, settings, filterSlot))
        return;

    const auto number = juce::String (controller);
    const auto suffix = names::controllerSuffix (controller);

    const auto destination = route.destination;
    if (destination == Destination::lfo1Depth)
    {
        // Unclamped: the route depth scales the LFO's summed physical depth.
        setValue (block, names::lfoTargetOpcode (0, "volume") + suffix,
                  getAmpLfoPhysicalDepth (matrix, settings) * route.depth);
    }
    else if (destination == Destination::lfo2Depth)
    {
        writeFilterLfoDepthController (block, matrix, settings, filterIndexForSlot (filterSlot), controller,
                                       route.depth);
    }
    else if (destination == Destination::lfo3Depth)
    {
        setScaledDepthOpcode (block, names::lfoTargetOpcode (2, "pitch") + suffix, route.depth, centsPerOctave);
    }
    else if (destination == Destination::lfo4Depth || destination == Destination::lfo5Depth)
    {
        writeAssignableLfoDepthController (block, names::lfoIndexForDepthDestination (destination), controller,
                                           route.depth, settings);
    }
    else if (destination == Destination::pitch)
    {
        setValue (block, names::controllerSectionFor (*names::findRouteOpcodeNames (destination), controller) + number,
                  pitchDelta (route.depth, settings, false));
    }
    else if (const auto targetLfo = names::lfoIndexForRateDestination (destination); targetLfo >= 0)
    {
        setValue (block, names::lfoPrefix (targetLfo) + names::lfoFrequencySuffix + suffix,
                  *physicalAmount (destination, route.depth, settings));
    }
    else if (const auto* routeNames = names::findRouteOpcodeNames (destination);
             routeNames != nullptr && routeNames->controllerSection != nullptr)
    {
        if (const auto amount = physicalAmount (destination, route.depth, settings))
            setValue (block, names::controllerSectionFor (*routeNames, controller) + number, *amount);
    }
}

void SfzModulationStandardOpcodeMapper::writeMatrix (SfzBlock& block, const ModulationMatrix& matrix,
                                                     const GroupRuntimeSettings& settings, bool isPitchMatrix,
                                                     int filterSlot)
{
    // Controllers on the depth of LFO 3 scale "lfo03_pitch"; with no LFO 3 route of its own that opcode
    // still has to be present, at 0, beside the controller opcodes.
    if (isPitchMatrix && hasLfoDepthController (matrix, Destination::lfo3Depth))
        if (std::abs (summedDepth (matrix, modulation_source::lfo3, Destination::pitch)) <= routeThreshold)
            block.setOpcode (names::lfoTargetOpcode (2, "pitch"), "0");

    for (const auto& route : matrix.routes)
    {
        // An envelope depth route stays even at depth 0: its opcode tells the reader the route exists.
        const auto isEnvelopeDepth = route.destination == Destination::filter1EnvelopeDepth ||
                                     route.destination == Destination::filter2EnvelopeDepth;
        if (route.source == modulation_source::none || route.destination == Destination::none ||
            (! isLive (route.depth) && ! isEnvelopeDepth))
            continue;

        if (route.source == modulation_source::channelAftertouch)
        {
            const auto* routeNames = names::findRouteOpcodeNames (route.destination);
            if (routeNames != nullptr && routeNames->aftertouch != nullptr)
                setValue (block, routeNames->aftertouch, *physicalAmount (route.destination, route.depth, settings));
            else
                writeCcRoute (block, route, names::channelAftertouchController, matrix, settings, filterSlot);
        }
        else if (const auto controller = names::controllerNumberForSource (route.source); controller >= 0)
        {
            writeCcRoute (block, route, controller, matrix, settings, filterSlot);
        }
        else if (route.source == modulation_source::velocity)
        {
            if (! writeFlexModulationRoute (block, route, names::velocityController, settings, filterSlot))
                writeVelocityRoute (block, route, settings);
        }
        else if (route.source >= modulation_source::keytrack1 && route.source <= modulation_source::keytrack3)
        {
            if (isLive (route.depth))
                writeKeytrackRoute (block, route, settings);
        }
        else if (names::lfoIndexForSource (route.source) >= 0)
        {
            writeLfoRoute (block, route, matrix, settings);
        }
    }
}
} // namespace velmora::sfz
