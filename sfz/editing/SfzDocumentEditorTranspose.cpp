#include "sfz/editing/SfzDocumentEditor.h"

#include "sfz/document/SfzValueParsers.h"
#include "sfz/editing/SfzGroupMembership.h"

#include <algorithm>
#include <optional>

namespace velmora::sfz
{
namespace
{
// Key ends as a header or region sets them; unset means 0 (low) and 127 (high).
struct KeyRangeBoundary
{
    std::optional<int> low, high;

    int lowOrDefault() const noexcept { return low.value_or (0); }
    int highOrDefault() const noexcept { return high.value_or (127); }
};

struct VelocityRange
{
    std::optional<int> low, high;
};

// The opcodes of one block apply in their order, so a later "lokey" wins over an earlier "key".
void applyKeyOpcodes (const SfzBlock& block, KeyRangeBoundary& boundary, bool lowEnd = true, bool highEnd = true)
{
    for (const auto& opcode : block.opcodes)
    {
        const auto isKey = opcode.name == "key";
        const auto setsLow = lowEnd && (isKey || opcode.name == "lokey");
        const auto setsHigh = highEnd && (isKey || opcode.name == "hikey");
        if (! setsLow && ! setsHigh)
            continue;

        if (const auto note = parseMidiNote (opcode.value))
        {
            if (setsLow)
                boundary.low = *note;
            if (setsHigh)
                boundary.high = *note;
        }
    }
}

void applyVelocityOpcodes (const SfzBlock& block, VelocityRange& range)
{
    for (const auto& opcode : block.opcodes)
    {
        if (opcode.name != "lovel" && opcode.name != "hivel")
            continue;

        if (const auto value = parseInteger (opcode.value))
            (opcode.name == "lovel" ? range.low : range.high) = std::clamp (*value, 0, 127);
    }
}

template <typename Range>
Range inheritedFrom (const Range& group, const Range& global)
{
    return { group.low ? group.low : global.low, group.high ? group.high : global.high };
}

struct TargetKeyRangeBlock
{
    std::size_t blockIndex = 0;
    KeyRangeBoundary inherited;
};

// The regions that hold the lowest low key and the highest high key of one velocity layer.
struct KeyRangeEnvelope
{
    std::vector<std::size_t> lowRegions, highRegions; // indices into the target list
    int lowestKey = 0;
    int highestKey = 127;
};

struct VelocityKeyRangeEnvelope
{
    int velocityLow = 0;
    int velocityHigh = 127;
    KeyRangeEnvelope keys;
};

void includeKeyRangeBoundary (KeyRangeEnvelope& envelope, std::size_t target, const KeyRangeBoundary& boundary)
{
    const auto low = boundary.lowOrDefault();
    const auto high = boundary.highOrDefault();

    if (envelope.lowRegions.empty() || low < envelope.lowestKey)
    {
        envelope.lowRegions = { target };
        envelope.lowestKey = low;
    }
    else if (low == envelope.lowestKey)
    {
        envelope.lowRegions.push_back (target);
    }

    if (envelope.highRegions.empty() || high > envelope.highestKey)
    {
        envelope.highRegions = { target };
        envelope.highestKey = high;
    }
    else if (high == envelope.highestKey)
    {
        envelope.highRegions.push_back (target);
    }
}

VelocityKeyRangeEnvelope& findOrAddLayer (std::vector<VelocityKeyRangeEnvelope>& layers, int low, int high)
{
    for (auto& layer : layers)
        if (layer.velocityLow == low && layer.velocityHigh == high)
            return layer;

    auto& layer = layers.emplace_back();
    layer.velocityLow = low;
    layer.velocityHigh = high;
    return layer;
}
} // namespace

void SfzDocumentEditor::transposeKeyOpcodes (SfzBlock& block, int shift)
{
    for (const auto* name : { "key", "lokey", "hikey", "pitch_keycenter" })
    {
        if (! block.hasOpcode (name))
            continue;

        if (const auto note = parseMidiNote (block.getLastOpcodeValue (name)))
            block.setOpcode (name, juce::String (std::clamp (*note + shift, 0, 127)));
    }
}

void SfzDocumentEditor::bakeGroupMappingTranspose (SfzDocument& document, const juce::String& runtimeName,
                                                   int transpose) const
{
    const auto shift = -std::clamp (transpose, -24, 24);
    const auto name = runtimeName.trim();
    if (shift == 0 || name.isEmpty() || document.blocks.empty())
        return;

    normaliseRegionLabelGroups (document);

    SfzGroupMembership membership (name);
    KeyRangeBoundary globalKeys, groupKeys;
    VelocityRange globalVelocity, groupVelocity;
    std::vector<TargetKeyRangeBlock> targets;
    std::vector<VelocityKeyRangeEnvelope> layers;

    for (std::size_t i = 0; i < document.blocks.size(); ++i)
    {
        const auto& block = document.blocks[i];
        switch (block.type)
        {
            case SfzHeaderType::global:
                applyKeyOpcodes (block, globalKeys);
                applyVelocityOpcodes (block, globalVelocity);
                break;

            case SfzHeaderType::group:
                groupKeys = {};
                groupVelocity = {};
                applyKeyOpcodes (block, groupKeys);
                applyVelocityOpcodes (block, groupVelocity);
                membership.enterGroup (block);
                break;

            case SfzHeaderType::region:
            {
                if (! membership.contains (block))
                    break;

                const auto inheritedKeys = inheritedFrom (groupKeys, globalKeys);
                auto keys = inheritedKeys;
                applyKeyOpcodes (block, keys);

                auto velocity = inheritedFrom (groupVelocity, globalVelocity);
                applyVelocityOpcodes (block, velocity);

                auto& layer = findOrAddLayer (layers, velocity.low.value_or (0), velocity.high.value_or (127));
                includeKeyRangeBoundary (layer.keys, targets.size(), keys);
                targets.push_back ({ i, inheritedKeys });
                break;
            }

            case SfzHeaderType::control:
            case SfzHeaderType::unknown:
            default:
                break;
        }
    }

    for (const auto& target : targets)
        transposeKeyOpcodes (document.blocks[target.blockIndex], shift);

    // An edge region is stretched back only while its shifted range stays non-empty.
    for (const auto& layer : layers)
    {
        for (const auto index : layer.keys.lowRegions)
        {
            const auto& target = targets[index];
            auto& region = document.blocks[target.blockIndex];
            auto current = target.inherited;
            applyKeyOpcodes (region, current, false, true);
            if (layer.keys.lowestKey <= current.highOrDefault())
                region.setOpcode ("lokey", juce::String (std::clamp (layer.keys.lowestKey, 0, 127)));
        }

        for (const auto index : layer.keys.highRegions)
        {
            const auto& target = targets[index];
            auto& region = document.blocks[target.blockIndex];
            auto current = target.inherited;
            applyKeyOpcodes (region, current, true, false);
            if (current.lowOrDefault() <= layer.keys.highestKey)
                region.setOpcode ("hikey", juce::String (std::clamp (layer.keys.highestKey, 0, 127)));
        }
    }
}
} // namespace velmora::sfz
