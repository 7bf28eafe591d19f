#include "sfz/opcodes/SfzCcConditionTranslator.h"

#include "sfz/document/SfzControllerSuffix.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <map>
#include <set>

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

// A "loccN" or "hiccN" opcode with N in 0..127; anything else ("locc", "locc128", "locc1a") is not one.
std::optional<ConditionOpcode> asConditionOpcode (const SfzOpcode& opcode)
{
    int controller = -1;
    if (parseControllerNumber (opcode.name, lowPrefix, controller))
        return ConditionOpcode{ controller, true };
    if (parseControllerNumber (opcode.name, highPrefix, controller))
        return ConditionOpcode{ controller, false };
    return std::nullopt;
}

void applyConditions (ConditionMap& map, const SfzBlock& block, bool fromGroup)
{
    for (const auto& opcode : block.opcodes)
    {
        const auto condition = asConditionOpcode (opcode);
        if (! condition.has_value())
            continue;

        const auto value = parseInteger (opcode.value);
        if (! value.has_value())
            continue;

        auto& entry = map.try_emplace (condition->controller).first->second;
        entry.controller = condition->controller;
        entry.fromGroup = fromGroup;
        (condition->isLow ? entry.low : entry.high) = std::clamp (*value, 0, maxValue);
    }
}

// The controller of the block's last condition opcode, whatever its value; -1 when it has none.
int findPrimaryController (const SfzBlock& block)
{
    int primary = -1;
    for (const auto& opcode : block.opcodes)
        if (const auto condition = asConditionOpcode (opcode))
            primary = condition->controller;
    return primary;
}

bool isFullRange (const Condition& condition) noexcept
{
    return condition.low == 0 && condition.high == maxValue;
}
} // namespace

std::optional<Condition> SfzCcConditionTranslator::getPrimaryBlockCondition (const SfzBlock& block)
{
    ConditionMap map;
    applyConditions (map, block, false);

    const auto found = map.find (findPrimaryController (block));
    if (found == map.end())
        return std::nullopt;

    auto condition = found->second;
    condition.low = std::min (found->second.low, found->second.high);
    condition.high = std::max (found->second.low, found->second.high);
    return condition;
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
    ConditionMap globalMap, groupMap;
    int regionOrdinal = 0;

    for (const auto& block : document.blocks)
    {
        switch (block.type)
        {
            case SfzHeaderType::global:
                applyConditions (globalMap, block, false);
                break;

            case SfzHeaderType::group:
                groupMap = globalMap;
                applyConditions (groupMap, block, true);
                break;

            case SfzHeaderType::region:
            {
                // A group whose copy was empty lets a later global header reach its regions.
                const auto inherited = groupMap.empty() ? globalMap : groupMap;
                auto regionMap = inherited;
                applyConditions (regionMap, block, false);

                const auto primary = findPrimaryController (block);
                std::set<int> named;
                for (const auto& opcode : block.opcodes)
                    if (const auto condition = asConditionOpcode (opcode))
                        named.insert (condition->controller);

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
                    const auto overridesRestriction = named.count (controller) != 0 &&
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

            case SfzHeaderType::control:
            case SfzHeaderType::unknown:
                break;
        }
    }

    return result;
}
} // namespace velmora::sfz
