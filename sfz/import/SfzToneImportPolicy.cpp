#include "sfz/import/SfzToneImportPolicy.h"

#include "sfz/opcodes/SfzCcConditionTranslator.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/SfzRoundRobinTranslator.h"
#include "sfz/opcodes/TextAddressTable.h"
#include "sfz/structure/RoundRobinLaneLabel.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace velmora::sfz
{
namespace
{
using Entry = SfzRoundRobinTranslator::RegionRoundRobin;

const juce::String mixedRoundRobinNote (
    "Imported mixed seq_position and lorand/hirand RR; Velmora uses sequential lanes as the primary RR identity.\n");
const juce::String multipleConditionsNote ("Some regions use multiple simultaneous CC conditions; the SFZ data is "
                                           "preserved and plays, while the editor shows one CC condition per "
                                           "region.\n");

bool isSequenceLaneLabel (const juce::String& label, int n)
{
    const auto word = RoundRobinLaneLabel::normaliseWord (label);
    const auto number = juce::String (n);
    return word == "rr" + number || word == "roundrobin" + number;
}

// A random slice joins the open random family when its group is a numbered later step of it: the label
// begins "roundrobin" or "rr" and the number after that is 2 or more ("Round Robin 2", "rr3").
bool isLaterRandomStep (const juce::String& groupLabel)
{
    const auto word = RoundRobinLaneLabel::normaliseWord (groupLabel);
    juce::String rest;
    if (word.startsWith ("roundrobin"))
        rest = word.substring (10);
    else if (word.startsWith ("rr"))
        rest = word.substring (2);
    else
        return false;

    // Only the leading digits count; a long run saturates rather than wrapping to a small number.
    int value = 0;
    for (auto i = 0; i < rest.length() && juce::CharacterFunctions::isDigit (rest[i]); ++i)
        value = juce::jmin (value * 10 + static_cast<int> (rest[i] - '0'), 1000000);

    return value >= 2;
}

// The sample the compiler would find for a region: its own "sample", else the group's, else the last
// one any global header set. An opcode present with an empty value hides the outer levels, as it does in
// the compiler, so the plan and the compiled regions always agree on which blocks play.
struct SampleScope
{
    const SfzOpcode* global = nullptr;
    const SfzOpcode* group = nullptr;

    bool regionHasSample (const SfzBlock& region) const
    {
        const auto* sample = region.findLastOpcode ("sample");
        if (sample == nullptr)
            sample = group;
        if (sample == nullptr)
            sample = global;

        return sample != nullptr && sample->value.text().trim().isNotEmpty();
    }
};

struct GroupScope
{
    int ordinal = 0;
    juce::String label; // "Group N" when the header has no "group_label" at all
    juce::String linkId, family, copy;
};

struct OpenFamily
{
    int sequenceIndex = 0;
    int sequenceLength = 0;
    int randomIndex = 0;
};

class Planner
{
public:
    explicit Planner (const SfzRoundRobinTranslator::Result& translationIn) : translation (translationIn) {}

    void addRegion (const SfzBlock& region, int blockOrdinal, const GroupScope& group)
    {
        const Entry* entry = blockOrdinal < static_cast<int> (translation.regions.size())
                                 ? &translation.regions[static_cast<std::size_t> (blockOrdinal)]
                                 : nullptr;
        const auto hasRoundRobin = entry != nullptr && entry->hasRoundRobin;

        auto name = region.getLastOpcodeValue ("group_label").trim();
        if (name.isEmpty())
            name = group.label.trim();
        if (name.isEmpty())
            name = "Group 1";

        const auto index = chooseToneGroup (entry, hasRoundRobin, group, name);

        auto& toneGroup = findOrAddToneGroup (index, name);
        toneGroup.linkId = group.linkId;
        if (toneGroup.sourceLabel.isEmpty())
            toneGroup.sourceLabel = group.label.trim();

        const RegionRef ref{ static_cast<std::uint32_t> (blockOrdinal) };
        if (! hasRoundRobin)
        {
            toneGroup.regions.push_back (ref);
            return;
        }

        auto& lane = findOrAddLane (toneGroup, *entry, group.ordinal);
        if (const auto laneLabel = region.getLastOpcodeValue ("brevont_rr_label").trim(); laneLabel.isNotEmpty())
            lane.sourceLabel = laneLabel;

        lane.regions.push_back (ref);
    }

    InstrumentStructure finish()
    {
        InstrumentStructure structure;
        structure.mode = InstrumentPlaybackMode::tone;
        structure.toneGroups = std::move (toneGroups);
        linkFamilies (structure.toneGroups);
        return structure;
    }

private:
    int chooseToneGroup (const Entry* entry, bool hasRoundRobin, const GroupScope& group, juce::String& name)
    {
        const auto ordinal = group.ordinal;

        const auto set = [this] (int index, int sequenceIndex, int sequenceLength, int randomIndex)
        {
            open = { sequenceIndex, sequenceLength, randomIndex };
            return index;
        };

        if (group.linkId.isNotEmpty())
            return set (ordinal, 0, 0, 0);

        if (group.family.isNotEmpty() && group.copy.isNotEmpty())
        {
            const auto [found, inserted] = familyIndices.emplace (group.family + ":" + group.copy, ordinal);
            const auto familyIndex = found->second;
            if (! inserted)
                if (const auto* existing = findToneGroup (familyIndex))
                    name = existing->name;

            if (! hasRoundRobin)
                return set (familyIndex, familyIndex, 0, 0);
            if (entry->kind == 1)
                return set (familyIndex, familyIndex, entry->length, 0);
            return set (familyIndex, 0, 0, familyIndex);
        }

        if (! hasRoundRobin)
            return set (ordinal, ordinal, 0, 0);

        if (entry->kind == 2)
        {
            if (open.randomIndex >= 1 &&
                laterRandomSteps.get (entry->groupLabel, [] (const juce::String& label)
                                      { return isLaterRandomStep (label); }))
                return set (open.randomIndex, 0, 0, open.randomIndex);
            return set (ordinal, 0, 0, ordinal);
        }

        if (entry->position >= 2 && open.sequenceIndex >= 1)
        {
            const auto lengthsDiffer =
                open.sequenceLength >= 2 && entry->length >= 2 && open.sequenceLength != entry->length;
            if (! lengthsDiffer && isSequenceLaneLabel (entry->groupLabel, entry->position))
                return set (open.sequenceIndex, open.sequenceIndex, open.sequenceLength, 0);
            return set (ordinal, 0, 0, 0);
        }

        const auto opensSequence = entry->position < 2;
        return set (ordinal, opensSequence ? ordinal : 0, opensSequence ? juce::jmax (entry->length, 1) : 0, 0);
    }

    const ToneGroupStructure* findToneGroup (int index) const
    {
        const auto found = positionByIndex.find (index);
        return found != positionByIndex.end() ? &toneGroups[found->second] : nullptr;
    }

    ToneGroupStructure& findOrAddToneGroup (int index, const juce::String& name)
    {
        const auto [found, inserted] = positionByIndex.emplace (index, toneGroups.size());
        if (! inserted)
            return toneGroups[found->second];

        auto& group = toneGroups.emplace_back();
        group.name = name;
        group.sourceIndex = index;
        if (index >= 1)
            group.runtimeGroupNames.add (sfz_group_identity::runtimeGroupPrefix + juce::String (index));
        return group;
    }

    static RoundRobinLane& findOrAddLane (ToneGroupStructure& group, const Entry& entry, int groupOrdinal)
    {
        const auto kind = static_cast<RoundRobinKind> (entry.kind);
        const auto laneName = entry.laneLabel.isNotEmpty()
                                  ? entry.laneLabel
                                  : RoundRobinLaneLabel::make (kind, entry.position, entry.randomLow, entry.randomHigh);

        for (auto& lane : group.lanes)
            if (lane.name.equalsIgnoreCase (laneName))
                return lane;

        RoundRobinLane lane;
        lane.name = laneName;
        lane.sourceLabel = entry.groupLabel;
        lane.sourceIndex = groupOrdinal;
        lane.kind = kind;
        lane.position = entry.position;
        lane.length = entry.length;
        lane.randomLow = entry.randomLow;
        lane.randomHigh = entry.randomHigh;
        if (kind == RoundRobinKind::random && lane.position < 1)
            lane.position = static_cast<int> (group.lanes.size()) + 1;

        auto where = group.lanes.end();
        if (kind == RoundRobinKind::sequential)
        {
            const auto position = juce::jmax (entry.position, 1);
            where = std::find_if (group.lanes.begin(), group.lanes.end(),
                                  [position] (const RoundRobinLane& other)
                                  { return other.kind == RoundRobinKind::sequential && other.position > position; });
        }

        return *group.lanes.insert (where, std::move (lane));
    }

    static bool keepsLink (const ToneGroupStructure& group)
    {
        return group.lanes.size() == 1 && group.regions.empty() && ! group.lanes.front().regions.empty();
    }

    static bool sortsBefore (const ToneGroupStructure& a, const ToneGroupStructure& b)
    {
        const auto& laneA = a.lanes.front();
        const auto& laneB = b.lanes.front();
        if (laneA.kind == RoundRobinKind::random && laneB.kind == RoundRobinKind::random)
            return laneA.randomLow < laneB.randomLow;
        return laneA.position < laneB.position;
    }

    // The members of each family become its positions 1..n in order of their lanes.
    static void linkFamilies (std::vector<ToneGroupStructure>& groups)
    {
        juce::StringArray linkIds;
        for (auto& group : groups)
        {
            if (! keepsLink (group))
                group.linkId = {};
            else if (group.linkId.isNotEmpty())
                linkIds.addIfNotAlreadyThere (group.linkId);
        }

        for (const auto& linkId : linkIds)
        {
            std::vector<ToneGroupStructure*> members;
            for (auto& group : groups)
                if (group.linkId == linkId)
                    members.push_back (&group);

            // A stable insertion sort that stays in bounds: with random and sequential lanes in one family
            // the two orders need not agree, which the standard sorts do not allow.
            for (std::size_t i = 1; i < members.size(); ++i)
                for (auto j = i; j > 0 && sortsBefore (*members[j], *members[j - 1]); --j)
                    std::swap (members[j], members[j - 1]);

            const auto count = static_cast<int> (members.size());
            const auto kind = members.front()->lanes.front().kind;
            for (int i = 0; i < count; ++i)
            {
                auto& lane = members[static_cast<std::size_t> (i)]->lanes.front();
                lane.kind = kind;
                lane.name = "RR" + juce::String (i + 1);
                lane.position = i + 1;
                lane.length = count;
                lane.randomLow = static_cast<double> (i) / count;
                lane.randomHigh = static_cast<double> (i + 1) / count;
            }
        }
    }

    const SfzRoundRobinTranslator::Result& translation;
    std::vector<ToneGroupStructure> toneGroups;
    std::unordered_map<int, std::size_t> positionByIndex;
    std::map<juce::String, int> familyIndices;
    OpenFamily open;
    TextAddressTable<bool> laterRandomSteps; // by group label: the regions of a group share its text
};
} // namespace

SfzToneImportPolicy::Plan SfzToneImportPolicy::createPlan (const SfzDocument& document) const
{
    const auto translation = SfzRoundRobinTranslator().translate (document);
    const auto conditions = SfzCcConditionTranslator().translate (document);

    Planner planner (translation);
    SampleScope samples;
    GroupScope group;
    int regionBlocks = 0;

    for (const auto& block : document.blocks)
    {
        switch (block.type)
        {
            case SfzHeaderType::global:
                if (const auto* sample = block.findLastOpcode ("sample"))
                    samples.global = sample;
                break;

            case SfzHeaderType::group:
                ++group.ordinal;
                group.label = block.hasOpcode ("group_label") ? block.getLastOpcodeValue ("group_label")
                                                              : "Group " + juce::String (group.ordinal);
                group.linkId = block.getLastOpcodeValue ("brevont_rr_group").trim();
                group.family = block.getLastOpcodeValue ("brevont_rr_family").trim();
                group.copy = block.getLastOpcodeValue ("brevont_rr_copy").trim();
                samples.group = block.findLastOpcode ("sample");
                break;

            case SfzHeaderType::region:
            {
                const auto ordinal = regionBlocks++;
                if (samples.regionHasSample (block))
                    planner.addRegion (block, ordinal, group);
                break;
            }

            case SfzHeaderType::control:
            case SfzHeaderType::unknown:
            default:
                break;
        }
    }

    Plan plan;
    plan.structure = planner.finish();
    if (translation.mixesSequenceAndRandom)
        plan.notes << mixedRoundRobinNote;
    if (conditions.hasMultipleConditions)
        plan.notes << multipleConditionsNote;
    return plan;
}
} // namespace velmora::sfz
