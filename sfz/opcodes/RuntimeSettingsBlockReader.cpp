#include "sfz/opcodes/RuntimeSettingsBlockReader.h"

#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzCcConditionTranslator.h"
#include "sfz/opcodes/SfzCcCrossfadeOpcodeCodec.h"
#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"
#include "sfz/opcodes/SfzExtraLfoOpcodes.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "sfz/opcodes/SfzLfoControllerFormCodec.h"
#include "sfz/opcodes/SfzStandardFlexEnvelopeReader.h"
#include "sfz/opcodes/SfzModulationOpcodeMapper.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"
#include "sfz/opcodes/SfzModulationStandardOpcodeMapper.h"
#include "sfz/opcodes/SfzPointEnvelopeOpcodes.h"
#include "sfz/opcodes/SfzStandardLfoTranslator.h"
#include "sfz/opcodes/SfzRuntimeOpcodeNames.h"
#include "sfz/opcodes/SfzRuntimeOpcodeValues.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace velmora::engine
{
namespace names = sfz::runtime_opcodes;
namespace modulation = sfz::modulation_opcodes;
using sfz::SfzBlock;
using sfz::SfzFlexEnvelopeOpcodeCodec;

namespace
{
//==============================================================================
// Words

juce::String normalisedWord (const juce::String& value)
{
    return value.trim().toLowerCase();
}

bool isOneOf (const juce::String& word, std::initializer_list<const char*> words)
{
    return std::any_of (words.begin(), words.end(), [&word] (const char* w) { return word == w; });
}

bool opcodeValueIsOff (const juce::String& value)
{
    return isOneOf (normalisedWord (value), { "off", "0", "false", "no" });
}

bool opcodeValueIsOn (const juce::String& value)
{
    return isOneOf (normalisedWord (value), { "on", "1", "true", "yes" });
}

int parsePortamentoType (const juce::String& value)
{
    return isOneOf (normalisedWord (value), { names::portamentoTypeWords[1], "repitch" }) ? 1 : 0;
}

// The position of the word in a table of written words, or 0 (the table's first word) for any other.
template <std::size_t size>
int indexOfWord (const std::array<const char*, size>& words, const juce::String& value)
{
    const auto word = normalisedWord (value);
    for (std::size_t i = 0; i < size; ++i)
        if (word == words[i])
            return static_cast<int> (i);

    return 0;
}

//==============================================================================
// Values. A value that does not parse leaves its field alone; non-finite numbers count as not parsing,
// so nothing NaN or infinite reaches the settings the voices read.

const sfz::SfzOpcode* find (const SfzBlock& block, const juce::String& name)
{
    return block.findLastOpcode (name);
}

std::optional<double> readNumber (const SfzBlock& block, const juce::String& name)
{
    if (const auto* opcode = find (block, name))
        return sfz::parseFiniteDouble (opcode->value);

    return std::nullopt;
}

std::optional<int> readInteger (const SfzBlock& block, const juce::String& name)
{
    if (const auto* opcode = find (block, name))
        return sfz::parseInteger (opcode->value);

    return std::nullopt;
}

std::optional<int> readMidiNote (const SfzBlock& block, const juce::String& name)
{
    if (const auto* opcode = find (block, name))
        return sfz::parseMidiNote (opcode->value);

    return std::nullopt;
}

void readClamped (const SfzBlock& block, const juce::String& name, double low, double high, double& field)
{
    if (const auto value = readNumber (block, name))
        field = std::clamp (*value, low, high);
}

// Single-precision fields are clamped in double first, so the conversion never overflows.
void readClamped (const SfzBlock& block, const juce::String& name, double low, double high, float& field)
{
    if (const auto value = readNumber (block, name))
        field = static_cast<float> (std::clamp (*value, low, high));
}

void readClamped (const SfzBlock& block, const juce::String& name, int low, int high, int& field)
{
    if (const auto value = readInteger (block, name))
        field = std::clamp (*value, low, high);
}

constexpr double largestFloat = static_cast<double> (std::numeric_limits<float>::max());

//==============================================================================
// Steps

// The writer puts the selected filter's opcodes first, so the first filter opcode in block order names
// the selected filter.
int selectedFilterIndexFromOrder (const SfzBlock& block)
{
    using Codec = SfzFlexEnvelopeOpcodeCodec;
    const auto envelope2 = Codec::prefix (2);
    const auto envelope3 = Codec::prefix (3);
    const juce::String filter1Names[]{ names::filter1Opcodes.type, names::filter1Opcodes.cutoff,
                                       names::filter1Opcodes.resonance, envelope2 + "points",
                                       Codec::targetOpcode ({ 2, Codec::cutoff, 0.0 }) };
    const juce::String filter2Names[]{ names::filter2Opcodes.type, names::filter2Opcodes.cutoff,
                                       names::filter2Opcodes.resonance, envelope3 + "points",
                                       Codec::targetOpcode ({ 3, Codec::cutoff2, 0.0 }) };

    for (const auto& opcode : block.opcodes)
    {
        if (std::find (std::begin (filter1Names), std::end (filter1Names), opcode.name) != std::end (filter1Names))
            return 0;
        if (std::find (std::begin (filter2Names), std::end (filter2Names), opcode.name) != std::end (filter2Names))
            return 1;
    }

    return 0;
}

void readTriggerAndRanges (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    const auto* triggerOpcode = find (block, names::trigger);
    if (triggerOpcode != nullptr)
        settings.trigger = names::parseTriggerWord (triggerOpcode->value);

    // A one-shot loop mode makes an attack group a one-shot group; a release, first or legato trigger
    // the block names stays (its regions still play their samples to the end).
    const auto namesOtherTrigger = triggerOpcode != nullptr && settings.trigger >= 1 && settings.trigger <= 3;
    if (const auto* opcode = find (block, names::loopMode);
        opcode != nullptr && names::isOneShotWord (opcode->value) && ! namesOtherTrigger)
        settings.trigger = 4;

    if (const auto key = readMidiNote (block, names::key))
        settings.keyLow = settings.keyHigh = *key;

    if (const auto key = readMidiNote (block, names::lowKey))
        settings.keyLow = *key;

    if (const auto key = readMidiNote (block, names::highKey))
        settings.keyHigh = *key;

    readClamped (block, names::lowVelocity, 1, 127, settings.velocityLow);
    readClamped (block, names::highVelocity, 1, 127, settings.velocityHigh);

    if (const auto condition = sfz::SfzCcConditionTranslator::getPrimaryBlockCondition (block))
    {
        settings.ccTriggerController = condition->controller;
        settings.ccTriggerLow = condition->low;
        settings.ccTriggerHigh = condition->high;
    }

    sfz::SfzCcCrossfadeOpcodeCodec::readFromBlock (block, settings);
}

void readVolumeAndPan (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    if (const auto volume = readNumber (block, names::volume))
        settings.volumeDb = *volume;

    readClamped (block, names::pan, -100.0, 100.0, settings.pan);
}

void readLevels (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    readVolumeAndPan (block, settings);

    // "transpose" carries whole semitones (fractions count) and "tune" the cents; either alone sets the
    // tuning. A sum that overflows keeps the old tuning rather than an infinite one.
    if (block.hasOpcode (names::transpose) || block.hasOpcode (names::tune))
    {
        const auto cents = readNumber (block, names::transpose).value_or (0.0) * 100.0 +
                           readNumber (block, names::tune).value_or (0.0);
        if (std::isfinite (cents))
            settings.tuneCents = cents;
    }

    if (const auto keytrack = readNumber (block, names::pitchKeytrack))
        settings.pitchKeytrackCentsPerKey = static_cast<int> (std::round (std::clamp (*keytrack, 0.0, 200.0)));

    if (const auto* opcode = find (block, names::sustainSwitch))
    {
        if (opcodeValueIsOff (opcode->value))
            settings.sustainPedalEnabled = false;
        else if (opcodeValueIsOn (opcode->value))
            settings.sustainPedalEnabled = true;
    }

    for (int bus = 1; bus <= GroupRuntimeSettings::numSends; ++bus)
        if (const auto percent = readNumber (block, names::sendPrefix + juce::String (bus)))
            settings.sends[(size_t) (bus - 1)] = static_cast<float> (std::clamp (*percent / 100.0, 0.0, 1.0));
}

void readPortamento (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    // The glide time and curve are single precision in the engine.
    if (const auto ms = readNumber (block, names::portamentoTime))
        settings.portamentoMs = static_cast<double> (static_cast<float> (std::clamp (*ms, 0.0, 500.0)));

    if (const auto* opcode = find (block, names::portamentoReference))
        settings.portamentoReferenceManual =
            opcode->value.text().trim().equalsIgnoreCase (names::portamentoReferenceManualWord);

    readClamped (block, names::portamentoReferenceMs, 0.0, 60000.0, settings.portamentoReferenceMs);

    if (const auto* opcode = find (block, names::portamentoVelocity))
        settings.portamentoVelocityMode = indexOfWord (names::portamentoVelocityWords, opcode->value);

    if (const auto* opcode = find (block, names::portamentoType))
        settings.portamentoType = parsePortamentoType (opcode->value);

    // Some files give the type in the mode opcode; it counts only when the type opcode is absent.
    if (const auto* opcode = find (block, names::portamentoMode))
    {
        const auto mode = normalisedWord (opcode->value);
        if (! block.hasOpcode (names::portamentoType) && isOneOf (mode, { "rtr", "rpi", "retrigger", "repitch" }))
            settings.portamentoType = parsePortamentoType (mode);
        else if (isOneOf (mode, { names::portamentoModeWords[0], names::portamentoModeWords[1] }))
            settings.portamentoMode = mode == names::portamentoModeWords[1] ? 1 : 0;
    }

    readClamped (block, names::portamentoCurve, -100.0, 100.0, settings.portamentoCurve);

    if (const auto limit = readInteger (block, names::portamentoLimit))
        settings.portamentoLimit = names::normalisedPortamentoLimit (*limit);
}

// The program writes what a repeated note does to its voice as "note_selfmask" with "off_mode".
void readRepeat (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    if (const auto* selfmask = find (block, names::noteSelfmask))
    {
        if (opcodeValueIsOff (selfmask->value))
            settings.repeat = 0;
        else if (opcodeValueIsOn (selfmask->value))
            settings.repeat =
                normalisedWord (block.getLastOpcodeValue (names::offMode)) == names::offModeNormal ? 2 : 1;
    }
}

void readVoicing (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    readClamped (block, names::polyphony, 1, 128, settings.polyphony);
    readClamped (block, names::group, 0, 1024, settings.exclusiveGroup);
    readClamped (block, names::offBy, 0, 1024, settings.exclusiveGroup);
}

void readFilter (const SfzBlock& block, const names::FilterOpcodeNames& opcodes, FilterSettings& filter)
{
    if (const auto* opcode = find (block, opcodes.type))
        filter.type = names::parseFilterTypeWord (opcode->value);

    // The one number read with its non-finite values: they give the top of the range, a finite value.
    if (const auto* opcode = find (block, opcodes.cutoff))
        if (const auto value = sfz::parseDoubleValue (opcode->value))
            filter.cutoff = names::cutoffHzFromOpcodeValue (*value);

    readClamped (block, opcodes.resonance, 0.0, 40.0, filter.resonance);
}

void readEnvelopes (const SfzBlock& block, GroupRuntimeSettings& settings, bool writtenForOtherPlayers)
{
    const auto shapes = writtenForOtherPlayers ? sfz::envelope_generator_opcodes::Shapes::otherPlayers
                                               : sfz::envelope_generator_opcodes::Shapes::programCurves;
    using Codec = SfzFlexEnvelopeOpcodeCodec;
    Codec::read (block, { 1, Codec::amplitude, 100.0 }, settings.ampEnvelope, nullptr);
    Codec::read (block, { 2, Codec::cutoff, 0.0 }, settings.filterEnvelopes[0], &settings.filters[0].depth);
    Codec::read (block, { 3, Codec::cutoff2, 0.0 }, settings.filterEnvelopes[1], &settings.filters[1].depth);
    Codec::read (block, { 4, Codec::pitch, 0.0 }, settings.pitchEnvelope, &settings.pitchEnvelopeDepthCents);
    Codec::read (block, { 5, Codec::volume, 0.0 }, settings.volumeEnvelope, &settings.volumeEnvelopeDepthDb);

    // The SFZ v1 envelopes of other programs, where the block has no numbered envelope of its own.
    namespace generators = sfz::envelope_generator_opcodes;
    if (! Codec::contains (block, 1))
        generators::read ({ &block }, generators::amplitude, settings.ampEnvelope, nullptr, shapes);
    if (! Codec::contains (block, 2))
        generators::read ({ &block }, generators::filter, settings.filterEnvelopes[0], &settings.filters[0].depth,
                          shapes);
    if (! Codec::contains (block, 4))
        generators::read ({ &block }, generators::pitch, settings.pitchEnvelope, &settings.pitchEnvelopeDepthCents,
                          shapes);

    // The point envelopes a save wrote, in any file.
    using PointEnvelopes = sfz::SfzPointEnvelopeOpcodes;
    PointEnvelopes::readOwn (block, settings.pointEnvelopes);

    // Another player's flex envelopes aimed at the pitch, the cutoff and the level play on the envelopes
    // the file leaves free where those can hold them, and the rest on point envelopes.
    using Standard = sfz::SfzStandardFlexEnvelopeReader;
    if (! writtenForOtherPlayers)
        return;
    std::vector<PointEnvelopes::Played> played;
    juce::String prefix;
    if (! Codec::contains (block, 4) && settings.pitchEnvelopeDepthCents == 0.0 &&
        Standard::read (block, Standard::Target::pitch, settings.pitchEnvelope, settings.pitchEnvelopeDepthCents,
                        &prefix))
        played.push_back ({ prefix, PointEnvelopeTarget::pitch });
    if (! Codec::contains (block, 2) && settings.filters[0].depth == 0.0 &&
        Standard::read (block, Standard::Target::cutoff, settings.filterEnvelopes[0], settings.filters[0].depth,
                        &prefix))
        played.push_back ({ prefix, PointEnvelopeTarget::cutoff });

    if (! Codec::contains (block, 5) && settings.volumeEnvelopeDepthDb == 0.0 &&
        Standard::read (block, Standard::Target::volume, settings.volumeEnvelope, settings.volumeEnvelopeDepthDb,
                        &prefix))
        played.push_back ({ prefix, PointEnvelopeTarget::volume });

    // The level is the amplitude envelope's times the flex envelope's: one envelope plays both where the
    // amplitude envelope rises at once to full level and holds it (its release stays), the flex envelope's
    // peak then scaling the volume.
    auto fraction = 1.0;
    if (! Codec::contains (block, 1) && ! Standard::statesAmplitudeStages (block) &&
        Standard::read (block, Standard::Target::amplitude, settings.ampEnvelope, fraction, &prefix))
    {
        played.push_back ({ prefix, PointEnvelopeTarget::amplitude });
        // In thousandths of a decibel, as a save keeps the volume, so that a saved copy plays the same.
        const auto scaleDb = std::round (20000.0 * std::log10 (std::max (fraction, 1.0e-10))) / 1000.0;
        settings.ampEnvelopeOverride = true;
        settings.volumeDb = std::max (settings.volumeDb + scaleDb, -144.0);
    }
    PointEnvelopes::readStandard (block, played, settings.pointEnvelopes);
}

// A filter that is off but set away from neutral was meant to be on; also for values the caller set.
void switchOnConfiguredFilters (GroupRuntimeSettings& settings)
{
    for (auto& filter : settings.filters)
        names::switchOnConfiguredFilter (filter);
}

// SFZ wave numbers to LfoSettings::waveform. The numbers the writer uses map back to their shapes;
// the others are the nearest shape this program has.
int waveformForSfzWave (double wave)
{
    const auto w = std::round (std::clamp (wave, -1000.0, 1000.0));
    if (w == -1.0 || w == 12.0)
        return 8; // random sample-and-hold
    if (w <= 0.0)
        return 4; // triangle
    if (w == 2.0)
        return 5; // pulse 75 %
    if (w == 3.0)
        return 2; // square
    if (w == 4.0)
        return 6; // pulse 25 %
    if (w == 5.0)
        return 7; // pulse 12.5 %
    if (w == 6.0 || w == 7.0)
        return 1; // saw

    return 0; // sine: 1, 8 to 11 and above 12
}

// A step sequence ("lfo01_steps=4 lfo01_step01=50 ..."), which plays in place of the stated wave. The
// steps take one or two digits, as other players write them.
void readSteps (const SfzBlock& block, const juce::String& prefix, LfoSettings& lfo)
{
    if (const auto count = readNumber (block, prefix + modulation::lfoStepsSuffix))
        lfo.numSteps = (int) std::clamp (std::round (*count), 0.0, (double) LfoSettings::maxSteps);
    if (lfo.numSteps < 1)
        return;

    lfo.waveform = LfoSettings::stepsWaveform;
    for (int s = 0; s < LfoSettings::maxSteps; ++s)
    {
        const auto number = juce::String (s + 1);
        for (const auto& digits : { number, number.paddedLeft ('0', 2) })
            if (const auto percent = readNumber (block, prefix + modulation::lfoStepSuffix + digits))
                lfo.steps[(size_t) s] = (float) std::clamp (*percent / 100.0, -1.0, 1.0);
    }
    readClamped (block, prefix + modulation::lfoSmoothSuffix, 0.0, 100.0, lfo.smoothPercent);
}

void readLfos (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    using Mapper = sfz::SfzModulationOpcodeMapper;
    for (int i = 0; i < GroupRuntimeSettings::numLfos; ++i)
    {
        auto& lfo = settings.lfos[(size_t) i];
        const auto prefix = Mapper::getLfoStandardPrefix (i);

        RuntimeSettingsBlockReader::readLfoParameters (block, prefix, lfo);
        sfz::SfzLfoControllerFormCodec::read (block, i, lfo);
        // A swing of more than the whole rate range only holds the rate at its ends for longer.
        for (int target = 0; target < LfoSettings::numRateTargets; ++target)
            if (target != i)
                readClamped (block, modulation::lfoRateSwingHzOpcode (i, target), -100.0, 100.0,
                             lfo.rateSwingHz[(size_t) target]);

        if (const auto* trigger = find (block, Mapper::getLfoTriggerOpcode (i)))
            lfo.freeRunning = normalisedWord (trigger->value) == modulation::lfoFreeRunningValue;
    }

    if (const auto inDecibels = readNumber (block, modulation::lfo1VolumeDecibelsOpcode))
        settings.lfo1VolumeInDecibels = *inDecibels != 0.0;

    settings.extraLfos = sfz::SfzExtraLfoOpcodes::read (block, settings.extraLfos);
}

void readPortamentoTimeRoutes (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    const juce::String prefix (modulation::portamentoTimeModulationPrefix);
    const auto readRoute = [&] (int routeSource)
    {
        sfz::SfzModulationOpcodeMapper::readPortamentoTimeOpcode (
            block, prefix + modulation::portamentoTimeSourceSuffix (routeSource), settings.pitchMatrix, routeSource);
    };

    for (const auto lfoSource : modulation::lfoSources)
        readRoute (lfoSource);

    const sfz::SfzModulationControllerIndex index (block);
    for (std::size_t i = 0; i < index.count; ++i)
        if (index.controllers[i] >= 1)
            readRoute (modulation::sourceForControllerNumber (index.controllers[i]));

    if (const auto percent = readNumber (block, prefix + modulation::portamentoTimeVelocitySuffix))
        settings.portamentoVelocityTimeDepth = std::clamp (*percent / 100.0, -1.0, 1.0);
}
} // namespace

void RuntimeSettingsBlockReader::applyBendRangeOpcodes (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    // Cents to semitones; in double, since the magnitude of the lowest int does not fit an int.
    const auto readBend = [&block] (const char* name, double& field)
    {
        if (const auto cents = readInteger (block, name))
            field = std::min (std::abs (static_cast<double> (*cents)) / 100.0, 12.0);
    };

    readBend (names::bendUp, settings.bendUp);
    readBend (names::bendDown, settings.bendDown);
}

void RuntimeSettingsBlockReader::readLfoParameters (const SfzBlock& block, const juce::String& prefix, LfoSettings& lfo)
{
    readClamped (block, prefix + modulation::lfoFrequencySuffix, 0.01, 20.0, lfo.frequency);
    readClamped (block, prefix + modulation::lfoDelaySuffix, 0.0, largestFloat, lfo.delay);
    readClamped (block, prefix + modulation::lfoFadeSuffix, 0.0, largestFloat, lfo.attack);
    readClamped (block, prefix + modulation::lfoPhaseSuffix, 0.0, 1.0, lfo.phase);
    if (const auto count = readNumber (block, prefix + modulation::lfoCountSuffix))
        lfo.count = (int) std::clamp (std::round (*count), 0.0, 1.0e6);
    readClamped (block, prefix + modulation::lfoWidthSuffix, -200.0, 200.0, lfo.widthPercent);
    for (int b = 0; b < LfoSettings::numEqBands; ++b)
    {
        const auto band = (size_t) b;
        readClamped (block, prefix + modulation::lfoEqSuffix (b, "gain"), -96.0, 96.0, lfo.eqGainDb[band]);
        readClamped (block, prefix + modulation::lfoEqSuffix (b, "freq"), -30000.0, 30000.0, lfo.eqFrequencyHz[band]);
        readClamped (block, prefix + modulation::lfoEqSuffix (b, "bw"), -4.0, 4.0, lfo.eqBandwidthOctaves[band]);
    }

    if (const auto wave = readNumber (block, prefix + modulation::lfoWaveSuffix))
        lfo.waveform = waveformForSfzWave (*wave);
    readSteps (block, prefix, lfo);

    // Scale 0.5 with offset 0.5 maps the LFO's -1..1 onto 0..1: the unipolar form.
    auto scale = lfo.bipolar ? 1.0 : 0.5;
    auto offset = lfo.bipolar ? 0.0 : 0.5;
    scale = readNumber (block, prefix + modulation::lfoScaleSuffix).value_or (scale);
    offset = readNumber (block, prefix + modulation::lfoOffsetSuffix).value_or (offset);
    lfo.bipolar = ! (std::abs (scale - 0.5) <= 0.000001 && std::abs (offset - 0.5) <= 0.000001);
}

void RuntimeSettingsBlockReader::applyGlobalBlockSettings (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    readVolumeAndPan (block, settings);
    applyBendRangeOpcodes (block, settings);
}

void RuntimeSettingsBlockReader::applyGroupBlockSettings (const SfzBlock& block, GroupRuntimeSettings& settings,
                                                          bool writtenForOtherPlayers)
{
    // Other players' LFOs are read under the names of the LFOs they play on.
    const auto translated =
        writtenForOtherPlayers ? sfz::SfzStandardLfoTranslator::withNumberedLfos (block) : std::nullopt;
    if (! translated)
    {
        readGroupBlock (block, settings, writtenForOtherPlayers);
        return;
    }

    if (! sfz::SfzOpcodeReads::isRecording())
    {
        readGroupBlock (*translated, settings, writtenForOtherPlayers);
        return;
    }

    // The readers look the program's LFO names up in the copy; a file's own LFO of such a name is not
    // played by that, so only the other names read there count as used.
    std::vector<juce::String> used;
    {
        const sfz::SfzOpcodeReads::Recording copyReads;
        readGroupBlock (*translated, settings, writtenForOtherPlayers);
        for (const auto& opcode : block.opcodes)
        {
            const auto& name = opcode.name.text();
            const auto bytes = std::string_view (name.toRawUTF8(), name.getNumBytesAsUTF8());
            if (! sfz::SfzStandardLfoTranslator::isNumberedLfoOpcode (bytes) && copyReads.wasRead (bytes))
                used.push_back (name);
        }
    }

    for (const auto& name : used)
        sfz::SfzOpcodeReads::note (name);
}

void RuntimeSettingsBlockReader::readGroupBlock (const SfzBlock& block, GroupRuntimeSettings& settings,
                                                 bool writtenForOtherPlayers)
{
    // The order matters: later steps override earlier ones, and the modulation amounts are read
    // relative to the levels, filters, envelopes and LFOs read before them.
    settings.selectedFilterIndex = selectedFilterIndexFromOrder (block);
    readTriggerAndRanges (block, settings);
    readLevels (block, settings);
    applyBendRangeOpcodes (block, settings);
    readPortamento (block, settings);
    if (! writtenForOtherPlayers)
        readRepeat (block, settings);
    readVoicing (block, settings);
    readFilter (block, names::filter1Opcodes, settings.filters[0]);
    readFilter (block, names::filter2Opcodes, settings.filters[1]);
    readEnvelopes (block, settings, writtenForOtherPlayers);
    switchOnConfiguredFilters (settings);
    readLfos (block, settings);
    sfz::SfzModulationStandardOpcodeMapper::readMatrix (block, settings, writtenForOtherPlayers);
    readPortamentoTimeRoutes (block, settings);
}
} // namespace velmora::engine
