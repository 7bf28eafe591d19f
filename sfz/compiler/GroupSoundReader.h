#pragma once

#include "sfz/compiler/EffectiveRegion.h"
#include "sfz/compiler/RegionOpcodeLevels.h"
#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"

#include <array>

namespace velmora::sfz::compiler_detail
{
// Filters and envelopes depend on the group map alone, so they are worked out once per group header
// instead of once per region.
struct GroupSound
{
    juce::String groupId;
    juce::String groupLabel;
    FlexEnvelopeSettings ampEnvelope;
    std::array<FlexEnvelopeSettings, EffectiveRegion::numFilters> filterEnvelopes{};
    std::array<FilterSettings, EffectiveRegion::numFilters> filters{};

    // What a region's own SFZ v1 envelope opcodes are layered over: the global map's envelope opcodes
    // and the whole group map, and whether the group's numbered envelopes (which win) are there.
    SfzBlock globalGenerators, groupScope;
    bool groupHasAmpEnvelope = false, groupHasFilterEnvelope = false;
    // How those SFZ v1 envelopes are shaped: as other players shape them in a file written for them.
    envelope_generator_opcodes::Shapes generatorShapes = envelope_generator_opcodes::Shapes::programCurves;
};

GroupSound readGroupSound (const LevelMap& global, const LevelMap& group,
                           envelope_generator_opcodes::Shapes generatorShapes);

// The SFZ v1 envelopes of the layers, where the group has no numbered envelope of its own.
void readEnvelopeGenerators (const GroupSound& sound, const SfzBlock* region,
                             FlexEnvelopeSettings& ampEnvelope, FlexEnvelopeSettings& filterEnvelope,
                             FilterSettings& filter);

// What a group starts from: its master's opcodes, except the label, which names one group alone.
LevelMap groupScopeOf (const LevelMap& master);
} // namespace velmora::sfz::compiler_detail
