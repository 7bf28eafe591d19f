#include "engine/editing/SamplerDocumentMutationRunner.h"
#include "engine/sampler/SamplerEngine.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/editing/SfzDocumentEditor.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/RuntimeSettingsReader.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace velmora::engine
{
namespace
{
const juce::String drumPlacementError = "The copied notes do not fit from this key through MIDI note 127.";

/** The destination key of every copied note, in order, or nothing when the notes do not fit: the first
    note must be the lowest, and every note lands on its own key within 0..127. */
std::optional<std::vector<int>> placeDrumNotes (const std::vector<sfz::SfzDrumNoteClipboardSnapshot>& notes,
                                                int targetKey)
{
    if (notes.empty() || targetKey < 0 || targetKey > 127)
        return std::nullopt;

    const auto first = notes.front().note;
    const auto offset = targetKey - first;
    std::vector<int> destinations;

    for (const auto& copied : notes)
    {
        const auto destination = copied.note + offset;

        if (copied.note < 0 || copied.note > 127 || copied.note < first || destination < 0 || destination > 127 ||
            std::find (destinations.begin(), destinations.end(), destination) != destinations.end())
            return std::nullopt;

        destinations.push_back (destination);
    }

    return destinations;
}

/** Puts the block on the destination key. A moved key centre that would leave the keyboard stays at its
    edge, and the lost distance goes into "tune" (scaled by the key tracking), so the sample still plays
    at the pitch it had. A "key" shorthand would override the keys set here, so it becomes the key centre
    it stood for. */
void moveBlockToKey (sfz::SfzBlock& block, int destination, int offset)
{
    if (block.hasOpcode ("key"))
    {
        if (! block.hasOpcode ("pitch_keycenter"))
            block.setOpcode ("pitch_keycenter", block.getLastOpcodeValue ("key"));

        block.removeOpcode ("key");
    }

    block.setOpcode ("lokey", juce::String (destination));
    block.setOpcode ("hikey", juce::String (destination));

    if (! block.hasOpcode ("pitch_keycenter"))
        return;

    const auto keyCenter = sfz::parseMidiNote (block.getLastOpcodeValue ("pitch_keycenter"));

    if (! keyCenter.has_value())
        return;

    const auto unlimited = *keyCenter + offset;
    const auto limited = std::clamp (unlimited, 0, 127);
    block.setOpcode ("pitch_keycenter", juce::String (limited));

    if (limited == unlimited)
        return;

    const auto keytrack = sfz::parseFiniteDouble (block.getLastOpcodeValue ("pitch_keytrack"));
    const auto tune = sfz::parseFiniteDouble (block.getLastOpcodeValue ("tune"));
    const auto cents =
        (double) (limited - unlimited) * (block.hasOpcode ("pitch_keytrack") ? keytrack.value_or (100.0) : 100.0);
    block.setOpcode ("tune", juce::String ((block.hasOpcode ("tune") ? tune.value_or (0.0) : 0.0) + cents, 6));
}

/** The layer as pasted onto the destination, named name. Its samples are named by absolute path: the
    canonical document it goes into has no "default_path" to resolve a relative one against. */
sfz::SfzGroupClipboardSnapshot movedLayer (const sfz::SfzGroupClipboardSnapshot& layer, const juce::String& name,
                                           int destination, int offset)
{
    auto copy = layer;
    copy.groupName = name;

    if (copy.groupBlock.has_value())
        moveBlockToKey (*copy.groupBlock, destination, offset);

    for (auto& region : copy.regions)
    {
        moveBlockToKey (region.block, destination, offset);

        const auto sample = region.block.getLastOpcodeValue ("sample");

        if (copy.sourceFile != juce::File() && sample.isNotEmpty())
            if (const auto file = sfz::resolveSampleFile (copy.sourceFile, region.defaultPath, sample);
                file != juce::File())
                region.block.setOpcode ("sample", file.getFullPathName());

        region.defaultPath.clear();
    }

    return copy;
}

/** The drum instrument as it plays, rewritten into the canonical layout: one group header per layer of
    the structure's drum notes, in their order, every sample named by its absolute path. */
sfz::SfzDocument canonicalDrumDocument (const sfz::SfzDocument& document, const PlaybackInstrument& published,
                                        const GroupPlaybackState* state, const fx::FxState& fx)
{
    const sfz::SfzDocumentEditor editor;
    sfz::SfzDocument canonical;
    juce::String header;
    std::vector<int> regionIndexList;
    SfzSaveDocumentBuilder::buildDocument (editor, document, &published, state, fx, canonical, header, regionIndexList,
                                           SfzSaveFeaturePolicy{ true, true }, nullptr);
    SfzSaveDocumentBuilder::prepareDocumentForPluginState (editor, canonical, &published, regionIndexList);
    canonical.sourceFile = document.sourceFile;
    return canonical;
}

/** The audio the instrument holds for the regions of a drum layer or a tone group, each once. */
template <typename Part>
std::vector<std::shared_ptr<const SampleData>> sampleDataOfLayer (const PlaybackInstrument& instrument,
                                                                  const Part& layer)
{
    std::vector<std::shared_ptr<const SampleData>> data;
    const auto add = [&] (const std::vector<RegionRef>& refs)
    {
        for (const auto& ref : refs)
        {
            const auto row = instrument.structure.findRegionRow (ref);
            if (row < 0 || (size_t) row >= instrument.regions.size())
                continue;
            const auto& sample = instrument.regions[(size_t) row].sampleData;
            if (sample != nullptr && std::find (data.begin(), data.end(), sample) == data.end())
                data.push_back (sample);
        }
    };

    add (layer.regions);
    for (const auto& lane : layer.lanes)
        add (lane.regions);
    return data;
}

/** The canonical document without the group blocks of the destination notes: the k-th group header
    is the k-th layer of the structure's drum notes, and a dropped header takes every block up to the
    next kept header with it. */
void dropDestinationNotes (sfz::SfzDocument& document, const InstrumentStructure& structure,
                           const std::vector<int>& destinations)
{
    std::vector<int> layerNotes;

    for (const auto& note : structure.drumNotes)
        for (size_t i = 0; i < note.layers.size(); ++i)
            layerNotes.push_back (note.note);

    const std::set<int> replaced (destinations.begin(), destinations.end());
    std::vector<sfz::SfzBlock> kept;
    kept.reserve (document.blocks.size());
    size_t groupNumber = 0;
    bool dropping = false;

    for (auto& block : document.blocks)
    {
        if (block.type == sfz::SfzHeaderType::group)
        {
            const auto k = groupNumber++;
            dropping = k < layerNotes.size() && replaced.count (layerNotes[k]) > 0;
        }

        if (! dropping)
            kept.push_back (std::move (block));
    }

    document.replaceBlocks (std::move (kept));
}
} // namespace

bool SamplerEngine::rebuildForPaste (InstrumentPlaybackMode mode, juce::String* error,
                                     std::shared_ptr<const PlaybackInstrument> previous,
                                     const std::vector<std::shared_ptr<const SampleData>>& copiedSamples)
{
    if (copiedSamples.empty())
        return rebuildInstrumentFromCurrentDocument (mode, error, true, std::move (previous));

    // The sample store reuses what the previous instrument holds by file: a stand-in that holds the
    // copied audio first lets the pasted regions take it instead of reading their files. It lives only
    // for this rebuild; the audio thread never sees it.
    auto substitute = std::make_shared<PlaybackInstrument>();

    if (previous != nullptr)
        *substitute = *previous;

    std::vector<PlaybackRegion> copied;
    copied.reserve (copiedSamples.size());

    for (const auto& data : copiedSamples)
        if (data != nullptr)
            copied.push_back (PlaybackRegion{ {}, data });

    substitute->regions.insert (substitute->regions.begin(), copied.begin(), copied.end());
    return rebuildInstrumentFromCurrentDocument (mode, error, true, std::move (substitute));
}

bool SamplerEngine::pasteGroupFromClipboard (const sfz::SfzGroupClipboardSnapshot& snapshot,
                                             const juce::String& newName, const juce::String& targetName, bool replace,
                                             juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    const auto mode = replace ? sfz::SfzGroupPasteMode::replace : sfz::SfzGroupPasteMode::append;

    return SamplerDocumentMutationRunner().run (
        document, playbackState.load(), instrument.load(), error, "Could not paste group.", true,
        [&] { return sfz::SfzGroupClipboard::pasteGroup (document, snapshot, newName, targetName, mode); },
        [this, &snapshot] (InstrumentPlaybackMode rebuildMode, juce::String* rebuildError, bool,
                           std::shared_ptr<const PlaybackInstrument> previous)
        { return rebuildForPaste (rebuildMode, rebuildError, std::move (previous), snapshot.sampleData); });
}

bool SamplerEngine::pasteDrumNotesFromClipboard (const std::vector<sfz::SfzDrumNoteClipboardSnapshot>& notes,
                                                 int targetKey, juce::String* error)
{
    takeOverActivatedSfzLoad(); // edits work on the document of what plays
    const auto published = instrument.load();
    const auto state = playbackState.load();
    const auto destinations = placeDrumNotes (notes, targetKey);

    // A new drum instrument (nothing published yet, the state in drum mode) takes notes too.
    auto target = published;
    if (target == nullptr && state != nullptr && state->mode == InstrumentPlaybackMode::drums)
    {
        auto empty = std::make_shared<PlaybackInstrument>();
        empty->structure.mode = InstrumentPlaybackMode::drums;
        target = std::move (empty);
    }

    if (! destinations.has_value() || target == nullptr || target->structure.mode != InstrumentPlaybackMode::drums)
    {
        if (error != nullptr)
            *error = drumPlacementError;

        return false;
    }

    std::vector<std::shared_ptr<const SampleData>> copiedSamples;

    for (const auto& note : notes)
        for (const auto& layer : note.layers)
            copiedSamples.insert (copiedSamples.end(), layer.sampleData.begin(), layer.sampleData.end());

    const auto mutation = [&]
    {
        auto canonical = canonicalDrumDocument (document, *target, state.get(), fxState);
        dropDestinationNotes (canonical, target->structure, *destinations);

        for (size_t i = 0; i < notes.size(); ++i)
        {
            const auto destination = (*destinations)[i];
            const auto offset = destination - notes[i].note;

            // An appended paste is refused only for a blank name, and a layer's name never is.
            for (const auto& layer : notes[i].layers)
            {
                const auto name = layer.groupName.trim().isNotEmpty() ? layer.groupName : juce::String ("Layer");
                sfz::SfzGroupClipboard::pasteGroup (canonical, movedLayer (layer, name, destination, offset), name, {},
                                                    sfz::SfzGroupPasteMode::append);
            }
        }

        document = std::move (canonical);
        return true;
    };

    if (! SamplerDocumentMutationRunner().run (
            document, state, published, error, "Could not paste drum notes.", true, mutation,
            [this, &copiedSamples] (InstrumentPlaybackMode mode, juce::String* rebuildError, bool,
                                    std::shared_ptr<const PlaybackInstrument> previous)
            { return rebuildForPaste (mode, rebuildError, std::move (previous), copiedSamples); }))
        return false;

    useModeDefaults = false;
    globalSettings = RuntimeSettingsReader().readGlobalSettings (document, InstrumentPlaybackMode::drums, false);
    rebuildPlaybackStateAfterCanonicalSave (InstrumentPlaybackMode::drums, state, published);
    return true;
}

std::vector<sfz::SfzDrumNoteClipboardSnapshot>
SamplerEngine::copyDrumNotesToClipboard (const std::vector<int>& notes) const
{
    const auto published = instrument.load();
    const auto state = playbackState.load();
    std::vector<sfz::SfzDrumNoteClipboardSnapshot> copied;

    if (published == nullptr || published->structure.mode != InstrumentPlaybackMode::drums || notes.empty())
        return copied;

    // The paste wants the lowest note first; a note named twice is copied once.
    const std::set<int> wanted (notes.begin(), notes.end());
    const auto canonical = canonicalDrumDocument (document, *published, state.get(), fxState);
    std::map<int, sfz::SfzDrumNoteClipboardSnapshot> byNote;
    auto groupNumber = 0;

    // The canonical layout writes one group header per layer, note after note in the structure's order.
    for (const auto& note : published->structure.drumNotes)
    {
        for (const auto& layer : note.layers)
        {
            const auto identity = juce::String (sfz_group_identity::runtimeGroupPrefix) + juce::String (++groupNumber);
            if (wanted.count (note.note) == 0)
                continue;

            auto group = sfz::SfzGroupClipboard::copyGroup (canonical, identity);
            if (! group.has_value() || group->regions.empty())
                continue;

            if (layer.name.trim().isNotEmpty())
                group->groupName = layer.name.trim();
            group->sampleData = sampleDataOfLayer (*published, layer);
            auto& snapshot = byNote[note.note];
            snapshot.note = note.note;
            snapshot.layers.push_back (std::move (*group));
        }
    }

    for (auto& [note, snapshot] : byNote)
        copied.push_back (std::move (snapshot));

    return copied;
}

std::vector<sfz::SfzGroupClipboardSnapshot> SamplerEngine::copyToneGroupsToClipboard() const
{
    const auto published = instrument.load();
    std::vector<sfz::SfzGroupClipboardSnapshot> copied;

    if (published == nullptr || published->structure.mode != InstrumentPlaybackMode::tone)
        return copied;

    for (const auto& group : published->structure.toneGroups)
    {
        const auto target = ! group.runtimeGroupNames.isEmpty()
                                ? group.runtimeGroupNames[0]
                                : juce::String (sfz_group_identity::runtimeGroupPrefix) + juce::String (group.sourceIndex);
        auto snapshot = sfz::SfzGroupClipboard::copyGroup (document, target);
        if (! snapshot.has_value() || snapshot->regions.empty())
            continue;

        if (group.name.trim().isNotEmpty())
            snapshot->groupName = group.name.trim();
        snapshot->sampleData = sampleDataOfLayer (*published, group);
        copied.push_back (std::move (*snapshot));
    }

    return copied;
}
} // namespace velmora::engine
