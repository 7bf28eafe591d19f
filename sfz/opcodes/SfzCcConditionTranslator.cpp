#include "sfz/opcodes/SfzCcConditionTranslator.h"

#include "sfz/document/SfzControllerSuffix.h"
#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzGroupIdentity.h"

#include <algorithm>
#include <map>
#include <vector>

namespace velmora::sfz
{
namespace
{
using Condition = SfzCcConditionTranslator::Condition;
using ConditionMap = std::map<int, Condition>;

constexpr int maxValue = 127;

const juce::String lowPrefix ("locc");
const juce::String highPrefix ("hicc");

bool parseControllerNumber (const juce::String& name, const juce::String& prefix, int& controller)
{
    const auto number = parseControllerSuffix (name, prefix);
    if (! number.has_value())
        return false;

    controller = *number;
    return true;
}

struct ConditionOpcode
{
    int controller = -1;
    bool isLow = false;
};

// Whether the name can be a condition at all: after two ASCII characters, "cc" in any case and a
// digit. Most opcodes of a large instrument fail here, before the case-insensitive prefix comparison;
// a name that starts with other characters is left to that comparison.
bool mayBeCondition (const juce::String& name) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (name.toRawUTF8());

    if (bytes[0] == 0 || bytes[1] == 0)
        return false;

    if (bytes[0] >= 0x80 || bytes[1] >= 0x80)
        return true;

    const auto isC = [] (unsigned char c) { return c == 'c' || c == 'C'; };
    return isC (bytes[2]) && isC (bytes[3]) && bytes[4] >= '0' && bytes[4] <= '9';
}

// A "loccN" or "hiccN" opcode with N in 0..127; anything else ("locc", "locc128", "locc1a") is not one.
std::optional<ConditionOpcode> asConditionOpcode (const SfzOpcode& opcode)
{
    if (! mayBeCondition (opcode.name))
        return std::nullopt;

    int controller = -1;
    if (parseControllerNumber (opcode.name, lowPrefix, controller))
        return ConditionOpcode{ controller, true };
    if (parseControllerNumber (opcode.name, highPrefix, controller))
        return ConditionOpcode{ controller, false };
    return std::nullopt;
}

/** A block's condition opcodes in their order, each name read once. */
struct BlockCondition
{
    ConditionOpcode opcode;
    const juce::String* value = nullptr;
};

using BlockConditions = std::vector<BlockCondition>;

void collectConditions (const SfzBlock& block, BlockConditions& conditions)
{
    conditions.clear();

    for (const auto& opcode : block.opcodes)
        if (const auto condition = asConditionOpcode (opcode))
        {
            SfzOpcodeReads::note (opcode.name);
            conditions.push_back ({ *condition, &opcode.value.text() });
        }
}

// With replaceNamed (a file written for other players, layered as SFZ layers it) a controller the
// block names starts from the full range: the inner block's range replaces the outer one's.
void applyConditions (ConditionMap& map, const BlockConditions& conditions, bool fromGroup, bool replaceNamed = false)
{
    if (replaceNamed)
        for (const auto& [condition, text] : conditions)
            if (parseInteger (*text).has_value())
                map.erase (condition.controller);

    for (const auto& [condition, text] : conditions)
    {
        const auto value = parseInteger (*text);
        if (! value.has_value())
            continue;

        auto& entry = map.try_emplace (condition.controller).first->second;
        entry.controller = condition.controller;
        entry.fromGroup = fromGroup;
        (condition.isLow ? entry.low : entry.high) = std::clamp (*value, 0, maxValue);
    }
}

// The controller of the block's last condition opcode, whatever its value; -1 when it has none.
int findPrimaryController (const BlockConditions& conditions)
{
    return conditions.empty() ? -1 : conditions.back().opcode.controller;
}

bool namesController (const BlockConditions& conditions, int controller)
{
    return std::any_of (conditions.begin(), conditions.end(),
                        [controller] (const BlockCondition& condition)
                        { return condition.opcode.controller == controller; });
}

bool isFullRange (const Condition& condition) noexcept
{
    return condition.low == 0 && condition.high == maxValue;
}

// What a block's condition opcodes give one controller, from the full range, low and high in order.
std::optional<Condition> conditionOf (const BlockConditions& conditions, int controller)
{
    ConditionMap map;
    applyConditions (map, conditions, false);

    const auto found = map.find (controller);
    if (found == map.end())
        return std::nullopt;

    auto condition = found->second;
    condition.low = std::min (found->second.low, found->second.high);
    condition.high = std::max (found->second.low, found->second.high);
    return condition;
}
} // namespace

std::optional<Condition> SfzCcConditionTranslator::getPrimaryBlockCondition (const SfzBlock& block)
{
    BlockConditions conditions;
    collectConditions (block, conditions);
    return conditionOf (conditions, findPrimaryController (conditions));
}

std::optional<Condition> SfzCcConditionTranslator::getBlockCondition (const SfzBlock& block, int controller)
{
    BlockConditions conditions;
    collectConditions (block, conditions);
    return conditionOf (conditions, controller);
}

void SfzCcConditionTranslator::setPrimaryBlockCondition (SfzBlock& block, int controller, int low, int high)
{
    if (const auto primary = getPrimaryBlockCondition (block))
    {
        // Every spelling of the old controller goes, "locc007" as well as "locc7": a leftover would keep
        // restricting the regions next to the new condition.
        juce::StringArray doomed;
        for (const auto& opcode : block.opcodes)
            if (const auto condition = asConditionOpcode (opcode);
                condition && condition->controller == primary->controller)
                doomed.addIfNotAlreadyThere (opcode.name);

        block.removeOpcodes (doomed);
    }

    if ((unsigned) controller > (unsigned) maxValue)
        return;

    const juce::String number (controller);
    block.setOpcode (lowPrefix + number, juce::String (std::clamp (std::min (low, high), 0, maxValue)));
    block.setOpcode (highPrefix + number, juce::String (std::clamp (std::max (low, high), 0, maxValue)));
}

SfzCcConditionTranslator::Result SfzCcConditionTranslator::translate (const SfzDocument& document) const
{
    Result result;
    ConditionMap globalMap, masterMap, groupMap;
    BlockConditions blockConditions; // reused: most blocks have none, and none allocates then
    const auto layered = document.isWrittenForOtherPlayers();
    auto underMaster = false;
    int regionOrdinal = 0;

    result.regions.reserve ((size_t) std::count_if (document.blocks.begin(), document.blocks.end(),
                                                    [] (const SfzBlock& block)
                                                    { return block.type == SfzHeaderType::region; }));

    for (const auto& block : document.blocks)
    {
        switch (block.type)
        {
            case SfzHeaderType::global:
                // In a file written for other players a global header starts a new global scope.
                if (layered)
                    globalMap.clear();
                collectConditions (block, blockConditions);
                applyConditions (globalMap, blockConditions, false, layered);
                underMaster = false;
                break;

            case SfzHeaderType::group:
                collectConditions (block, blockConditions);
                groupMap = underMaster ? masterMap : globalMap;
                applyConditions (groupMap, blockConditions, true, layered);

                // The group's settings play one of its conditions as its layer; in a file written for
                // other players its others hold for each region as a region's own do.
                if (layered)
                {
                    const auto layer = findPrimaryController (blockConditions);
                    for (auto& [controller, condition] : groupMap)
                        condition.fromGroup = condition.fromGroup && controller == layer;
                }
                break;

            case SfzHeaderType::region:
            {
                collectConditions (block, blockConditions);

                // A group whose copy was empty lets a later global header reach its regions.
                const auto& inherited = ! groupMap.empty() ? groupMap : underMaster ? masterMap : globalMap;
                auto regionMap = inherited;
                applyConditions (regionMap, blockConditions, false, layered);

                const auto primary = findPrimaryController (blockConditions);

                const auto anyRestricting =
                    std::any_of (regionMap.begin(), regionMap.end(),
                                 [] (const auto& entry) { return ! isFullRange (entry.second); });

                RegionConditions region;
                region.regionIndex = regionOrdinal++;
                region.primaryController = primary;

                for (auto& [controller, condition] : regionMap)
                {
                    if (condition.high < condition.low)
                        std::swap (condition.low, condition.high);

                    const auto restricts = ! isFullRange (condition);
                    const auto inheritedEntry = inherited.find (controller);
                    const auto overridesRestriction = namesController (blockConditions, controller) &&
                                                      inheritedEntry != inherited.end() &&
                                                      ! isFullRange (inheritedEntry->second);

                    // A region that widens an inherited restriction to the full range removes it; a
                    // full-range condition of its own is kept only as the sole, primary one.
                    const auto keep =
                        overridesRestriction ? restricts : restricts || (controller == primary && ! anyRestricting);
                    if (keep)
                        region.conditions.push_back (condition);
                }

                result.hasConditions = result.hasConditions || ! region.conditions.empty();
                result.hasMultipleConditions = result.hasMultipleConditions || region.conditions.size() >= 2;
                result.regions.push_back (std::move (region));
                break;
            }

            case SfzHeaderType::unknown:
                // In a file written for other players a master's conditions hold for every region under
                // it, up to the next master or global, next to its groups' own: each region checks them.
                if (layered && sfz_group_identity::isMasterBlock (block))
                {
                    collectConditions (block, blockConditions);
                    masterMap = globalMap;
                    applyConditions (masterMap, blockConditions, false, layered);
                    underMaster = true;
                    groupMap.clear();
                }
                break;

            case SfzHeaderType::control:
                break;
        }
    }

    return result;
}
} // namespace velmora::sfz
