#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzOpcodeNumberFormat.h"
#include "sfz/opcodes/SfzCcConditionTranslator.h"
#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "sfz/opcodes/SfzModulationOpcodeMapper.h"
#include "sfz/opcodes/SfzPointEnvelopeOpcodes.h"
#include "sfz/opcodes/SfzRuntimeOpcodeNames.h"
#include "sfz/opcodes/SfzRuntimeOpcodeValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace velmora::sfz
{
namespace names = runtime_opcodes;
using Destination = ModulationDestination;
using Codec = SfzFlexEnvelopeOpcodeCodec;

namespace
{
constexpr double activeThreshold = 0.0001;
constexpr double envelopeDepthLimitCents = 12000.0;
constexpr int highestExclusiveGroup = 1024;

bool isActive (double value)
{
    return std::abs (value) > activeThreshold;
}

void setInteger (SfzBlock& block, const char* name, int value)
{
    block.setOpcode (name, integerText (value));
}

void setNumber (SfzBlock& block, const char* name, double value, int decimals)
{
    block.setOpcode (name, SfzRuntimeOpcodeWriter::formatDouble (value, decimals));
}

bool matrixHasDestination (const ModulationMatrix& matrix, std::initializer_list<Destination> destinations)
{
    return std::any_of (
        matrix.routes.begin(), matrix.routes.end(),
        [destinations] (const ModulationRoute& route)
        { return std::find (destinations.begin(), destinations.end(), route.destination) != destinations.end(); });
}

// Exact comparison would call an envelope edited back to its neutral value "changed" after a round
// trip through text; the tolerance is one unit of relative precision (or the smallest normal double).
bool isNeutralValue (double value, double neutral)
{
    if (! std::isfinite (value))
        return false;

    const auto difference = std::abs (value - neutral);
    return difference <= std::numeric_limits<double>::min() ||
           difference <= std::numeric_limits<double>::epsilon() * std::max (std::abs (value), std::abs (neutral));
}

// The delay does not count: a pitch envelope that only waits does nothing.
bool pitchEnvelopeDiffersFromNeutral (const FlexEnvelopeSettings& envelope)
{
    const FlexEnvelopeSettings neutral;
    for (const auto field :
         { &FlexEnvelopeSettings::attack, &FlexEnvelopeSettings::attackShape, &FlexEnvelopeSettings::hold,
           &FlexEnvelopeSettings::decay1, &FlexEnvelopeSettings::decay1Shape, &FlexEnvelopeSettings::sustain1,
           &FlexEnvelopeSettings::decay2, &FlexEnvelopeSettings::decay2Shape, &FlexEnvelopeSettings::sustain2,
           &FlexEnvelopeSettings::release, &FlexEnvelopeSettings::releaseShape })
        if (! isNeutralValue (envelope.*field, neutral.*field))
            return true;

    return false;
}

bool isPortamentoActive (const GroupRuntimeSettings& settings)
{
    if (settings.portamentoMs > activeThreshold || isActive (settings.portamentoVelocityTimeDepth))
        return true;

    return std::any_of (settings.pitchMatrix.routes.begin(), settings.pitchMatrix.routes.end(),
                        [] (const ModulationRoute& route)
                        {
                            return route.destination == Destination::portamentoTime &&
                                   route.source != modulation_source::none && isActive (route.depth);
                        });
}

void writeEnvelope (SfzBlock& block, int envelopeNumber, int target, double depth, const FlexEnvelopeSettings& envelope)
{
    Codec::Assignment assignment;
    assignment.envelopeNumber = envelopeNumber;
    assignment.target = target;
    assignment.depth = depth;
    Codec::write (block, assignment, envelope);
}

double clampedEnvelopeDepth (double depth)
{
    return std::clamp (depth, -envelopeDepthLimitCents, envelopeDepthLimitCents);
}

void writeTrigger (SfzBlock& block, const GroupRuntimeSettings& settings)
{
    block.setOpcode (names::trigger, names::wordFor (names::triggerWords, settings.trigger));

    // An imported group's one-shot loop mode would keep the group one-shot after the user changed its
    // trigger to attack, so an attack group drops it. Any other group keeps it: a release, first or
    // legato group plays its regions to their end by it, and a one-shot group's regions with a loop
    // mode of their own play by theirs only against it.
    const auto keepsOneShotLoopMode = settings.trigger >= 1 && settings.trigger <= 4;
    if (! keepsOneShotLoopMode && block.hasOpcode (names::loopMode) &&
        names::isOneShotWord (block.getLastOpcodeValue (names::loopMode)))
        block.removeOpcode (names::loopMode);
}

void writeTuning (SfzBlock& block, const GroupRuntimeSettings& settings)
{
    // Whole semitones go to "transpose", the rest to "tune". A non-finite tuning has no semitones (and
    // converting it to int would be undefined).
    const auto semitones =
        std::isfinite (settings.tuneCents) ? std::clamp (std::trunc (settings.tuneCents / 100.0), -127.0, 127.0) : 0.0;
    setInteger (block, names::transpose, static_cast<int> (semitones));
    setNumber (block, names::tune, settings.tuneCents - 100.0 * semitones, 3);
}

void writePortamento (SfzBlock& block, const GroupRuntimeSettings& settings)
{
    block.setOpcode (names::portamentoReference, settings.portamentoReferenceManual
                                                     ? names::portamentoReferenceManualWord
                                                     : names::portamentoReferenceAutoWord);
    setNumber (block, names::portamentoReferenceMs, std::clamp (settings.portamentoReferenceMs, 0.0, 60000.0), 1);
    block.setOpcode (names::portamentoVelocity,
                     names::wordFor (names::portamentoVelocityWords, settings.portamentoVelocityMode));

    if (! isPortamentoActive (settings))
    {
        block.setOpcode (names::portamentoTime, "0");
        block.removeOpcodes (
            { names::portamentoMode, names::portamentoType, names::portamentoCurve, names::portamentoLimit });
        return;
    }

    // The engine keeps the glide time and curve in single precision; clamping first is the same as
    // rounding first (both bounds are exact floats) and keeps huge values out of the float conversion.
    const auto glideMs = static_cast<float> (std::clamp (settings.portamentoMs, 0.0, 500.0));
    setNumber (block, names::portamentoTime, static_cast<double> (glideMs), 3);
    block.setOpcode (names::portamentoType, names::wordFor (names::portamentoTypeWords, settings.portamentoType));
    block.setOpcode (names::portamentoMode, names::wordFor (names::portamentoModeWords, settings.portamentoMode));
    setNumber (block, names::portamentoCurve,
               static_cast<double> (std::clamp (settings.portamentoCurve, -100.0f, 100.0f)), 3);
    setInteger (block, names::portamentoLimit, names::normalisedPortamentoLimit (settings.portamentoLimit));
}

void writeRepeat (SfzBlock& block, int repeat)
{
    switch (repeat)
    {
        case 0:
            block.setOpcode (names::noteSelfmask, names::offWord);
            block.removeOpcode (names::offMode);
            break;
        case 1:
            block.setOpcode (names::noteSelfmask, names::onWord);
            block.setOpcode (names::offMode, names::offModeFast);
            break;
        case 2:
            block.setOpcode (names::noteSelfmask, names::onWord);
            block.setOpcode (names::offMode, names::offModeNormal);
            break;
        default:
            // Not a value this program produces: whatever the block says stays.
            break;
    }
}

void writeExclusiveGroup (SfzBlock& block, int exclusiveGroup)
{
    if (exclusiveGroup < 1)
    {
        block.removeOpcodes ({ names::group, names::offBy });
        return;
    }

    // The group chokes itself: each of its notes cuts off the previous one.
    const auto text = juce::String (std::min (exclusiveGroup, highestExclusiveGroup));
    block.setOpcode (names::group, text);
    block.setOpcode (names::offBy, text);
}

void writeFilters (SfzBlock& block, const GroupRuntimeSettings& settings)
{
    // Both filters leave first, so the selected filter's opcodes stand before the other's; the reader
    // restores the selection from that order.
    SfzRuntimeOpcodeWriter::clearFilterOpcodes (block, 0);
    SfzRuntimeOpcodeWriter::clearFilterOpcodes (block, 1);

    const auto selected = settings.selectedFilterIndex > 0 ? 1 : 0;
    SfzRuntimeOpcodeWriter::writeFilterOpcodes (block, settings.filters[(size_t) selected], selected);
    SfzRuntimeOpcodeWriter::writeFilterOpcodes (block, settings.filters[(size_t) (1 - selected)], 1 - selected);
}

void writeEnvelopes (SfzBlock& block, const GroupRuntimeSettings& settings)
{
    const auto needsFilterEnvelopes =
        settings.filterEnvelopeOverride || isActive (settings.filters[0].depth) ||
        isActive (settings.filters[1].depth) ||
        std::any_of (settings.filterMatrices.begin(), settings.filterMatrices.end(),
                     [] (const ModulationMatrix& matrix)
                     {
                         return matrixHasDestination (
                             matrix, { Destination::filter1EnvelopeDepth, Destination::filter2EnvelopeDepth,
                                       Destination::filterEnvelopeAttack, Destination::filterEnvelopeHold,
                                       Destination::filterEnvelopeDecay1, Destination::filterEnvelopeSustain1,
                                       Destination::filterEnvelopeRelease, Destination::filterEnvelopeDecay2,
                                       Destination::filterEnvelopeSustain2 });
                     });

    if (needsFilterEnvelopes)
    {
        writeEnvelope (block, 2, Codec::cutoff, clampedEnvelopeDepth (settings.filters[0].depth),
                       settings.filterEnvelopes[0]);
        writeEnvelope (block, 3, Codec::cutoff2, clampedEnvelopeDepth (settings.filters[1].depth),
                       settings.filterEnvelopes[1]);
    }
    else
    {
        Codec::clear (block, 2);
        Codec::clear (block, 3);
    }

    // The numbered envelopes stand for the SFZ v1 envelopes another program may have written here, which
    // would otherwise be read again wherever the numbered one is dropped.
    namespace generators = envelope_generator_opcodes;
    generators::clear (block, generators::filter);
    generators::clear (block, generators::amplitude);
    generators::clear (block, generators::pitch);

    const auto needsAmpEnvelope =
        settings.ampEnvelopeOverride ||
        matrixHasDestination (settings.ampMatrix, { Destination::ampEnvelopeAttack, Destination::ampEnvelopeHold,
                                                    Destination::ampEnvelopeDecay1, Destination::ampEnvelopeSustain1,
                                                    Destination::ampEnvelopeRelease, Destination::ampEnvelopeDecay2,
                                                    Destination::ampEnvelopeSustain2 });

    if (needsAmpEnvelope)
        writeEnvelope (block, 1, Codec::amplitude, 100.0, settings.ampEnvelope);
    else
        Codec::clear (block, 1);

    const auto needsPitchEnvelope =
        isActive (settings.pitchEnvelopeDepthCents) || pitchEnvelopeDiffersFromNeutral (settings.pitchEnvelope) ||
        matrixHasDestination (settings.pitchMatrix,
                              { Destination::pitchEnvelopeDepth, Destination::pitchEnvelopeAttack,
                                Destination::pitchEnvelopeHold, Destination::pitchEnvelopeDecay1,
                                Destination::pitchEnvelopeSustain1, Destination::pitchEnvelopeRelease,
                                Destination::pitchEnvelopeDecay2, Destination::pitchEnvelopeSustain2 });

    if (needsPitchEnvelope)
        writeEnvelope (block, 4, Codec::pitch, clampedEnvelopeDepth (settings.pitchEnvelopeDepthCents),
                       settings.pitchEnvelope);
    else
        Codec::clear (block, 4);

    // The volume envelope only where it plays, so that the program's own files save as they always have.
    if (isActive (settings.volumeEnvelopeDepthDb))
        writeEnvelope (block, 5, Codec::volume, std::clamp (settings.volumeEnvelopeDepthDb, -96.0, 24.0),
                       settings.volumeEnvelope);
    else if (Codec::contains (block, 5))
        Codec::clear (block, 5);

    // Point envelopes only where they play, as the volume envelope.
    SfzPointEnvelopeOpcodes::write (block, settings.pointEnvelopes);
}

void writeSends (SfzBlock& block, const GroupRuntimeSettings& settings)
{
    static const auto sendNames = []
    {
        std::array<std::string, GroupRuntimeSettings::numSends> made;
        for (int bus = 1; bus <= GroupRuntimeSettings::numSends; ++bus)
            made[(std::size_t) bus - 1] = names::sendPrefix + std::to_string (bus);
        return made;
    }();

    for (int bus = 1; bus <= GroupRuntimeSettings::numSends; ++bus)
    {
        const auto* name = sendNames[(std::size_t) bus - 1].c_str();
        const auto level = std::clamp (settings.sends[(size_t) (bus - 1)], 0.0f, 1.0f);

        if (static_cast<double> (level) > activeThreshold)
            block.setOpcode (name, SfzRuntimeOpcodeWriter::formatDouble (static_cast<double> (level) * 100.0, 3));
        else
            block.removeOpcode (name);
    }
}
} // namespace

SfzOpcodeText SfzRuntimeOpcodeWriter::formatDouble (double value, int decimals)
{
    return formatRuntimeOpcodeNumber (value, decimals);
}

void SfzRuntimeOpcodeWriter::clearFilterOpcodes (SfzBlock& block, int filterIndex)
{
    const auto& filterNames = names::filterOpcodes (filterIndex);
    block.removeOpcode (filterNames.type);
    block.removeOpcode (filterNames.cutoff);
    block.removeOpcode (filterNames.resonance);
}

void SfzRuntimeOpcodeWriter::writeFilterOpcodes (SfzBlock& block, const FilterSettings& filter, int filterIndex)
{
    if (filter.type == 0)
    {
        clearFilterOpcodes (block, filterIndex);
        return;
    }

    // Every region block of a filtered group is written with these, so their names and type words are
    // made once and shared.
    struct SharedFilterTexts
    {
        SfzOpcodeIndex::RegisteredName type, cutoff, resonance;
    };
    static const auto texts = []
    {
        std::array<SharedFilterTexts, 2> made;
        for (int index = 0; index < 2; ++index)
        {
            const auto& filterNames = names::filterOpcodes (index);
            made[(std::size_t) index] = { SfzOpcodeIndex::RegisteredName (filterNames.type),
                                          SfzOpcodeIndex::RegisteredName (filterNames.cutoff),
                                          SfzOpcodeIndex::RegisteredName (filterNames.resonance) };
        }
        return made;
    }();
    static const auto typeWords = []
    {
        std::array<juce::String, names::filterTypeWords.size()> made;
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = names::filterTypeWords[i];
        return made;
    }();

    const auto& filterNames = texts[filterIndex == 1 ? 1 : 0];
    const auto type = filter.type >= 1 && filter.type < (int) names::filterTypeWords.size() ? filter.type : 1;
    block.setRegisteredOpcode (filterNames.type, typeWords[(size_t) type]);
    block.setRegisteredOpcode (filterNames.cutoff, formatDouble (std::clamp (filter.cutoff, 20.0, 20000.0), 3));
    block.setRegisteredOpcode (filterNames.resonance, formatDouble (std::clamp (filter.resonance, 0.0, 40.0), 3));
}

void SfzRuntimeOpcodeWriter::clearFilterEnvelopeOpcodes (SfzBlock& block)
{
    Codec::clear (block, 2);
    Codec::clear (block, 3);

    for (const auto* name :
         { names::filter1Opcodes.cutoff, names::filter2Opcodes.cutoff, names::filter1Opcodes.resonance,
           names::filter2Opcodes.resonance, names::filter1Opcodes.type, names::filter2Opcodes.type })
        block.removeOpcode (name);
}

void SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (SfzBlock& block, const GroupRuntimeSettings& settings)
{
    writeTrigger (block, settings);

    setInteger (block, names::lowKey, std::clamp (settings.keyLow, 0, 127));
    setInteger (block, names::highKey, std::clamp (settings.keyHigh, 0, 127));
    setInteger (block, names::lowVelocity, std::clamp (settings.velocityLow, 1, 127));
    setInteger (block, names::highVelocity, std::clamp (settings.velocityHigh, 1, 127));

    SfzCcConditionTranslator::setPrimaryBlockCondition (block, settings.ccTriggerController, settings.ccTriggerLow,
                                                        settings.ccTriggerHigh);

    setNumber (block, names::volume, settings.volumeDb, 3);
    setNumber (block, names::pan, settings.pan, 3);
    writeTuning (block, settings);

    // The pitch-bend range is the instrument's: the global block carries it.
    block.removeOpcodes ({ names::bendUp, names::bendDown });

    writePortamento (block, settings);
    writeRepeat (block, settings.repeat);
    setInteger (block, names::polyphony, std::clamp (settings.polyphony, 1, 128));
    writeExclusiveGroup (block, settings.exclusiveGroup);
    writeFilters (block, settings);

    // The envelopes before the modulation: writing an envelope drops its controller opcodes, which the
    // modulation writer then adds back.
    writeEnvelopes (block, settings);
    SfzModulationOpcodeMapper::writeToBlock (block, settings);

    if (settings.pitchKeytrackCentsPerKey != 100)
        setInteger (block, names::pitchKeytrack, std::clamp (settings.pitchKeytrackCentsPerKey, 0, 200));
    else
        block.removeOpcode (names::pitchKeytrack);

    block.setOpcode (names::sustainSwitch, settings.sustainPedalEnabled ? names::onWord : names::offWord);
    writeSends (block, settings);
}
} // namespace velmora::sfz
