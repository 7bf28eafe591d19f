// The reading half of SfzModulationStandardOpcodeMapper: modulation opcodes back into matrix routes.
#include "sfz/opcodes/SfzModulationStandardOpcodeMapper.h"

#include "sfz/opcodes/SfzModulationOpcodeMapper.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"
#include "sfz/settings/SfzModulationRanges.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <cmath>

namespace velmora::sfz
{
namespace names = modulation_opcodes;
namespace ranges = modulation_ranges;
namespace source = modulation_source;
using Destination = ModulationDestination;

namespace
{
// A route is kept only when |depth| is above this. Written as "greater than" so that NaN never passes.
constexpr double keepThreshold = 0.0001;

bool isAboveThreshold (double value)
{
    return std::abs (value) > keepThreshold;
}

//==============================================================================
// Values and routes

// The number an opcode holds, or none when it is absent, empty or not finite (NaN or infinity would pass
// every clamp into the voices). Text that is not a number reads as 0.
std::optional<double> readValue (const SfzBlock& block, const juce::String& name)
{
    if (const auto* opcode = block.findLastOpcode (name))
        return parseFiniteDouble (opcode->value);

    return std::nullopt;
}

bool isFree (const ModulationRoute& route)
{
    return route.source == source::none || route.destination == Destination::none;
}

// Fills the first free row; a full matrix drops the route. Rows in use are never touched, so routes the
// settings held before stay in front of those read here.
void addRoute (ModulationMatrix& matrix, int routeSource, Destination destination, double depth)
{
    // The writer emits the envelope depth routes whatever their depth, so their opcodes mean a route
    // even at 0.
    const auto isEnvelopeDepth =
        destination == Destination::filter1EnvelopeDepth || destination == Destination::filter2EnvelopeDepth;
    const auto keep = isAboveThreshold (depth) || (isEnvelopeDepth && std::isfinite (depth));

    if (routeSource == source::none || ! keep)
        return;

    for (auto& route : matrix.routes)
    {
        if (isFree (route))
        {
            route = { routeSource, destination, std::clamp (depth, -1.0, 1.0) };
            return;
        }
    }
}

//==============================================================================
// Conversions from an opcode amount to a depth: mostly the amount's share of the room between the
// present value and the end of the range it points to.

// The writer squares velocity depths on the cutoffs, on pitch and on the envelopes.
double withVelocityCurve (double ratio, bool velocityCurve)
{
    if (! velocityCurve)
        return ratio;

    const auto magnitude = std::sqrt (std::min (std::abs (ratio), 1.0));
    return ratio < 0.0 ? -magnitude : magnitude;
}

double offsetDepth (double amount, double base, double low, double high, bool velocityCurve)
{
    const auto b = std::clamp (base, low, high);
    const auto room = amount < 0.0 ? b - low : high - b;
    return withVelocityCurve (room > 0.0 ? amount / room : 0.0, velocityCurve);
}

// Cutoff amounts are cents; the room is the distance to the top (or bottom) of the audible range.
double centsDepth (double amount, double cutoffHz, bool velocityCurve)
{
    const auto cutoff = std::clamp (cutoffHz, ranges::lowestCutoffHz, ranges::highestCutoffHz);
    const auto limit = amount >= 0.0 ? ranges::highestCutoffHz : ranges::lowestCutoffHz;
    const auto room = std::abs (ranges::centsPerOctave * std::log2 (limit / cutoff));
    return withVelocityCurve (room != 0.0 ? amount / room : 0.0, velocityCurve);
}

// The depth of a physical amount on a level-like destination (the inverse of the writer's amounts);
// 0 for destinations that have none.
double amountDepth (Destination destination, double amount, const GroupRuntimeSettings& settings,
                    bool velocityCurve = false)
{
    const auto& filters = settings.filters;
    if (destination == Destination::volume)
        return offsetDepth (amount, settings.volumeDb, ranges::volumeMinimumDb, ranges::volumeMaximumDb, velocityCurve);
    if (destination == Destination::pan)
        return offsetDepth (amount, settings.pan, -ranges::panLimit, ranges::panLimit, velocityCurve);
    if (destination == Destination::filter1Cutoff)
        return centsDepth (amount, filters[0].cutoff, velocityCurve);
    if (destination == Destination::filter2Cutoff)
        return centsDepth (amount, filters[1].cutoff, velocityCurve);
    if (destination == Destination::filter1Resonance)
        return offsetDepth (amount, filters[0].resonance, 0.0, ranges::resonanceMaximumDb, velocityCurve);
    if (destination == Destination::filter2Resonance)
        return offsetDepth (amount, filters[1].resonance, 0.0, ranges::resonanceMaximumDb, velocityCurve);
    if (destination == Destination::pitch)
        return offsetDepth (amount, settings.tuneCents, -ranges::pitchLimitCents, ranges::pitchLimitCents,
                            velocityCurve);

    if (const auto lfoIndex = names::lfoIndexForRateDestination (destination); lfoIndex >= 0)
        return offsetDepth (amount, static_cast<double> (settings.lfos[(size_t) lfoIndex].frequency),
                            ranges::lowestLfoRateHz, ranges::highestLfoRateHz, velocityCurve);

    return 0.0;
}

// LFO 1's depth on the volume: a share of the volume range in dB where it swings in dB either way.
double lfo1VolumeDepth (double amount, const GroupRuntimeSettings& settings)
{
    return settings.lfo1VolumeInDecibels ? amount / ranges::lfo1DecibelSpan
                                         : amountDepth (Destination::volume, amount, settings);
}

enum class Conversion
{
    amount,               // amountDepth
    velocityCurvedAmount, // amountDepth with the velocity curve
    percent,              // amount / 100
    perOctave,            // cents over one octave
    perKey                // an amount per key from the source's keytrack root up to key 127
};

double convert (Conversion conversion, int routeSource, Destination destination, double amount,
                const GroupRuntimeSettings& settings)
{
    switch (conversion)
    {
        case Conversion::percent:
            return amount / 100.0;
        case Conversion::perOctave:
            return amount / ranges::centsPerOctave;
        case Conversion::velocityCurvedAmount:
            return amountDepth (destination, amount, settings, true);
        case Conversion::perKey:
        {
            const auto keytrack =
                std::clamp (routeSource - source::keytrack1, 0, GroupRuntimeSettings::numKeytracks - 1);
            const auto root = std::clamp (settings.keytracks[(size_t) keytrack].root, 0, 127);
            return amountDepth (destination, amount * std::max (1, 127 - root), settings);
        }
        case Conversion::amount:
        default:
            if (routeSource == source::lfo1 && destination == Destination::volume)
                return lfo1VolumeDepth (amount, settings);
            return amountDepth (destination, amount, settings);
    }
}

//==============================================================================
// Where routes go

enum class Section
{
    amp,
    filter1,
    filter2,
    pitch
};

ModulationMatrix& matrixOf (GroupRuntimeSettings& settings, Section section)
{
    switch (section)
    {
        case Section::filter1:
            return settings.filterMatrices[0];
        case Section::filter2:
            return settings.filterMatrices[1];
        case Section::pitch:
            return settings.pitchMatrix;
        case Section::amp:
        default:
            return settings.ampMatrix;
    }
}

// The matrix that offers a destination; LFO 4 and LFO 5 (offered by all four) live in amp.
Section homeSection (Destination destination)
{
    const auto id = static_cast<int> (destination);
    if (destination == Destination::filter2Cutoff || destination == Destination::filter2Resonance ||
        destination == Destination::filter2EnvelopeDepth)
        return Section::filter2;
    if ((id >= 11 && id <= 23) || id == 35 || id == 36)
        return Section::filter1;
    if ((id >= 24 && id <= 32) || id == 37 || id == 38 || id == 43)
        return Section::pitch;

    return Section::amp;
}

// Conversions are relative to the settings, and the routes land in them too, so every read goes
// through one place that holds both.
struct RouteReader
{
    const SfzBlock& block;
    GroupRuntimeSettings& settings;

    void read (const juce::String& name, Section section, int routeSource, Destination destination,
               Conversion conversion)
    {
        if (const auto amount = readValue (block, name))
            addRoute (matrixOf (settings, section), routeSource, destination,
                      convert (conversion, routeSource, destination, *amount, settings));
    }
};

//==============================================================================
// Keytrack roots

void setKeytrackRootFromOpcode (const SfzBlock& block, const juce::String& name, KeytrackSettings& keytrack)
{
    const auto* opcode = block.findLastOpcode (name);
    if (opcode == nullptr)
        return;

    auto root = parseMidiNote (opcode->value);
    if (! root)
        root = parseInteger (opcode->value);

    if (root)
        keytrack.root = std::clamp (*root, 0, 127);
}

void readKeytrackRoots (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    const auto* volume = names::findRouteOpcodeNames (Destination::volume);
    const auto* pan = names::findRouteOpcodeNames (Destination::pan);
    const auto* cutoff1 = names::findRouteOpcodeNames (Destination::filter1Cutoff);
    const auto* cutoff2 = names::findRouteOpcodeNames (Destination::filter2Cutoff);

    // The amplitude and pan key tracks share keytrack 1, both filters keytrack 2; the first form wins.
    setKeytrackRootFromOpcode (block, block.hasOpcode (volume->keyCentre) ? volume->keyCentre : pan->keyCentre,
                               settings.keytracks[0]);
    setKeytrackRootFromOpcode (block, block.hasOpcode (cutoff1->keyCentre) ? cutoff1->keyCentre : cutoff2->keyCentre,
                               settings.keytracks[1]);

    // The standard sample-root opcode, which group blocks from other programs often hold too.
    setKeytrackRootFromOpcode (block, "pitch_keycenter", settings.keytracks[2]);
}

//==============================================================================
// Envelope modulation ("eg01_time1_oncc1" and the like)

// The opcode and the base and range of the conversion come from the writer's binding table; filter
// index 1 binds the filter envelope stages to filter 2's envelope.
void readFlexModulationRoute (const SfzBlock& block, ModulationMatrix& matrix, int routeSource, int controller,
                              Destination destination, const GroupRuntimeSettings& settings, int filterIndex)
{
    const auto binding =
        SfzModulationStandardOpcodeMapper::flexBindingForDestination (destination, settings, filterIndex);
    if (! binding)
        return;

    const auto name = SfzModulationStandardOpcodeMapper::flexModulationOpcode (*binding, controller);
    if (const auto amount = readValue (block, name))
        addRoute (matrix, routeSource, destination,
                  offsetDepth (*amount, binding->baseValue, binding->minimum, binding->maximum,
                               controller == names::velocityController));
}

void readFlexEnvelopeModulations (const SfzBlock& block, GroupRuntimeSettings& settings, int routeSource,
                                  int controller)
{
    for (const auto destination : names::ampEnvelopeStageDestinations)
        readFlexModulationRoute (block, settings.ampMatrix, routeSource, controller, destination, settings, -1);

    for (int filterIndex = 0; filterIndex < GroupRuntimeSettings::numFilters; ++filterIndex)
    {
        auto& matrix = settings.filterMatrices[(size_t) filterIndex];
        readFlexModulationRoute (block, matrix, routeSource, controller,
                                 filterIndex == 0 ? Destination::filter1EnvelopeDepth
                                                  : Destination::filter2EnvelopeDepth,
                                 settings, filterIndex);

        for (const auto destination : names::filterEnvelopeStageDestinations)
            readFlexModulationRoute (block, matrix, routeSource, controller, destination, settings, filterIndex);
    }

    // The envelope's depth first, then its stages.
    readFlexModulationRoute (block, settings.pitchMatrix, routeSource, controller, Destination::pitchEnvelopeDepth,
                             settings, -1);
    for (const auto destination : names::pitchEnvelopeStageDestinations)
        readFlexModulationRoute (block, settings.pitchMatrix, routeSource, controller, destination, settings, -1);
}

//==============================================================================
// The fixed opcodes: velocity and key tracking, the LFO 1 to 3 targets and channel aftertouch. The
// opcode name follows from the source and the destination's row of the writer's name table.

struct FixedRoute
{
    int source;
    Section section;
    Destination destination;
    Conversion conversion;
};

constexpr std::array<FixedRoute, 17> fixedRoutes{ {
    { source::velocity, Section::amp, Destination::volume, Conversion::percent }, // amp_veltrack
    { source::keytrack1, Section::amp, Destination::volume, Conversion::perKey }, // amp_keytrack
    { source::keytrack1, Section::amp, Destination::pan, Conversion::perKey },    // pan_keytrack
    { source::lfo1, Section::amp, Destination::volume, Conversion::amount },      // lfo01_volume
    { source::lfo1, Section::amp, Destination::pan, Conversion::amount },         // lfo01_pan
    { source::velocity, Section::filter1, Destination::filter1Cutoff,
      Conversion::velocityCurvedAmount }, // fil_veltrack
    { source::velocity, Section::filter2, Destination::filter2Cutoff,
      Conversion::velocityCurvedAmount },                                                            // fil2_veltrack
    { source::keytrack2, Section::filter1, Destination::filter1Cutoff, Conversion::perKey },         // fil_keytrack
    { source::keytrack2, Section::filter2, Destination::filter2Cutoff, Conversion::perKey },         // fil2_keytrack
    { source::lfo2, Section::filter1, Destination::filter1Cutoff, Conversion::amount },              // lfo02_cutoff
    { source::lfo2, Section::filter2, Destination::filter2Cutoff, Conversion::amount },              // lfo02_cutoff2
    { source::lfo2, Section::filter1, Destination::filter1Resonance, Conversion::amount },           // lfo02_resonance
    { source::lfo2, Section::filter2, Destination::filter2Resonance, Conversion::amount },           // lfo02_resonance2
    { source::channelAftertouch, Section::filter1, Destination::filter1Cutoff, Conversion::amount }, // cutoff_chanaft
    { source::channelAftertouch, Section::filter2, Destination::filter2Cutoff, Conversion::amount }, // cutoff2_chanaft
    { source::velocity, Section::pitch, Destination::pitch, Conversion::velocityCurvedAmount },      // pitch_veltrack
    { source::lfo3, Section::pitch, Destination::pitch, Conversion::perOctave },                     // lfo03_pitch
} };

juce::String fixedRouteOpcode (const FixedRoute& route)
{
    const auto& routeNames = *names::findRouteOpcodeNames (route.destination);
    switch (route.source)
    {
        case source::velocity:
            return routeNames.velocityTrack;
        case source::keytrack1:
        case source::keytrack2:
            return routeNames.keyTrack;
        case source::channelAftertouch:
            return routeNames.aftertouch;
        default:
            return names::lfoTargetOpcode (names::lfoIndexForSource (route.source), routeNames.lfoTarget);
    }
}

//==============================================================================
// LFO targets. LFO 4 and LFO 5 reach the levels, filters and pitch; the rates of all five LFOs come
// last, for the depth controllers of LFO 4 and LFO 5 only.

constexpr int numLevelLfoTargets = 7;
constexpr std::array<Destination, 12> assignableLfoTargets{ Destination::volume,
                                                            Destination::pan,
                                                            Destination::filter1Cutoff,
                                                            Destination::filter2Cutoff,
                                                            Destination::filter1Resonance,
                                                            Destination::filter2Resonance,
                                                            Destination::pitch,
                                                            Destination::lfo1Rate,
                                                            Destination::lfo2Rate,
                                                            Destination::lfo3Rate,
                                                            Destination::lfo4Rate,
                                                            Destination::lfo5Rate };

// "lfo04_pan" or "lfo04_freq_lfo01": the LFO's static opcode for one target.
juce::String lfoTargetOpcode (int lfoIndex, Destination target)
{
    if (const auto targetLfo = names::lfoIndexForRateDestination (target); targetLfo >= 0)
        return names::lfoRateModulationOpcode (lfoIndex, targetLfo);

    return names::lfoTargetOpcode (lfoIndex, names::findRouteOpcodeNames (target)->lfoTarget);
}

Conversion lfoTargetConversion (Destination target)
{
    return target == Destination::pitch ? Conversion::perOctave : Conversion::amount;
}

constexpr int lfo4Index = 3;
constexpr int lfo5Index = 4;

void readAssignableLfoTargets (RouteReader& reader)
{
    for (const auto lfoIndex : { lfo4Index, lfo5Index })
        for (int t = 0; t < numLevelLfoTargets; ++t)
        {
            const auto target = assignableLfoTargets[(size_t) t];
            reader.read (lfoTargetOpcode (lfoIndex, target), homeSection (target), names::lfoSources[(size_t) lfoIndex],
                         target, lfoTargetConversion (target));
        }
}

// One LFO modulating the rate ("lfo02_freq_lfo01") or the depth ("lfo02_depth_lfo01") of another.
void readLfoCrossModulation (RouteReader& reader)
{
    for (int from = 0; from < names::numLfos; ++from)
        for (int to = 0; to < names::numLfos; ++to)
        {
            const auto lfoSource = names::lfoSources[(size_t) from];
            const auto rate = names::lfoRateDestinations[(size_t) to];
            const auto depth = names::lfoDepthDestinations[(size_t) to];
            reader.read (names::lfoRateModulationOpcode (from, to), homeSection (rate), lfoSource, rate,
                         Conversion::amount);
            reader.read (names::lfoDepthModulationOpcode (from, to), homeSection (depth), lfoSource, depth,
                         Conversion::percent);
        }
}

//==============================================================================
// Per-controller opcodes

void readControllerRoutes (RouteReader& reader, int controller, bool readsEnvelopeControllers)
{
    const auto routeSource = names::sourceForControllerNumber (controller);
    const auto number = juce::String (controller);
    const auto suffix = names::controllerSuffix (controller);
    auto& settings = reader.settings;

    if (readsEnvelopeControllers)
        readFlexEnvelopeModulations (reader.block, settings, routeSource, controller);

    // "gain_cc1" below controller 128, "volume_oncc128" from there on, and the like.
    const auto readSection = [&] (Destination destination)
    {
        const auto* routeNames = names::findRouteOpcodeNames (destination);
        reader.read (names::controllerSectionFor (*routeNames, controller) + number, homeSection (destination),
                     routeSource, destination, Conversion::amount);
    };
    // "lfo01_freq_oncc1": a controller on an LFO's rate.
    const auto readRate = [&] (int lfoIndex, Section section)
    {
        reader.read (names::lfoPrefix (lfoIndex) + names::lfoFrequencySuffix + suffix, section, routeSource,
                     names::lfoRateDestinations[(size_t) lfoIndex], Conversion::amount);
    };

    readSection (Destination::volume);
    readSection (Destination::pan);
    readRate (0, Section::amp);
    readSection (Destination::filter1Cutoff);
    readSection (Destination::filter1Resonance);
    readSection (Destination::filter2Cutoff);
    readSection (Destination::filter2Resonance);
    readRate (1, settings.selectedFilterIndex > 0 ? Section::filter2 : Section::filter1);
    readSection (Destination::pitch);
    reader.read (names::lfoTargetOpcode (2, "pitch") + suffix, Section::pitch, routeSource, Destination::lfo3Depth,
                 Conversion::perOctave);
    readRate (2, Section::pitch);
    readRate (lfo4Index, Section::amp);
    readRate (lfo5Index, Section::amp);
}

//==============================================================================
// LFO depth by controller. The matrix has no per-controller LFO depth: an opcode set such as
// "lfo01_volume_oncc1" = 3, "lfo01_volume_oncc2" = -6 becomes one route from the LFO at the largest
// amount (the peak) and one route per controller to the LFO's depth with its share of the peak.

using ControllerAmounts = std::array<std::optional<double>, SfzModulationControllerIndex::numControllers>;

// Collects the amounts of the opcodes made by nameFor for every controller of the index (by index
// position) and returns the peak: the amount of largest magnitude, the first of equal ones.
template <typename NameFor>
double collectControllerAmounts (const SfzBlock& block, const SfzModulationControllerIndex& index, bool skipController0,
                                 ControllerAmounts& amounts, NameFor&& nameFor)
{
    double peak = 0.0;
    for (std::size_t i = 0; i < index.count; ++i)
    {
        const auto controller = index.controllers[i];
        if (skipController0 && controller == 0)
            continue;

        if (const auto amount = readValue (block, nameFor (controller)))
        {
            amounts[i] = amount;
            if (std::abs (*amount) > std::abs (peak))
                peak = *amount;
        }
    }

    return peak;
}

// {controller, depth destination, amount / peak} for every controller that had an amount.
void addControllerShares (ModulationMatrix& matrix, const SfzModulationControllerIndex& index,
                          const ControllerAmounts& amounts, double peak, Destination depthDestination)
{
    for (std::size_t i = 0; i < index.count; ++i)
    {
        if (! amounts[i])
            continue;

        const auto share = *amounts[i] / peak;
        if (isAboveThreshold (share))
            addRoute (matrix, names::sourceForControllerNumber (index.controllers[i]), depthDestination, share);
    }
}

void readAmpLfoDepthControllers (const SfzBlock& block, GroupRuntimeSettings& settings,
                                 const SfzModulationControllerIndex& index)
{
    ControllerAmounts amounts{};
    const auto prefix = names::lfoTargetOpcode (0, "volume");
    const auto peak = collectControllerAmounts (block, index, false, amounts,
                                                [&] (int c) { return prefix + names::controllerSuffix (c); });
    if (! isAboveThreshold (peak))
        return;

    addRoute (settings.ampMatrix, source::lfo1, Destination::volume, lfo1VolumeDepth (peak, settings));
    addControllerShares (settings.ampMatrix, index, amounts, peak, Destination::lfo1Depth);
}

void readFilterLfoDepthControllers (const SfzBlock& block, ModulationMatrix& matrix,
                                    const GroupRuntimeSettings& settings, int filterIndex,
                                    const SfzModulationControllerIndex& index)
{
    // The program's own form holds the controller route's depth in percent; when present it stands for
    // the standard form of this filter, even at 0.
    const juce::String ownPrefix (names::filterLfoOwnDepthControllerPrefix (filterIndex));
    auto hasOwnForm = false;
    for (std::size_t i = 0; i < index.count; ++i)
    {
        const auto controller = index.controllers[i];
        if (const auto percent = readValue (block, ownPrefix + juce::String (controller)))
        {
            hasOwnForm = true;
            addRoute (matrix, names::sourceForControllerNumber (controller), Destination::lfo2Depth, *percent / 100.0);
        }
    }

    if (hasOwnForm)
        return;

    ControllerAmounts amounts{};
    const juce::String prefix (names::filterLfoDepthControllerPrefix (filterIndex));
    const auto peak =
        collectControllerAmounts (block, index, false, amounts, [&] (int c) { return prefix + juce::String (c); });
    if (! isAboveThreshold (peak))
        return;

    const auto cutoff = filterIndex == 0 ? Destination::filter1Cutoff : Destination::filter2Cutoff;
    addRoute (matrix, source::lfo2, cutoff, amountDepth (cutoff, peak, settings));
    addControllerShares (matrix, index, amounts, peak, Destination::lfo2Depth);
}

void readAssignableLfoDepthControllers (const SfzBlock& block, GroupRuntimeSettings& settings, int lfoIndex,
                                        const SfzModulationControllerIndex& index)
{
    if (index.count == 0)
        return;

    const auto lfoSource = names::lfoSources[(size_t) lfoIndex];
    const auto controllerOpcode = [lfoIndex] (Destination target, int controller)
    { return lfoTargetOpcode (lfoIndex, target) + names::controllerSuffix (controller); };

    // The target and controller with the peak amount carry the depth. A target with a static amount of
    // its own is not a candidate; the peaks of different units compete as they are.
    double peak = 0.0;
    std::optional<Destination> bestTarget;
    int bestController = -1;
    ControllerAmounts bestAmounts{};

    for (const auto target : assignableLfoTargets)
    {
        if (const auto staticAmount = readValue (block, lfoTargetOpcode (lfoIndex, target));
            staticAmount && isAboveThreshold (*staticAmount))
            continue;

        for (std::size_t i = 0; i < index.count; ++i)
        {
            const auto controller = index.controllers[i];
            if (controller == 0)
                continue;

            if (const auto amount = readValue (block, controllerOpcode (target, controller));
                amount && std::abs (*amount) > std::abs (peak))
            {
                peak = *amount;
                bestTarget = target;
                bestController = controller;
            }
        }
    }

    if (! bestTarget || bestController < 0 || ! isAboveThreshold (peak))
        return;

    // The LFO's routes: every target's amount under the best controller, skipped targets included.
    for (const auto target : assignableLfoTargets)
    {
        const auto amount = readValue (block, controllerOpcode (target, bestController));
        if (! amount || ! isAboveThreshold (*amount))
            continue;

        const auto depth =
            std::clamp (convert (lfoTargetConversion (target), lfoSource, target, *amount, settings), -1.0, 1.0);
        if (isAboveThreshold (depth))
            addRoute (matrixOf (settings, homeSection (target)), lfoSource, target, depth);
    }

    collectControllerAmounts (block, index, true, bestAmounts,
                              [&] (int c) { return controllerOpcode (*bestTarget, c); });
    addControllerShares (settings.ampMatrix, index, bestAmounts, peak, names::lfoDepthDestinations[(size_t) lfoIndex]);
}
} // namespace

void SfzModulationStandardOpcodeMapper::readMatrix (const SfzBlock& block, GroupRuntimeSettings& settings,
                                                     bool writtenForOtherPlayers)
{
    const SfzModulationControllerIndex index (block);
    RouteReader reader{ block, settings };
    const auto readsEnvelopeControllers = ! writtenForOtherPlayers;

    readKeytrackRoots (block, settings);
    if (readsEnvelopeControllers)
        readFlexEnvelopeModulations (block, settings, source::velocity, names::velocityController);

    for (const auto& route : fixedRoutes)
        reader.read (fixedRouteOpcode (route), route.section, route.source, route.destination, route.conversion);

    readAssignableLfoTargets (reader);
    readLfoCrossModulation (reader);

    for (std::size_t i = 0; i < index.count; ++i)
        readControllerRoutes (reader, index.controllers[i], readsEnvelopeControllers);

    readAmpLfoDepthControllers (block, settings, index);
    readFilterLfoDepthControllers (block, settings.filterMatrices[0], settings, 0, index);
    readFilterLfoDepthControllers (block, settings.filterMatrices[1], settings, 1, index);
    readAssignableLfoDepthControllers (block, settings, lfo4Index, index);
    readAssignableLfoDepthControllers (block, settings, lfo5Index, index);
}
} // namespace velmora::sfz
