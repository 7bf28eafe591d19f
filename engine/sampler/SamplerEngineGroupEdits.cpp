#include "engine/editing/SamplerDocumentMutationRunner.h"
#include "engine/instrument/PlaybackInstrumentGroupView.h"
#include "engine/instrument/PlaybackInstrumentQueries.h"
#include "engine/instrument/ToneGroupIdentityResolver.h"
#include "engine/sampler/SamplerEngine.h"
#include "sfz/editing/SfzDocumentEditor.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/SfzRoundRobinDocumentWriter.h"

#include <optional>
#include <vector>

namespace velmora::engine
{
namespace
{
/** Trimmed, blank ones dropped, order kept; a name repeating an earlier one (ignoring case) is dropped
    too, so that every remaining name is one step of a merged sequence. */
juce::StringArray cleanGroupNames (const juce::StringArray& names)
{
    juce::StringArray clean;

    for (const auto& name : names)
    {
        const auto trimmed = name.trim();

        if (trimmed.isNotEmpty() && ! clean.contains (trimmed, true))
            clean.add (trimmed);
    }

    return clean;
}

int indexOfName (const juce::StringArray& names, const juce::String& label)
{
    if (label.isEmpty())
        return -1;

    return names.indexOf (label, true);
}

bool mergeGroupBlocks (sfz::SfzDocument& document, const juce::StringArray& requested, const juce::String& target,
                       bool asRoundRobin)
{
    const auto trimmedTarget = target.trim();

    if (cleanGroupNames (requested).size() < 2 || document.blocks.empty() || trimmedTarget.isEmpty())
        return false;

    sfz::SfzDocumentEditor::normaliseRegionLabelGroups (document);
    const auto names = cleanGroupNames (requested);

    std::vector<sfz::SfzBlock> kept;
    std::vector<std::vector<sfz::SfzBlock>> moved ((size_t) names.size());
    juce::String currentLabel;
    kept.reserve (document.blocks.size() + 1);

    // The blocks are moved out, not copied: the document's blocks are replaced whole below, and a refused
    // merge is restored from the copy the edit transaction keeps.
    for (auto& block : document.blocks)
    {
        if (block.type == sfz::SfzHeaderType::group)
        {
            currentLabel = block.getLastOpcodeValue ("group_label").trim();

            if (indexOfName (names, currentLabel) < 0)
                kept.push_back (std::move (block));

            continue;
        }

        if (block.type != sfz::SfzHeaderType::region)
        {
            kept.push_back (std::move (block));
            continue;
        }

        const auto own = block.getLastOpcodeValue ("group_label").trim();
        const auto k = indexOfName (names, own.isNotEmpty() ? own : currentLabel);

        if (k < 0)
        {
            kept.push_back (std::move (block));
            continue;
        }

        auto copy = std::move (block);
        copy.removeOpcodes ({ "group_label", "region_label", "seq_position", "seq_length", "lorand", "hirand" });

        if (asRoundRobin)
        {
            copy.setOpcode ("brevont_rr_label", names[k]);
            copy.setOpcode ("seq_length", juce::String (names.size()));
            copy.setOpcode ("seq_position", juce::String (k + 1));
        }

        moved[(size_t) k].push_back (std::move (copy));
    }

    size_t numMoved = 0;
    for (const auto& list : moved)
        numMoved += list.size();

    if (numMoved == 0)
        return false;

    sfz::SfzBlock header;
    header.type = sfz::SfzHeaderType::group;
    header.setOpcode ("group_label", trimmedTarget);
    kept.push_back (std::move (header));

    for (auto& list : moved)
        for (auto& region : list)
            kept.push_back (std::move (region));

    document.replaceBlocks (std::move (kept));
    return true;
}

juce::String newUuid()
{
    return juce::Uuid().toDashedString();
}

bool duplicateGroupBlocks (sfz::SfzDocument& document, const juce::String& source, const juce::String& newName)
{
    const auto sourceName = source.trim();
    const auto name = newName.trim();

    if (document.blocks.empty() || sourceName.isEmpty() || name.isEmpty())
        return false;

    const auto syntheticIndex = sfz_group_identity::getGroupIndex (sourceName);
    int groupNumber = 0;
    int sourceHeader = -1;
    juce::String currentLabel;
    std::vector<sfz::SfzBlock> collected;

    for (size_t i = 0; i < document.blocks.size(); ++i)
    {
        const auto& block = document.blocks[i];

        if (block.type == sfz::SfzHeaderType::group)
        {
            currentLabel = block.getLastOpcodeValue ("group_label").trim();
            ++groupNumber;

            if (syntheticIndex > 0 ? groupNumber == syntheticIndex : currentLabel.equalsIgnoreCase (sourceName))
                sourceHeader = (int) i;

            continue;
        }

        if (block.type != sfz::SfzHeaderType::region)
            continue;

        bool belongs = false;

        if (syntheticIndex > 0)
        {
            belongs = groupNumber == syntheticIndex;
        }
        else
        {
            const auto own = block.getLastOpcodeValue ("group_label").trim();
            belongs = (own.isNotEmpty() ? own : currentLabel).equalsIgnoreCase (sourceName);
        }

        if (belongs)
        {
            auto copy = block;
            copy.removeOpcode ("group_label");
            collected.push_back (std::move (copy));
        }
    }

    if (collected.empty())
        return false;

    sfz::SfzBlock header;
    header.type = sfz::SfzHeaderType::group;
    bool linked = false;

    if (sourceHeader >= 0)
    {
        auto& original = document.blocks[(size_t) sourceHeader];
        linked = original.hasOpcode ("brevont_rr_group");

        if (! linked)
        {
            auto family = original.getLastOpcodeValue ("brevont_rr_family");
            auto copyId = original.getLastOpcodeValue ("brevont_rr_copy");
            original.setOpcode ("brevont_rr_family", family.isNotEmpty() ? family : newUuid());
            original.setOpcode ("brevont_rr_copy", copyId.isNotEmpty() ? copyId : newUuid());
        }

        header = original;
    }

    header.setOpcode ("group_label", name);

    if (linked)
    {
        header.removeOpcodes ({ "brevont_rr_group", "brevont_rr_family", "brevont_rr_copy", "seq_position",
                                "seq_length", "lorand", "hirand" });

        for (auto& region : collected)
            region.removeOpcodes ({ "seq_position", "seq_length", "lorand", "hirand" });
    }
    else if (sourceHeader >= 0)
    {
        header.setOpcode ("brevont_rr_copy", newUuid());
    }

    document.blocks.push_back (std::move (header));

    for (auto& region : collected)
        document.blocks.push_back (std::move (region));

    return true;
}
} // namespace

bool SamplerEngine::runDocumentEdit (const juce::String& failureText, bool resetVoices,
                                     const std::function<bool()>& mutation, juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    return SamplerDocumentMutationRunner().run (
        document, playbackState.load(), instrument.load(), error, failureText, true, mutation,
        [this, resetVoices] (InstrumentPlaybackMode mode, juce::String* rebuildError, bool reuse,
                             std::shared_ptr<const PlaybackInstrument> previous) {
            return rebuildInstrumentFromCurrentDocument (mode, rebuildError, resetVoices || ! reuse,
                                                         std::move (previous));
        });
}

bool SamplerEngine::mergeGroups (const juce::StringArray& names, const juce::String& target, bool asRoundRobin,
                                 juce::String* error)
{
    return runDocumentEdit (
        "Could not merge groups.", false, [&] { return mergeGroupBlocks (document, names, target, asRoundRobin); },
        error);
}

bool SamplerEngine::duplicateGroupRegions (const juce::String& source, const juce::String& newName, juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    const auto state = playbackState.load();
    const auto before = instrument.load();
    const auto structureBefore = before != nullptr ? before->structure : InstrumentStructure{};
    const auto sourceName = source.trim();

    std::vector<GroupPlaybackState::GroupSettingsEntry> sourceSettings;

    if (state != nullptr)
    {
        const auto findEntry = [&state] (const juce::String& name) -> const GroupPlaybackState::GroupSettingsEntry*
        {
            for (const auto& entry : state->groupSettings)
                if (entry.groupName.equalsIgnoreCase (name))
                    return &entry;
            return nullptr;
        };

        for (const auto& group : structureBefore.toneGroups)
        {
            if (! group.name.equalsIgnoreCase (sourceName) && ! group.sourceLabel.equalsIgnoreCase (sourceName))
                continue;

            for (const auto& target : ToneGroupIdentityResolver::runtimeTargetsFor (group))
                if (const auto* entry = findEntry (target))
                    sourceSettings.push_back ({ target, entry->settings });

            break;
        }

        if (sourceSettings.empty())
            if (const auto* entry = findEntry (sourceName))
                sourceSettings.push_back (*entry);
    }

    if (! runDocumentEdit (
            "Could not duplicate group regions.", true,
            [&] { return duplicateGroupBlocks (document, source, newName); }, error))
        return false;

    const auto after = instrument.load();

    if (after == nullptr)
        return true;

    const auto added = ToneGroupIdentityResolver::findAddedGroup (structureBefore, after->structure);

    if (! added.has_value())
        return true;

    auto targets = ToneGroupIdentityResolver::runtimeTargetsFor (*added);
    GroupRuntimeSettings settings;

    if (! sourceSettings.empty())
    {
        settings = sourceSettings.front().settings;
    }
    else
    {
        const auto name = targets.isEmpty() ? newName.trim() : targets[0];
        settings = RuntimeSettingsReader().readGroupSettings (document, PlaybackInstrumentGroupView (*after), name,
                                                              InstrumentPlaybackMode::tone, useModeDefaults);
    }

    std::shared_ptr<const GroupPlaybackState> published = playbackState.load();

    for (const auto& target : targets)
        published = GroupPlaybackStateEditor::withGroupSettings (published, target, settings);

    if (! targets.isEmpty())
        publishPlaybackState (std::move (published));

    return true;
}

bool SamplerEngine::setDrumLayerOrders (const std::vector<DrumLayerGroupOrder>& orders, juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    if (orders.empty())
        return true;

    return runDocumentEdit (
        "Could not save Drum Layer order.", false,
        [&] { return sfz::SfzDocumentEditor().setDrumLayerOrders (document, orders); }, error);
}

bool SamplerEngine::setRoundRobinStructure (const InstrumentStructure& structure, juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    if (! runDocumentEdit (
            "Could not update round robin mode.", false,
            [&] { return sfz::SfzRoundRobinDocumentWriter::canonicalise (document, structure, true); }, error))
        return false;

    const auto newInstrument = instrument.load();
    const auto state = playbackState.load();

    if (newInstrument == nullptr || state == nullptr || state->mode != InstrumentPlaybackMode::tone)
        return true;

    auto updated = GroupPlaybackStateEditor::copyOf (state);
    const RuntimeSettingsReader reader;
    const PlaybackInstrumentGroupView view (*newInstrument);

    for (const auto& rawName : PlaybackInstrumentQueries::getRuntimeGroupNames (*newInstrument))
    {
        const auto name = rawName.trim();

        if (name.isEmpty())
            continue;

        const auto known =
            std::any_of (updated->groupSettings.begin(), updated->groupSettings.end(),
                         [&name] (const auto& entry) { return entry.groupName.equalsIgnoreCase (name); });

        if (! known)
            updated->groupSettings.push_back (
                { name,
                  reader.readGroupSettings (document, view, name, InstrumentPlaybackMode::tone, useModeDefaults) });
    }

    publishPlaybackState (std::move (updated));
    return true;
}
} // namespace velmora::engine
