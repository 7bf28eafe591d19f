/*
 * Edits the round-robin families of tone groups and looks up region rows. Linking gathers and
 * checks the members before it writes anything, then settles their order and shared linkId, and
 * finally rewrites each group; moving a region's lane swaps two positions within its family. Both
 * edits end in updateLinkedLane, which derives a lane's name and random share from its position
 * and copies the position to the region rows it finds through findRegionRow. Members are tied
 * together by equal linkId text alone, so a family has no other record.
 */
#include "sfz/structure/InstrumentStructure.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace velmora
{
namespace
{
bool contains (const std::vector<int>& values, int value)
{
    return std::find (values.begin(), values.end(), value) != values.end();
}

bool holdsRegion (const RoundRobinLane& lane, int regionIndex)
{
    // Cast to unsigned, a negative index would become a huge block number, so -1 (a row without a
    // document block) is turned away first.
    if (regionIndex < 0)
        return false;

    const auto ref = RegionRef{ static_cast<std::uint32_t> (regionIndex) };
    return std::find (lane.regions.begin(), lane.regions.end(), ref) != lane.regions.end();
}

// A family member is either a plain group of unlaned regions or one non-empty lane and nothing else.
bool canJoinFamily (const ToneGroupStructure& group)
{
    if (group.lanes.empty())
        return ! group.regions.empty();

    return group.regions.empty() && group.lanes.size() == 1 && ! group.lanes.front().regions.empty();
}

// The group must already have a lane, because front() of an empty vector is undefined:
// linkToneGroups creates one beforehand and the position move skips groups without exactly one.
void updateLinkedLane (InstrumentStructure& structure, ToneGroupStructure& group, int position, int length,
                       RoundRobinKind kind)
{
    // A length of 0 or less can only come from a structure made elsewhere; it would make the random
    // range infinite or NaN.
    length = std::max (length, 1);

    auto& lane = group.lanes.front();
    lane.kind = kind;
    lane.position = position;
    lane.length = length;
    // Position 2 of 4 gets 0.25 to 0.5. A lane's high and the next lane's low come from the same
    // division, so the shares meet without gap or overlap.
    lane.randomLow = static_cast<double> (position - 1) / static_cast<double> (length);
    lane.randomHigh = static_cast<double> (position) / static_cast<double> (length);
    lane.name = "RR" + juce::String (position);

    for (const auto& ref : lane.regions)
        if (const auto row = structure.findRegionRow (ref); row >= 0)
            structure.regions[static_cast<std::size_t> (row)].roundRobinPosition = position;
}
} // namespace

bool InstrumentStructure::linkToneGroups (std::vector<int> sourceIndices, RoundRobinKind kind)
{
    if (mode != InstrumentPlaybackMode::tone)
        return false;

    juce::StringArray existingIds;
    for (const auto& group : toneGroups)
        if (group.linkId.isNotEmpty() && contains (sourceIndices, group.sourceIndex))
            existingIds.addIfNotAlreadyThere (group.linkId);

    std::vector<std::size_t> members;
    // Walking the tone groups rather than sourceIndices takes each group once, even if its index
    // is listed twice, and leaves the members in tone-group order.
    for (std::size_t i = 0; i < toneGroups.size(); ++i)
    {
        const auto& group = toneGroups[i];
        if (contains (sourceIndices, group.sourceIndex) ||
            (group.linkId.isNotEmpty() && existingIds.contains (group.linkId)))
            members.push_back (i);
    }

    // All members are checked before the first write, which is what leaves the structure unchanged
    // on false.
    for (auto i : members)
        if (! canJoinFamily (toneGroups[i]))
            return false;

    // A single member passes if it already carries a linkId, so a family of one can be linked
    // again, for example to change its kind.
    if (members.empty() || (members.size() < 2 && existingIds.isEmpty()))
        return false;

    juce::String linkId;
    if (existingIds.size() == 1)
    {
        linkId = existingIds[0];

        // The existing cycle is kept when no outsider joins. With a newcomer the members stay in
        // tone-group order, so lanes at positions 2 and 1 plus a new third group become 1, 2 and
        // 3.
        const auto allCarryId = std::all_of (members.begin(), members.end(),
                                             [&] (std::size_t i) { return toneGroups[i].linkId == linkId; });

        // A member that carries the id but has no lane has no position; it goes after the members
        // that have one, in tone-group order, so the cycle of the others stays as it was.
        const auto positionOf = [this] (std::size_t i)
        { return toneGroups[i].lanes.empty() ? INT_MAX : toneGroups[i].lanes.front().position; };

        if (allCarryId)
            std::stable_sort (members.begin(), members.end(),
                              [&] (std::size_t a, std::size_t b) { return positionOf (a) < positionOf (b); });
    }
    else
    {
        // Reached with no existing id or with several; merged families all move to the new id.
        linkId = juce::Uuid().toString();
    }

    const auto length = static_cast<int> (members.size());
    for (int i = 0; i < length; ++i)
    {
        auto& group = toneGroups[members[static_cast<std::size_t> (i)]];

        if (group.lanes.empty())
        {
            RoundRobinLane lane;
            lane.sourceLabel = group.sourceLabel;
            lane.sourceIndex = group.sourceIndex;
            lane.kind = kind;
            lane.regions = std::move (group.regions);
            // A moved-from vector has no guaranteed content, and a linked group must hold no
            // unlaned regions.
            group.regions.clear();
            group.lanes.push_back (std::move (lane));
        }

        group.linkId = linkId;
        updateLinkedLane (*this, group, i + 1, length, kind);
    }

    return true;
}

bool InstrumentStructure::setLinkedToneRoundRobinPosition (int regionIndex, int position)
{
    const auto found = std::find_if (toneGroups.begin(), toneGroups.end(),
                                     [regionIndex] (const ToneGroupStructure& group) {
                                         return group.linkId.isNotEmpty() && group.lanes.size() == 1 &&
                                                holdsRegion (group.lanes.front(), regionIndex);
                                     });
    if (found == toneGroups.end())
        return false;

    const auto foundIndex = static_cast<std::size_t> (found - toneGroups.begin());
    // The id, old position, length and kind are copies because the loop rewrites the found lane
    // while later members still need its former values.
    const auto linkId = found->linkId;
    const auto& foundLane = found->lanes.front();
    const auto oldPosition = foundLane.position;
    const auto length = std::max (foundLane.length, 1);
    const auto kind = foundLane.kind;
    const auto newPosition = position <= 0 ? 1 : std::min (position, length);

    for (std::size_t i = 0; i < toneGroups.size(); ++i)
    {
        auto& group = toneGroups[i];
        if (group.linkId != linkId || group.lanes.size() != 1)
            continue;

        // Moving position 1 to 3 in a cycle of three sends the lane at 3 to 1 and leaves 2 alone,
        // so no position is lost or doubled.
        auto memberPosition = group.lanes.front().position;
        if (i == foundIndex)
            memberPosition = newPosition;
        else if (memberPosition == newPosition)
            memberPosition = oldPosition;

        updateLinkedLane (*this, group, memberPosition, length, kind);
    }

    return true;
}

int InstrumentStructure::findRegionRow (RegionRef region) const noexcept
{
    // Compared in 64 bits, so an unsigned block number above the int range does not wrap to a
    // negative one.
    const auto target = static_cast<std::int64_t> (region.regionIndex);
    const auto blockOf = [this] (std::size_t row)
    {
        const auto block = regions[row].regionBlockIndex;
        return block >= 0 ? static_cast<std::int64_t> (block) : static_cast<std::int64_t> (row);
    };

    // The compiler's rows are in document order, so their block ordinals ascend: try the row of the same
    // number (every block had a sample), then a binary search. A structure built elsewhere may not be
    // ordered; the scan at the end still finds its row.
    if (target < static_cast<std::int64_t> (regions.size()) && blockOf (static_cast<std::size_t> (target)) == target)
        return static_cast<int> (target);

    // With blocks 0, 2 and 3, target 2 misses at row 2 (block 3); the search then narrows to row
    // 1, the first whose block is not below 2.
    std::size_t low = 0, high = regions.size();
    while (low < high)
    {
        const auto middle = low + (high - low) / 2;
        if (blockOf (middle) < target)
            low = middle + 1;
        else
            high = middle;
    }

    if (low < regions.size() && blockOf (low) == target)
        return static_cast<int> (low);

    // Also runs for a block that has no row, so a failed lookup costs a pass over all rows.
    for (std::size_t row = 0; row < regions.size(); ++row)
        if (blockOf (row) == target)
            return static_cast<int> (row);

    return -1;
}
} // namespace velmora
