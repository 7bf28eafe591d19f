/*
 * Turns groups tied by a pair of legacy opcodes into linked sequential round-robin families, and
 * tells whether a table edit moves a round-robin position. The conversion first collects group
 * numbers by family name from the document, then builds a tone structure from that document and
 * checks each family against it. Families that pass are linked and positioned in the structure
 * alone. The document is written once at the end, from that structure, so a run that links nothing
 * leaves it unchanged.
 */
#include "engine/editing/LegacyRoundRobinFamilies.h"

#include "sfz/import/SfzToneImportPolicy.h"
#include "sfz/opcodes/SfzRoundRobinDocumentWriter.h"

#include <algorithm>
#include <map>

namespace velmora::engine
{
namespace
{
// Treats 0 and negative positions as 1, so an unset position and an explicit first step compare as
// equal.
int countedPosition (int position)
{
    return std::max (position, 1);
}

struct Family
{
    juce::StringArray copies;
    // Grows together with copies, so entry i is the number of the group that first carried copy i.
    std::vector<int> groupNumbers;
};

// The round-robin position a group takes in its family, or 0 when it cannot be one step of it.
int getFamilyPosition (const ToneGroupStructure& group)
{
    // A group that is already linked or has several lanes cannot serve as a single step. Without
    // lanes it counts as step 1 if it has regions; with one lane it must be sequential and have no
    // regions beside it.
    if (group.linkId.isNotEmpty() || group.lanes.size() > 1)
        return 0;
    if (group.lanes.empty())
        return group.regions.empty() ? 0 : 1;
    if (! group.regions.empty() || group.lanes.front().kind != RoundRobinKind::sequential)
        return 0;
    return countedPosition (group.lanes.front().position);
}
} // namespace

bool LegacyRoundRobinFamilies::changesRoundRobinPosition (const PlaybackInstrument* instrument,
                                                          const std::vector<RegionEditState>& edits)
{
    if (instrument == nullptr || instrument->structure.mode != InstrumentPlaybackMode::tone)
        return false;

    const auto& rows = instrument->structure.regions;
    for (const auto& edit : edits)
        if (edit.regionIndex >= 0 && edit.regionIndex < static_cast<int> (rows.size()) &&
            countedPosition (edit.roundRobinPosition) !=
                countedPosition (rows[(std::size_t) edit.regionIndex].roundRobinPosition))
            return true;

    return false;
}

bool LegacyRoundRobinFamilies::linkFamilies (sfz::SfzDocument& document)
{
    std::map<juce::String, Family> families; // juce::String orders by plain comparison
    int groupNumber = 0;
    for (const auto& block : document.blocks)
    {
        if (block.type != sfz::SfzHeaderType::group)
            continue;

        // Counts headers outside families too, since the number is later matched against a tone
        // group's sourceIndex.
        ++groupNumber;
        const auto name = block.getLastOpcodeValue ("brevont_rr_family").trim();
        const auto copy = block.getLastOpcodeValue ("brevont_rr_copy").trim();
        if (name.isEmpty() || copy.isEmpty())
            continue;

        auto& family = families[name];
        // When a copy value repeats within a family, only the first group with it joins.
        if (! family.copies.contains (copy))
        {
            family.copies.add (copy);
            family.groupNumbers.push_back (groupNumber);
        }
    }

    if (families.empty())
        return false;

    auto structure = sfz::SfzToneImportPolicy().createPlan (document).structure;
    bool linked = false;
    for (const auto& [name, family] : families)
    {
        if (family.groupNumbers.size() < 2)
            continue;

        std::vector<int> positions;
        for (const auto number : family.groupNumbers)
        {
            const auto group =
                std::find_if (structure.toneGroups.begin(), structure.toneGroups.end(),
                              [number] (const ToneGroupStructure& g) { return g.sourceIndex == number; });
            const auto position = group != structure.toneGroups.end() ? getFamilyPosition (*group) : 0;
            // Stopping early leaves positions shorter than groupNumbers, which the size test below
            // turns into a rejection.
            if (position == 0)
                break;
            positions.push_back (position);
        }

        // Sorts a copy, because positions must keep the family's group order for the moves further
        // down. Positions 2, 1 sort to 1, 2 and pass; 1, 3 fails at the second entry, and two
        // groups without lanes give 1, 1 and fail there too.
        auto sorted = positions;
        std::sort (sorted.begin(), sorted.end());
        bool isOneToN = sorted.size() == family.groupNumbers.size();
        for (std::size_t i = 0; isOneToN && i < sorted.size(); ++i)
            isOneToN = sorted[i] == static_cast<int> (i) + 1;

        // Linking is tried only after the position check has passed, as it works on the structure
        // shared by all families.
        if (! isOneToN || ! structure.linkToneGroups (family.groupNumbers, RoundRobinKind::sequential))
            continue;

        // The first region of each group, taken before any move: a move can hand lanes between groups.
        std::vector<int> firstRegions;
        for (const auto number : family.groupNumbers)
            for (const auto& group : structure.toneGroups)
                if (group.sourceIndex == number && ! group.lanes.empty() && ! group.lanes.front().regions.empty())
                {
                    firstRegions.push_back (static_cast<int> (group.lanes.front().regions.front().regionIndex));
                    break;
                }

        for (std::size_t i = 0; i < firstRegions.size() && i < positions.size(); ++i)
            structure.setLinkedToneRoundRobinPosition (firstRegions[i], positions[i]);
        linked = true;
    }

    if (linked)
        sfz::SfzRoundRobinDocumentWriter::canonicalise (document, structure, false);
    return linked;
}
} // namespace velmora::engine
