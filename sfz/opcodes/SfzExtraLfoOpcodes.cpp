#include "sfz/opcodes/SfzExtraLfoOpcodes.h"

#include "sfz/document/SfzOpcodeNumberFormat.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/RuntimeSettingsBlockReader.h"
#include "sfz/opcodes/SfzLfoControllerFormCodec.h"
#include "sfz/opcodes/SfzModulationOpcodeMapper.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"

#include <algorithm>
#include <array>

namespace velmora::sfz
{
namespace
{
namespace names = modulation_opcodes;
using Parameter = LfoControlledParameter;
using Codec = SfzLfoControllerFormCodec;

constexpr int firstExtraNumber = names::numLfos + 1; // "brevont_lfo06"
constexpr int lastExtraNumber = names::numLfos + ExtraLfoSet::maxLfos;
constexpr std::string_view stem = "brevont_lfo";

// The depths an extra LFO states in the units of the five's matrices, by the name after its prefix.
struct Depth
{
    const char* name;
    Parameter parameter;
    float ExtraLfoSettings::*single;
    std::array<float, 2> ExtraLfoSettings::*pair;
    int index;
};

constexpr std::array<Depth, 7> depths{ {
    { "pitch", Parameter::pitch, &ExtraLfoSettings::pitchCents, nullptr, 0 },
    { "volume", Parameter::volume, &ExtraLfoSettings::volumeDb, nullptr, 0 },
    { "pan", Parameter::pan, &ExtraLfoSettings::pan, nullptr, 0 },
    { "cutoff", Parameter::cutoff, nullptr, &ExtraLfoSettings::cutoffCents, 0 },
    { "cutoff2", Parameter::cutoff2, nullptr, &ExtraLfoSettings::cutoffCents, 1 },
    { "resonance", Parameter::resonance, nullptr, &ExtraLfoSettings::resonanceDb, 0 },
    { "resonance2", Parameter::resonance2, nullptr, &ExtraLfoSettings::resonanceDb, 1 },
} };

float& depthField (ExtraLfoSettings& lfo, const Depth& depth)
{
    return depth.single != nullptr ? lfo.*depth.single : (lfo.*depth.pair)[(size_t) depth.index];
}

float depthValue (const ExtraLfoSettings& lfo, const Depth& depth)
{
    return depth.single != nullptr ? lfo.*depth.single : (lfo.*depth.pair)[(size_t) depth.index];
}

// The two digits after "brevont_lfo" and what follows their underscore, or -1.
int numberOf (std::string_view name, std::string_view& rest)
{
    if (name.substr (0, stem.size()) != stem || name.size() < stem.size() + 3 || name[stem.size() + 2] != '_')
        return -1;
    const auto tens = name[stem.size()], units = name[stem.size() + 1];
    if (tens < '0' || tens > '9' || units < '0' || units > '9')
        return -1;
    rest = name.substr (stem.size() + 3);
    return (tens - '0') * 10 + (units - '0');
}

// The LFO number a rest "freq_lfoNN_hz" swings the rate of, or -1.
int swungNumberOf (std::string_view rest)
{
    constexpr std::string_view head = "freq_lfo", tail = "_hz";
    if (rest.size() != head.size() + 2 + tail.size() || rest.substr (0, head.size()) != head ||
        rest.substr (head.size() + 2) != tail)
        return -1;
    const auto tens = rest[head.size()], units = rest[head.size() + 1];
    if (tens < '0' || tens > '9' || units < '0' || units > '9')
        return -1;
    return (tens - '0') * 10 + (units - '0');
}

bool isExtraNumber (int number)
{
    return number >= firstExtraNumber && number <= lastExtraNumber;
}

// The extra LFO (0..) an opcode belongs to: its own, or the one a swing of the five moves; -1 for none.
int extraIndexOf (std::string_view name)
{
    std::string_view rest;
    const auto number = numberOf (name, rest);
    if (isExtraNumber (number))
        return number - firstExtraNumber;
    if (number >= 1 && number <= names::numLfos)
        if (const auto swung = swungNumberOf (rest); isExtraNumber (swung))
            return swung - firstExtraNumber;
    return -1;
}

void readHz (const SfzBlock& block, const juce::String& name, float& field)
{
    if (const auto* opcode = block.findLastOpcode (name))
        if (const auto hz = parseFiniteDouble (opcode->value))
            field = (float) std::clamp (*hz, -100.0, 100.0);
}

void writeIfSet (SfzBlock& block, const juce::String& name, float value)
{
    if (value != 0.0f)
        block.setOpcode (name, formatModulationOpcodeNumber ((double) value, 6));
}
} // namespace

juce::String SfzExtraLfoOpcodes::prefix (int extraIndex)
{
    return "brevont_" + names::lfoPrefix (names::numLfos + extraIndex);
}

bool SfzExtraLfoOpcodes::isExtraLfoOpcode (std::string_view name)
{
    return extraIndexOf (name) >= 0;
}

ExtraLfoSetId SfzExtraLfoOpcodes::read (const SfzBlock& block, ExtraLfoSetId from)
{
    std::array<bool, ExtraLfoSet::maxLfos> stated{};
    for (const auto& opcode : block.opcodes)
    {
        const auto& name = opcode.name.text();
        if (const auto k = extraIndexOf ({ name.toRawUTF8(), name.getNumBytesAsUTF8() }); k >= 0)
            stated[(size_t) k] = true;
    }
    if (std::none_of (stated.begin(), stated.end(), [] (bool s) { return s; }))
        return from;

    const auto* base = ExtraLfoSets::find (from);
    auto set = base != nullptr ? *base : ExtraLfoSet{};
    for (int k = 0; k < ExtraLfoSet::maxLfos; ++k)
    {
        if (! stated[(size_t) k])
            continue;

        auto& extra = set.lfos[(size_t) k];
        const auto lfoPrefix = prefix (k);
        engine::RuntimeSettingsBlockReader::readLfoParameters (block, lfoPrefix, extra.lfo);
        Codec::readExtra (block, lfoPrefix, extra.lfo);
        for (const auto& depth : depths)
            if (const auto* opcode = block.findLastOpcode (lfoPrefix + "_" + depth.name))
                if (const auto value = parseFiniteDouble (opcode->value))
                {
                    const auto limit = Codec::limitOf (depth.parameter);
                    depthField (extra, depth) = (float) std::clamp (*value, -limit, limit);
                }

        const auto own = names::numLfos + k;
        for (int target = 0; target < ExtraLfoSettings::numRateTargets; ++target)
            if (target != own)
                readHz (block, names::lfoRateSwingHzOpcode (own, target), extra.rateSwingHz[(size_t) target]);
        for (int source = 0; source < LfoSettings::numRateTargets; ++source)
            readHz (block, names::lfoRateSwingHzOpcode (source, own), extra.rateSwingFromHz[(size_t) source]);

        set.numLfos = std::max (set.numLfos, k + 1);
    }
    return ExtraLfoSets::add (set);
}

void SfzExtraLfoOpcodes::write (SfzBlock& block, ExtraLfoSetId id)
{
    block.removeOpcodesIf ([] (std::string_view name) { return isExtraLfoOpcode (name); });
    const auto* set = ExtraLfoSets::find (id);
    if (set == nullptr)
        return;

    for (int k = 0; k < std::min (set->numLfos, ExtraLfoSet::maxLfos); ++k)
    {
        const auto& extra = set->lfos[(size_t) k];
        const auto lfoPrefix = prefix (k);
        SfzModulationOpcodeMapper::writeLfoShape (block, lfoPrefix, extra.lfo);
        Codec::writeExtra (block, lfoPrefix, extra.lfo);
        SfzModulationOpcodeMapper::writeLfoVoiceAmounts (block, lfoPrefix, extra.lfo);
        for (const auto& depth : depths)
            writeIfSet (block, lfoPrefix + "_" + depth.name, depthValue (extra, depth));

        const auto own = names::numLfos + k;
        for (int target = 0; target < ExtraLfoSettings::numRateTargets; ++target)
            writeIfSet (block, names::lfoRateSwingHzOpcode (own, target), extra.rateSwingHz[(size_t) target]);
        for (int source = 0; source < LfoSettings::numRateTargets; ++source)
            writeIfSet (block, names::lfoRateSwingHzOpcode (source, own), extra.rateSwingFromHz[(size_t) source]);
    }
}
} // namespace velmora::sfz
