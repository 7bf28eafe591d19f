/*
 * Takes listed groups out of an SFZ document and carries the group entries of a playback state
 * over to the numbering that results. A cleaned name list drives the block removal, which reports
 * the old numbers of the surviving headers. That list is the link to the second step: an old
 * number's place in it gives the new number. The structure handed to the state step must therefore
 * come from the document after the removal, and the number list from that same removal.
 */
#include "engine/editing/GroupRemoval.h"

#include "sfz/opcodes/SfzGroupIdentity.h"

#include <algorithm>

namespace velmora::engine
{
namespace
{
juce::String identityOf (int number)
{
    return sfz_group_identity::runtimeGroupPrefix + juce::String (number);
}

// The new identity number of a group named by an old one: its position among the kept groups, or 0.
int newNumberOf (int oldNumber, const std::vector<int>& kept)
{
    // With headers 1, 3 and 4 kept, old number 3 is found at offset 1 and becomes 2, while old
    // number 2 is not found and gives 0.
    const auto found = std::find (kept.begin(), kept.end(), oldNumber);
    return found != kept.end() ? static_cast<int> (found - kept.begin()) + 1 : 0;
}

bool namesIdentity (const ToneGroupStructure& group, int number)
{
    // The source index decides only for a group without runtime names; a group that has them must
    // match through its label or one of those names.
    if (group.sourceIndex == number && group.runtimeGroupNames.isEmpty())
        return true;
    if (sfz_group_identity::getGroupIndex (group.sourceLabel) == number)
        return true;
    for (const auto& name : group.runtimeGroupNames)
        if (sfz_group_identity::getGroupIndex (name) == number)
            return true;
    return false;
}

bool namesLabel (const ToneGroupStructure& group, const juce::String& label)
{
    return group.name.trim().equalsIgnoreCase (label) || group.sourceLabel.trim().equalsIgnoreCase (label) ||
           group.runtimeGroupNames.contains (label, true);
}

// The name a group of the new structure is known by for an old state name, or empty when it names none.
juce::String carriedName (const juce::String& name, const InstrumentStructure& after, const std::vector<int>& kept)
{
    const auto trimmed = name.trim();
    // An identity is settled by number alone and never falls through to the label search, so the
    // identity of a removed group ends as empty instead of sticking to some label.
    if (const auto oldNumber = sfz_group_identity::getGroupIndex (trimmed); oldNumber >= 1)
    {
        const auto newNumber = newNumberOf (oldNumber, kept);
        for (const auto& group : after.toneGroups)
            if (newNumber >= 1 && namesIdentity (group, newNumber))
                return identityOf (newNumber);
        return {};
    }

    for (const auto& group : after.toneGroups)
        if (trimmed.isNotEmpty() && namesLabel (group, trimmed))
            return name;
    return {};
}
} // namespace

juce::StringArray GroupRemoval::makeRemovalList (const juce::StringArray& names)
{
    juce::StringArray list;
    // The first spelling wins: " Lead " followed by "lead" leaves the single entry "Lead".
    for (const auto& name : names)
        if (const auto trimmed = name.trim(); trimmed.isNotEmpty() && ! list.contains (trimmed, true))
            list.add (trimmed);
    return list;
}

bool GroupRemoval::removeGroupBlocks (sfz::SfzDocument& document, const juce::StringArray& removalList,
                                      std::vector<int>& keptGroupNumbers)
{
    keptGroupNumbers.clear();
    int groupNumber = 0;
    juce::String currentLabel;
    bool removedAny = false;

    std::vector<sfz::SfzBlock> kept;
    kept.reserve (document.blocks.size());
    for (auto& block : document.blocks)
    {
        const auto isGroup = block.type == sfz::SfzHeaderType::group;
        if (! isGroup && block.type != sfz::SfzHeaderType::region)
        {
            // Blocks other than groups and regions stay and leave the current number and label as
            // they are.
            kept.push_back (std::move (block));
            continue;
        }

        // Captures by reference, so each call tests the number reached by then, including the
        // increment just below. Regions ahead of the first header see 0 and cannot match an
        // identity.
        const auto identityRemoved = [&]
        { return groupNumber >= 1 && removalList.contains (identityOf (groupNumber), true); };
        if (isGroup)
        {
            // Removed headers are counted too, because the identities in the list refer to the
            // numbering before the removal.
            ++groupNumber;
            currentLabel = block.getLastOpcodeValue ("group_label").trim();
            if (! identityRemoved() && ! removalList.contains (currentLabel, true))
                keptGroupNumbers.push_back (groupNumber);
        }

        // A region's own label takes precedence over the one inherited from its header.
        const auto label =
            block.hasOpcode ("group_label") ? block.getLastOpcodeValue ("group_label").trim() : currentLabel;
        if (identityRemoved() || (label.isNotEmpty() && removalList.contains (label, true)))
        {
            removedAny = true;
            continue;
        }
        kept.push_back (std::move (block));
    }

    document.blocks = std::move (kept);
    return removedAny;
}

std::shared_ptr<GroupPlaybackState> GroupRemoval::renumberState (const GroupPlaybackState& before,
                                                                 const InstrumentStructure& after,
                                                                 const std::vector<int>& keptGroupNumbers)
{
    auto state = std::make_shared<GroupPlaybackState> (before);
    // Starting from a full copy keeps the other settings; just these two lists are emptied and
    // refilled from the old state.
    state->groupSettings.clear();
    state->disabledGroups.clear();

    for (const auto& entry : before.groupSettings)
        if (const auto name = carriedName (entry.groupName, after, keptGroupNumbers); name.isNotEmpty())
            state->groupSettings.push_back ({ name, entry.settings, entry.explicitlySet });

    // Switched-off names are compared ignoring case, the identity prefix too.
    const juce::String prefix (sfz_group_identity::runtimeGroupPrefix);
    for (auto disabled : before.disabledGroups)
    {
        disabled = disabled.trim();
        if (disabled.startsWithIgnoreCase (prefix))
            disabled = prefix + disabled.substring (prefix.length());
        // Two old names can end as the same one, so the result is added without repeats, ignoring
        // case.
        if (const auto name = carriedName (disabled, after, keptGroupNumbers); name.isNotEmpty())
            state->disabledGroups.addIfNotAlreadyThere (name, true);
    }

    return state;
}
} // namespace velmora::engine
