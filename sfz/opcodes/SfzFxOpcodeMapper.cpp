#include "sfz/opcodes/SfzFxOpcodeMapper.h"

#include "fx/FxParameterTables.h"
#include "fx/FxSlotDefaults.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzUnitClamp.h"
#include "sfz/document/SfzValueParsers.h"

#include <array>

namespace velmora::sfz
{
namespace
{
constexpr std::array<const char*, 3> rackPrefixes{ "brevont_send_fx", "brevont_group_fx", "brevont_master_fx" };

bool isKnownRack (fx::RackType rack) noexcept
{
    return static_cast<std::size_t> (rack) < rackPrefixes.size();
}

template <typename State>
auto& getSlot (State& state, fx::RackType rack, int slotIndex)
{
    return state.slots[static_cast<std::size_t> (fx::FxState::slotIndex (rack, slotIndex))];
}

// Every parameter id of every effect, each once: a slot that changes effect must lose the opcodes of the
// effect it held before, whichever that was.
const juce::StringArray& getAllParameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray result;
        for (auto type : fx::kEffectMenuOrder)
            for (const auto& row : fx::getParameterDefinitions (type))
                result.addIfNotAlreadyThere (row.id);
        return result;
    }();
    return ids;
}

// Whether the standard atoi of the text is non-zero: leading white space, an optional sign, then digits up
// to the first other character. Deciding on the first non-zero digit avoids atoi's overflow.
bool isNonZeroInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    if (*p == '+' || *p == '-')
        ++p;

    for (; *p >= '0' && *p <= '9'; ++p)
        if (*p != '0')
            return true;

    return false;
}

float readParameterValue (const juce::String& text, const fx::FxParameterDefinition& row)
{
    const auto value = parseFiniteDouble (text);
    if (! value.has_value())
        return row.defaultValue;

    return static_cast<float> (
        juce::jlimit (static_cast<double> (row.minimum), static_cast<double> (row.maximum), *value));
}

bool hasGroupRack (const SfzBlock& block)
{
    for (int slot = 0; slot < fx::FxState::numSlotsPerRack; ++slot)
        if (block.hasOpcode (getFxOpcode (fx::RackType::group, slot)))
            return true;

    return false;
}

juce::String getGroupKey (int groupOrdinal)
{
    return sfz_group_identity::runtimeGroupPrefix + juce::String (groupOrdinal);
}
} // namespace

juce::String getFxOpcode (fx::RackType rack, int slotIndex)
{
    if (! isKnownRack (rack))
        return {};

    return juce::String (rackPrefixes[static_cast<std::size_t> (rack)]) + juce::String (slotIndex + 1);
}

void writeRack (SfzBlock& block, fx::RackType rack, const fx::FxState& state)
{
    if (! isKnownRack (rack))
        return;

    for (int k = 0; k < fx::FxState::numSlotsPerRack; ++k)
    {
        const auto base = getFxOpcode (rack, k);
        const auto& slot = getSlot (state, rack, k);

        juce::StringArray parameterOpcodes;
        for (const auto& id : getAllParameterIds())
            parameterOpcodes.add (base + "_" + id);
        block.removeOpcodes (parameterOpcodes);

        if (slot.type == fx::EffectType::none)
        {
            block.removeOpcodes ({ base, base + "_amount", base + "_enabled" });
            continue;
        }

        block.setOpcode (base, fx::getEffectTypeName (slot.type));

        if (rack == fx::RackType::send)
        {
            block.removeOpcode (base + "_enabled");
            block.setOpcode (base + "_amount", formatFixed (static_cast<double> (clampUnit (slot.amount)) * 100.0, 2));
        }
        else
        {
            block.setOpcode (base + "_enabled", slot.enabled ? "1" : "0");
            block.removeOpcode (base + "_amount");
        }

        const auto rows = fx::getParameterDefinitions (slot.type);
        for (std::size_t i = 0; i < rows.size() && i < slot.params.size(); ++i)
            block.setOpcode (base + "_" + rows[i].id, formatFixed (static_cast<double> (slot.params[i]), 4));
    }
}

void readRack (const SfzBlock& block, fx::RackType rack, fx::FxState& state)
{
    if (! isKnownRack (rack))
        return;

    for (int k = 0; k < fx::FxState::numSlotsPerRack; ++k)
    {
        const auto base = getFxOpcode (rack, k);
        auto& slot = getSlot (state, rack, k);

        if (const auto* opcode = block.findLastOpcode (base))
            slot.type = fx::parseEffectTypeName (opcode->value.text().trim());

        if (rack != fx::RackType::send)
            if (const auto* opcode = block.findLastOpcode (base + "_enabled"))
                slot.enabled = isNonZeroInteger (opcode->value);

        slot.params = fx::getDefaultParameterValues (slot.type);
        const auto rows = fx::getParameterDefinitions (slot.type);
        for (std::size_t i = 0; i < rows.size() && i < slot.params.size(); ++i)
            if (const auto* opcode = block.findLastOpcode (base + "_" + rows[i].id))
                slot.params[i] = readParameterValue (opcode->value, rows[i]);

        if (rack == fx::RackType::send)
            if (const auto* opcode = block.findLastOpcode (base + "_amount"))
                if (const auto percent = parseFiniteDouble (opcode->value))
                    slot.amount = clampUnit (static_cast<float> (*percent / 100.0));
    }
}

void SfzFxOpcodeMapper::writeGroupFxState (SfzBlock& groupBlock, const fx::FxState& state)
{
    writeRack (groupBlock, fx::RackType::group, state);

    for (int k = 0; k < fx::FxState::numSlotsPerRack; ++k)
        if (getSlot (state, fx::RackType::group, k).type == fx::EffectType::none)
            groupBlock.setOpcode (getFxOpcode (fx::RackType::group, k), "none");
}

fx::GroupFxStateMap SfzFxOpcodeMapper::readGroupFxStates (const SfzDocument& document,
                                                          const InstrumentStructure& structure)
{
    fx::GroupFxStateMap byGroup;
    int groupOrdinal = 0;

    for (const auto& block : document.blocks)
    {
        if (block.type != SfzHeaderType::group)
            continue;

        ++groupOrdinal;
        if (! hasGroupRack (block))
            continue;

        fx::FxState state;
        readRack (block, fx::RackType::group, state);
        byGroup[getGroupKey (groupOrdinal)] = state;
    }

    // Without a group rack no note has one either.
    if (structure.mode == InstrumentPlaybackMode::tone || byGroup.empty())
        return byGroup;

    fx::GroupFxStateMap byNote;
    for (const auto& note : structure.drumNotes)
    {
        for (const auto& layer : note.layers)
        {
            std::vector<int> candidates{ layer.sourceIndex };
            candidates.insert (candidates.end(), layer.sourceIndices.begin(), layer.sourceIndices.end());

            const auto found =
                std::find_if (candidates.begin(), candidates.end(),
                              [&] (int ordinal) { return ordinal > 0 && byGroup.count (getGroupKey (ordinal)) != 0; });
            if (found != candidates.end())
            {
                byNote["note:" + juce::String (note.note)] = byGroup[getGroupKey (*found)];
                break;
            }
        }
    }

    return byNote;
}
} // namespace velmora::sfz
