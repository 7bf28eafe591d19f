#include "engine/instrument/SamplerInstrumentBuilder.h"

#include "sfz/import/SfzToneImportPolicy.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/SfzRoundRobinTranslator.h"
#include "sfz/structure/RoundRobinLaneLabel.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace velmora::engine
{
namespace
{
using Entry = sfz::SfzRoundRobinTranslator::RegionRoundRobin;

const juce::String velocitySplitNote ("Unsupported round robin model detected. Velocity-split round robin per note "
                                      "was translated to the first detected round robin cycle.\n");

// A one-key region plays that key; a wider one is filed under its root when the root lies in the range,
// else under the end nearer to the root (the lower end on a tie).
int chooseDrumNote (const sfz::EffectiveRegion& region)
{
    const auto low = std::clamp (std::min (region.keyLow, region.keyHigh), 0, 127);
    const auto high = std::clamp (std::max (region.keyLow, region.keyHigh), 0, 127);
    if (region.keyLow == region.keyHigh)
        return low;

    const auto root = std::clamp (region.pitchKeycenter, 0, 127);
    if (root >= low && root <= high)
        return root;

    return std::abs (root - low) <= std::abs (root - high) ? low : high;
}

// A group labelled with the note's own default name ("Note 36", "note_36") shows no name of its own.
juce::String getVisibleDrumLayerName (const juce::String& groupLabel, int note)
{
    const auto trimmed = groupLabel.trim();
    return RoundRobinLaneLabel::normaliseWord (trimmed) == "note" + juce::String (juce::jmin (note, 127))
               ? juce::String()
               : trimmed;
}

struct StringHash
{
    std::size_t operator() (const juce::String& text) const noexcept { return static_cast<std::size_t> (text.hash()); }
};

// Layer keys of one drum note to the layer's position, so that placing a region is one lookup however many
// groups play the note.
using LayerIndex = std::unordered_map<juce::String, std::size_t, StringHash>;

DrumLayerStructure& findOrAddDrumLayer (DrumNoteStructure& note, LayerIndex& index, const juce::String& layerKey,
                                        const juce::String& groupName, const juce::String& visibleName, int groupIndex)
{
    if (const auto found = index.find (layerKey); found != index.end())
    {
        auto& layer = note.layers[found->second];
        if (groupIndex >= 1 &&
            std::find (layer.sourceIndices.begin(), layer.sourceIndices.end(), groupIndex) == layer.sourceIndices.end())
            layer.sourceIndices.push_back (groupIndex);
        return layer;
    }

    DrumLayerStructure layer;
    layer.name = visibleName.trim();
    if (layer.name.isEmpty())
        layer.name = "Layer " + juce::String (static_cast<int> (note.layers.size()) + 1);
    layer.layerKey = layerKey;
    layer.sourceLabel = groupName;
    if (groupIndex >= 1)
    {
        layer.sourceIndex = groupIndex;
        layer.sourceIndices.push_back (groupIndex);
    }
    else
    {
        layer.sourceIndex = sfz_group_identity::getGroupIndex (groupName);
    }

    index.emplace (layerKey, note.layers.size());
    note.layers.push_back (std::move (layer));
    return note.layers.back();
}

RoundRobinLane& findOrAddNoteLane (DrumNoteStructure& note, const Entry& entry)
{
    for (auto& lane : note.lanes)
        if (lane.name == entry.laneLabel)
            return lane;

    RoundRobinLane lane;
    lane.name = entry.laneLabel;
    lane.sourceLabel = entry.groupLabel;
    lane.sourceIndex = 0;
    lane.kind = static_cast<RoundRobinKind> (entry.kind);
    lane.position = entry.position;
    lane.length = entry.length;
    lane.randomLow = entry.randomLow;
    lane.randomHigh = entry.randomHigh;
    note.lanes.push_back (std::move (lane));
    return note.lanes.back();
}

InstrumentStructure buildDrumStructure (const std::vector<sfz::EffectiveRegion>& regions,
                                        const sfz::SfzRoundRobinTranslator::Result& translation)
{
    InstrumentStructure structure;
    structure.mode = InstrumentPlaybackMode::drums;

    std::array<int, 128> notePosition;
    notePosition.fill (-1);
    std::vector<LayerIndex> layerIndices;

    for (const auto& region : regions)
    {
        if (region.regionBlockIndex < 0)
            continue;

        const auto noteNumber = chooseDrumNote (region);
        auto& position = notePosition[static_cast<std::size_t> (noteNumber)];
        if (position < 0)
        {
            position = static_cast<int> (structure.drumNotes.size());
            layerIndices.emplace_back();
            auto& added = structure.drumNotes.emplace_back();
            added.note = noteNumber;
            added.keyLow = added.keyHigh = noteNumber;
            added.velocityLow = 1;
            added.velocityHigh = 127;
        }

        auto& note = structure.drumNotes[static_cast<std::size_t> (position)];
        auto& layerIndex = layerIndices[static_cast<std::size_t> (position)];
        note.keyCenter = noteNumber;
        note.keyLow = std::min (note.keyLow, region.keyLow);
        note.keyHigh = std::max (note.keyHigh, region.keyHigh);
        // A region without "lovel" compiles to velocity 0, which no note-on carries; the note's range,
        // which its settings take over, stays within 1..127.
        note.velocityLow = std::min (note.velocityLow, std::clamp (region.velocityLow, 1, 127));
        note.velocityHigh = std::max (note.velocityHigh, std::clamp (region.velocityHigh, 1, 127));

        const RegionRef ref{ static_cast<std::uint32_t> (region.regionBlockIndex) };
        const auto blockIndex = static_cast<std::size_t> (region.regionBlockIndex);
        const Entry* entry = blockIndex < translation.regions.size() ? &translation.regions[blockIndex] : nullptr;

        const auto& groupName = region.groupId;
        const auto visibleName = getVisibleDrumLayerName (region.groupLabel, noteNumber);
        const auto groupIndex = sfz_group_identity::getGroupIndex (groupName);

        if (entry != nullptr && entry->hasRoundRobin)
        {
            const auto caption = RoundRobinLaneLabel::make (static_cast<RoundRobinKind> (entry->kind), entry->position,
                                                            entry->randomLow, entry->randomHigh);
            auto& layer = findOrAddDrumLayer (note, layerIndex, groupName + "::rr::" + caption, groupName, visibleName,
                                              groupIndex);
            layer.regions.push_back (ref);

            if (entry->kind == 1 && entry->position < 2)
                note.regions.push_back (ref);
            else
                findOrAddNoteLane (note, *entry).regions.push_back (ref);
        }
        else
        {
            auto& layer = findOrAddDrumLayer (note, layerIndex, groupName, groupName, visibleName, groupIndex);
            layer.regions.push_back (ref);
            note.regions.push_back (ref);
        }
    }

    return structure;
}

juce::String getRoundRobinKey (const ToneGroupStructure& group)
{
    if (group.linkId.isNotEmpty())
        return "brevont_rr_" + group.linkId;
    if (! group.runtimeGroupNames.isEmpty())
        return group.runtimeGroupNames[0];
    if (group.name.isNotEmpty())
        return group.name;
    return group.sourceLabel;
}

// The voices count the turns of a tone group's lanes under one key; regions of a linked family also take
// their lane's cycle, so each member plays its own turn of the family.
void applyToneRoundRobinKeys (sfz::SfzCompiler::Result& result)
{
    auto& structure = result.structure;

    for (const auto& group : structure.toneGroups)
    {
        if (group.lanes.empty())
            continue;

        const auto key = getRoundRobinKey (group);
        if (key.isEmpty())
            continue;

        const auto setKey = [&] (const RegionRef& ref)
        {
            const auto row = structure.findRegionRow (ref);
            if (row < 0 || static_cast<std::size_t> (row) >= result.regions.size())
                return -1;
            result.regions[static_cast<std::size_t> (row)].roundRobinKey = key;
            return row;
        };

        for (const auto& ref : group.regions)
            setKey (ref);

        for (const auto& lane : group.lanes)
        {
            for (const auto& ref : lane.regions)
            {
                const auto row = setKey (ref);
                if (row < 0 || group.linkId.isEmpty())
                    continue;

                auto& region = result.regions[static_cast<std::size_t> (row)];
                region.sequentialRoundRobin = lane.kind == RoundRobinKind::sequential;
                region.seqPosition = lane.position;
                region.seqLength = lane.length;
                region.randomRoundRobin = lane.kind == RoundRobinKind::random;
                region.randomLow = lane.randomLow;
                region.randomHigh = lane.randomHigh;
                structure.regions[static_cast<std::size_t> (row)].roundRobinPosition = lane.position;
            }
        }
    }
}

bool anyNoteTranslatedRoundRobin (const InstrumentStructure& structure)
{
    return std::any_of (structure.drumNotes.begin(), structure.drumNotes.end(),
                        [] (const DrumNoteStructure& note) { return note.roundRobinTranslated; });
}
} // namespace

sfz::SfzCompiler::Result SamplerInstrumentBuilder::build (const sfz::SfzDocument& document, InstrumentPlaybackMode mode,
                                                          juce::String priorWarnings, bool withConversionNotes) const
{
    auto result = sfz::SfzCompiler().compile (document);
    auto rows = std::move (result.structure.regions);
    const auto microtuning = result.structure.microtuning;

    // The plan is made in both modes for its notes; it translates the round robin itself, so only the
    // drum layout needs a translation of its own.
    auto plan = sfz::SfzToneImportPolicy().createPlan (document);

    if (mode == InstrumentPlaybackMode::drums)
        result.structure = buildDrumStructure (result.regions, sfz::SfzRoundRobinTranslator().translate (document));
    else
        result.structure = std::move (plan.structure);

    result.structure.regions = std::move (rows);
    result.structure.microtuning = microtuning;

    if (mode != InstrumentPlaybackMode::drums)
        applyToneRoundRobinKeys (result);

    auto warnings = std::move (priorWarnings) + result.warnings;
    if (withConversionNotes)
    {
        if (plan.notes.isNotEmpty())
            warnings << plan.notes << "\n";
        if (mode == InstrumentPlaybackMode::drums && anyNoteTranslatedRoundRobin (result.structure))
            warnings << velocitySplitNote;
    }
    result.warnings = warnings;
    return result;
}
} // namespace velmora::engine
