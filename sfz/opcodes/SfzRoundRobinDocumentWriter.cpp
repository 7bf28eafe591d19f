#include "sfz/opcodes/SfzRoundRobinDocumentWriter.h"

#include "sfz/document/SfzNumberText.h"
#include "sfz/document/SfzUnitClamp.h"

#include <algorithm>
#include <array>
#include <deque>
#include <unordered_map>

namespace velmora::sfz
{
namespace
{
// Names written in the code, so a block looks them up without building a string.
void removeGroupLaneOpcodes (SfzBlock& block)
{
    block.removeOpcodes ({ "seq_position", "seq_length", "lorand", "hirand" });
}

void removeRegionLayoutOpcodes (SfzBlock& block)
{
    block.removeOpcodes ({ "group_label", "seq_position", "seq_length", "lorand", "hirand" });
}

/** The names of the lane opcodes, registered once. */
struct LaneNames
{
    const SfzOpcodeIndex::RegisteredName seqLength{ "seq_length" }, seqPosition{ "seq_position" }, lorand{ "lorand" },
        hirand{ "hirand" };
};

const LaneNames& laneNames()
{
    static const LaneNames names;
    return names;
}

/** The texts of a lane's two opcodes: seq_length and seq_position of a sequential lane (a lane without a
    length takes the fallback; a position beyond the length is written as it is, only a missing one
    becomes 1), lorand and hirand of a random one. */
std::array<juce::String, 2> laneOpcodeTexts (const RoundRobinLane& lane, int fallbackLength)
{
    if (lane.kind == RoundRobinKind::sequential)
    {
        const auto length = lane.length > 0 ? lane.length : fallbackLength;
        return { juce::String (std::max (length, 1)), juce::String (std::max (lane.position, 1)) };
    }

    return { formatFixedTrimmed (clampUnit (lane.randomLow), 6), formatFixedTrimmed (clampUnit (lane.randomHigh), 6) };
}

/** What removeRegionLayoutOpcodes and then writeRoundRobinOpcodes make of a block that holds none of
    the layout names: the lane's two opcodes appended, nothing looked for. The texts of the lane written
    last are kept, as the regions of one lane mostly follow each other. */
class LaneOpcodeAppender
{
public:
    void append (SfzBlock& block, const RoundRobinLane& lane, int fallbackLength)
    {
        if (lane.kind != RoundRobinKind::sequential && lane.kind != RoundRobinKind::random)
            return;

        if (&lane != lastLane || fallbackLength != lastFallbackLength)
        {
            texts = laneOpcodeTexts (lane, fallbackLength);
            lastLane = &lane;
            lastFallbackLength = fallbackLength;
        }

        const auto& n = laneNames();
        const auto sequential = lane.kind == RoundRobinKind::sequential;
        block.appendRegisteredOpcode (sequential ? n.seqLength : n.lorand, texts[0]);
        block.appendRegisteredOpcode (sequential ? n.seqPosition : n.hirand, texts[1]);
    }

private:
    const RoundRobinLane* lastLane = nullptr;
    int lastFallbackLength = 0;
    std::array<juce::String, 2> texts;
};

// The name the user sees wins for the written label; the source label wins for finding the block again.
juce::String getToneGroupLabel (const ToneGroupStructure& group)
{
    const auto name = group.name.trim();
    return name.isNotEmpty() ? name : group.sourceLabel.trim();
}

juce::String getSourceGroupLabel (const ToneGroupStructure& group)
{
    const auto label = group.sourceLabel.trim();
    return label.isNotEmpty() ? label : group.name.trim();
}

// Positions in a cycle: the larger of position and length over the sequential lanes, and at least one
// position for the regions outside every lane.
int getLaneCount (const std::vector<RegionRef>& unlanedRegions, const std::vector<RoundRobinLane>& lanes)
{
    auto count = unlanedRegions.empty() ? 0 : 1;
    for (const auto& lane : lanes)
        if (lane.kind == RoundRobinKind::sequential)
            count = std::max ({ count, lane.position, lane.length });

    return count < 2 ? 1 : count;
}

RoundRobinLane makeDefaultLane (int laneCount)
{
    RoundRobinLane lane;
    lane.kind = RoundRobinKind::sequential;
    lane.position = 1;
    lane.length = laneCount;
    return lane;
}

// The unlaned regions, then those of each lane in lane order.
std::vector<RegionRef> collectRegions (const std::vector<RegionRef>& unlanedRegions,
                                       const std::vector<RoundRobinLane>& lanes)
{
    auto regions = unlanedRegions;
    for (const auto& lane : lanes)
        regions.insert (regions.end(), lane.regions.begin(), lane.regions.end());
    return regions;
}

bool byRegionIndex (RegionRef a, RegionRef b) noexcept
{
    return a.regionIndex < b.regionIndex;
}

/** Builds the new block list from the document's blocks; the document is touched only once everything
    has been placed. */
class LayoutBuilder
{
public:
    bool collect (SfzDocument& document)
    {
        for (auto& block : document.blocks)
        {
            if (block.type == SfzHeaderType::group)
            {
                sourceGroups.push_back ({ block, otherBlocks.size() });
            }
            else if (block.type == SfzHeaderType::region)
            {
                if (sourceGroups.empty())
                    leadingAnchor = otherBlocks.size();
                else if (sourceGroups.back().anchor != otherBlocks.size())
                    return false; // another header between a group and its regions

                regionBlocks.push_back (&block);
            }
            else
            {
                otherBlocks.push_back (block); // control, global and any other header
            }
        }

        return true;
    }

    bool writeDrums (const InstrumentStructure& structure)
    {
        for (const auto& note : structure.drumNotes)
        {
            const auto laneCount = getLaneCount (note.regions, note.lanes);
            const auto& defaultLane = keepDefaultLane (laneCount);

            if (note.layers.empty())
            {
                if (! writeDrumGroup ("Note " + juce::String (note.note), 0, collectRegions (note.regions, note.lanes),
                                      note, defaultLane))
                    return false;

                continue;
            }

            for (const auto& layer : note.layers)
            {
                if (! writeDrumGroup (layer.name, layer.sourceIndex, collectRegions (layer.regions, layer.lanes), note,
                                      defaultLane))
                    return false;
            }
        }

        return true;
    }

    bool writeTone (const InstrumentStructure& structure)
    {
        for (const auto& group : structure.toneGroups)
        {
            // A linked group keeps its lane on the group block; one that also holds unlaned regions (a
            // structure made elsewhere) is written unlinked, so that those regions are not lost.
            const auto isLinked = group.linkId.isNotEmpty() && group.lanes.size() == 1 && group.regions.empty();

            const auto written = isLinked              ? writeSingleBlockToneGroup (group, &group.lanes.front())
                                 : group.lanes.empty() ? writeSingleBlockToneGroup (group, nullptr)
                                                       : writeLanedToneGroup (group);
            if (! written)
                return false;
        }

        return true;
    }

    /** Fills in the region blocks and returns the new list. A region written once is moved out of
        the document; one written more than once is copied for all but its last place. Only called
        once every group has been placed, so a failed layout leaves the document as it was. */
    std::vector<SfzBlock> finish (bool regionsAreBare)
    {
        while (emittedOtherBlocks < otherBlocks.size())
            output.push_back (std::move (otherBlocks[emittedOtherBlocks++]));

        LaneOpcodeAppender laneOpcodes;
        std::vector<std::uint32_t> placesLeft (regionBlocks.size(), 0);
        for (const auto& pending : pendingRegions)
            ++placesLeft[pending.regionIndex];

        for (const auto& pending : pendingRegions)
        {
            auto& source = *regionBlocks[pending.regionIndex];
            auto& block = output[pending.outputIndex];
            block = --placesLeft[pending.regionIndex] == 0 ? std::move (source) : source;
            if (regionsAreBare)
            {
                jassert (! block.hasOpcode ("group_label") && ! block.hasOpcode ("seq_position") &&
                         ! block.hasOpcode ("seq_length") && ! block.hasOpcode ("lorand") &&
                         ! block.hasOpcode ("hirand"));
                if (pending.lane != nullptr)
                    laneOpcodes.append (block, *pending.lane, pending.fallbackLength);
                continue;
            }

            removeRegionLayoutOpcodes (block);
            if (pending.lane != nullptr)
                SfzRoundRobinDocumentWriter::writeRoundRobinOpcodes (block, *pending.lane, pending.fallbackLength);
        }

        return std::move (output);
    }

private:
    struct SourceGroup
    {
        SfzBlock block;
        std::size_t anchor = 0; // number of non-group, non-region blocks before it
    };

    struct LanedRegion
    {
        RegionRef region;
        const RoundRobinLane* lane = nullptr;
    };

    // A group's default lane is written with its regions in finish(), so it lives as long as the builder.
    const RoundRobinLane& keepDefaultLane (int laneCount)
    {
        return defaultLanes.emplace_back (makeDefaultLane (laneCount));
    }

    bool isSourceIndex (int sourceIndex) const noexcept
    {
        return sourceIndex >= 1 && static_cast<std::size_t> (sourceIndex) <= sourceGroups.size();
    }

    SfzBlock findSourceBlock (const juce::String& label, int sourceIndex) const
    {
        if (isSourceIndex (sourceIndex))
            return sourceGroups[static_cast<std::size_t> (sourceIndex - 1)].block;

        for (const auto& group : sourceGroups)
            if (group.block.getLastOpcodeValue ("group_label").trim().equalsIgnoreCase (label))
                return group.block;

        SfzBlock block;
        block.type = SfzHeaderType::group;
        block.setOpcode ("group_label", label);
        return block;
    }

    bool placeGroup (SfzBlock block, int sourceIndex)
    {
        auto anchor = otherBlocks.size();
        if (isSourceIndex (sourceIndex))
            anchor = sourceGroups[static_cast<std::size_t> (sourceIndex - 1)].anchor;
        else if (leadingAnchor != 0)
            anchor = leadingAnchor;
        else if (! sourceGroups.empty())
            anchor = sourceGroups.front().anchor;

        if (anchor < emittedOtherBlocks)
            return false;

        while (emittedOtherBlocks < anchor)
            output.push_back (otherBlocks[emittedOtherBlocks++]);

        output.push_back (std::move (block));
        return true;
    }

    void emitRegion (RegionRef region, const RoundRobinLane* lane, int fallbackLength)
    {
        if (region.regionIndex >= regionBlocks.size())
            return;

        // The block itself is filled in by finish(): its place is kept here.
        pendingRegions.push_back ({ output.size(), region.regionIndex, lane, fallbackLength });
        output.emplace_back();
    }

    bool writeDrumGroup (const juce::String& label, int sourceIndex, std::vector<RegionRef> regions,
                         const DrumNoteStructure& note, const RoundRobinLane& defaultLane)
    {
        auto block = findSourceBlock (label, sourceIndex);
        block.setOpcode ("group_label", label);
        removeGroupLaneOpcodes (block);

        if (! placeGroup (std::move (block), sourceIndex))
            return false;

        // Only the note's own lanes say which lane a region is in; a layer's lanes just list regions.
        std::unordered_map<std::uint32_t, const RoundRobinLane*> laneOfRegion;
        for (const auto& lane : note.lanes)
            for (const auto& region : lane.regions)
                laneOfRegion.try_emplace (region.regionIndex, &lane);

        std::sort (regions.begin(), regions.end(), byRegionIndex);
        for (const auto& region : regions)
        {
            const auto found = laneOfRegion.find (region.regionIndex);
            emitRegion (region, found != laneOfRegion.end() ? found->second : &defaultLane, defaultLane.length);
        }

        return true;
    }

    // A group written as one block: a linked group carries its family and its one lane on the block and
    // leaves its regions bare; a group without lanes carries neither.
    bool writeSingleBlockToneGroup (const ToneGroupStructure& group, const RoundRobinLane* linkedLane)
    {
        auto block = findSourceBlock (getSourceGroupLabel (group), group.sourceIndex);
        block.setOpcode ("group_label", getToneGroupLabel (group));

        if (linkedLane != nullptr)
            block.setOpcode ("brevont_rr_group", group.linkId);
        else
            block.removeOpcode ("brevont_rr_group");

        removeGroupLaneOpcodes (block);
        if (linkedLane != nullptr)
            SfzRoundRobinDocumentWriter::writeRoundRobinOpcodes (block, *linkedLane, linkedLane->length);

        if (! placeGroup (std::move (block), group.sourceIndex))
            return false;

        for (const auto& region : linkedLane != nullptr ? linkedLane->regions : group.regions)
            emitRegion (region, nullptr, 0);

        return true;
    }

    bool writeLanedToneGroup (const ToneGroupStructure& group)
    {
        const auto laneCount = getLaneCount (group.regions, group.lanes);
        const auto& defaultLane = keepDefaultLane (laneCount);
        const auto label = getToneGroupLabel (group);

        std::vector<LanedRegion> pairs;
        for (const auto& region : group.regions)
            pairs.push_back ({ region, &defaultLane });
        for (const auto& lane : group.lanes)
            for (const auto& region : lane.regions)
                pairs.push_back ({ region, &lane });

        std::stable_sort (pairs.begin(), pairs.end(),
                          [] (const LanedRegion& a, const LanedRegion& b)
                          { return byRegionIndex (a.region, b.region); });

        // A new group block starts whenever the source group changes in region order, so the regions
        // of one source group that follow each other share one block.
        auto previousSource = -1;
        for (const auto& pair : pairs)
        {
            const auto source = pair.lane->sourceIndex >= 1 ? pair.lane->sourceIndex : group.sourceIndex;

            if (source != previousSource)
            {
                auto block = findSourceBlock (pair.lane->sourceLabel, source);
                if (source == group.sourceIndex || ! block.hasOpcode ("group_label"))
                    block.setOpcode ("group_label", label);
                block.removeOpcode ("brevont_rr_group");
                removeGroupLaneOpcodes (block);

                if (! placeGroup (std::move (block), source))
                    return false;

                previousSource = source;
            }

            emitRegion (pair.region, pair.lane, laneCount);
        }

        return true;
    }

    struct PendingRegion
    {
        std::size_t outputIndex = 0;
        std::uint32_t regionIndex = 0;
        const RoundRobinLane* lane = nullptr; // the structure's, or one of defaultLanes
        int fallbackLength = 0;
    };

    // The source document's region blocks: they stay as they are until the new layout is complete.
    std::vector<SfzBlock*> regionBlocks;
    std::vector<PendingRegion> pendingRegions;
    std::deque<RoundRobinLane> defaultLanes;
    std::vector<SourceGroup> sourceGroups;
    std::vector<SfzBlock> otherBlocks;
    std::size_t leadingAnchor = 0;

    std::vector<SfzBlock> output;
    std::size_t emittedOtherBlocks = 0;
};
} // namespace

namespace
{
bool layOut (SfzDocument& document, const InstrumentStructure& structure, bool regionsAreBare)
{
    LayoutBuilder builder;
    if (! builder.collect (document))
        return false;

    const auto written = structure.mode == InstrumentPlaybackMode::drums ? builder.writeDrums (structure)
                                                                         : builder.writeTone (structure);
    if (! written)
        return false;

    document.replaceBlocks (builder.finish (regionsAreBare));
    return true;
}
} // namespace

bool SfzRoundRobinDocumentWriter::hasAnyLane (const InstrumentStructure& structure)
{
    for (const auto& group : structure.toneGroups)
        if (! group.lanes.empty())
            return true;

    for (const auto& note : structure.drumNotes)
        for (const auto& layer : note.layers)
            if (! layer.lanes.empty())
                return true;

    return false;
}

bool SfzRoundRobinDocumentWriter::canonicalise (SfzDocument& document, const InstrumentStructure& structure, bool force)
{
    if (document.blocks.empty())
        return true;

    if (! force && ! hasAnyLane (structure))
        return true;

    return layOut (document, structure, false);
}

bool SfzRoundRobinDocumentWriter::layOutBareRegions (SfzDocument& document, const InstrumentStructure& structure)
{
    return ! document.blocks.empty() && hasAnyLane (structure) && layOut (document, structure, true);
}

void SfzRoundRobinDocumentWriter::writeRoundRobinOpcodes (SfzBlock& block, const RoundRobinLane& lane,
                                                          int fallbackLength)
{
    if (lane.kind != RoundRobinKind::sequential && lane.kind != RoundRobinKind::random)
        return;

    auto texts = laneOpcodeTexts (lane, fallbackLength);

    if (lane.kind == RoundRobinKind::sequential)
    {
        block.setOpcode ("seq_length", std::move (texts[0]));
        block.setOpcode ("seq_position", std::move (texts[1]));
        block.removeOpcodes ({ "lorand", "hirand" });
    }
    else
    {
        block.setOpcode ("lorand", std::move (texts[0]));
        block.setOpcode ("hirand", std::move (texts[1]));
        block.removeOpcodes ({ "seq_length", "seq_position" });
    }
}

juce::String SfzRoundRobinDocumentWriter::formatDouble (double value, int decimals)
{
    return formatFixedTrimmed (value, decimals);
}
} // namespace velmora::sfz
