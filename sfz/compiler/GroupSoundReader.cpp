#include "sfz/compiler/GroupSoundReader.h"

#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"

#include <algorithm>

namespace velmora::sfz::compiler_detail
{
namespace generators = envelope_generator_opcodes;

namespace
{
double readCutoffHz (const LevelMap& group, const juce::String& name)
{
    const auto value = readFiniteFrom (group, viewOf (name));
    return value ? runtime_opcodes::cutoffHzFromOpcodeValue (*value) : 20000.0;
}

SfzBlock generatorOpcodesOf (const LevelMap& map)
{
    SfzBlock block;
    block.type = SfzHeaderType::global;
    for (const auto& names : generators::opcodeNames)
        for (const auto* name : names)
            if (name != nullptr)
                if (const auto* value = findIn (map, name))
                    block.setOpcode (name, *value);

    return block;
}
} // namespace

void readEnvelopeGenerators (const GroupSound& sound, const SfzBlock* region,
                             FlexEnvelopeSettings& ampEnvelope, FlexEnvelopeSettings& filterEnvelope,
                             FilterSettings& filter)
{
    if (! sound.groupHasAmpEnvelope)
        generators::read ({ &sound.globalGenerators, &sound.groupScope, region }, generators::amplitude, ampEnvelope,
                          nullptr, sound.generatorShapes);

    if (! sound.groupHasFilterEnvelope &&
        generators::read ({ &sound.globalGenerators, &sound.groupScope, region }, generators::filter, filterEnvelope,
                          &filter.depth, sound.generatorShapes))
        runtime_opcodes::switchOnConfiguredFilter (filter);
}

GroupSound readGroupSound (const LevelMap& global, const LevelMap& group, generators::Shapes generatorShapes)
{
    GroupSound sound;
    sound.generatorShapes = generatorShapes;
    sound.groupLabel = valueIn (group, "group_label").trim();

    const juce::String suffixes[] = { "", "2" };
    for (int i = 0; i < EffectiveRegion::numFilters; ++i)
    {
        const auto& suffix = suffixes[i];
        auto& filter = sound.filters[(size_t) i];
        filter.type = runtime_opcodes::parseFilterTypeWord (valueIn (group, viewOf ("fil" + suffix + "_type")));
        filter.cutoff = readCutoffHz (group, "cutoff" + suffix);
        filter.resonance = std::clamp (readFiniteFrom (group, viewOf ("resonance" + suffix)).value_or (0.0), 0.0, 40.0);
        filter.depth = 0.0;
    }

    SfzBlock scratch;
    scratch.type = SfzHeaderType::group;
    for (const auto& [name, value] : group)
        scratch.setOpcode (name, value);

    using Codec = SfzFlexEnvelopeOpcodeCodec;
    Codec::read (scratch, { 1, Codec::amplitude, 100.0 }, sound.ampEnvelope, nullptr);
    Codec::read (scratch, { 2, Codec::cutoff, 0.0 }, sound.filterEnvelopes[0], &sound.filters[0].depth);
    Codec::read (scratch, { 3, Codec::cutoff2, 0.0 }, sound.filterEnvelopes[1], &sound.filters[1].depth);

    sound.groupHasAmpEnvelope = Codec::contains (scratch, 1);
    sound.groupHasFilterEnvelope = Codec::contains (scratch, 2);
    sound.globalGenerators = generatorOpcodesOf (global);
    sound.groupScope = std::move (scratch);
    readEnvelopeGenerators (sound, nullptr, sound.ampEnvelope, sound.filterEnvelopes[0], sound.filters[0]);

    // A group that shapes its cutoff in any way but names no filter type gets the usual low-pass.
    for (auto& filter : sound.filters)
        runtime_opcodes::switchOnConfiguredFilter (filter);

    return sound;
}

LevelMap groupScopeOf (const LevelMap& master)
{
    auto scope = master;
    scope.erase (juce::String ("group_label"));
    return scope;
}
} // namespace velmora::sfz::compiler_detail
