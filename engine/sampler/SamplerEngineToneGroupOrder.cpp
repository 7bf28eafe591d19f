#include "engine/instrument/ToneGroupOrderModel.h"
#include "engine/sampler/SamplerEngine.h"
#include "sfz/editing/SfzDocumentEditor.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"
#include "sfz/opcodes/SfzGroupIdentity.h"

#include <algorithm>
#include <map>
#include <vector>

namespace velmora::engine
{
namespace
{
using Remap = std::map<int, int>;

int remapped (const Remap& remap, int index)
{
    const auto found = remap.find (index);
    return found != remap.end() ? found->second : index;
}

/** The group numbers a tone group draws its regions from: its own, those its labels and lanes name and
    those of the group headers its regions (laned or not) stood under. */
template <typename Region>
std::vector<int> memberNumbers (const ToneGroupStructure& group, const std::vector<Region>& regions,
                                const sfz::EffectiveRegion& (*regionOf) (const Region&) )
{
    std::vector<int> members{ group.sourceIndex, sfz_group_identity::getGroupIndex (group.sourceLabel) };

    for (const auto& name : group.runtimeGroupNames)
        members.push_back (sfz_group_identity::getGroupIndex (name));

    const auto addRegions = [&] (const std::vector<RegionRef>& refs)
    {
        for (const auto& ref : refs)
            if (ref.regionIndex < regions.size())
                members.push_back (sfz_group_identity::getGroupIndex (regionOf (regions[ref.regionIndex]).groupId));
    };

    addRegions (group.regions);

    for (const auto& lane : group.lanes)
    {
        members.push_back (lane.sourceIndex);
        addRegions (lane.regions);
    }

    members.erase (std::remove_if (members.begin(), members.end(), [] (int m) { return m <= 0; }), members.end());
    std::sort (members.begin(), members.end());
    members.erase (std::unique (members.begin(), members.end()), members.end());
    return members;
}

const sfz::EffectiveRegion& ofPlayback (const PlaybackRegion& r)
{
    return r.region;
}

const sfz::EffectiveRegion& ofCompiled (const sfz::EffectiveRegion& r)
{
    return r;
}

/** Whether every tone group before the reorder has a tone group after it made of the same group blocks
    (renumbered by the remap), so no region moved to another tone group; partners receives, for each old
    tone group, the index of its new one. A tone group is found by its members rather than by its
    number: a family is numbered by its first block, and swapping its blocks changes which one that is. */
bool preservesToneGroupMembership (const PlaybackInstrument& before, const sfz::CompiledInstrument& after,
                                   const Remap& remap, std::vector<size_t>& partners)
{
    const auto& oldGroups = before.structure.toneGroups;
    const auto& newGroups = after.structure.toneGroups;

    partners.clear();

    if (oldGroups.size() != newGroups.size())
        return false;

    std::vector<std::vector<int>> newMembers;
    newMembers.reserve (newGroups.size());

    for (const auto& group : newGroups)
        newMembers.push_back (memberNumbers (group, after.regions, &ofCompiled));

    std::vector<bool> taken (newGroups.size(), false);

    for (const auto& group : oldGroups)
    {
        auto expected = memberNumbers (group, before.regions, &ofPlayback);

        for (auto& member : expected)
            member = remapped (remap, member);

        std::sort (expected.begin(), expected.end());

        size_t partner = 0;

        while (partner < newGroups.size() && (taken[partner] || newMembers[partner] != expected))
            ++partner;

        if (partner == newGroups.size())
            return false;

        taken[partner] = true;
        partners.push_back (partner);
    }

    return true;
}

/** New numbers for the synthetic identities the playback state uses. A tone group's settings and
    switched-off state follow the group to the number it has after the reorder; a name of a block that
    numbers no tone group moves with its block, unless a tone group now holds that name. */
Remap identityRemap (const PlaybackInstrument& before, const sfz::CompiledInstrument& after, const Remap& remap,
                     const std::vector<size_t>& partners)
{
    Remap renamed;
    std::vector<int> groupNumbers;

    for (size_t i = 0; i < partners.size(); ++i)
    {
        const auto oldIndex = before.structure.toneGroups[i].sourceIndex;
        const auto newIndex = after.structure.toneGroups[partners[i]].sourceIndex;

        if (oldIndex >= 1 && newIndex >= 1)
        {
            renamed[oldIndex] = newIndex;
            groupNumbers.push_back (newIndex);
        }
    }

    for (const auto& [oldIndex, newIndex] : remap)
        if (renamed.count (oldIndex) == 0 &&
            std::find (groupNumbers.begin(), groupNumbers.end(), newIndex) == groupNumbers.end())
            renamed[oldIndex] = newIndex;

    return renamed;
}

/** A synthetic group identity renamed by the map; every other name as it was. */
juce::String renamedIdentity (const juce::String& name, const Remap& renamed)
{
    const auto index = sfz_group_identity::getGroupIndex (name);

    if (index <= 0 || renamed.count (index) == 0)
        return name;

    return juce::String (sfz_group_identity::runtimeGroupPrefix) + juce::String (std::max (1, renamed.at (index)));
}
} // namespace

bool SamplerEngine::setToneGroupOrder (const std::vector<int>& order, juce::String* error,
                                      std::map<int, int>* renumbered)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    const auto fail = [error] (const juce::String& text)
    {
        if (error != nullptr)
            *error = text;
        return false;
    };

    const auto remap = ToneGroupOrderModel::makeIndexRemap (order);
    const auto state = playbackState.load();
    const auto published = instrument.load();

    if (! remap.has_value() || state == nullptr || published == nullptr ||
        state->mode != InstrumentPlaybackMode::tone || document.blocks.empty())
        return fail ("Load a Tone instrument and choose distinct physical groups to reorder.");

    if (renumbered != nullptr)
        renumbered->clear();

    if (order.empty())
        return true;

    auto reordered = document;
    std::vector<DrumLayerGroupOrder> placements;

    for (size_t i = 0; i < order.size(); ++i)
        placements.push_back ({ order[i], 60, (int) i });

    if (! sfz::SfzDocumentEditor().setDrumLayerOrders (reordered, placements))
        return fail ("Could not save Tone group order across these SFZ scopes.");

    const auto compiled = build (reordered, state->mode, {}, false);

    if (compiled.errorMessage.isNotEmpty())
        return fail (compiled.errorMessage);

    std::vector<size_t> partners;

    if (! preservesToneGroupMembership (*published, compiled, *remap, partners))
        return fail ("Could not reorder these legacy round-robin groups without changing their membership.");

    auto loaded = sampleStore.loadInstrument (compiled, {}, published, true);

    if (loaded.instrument == nullptr || loaded.error.isNotEmpty())
        return fail (loaded.error.isNotEmpty() ? loaded.error : juce::String ("The samples could not be loaded."));

    const auto renamed = identityRemap (*published, compiled, *remap, partners);
    auto newState = GroupPlaybackStateEditor::copyOf (state);

    for (auto& entry : newState->groupSettings)
        entry.groupName = renamedIdentity (entry.groupName, renamed);

    for (auto& name : newState->disabledGroups)
        name = renamedIdentity (name, renamed);

    globalSettings = RuntimeSettingsReader().readGlobalSettings (reordered, state->mode, useModeDefaults);
    requestVoiceReset (VoiceReset::hardReset);
    document = std::move (reordered);
    publishPlaybackState (std::move (newState));
    publishInstrument (std::move (loaded.instrument));

    if (renumbered != nullptr)
        for (const auto& [oldIndex, newIndex] : renamed)
            if (oldIndex != newIndex)
                (*renumbered)[oldIndex] = std::max (1, newIndex);
    return true;
}
} // namespace velmora::engine
