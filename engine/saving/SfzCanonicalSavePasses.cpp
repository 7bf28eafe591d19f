#include "engine/saving/SfzCanonicalSavePasses.h"

#include "engine/saving/SfzCanonicalFinishingPasses.h"
#include "engine/saving/SfzSaveDocumentBuilder.h"
#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/opcodes/SfzCcConditionTranslator.h"
#include "sfz/opcodes/SfzCcCrossfadeOpcodeCodec.h"
#include "sfz/opcodes/SfzFxOpcodeMapper.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/SfzRoundRobinDocumentWriter.h"
#include "sfz/opcodes/SfzRuntimeOpcodeNames.h"
#include "sfz/opcodes/SfzRuntimeOpcodeValues.h"
#include "sfz/opcodes/SfzRuntimeOpcodeWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace velmora::engine
{
namespace
{
/** Whether the bake of a group's transpose moves any key: only a transpose within its range other than 0. */
bool bakeMovesKeys (const GroupRuntimeSettings& settings)
{
    return std::clamp (settings.transpose, -24, 24) != 0;
}

using sfz::SfzBlock;
using sfz::SfzHeaderType;
using Passes = SfzCanonicalSavePasses;

juce::String canonicalName (int number)
{
    return sfz_group_identity::runtimeGroupPrefix + juce::String (std::max (number, 1));
}

std::vector<SfzBlock*> getGroupBlocks (sfz::SfzDocument& document)
{
    std::vector<SfzBlock*> groups;
    for (auto& block : document.blocks)
        if (block.type == SfzHeaderType::group)
            groups.push_back (&block);
    return groups;
}

/** Writes group settings and their transpose bake through the document editor. The editor walks the
    whole document per call, which for a drum kit of thousands of layers makes a save quadratic; a group
    named by its position is therefore handed to the editor as a document of its own (the global header,
    the group header and the blocks up to the next group header), which is all the editor reads and
    changes for it. Group spans are indexed once and again only after a write changed the block count. */
class GroupSettingsWriter
{
public:
    /** labelsArePlain: the caller knows that no group header of the document is labelled like an
        identity, so the first indexing need not read the labels. */
    GroupSettingsWriter (const sfz::SfzDocumentEditor& documentEditor, sfz::SfzDocument& outputDocument,
                         bool labelsArePlain)
        : editor (documentEditor), output (outputDocument), labelsAreKnownPlain (labelsArePlain)
    {
    }

    /** As write, for a group block given a copy of `source` with only its controller condition changed:
        the blocks of one drum note's layers, whose headers are written alike. */
    void writeCopyOf (const GroupRuntimeSettings& source, int position, const GroupRuntimeSettings& settings)
    {
        copyOf = &source;
        writeAt (position, nullptr, settings);
        copyOf = nullptr;
    }

    void write (const juce::String& name, const GroupRuntimeSettings& settings)
    {
        writeAt (sfz_group_identity::getGroupIndex (name.trim()), &name, settings);
    }

private:
    // The group at the position (its canonical name when no name is given), or by name alone when the
    // position names no group block.
    void writeAt (int position, const juce::String* name, const GroupRuntimeSettings& settings)
    {
        if (spansAreStale)
            indexSpans();

        if (position < 1 || position > static_cast<int> (spans.size()) || hasLabelledAsIdentity)
        {
            writeTo (output, name != nullptr ? *name : canonicalName (position), settings);
            spansAreStale = true;
            return;
        }

        const auto [begin, end] = spans[(std::size_t) position - 1];
        part.blocks.clear(); // the last group's moved-from blocks; the room is kept for the next
        // Only the transpose bake reads the global header; the settings writer reads the group's blocks.
        const auto withGlobal = global >= 0 && static_cast<std::size_t> (global) < begin &&
                                bakeMovesKeys (settings);
        if (withGlobal)
            part.blocks.push_back (output.blocks[(std::size_t) global]);
        for (auto i = begin; i < end; ++i)
            part.blocks.push_back (std::move (output.blocks[i]));

        static const auto firstGroup = canonicalName (1);
        writeTo (part, firstGroup, settings);

        const auto first = part.blocks.begin() + (withGlobal ? 1 : 0);
        if (static_cast<std::size_t> (part.blocks.end() - first) == end - begin)
        {
            std::move (first, part.blocks.end(), output.blocks.begin() + static_cast<std::ptrdiff_t> (begin));
            return;
        }

        output.blocks.erase (output.blocks.begin() + static_cast<std::ptrdiff_t> (begin),
                             output.blocks.begin() + static_cast<std::ptrdiff_t> (end));
        output.blocks.insert (output.blocks.begin() + static_cast<std::ptrdiff_t> (begin),
                              std::make_move_iterator (first), std::make_move_iterator (part.blocks.end()));
        spansAreStale = true;
    }

    void writeTo (sfz::SfzDocument& document, const juce::String& name, const GroupRuntimeSettings& settings)
    {
        if (copyOf != nullptr && ! sfz::SfzOpcodeReads::isRecording())
            editor.setGroupRuntimeSettings (document, name, settings,
                                            [this, &settings] (SfzBlock& header) { writeHeader (header, settings); });
        else
            editor.setGroupRuntimeSettings (document, name, settings);

        if (bakeMovesKeys (settings))
            editor.bakeGroupMappingTranspose (document, name, settings.transpose);
    }

    // The header writer reads and changes neither the label nor its place, so a header whose other
    // opcodes match the last one written from the same settings gets what that one got. A memo kept per
    // source settings object, so equal settings are the same bits, not merely equal values.
    struct HeaderMemo
    {
        const GroupRuntimeSettings* source = nullptr;
        int controller = 0, low = 0, high = 0, lineNumber = 0;
        std::vector<sfz::SfzOpcode> before, after; // the opcodes after the label
        sfz::SfzOpcodeIndex index;                 // of the whole header as written
    };

    static bool startsWithLabel (const SfzBlock& header)
    {
        // The writers' label shares the registered text, which is then the name without comparing.
        static const auto label = []
        {
            const sfz::SfzOpcodeIndex::RegisteredName name ("group_label");
            return name.id() != sfz::SfzOpcodeIndex::RegisteredName::none
                       ? sfz::SfzOpcodeIndex::registeredName (name.id()).text
                       : juce::String();
        }();
        if (header.opcodes.empty())
            return false;

        const auto& name = header.opcodes.front().name;
        return (label.isNotEmpty() && name.getCharPointer() == label.getCharPointer()) || name == "group_label";
    }

    static bool sameOpcodes (const std::vector<sfz::SfzOpcode>& opcodes, std::size_t from,
                             const std::vector<sfz::SfzOpcode>& expected)
    {
        if (opcodes.size() - from != expected.size())
            return false;

        // Shared texts (the writers' names and number texts) are the same text without comparing.
        const auto same = [] (const juce::String& a, const juce::String& b)
        { return a.getCharPointer() == b.getCharPointer() || a == b; };

        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const auto& a = opcodes[from + i];
            const auto& b = expected[i];
            if (a.lineNumber != b.lineNumber || ! same (a.name, b.name) || ! same (a.value, b.value))
                return false;
        }
        return true;
    }

    void writeHeader (SfzBlock& header, const GroupRuntimeSettings& settings)
    {
        const auto matches = memo.source == copyOf && memo.controller == settings.ccTriggerController &&
                             memo.low == settings.ccTriggerLow && memo.high == settings.ccTriggerHigh &&
                             memo.lineNumber == header.lineNumber && startsWithLabel (header) &&
                             sameOpcodes (header.opcodes, 1, memo.before);
        if (matches)
        {
            // The label is the first opcode in both, so the names sit at the same positions.
            header.opcodes.resize (1);
            header.opcodes.insert (header.opcodes.end(), memo.after.begin(), memo.after.end());
            header.lastIndexByName = memo.index;
            return;
        }

        memo.source = nullptr;
        if (! startsWithLabel (header))
        {
            sfz::SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (header, settings);
            return;
        }

        const auto label = header.opcodes.front();
        memo.before.assign (header.opcodes.begin() + 1, header.opcodes.end());
        sfz::SfzRuntimeOpcodeWriter::writeGroupRuntimeOpcodes (header, settings);

        const auto& first = header.opcodes.front();
        if (! startsWithLabel (header) || first.value != label.value || first.lineNumber != label.lineNumber)
            return;

        memo.after.assign (header.opcodes.begin() + 1, header.opcodes.end());
        memo.index = header.lastIndexByName;
        memo.source = copyOf;
        memo.controller = settings.ccTriggerController;
        memo.low = settings.ccTriggerLow;
        memo.high = settings.ccTriggerHigh;
        memo.lineNumber = header.lineNumber;
    }

    void indexSpans()
    {
        spans.clear();
        global = -1;
        hasLabelledAsIdentity = false;
        for (std::size_t i = 0; i < output.blocks.size(); ++i)
        {
            const auto& block = output.blocks[i];
            if (block.type == SfzHeaderType::global && global < 0 && spans.empty())
                global = static_cast<int> (i);

            if (block.type != SfzHeaderType::group)
                continue;

            if (! spans.empty())
                spans.back().second = i;
            spans.emplace_back (i, output.blocks.size());

            // The editor lets a header labelled like an identity answer for it: leave such documents to it.
            if (labelsAreKnownPlain)
                continue;
            static const sfz::SfzOpcodeIndex::RegisteredName groupLabel ("group_label");
            if (const auto* label = block.findLastOpcode (groupLabel);
                label != nullptr && sfz_group_identity::getGroupIndex (label->value) != 0)
                hasLabelledAsIdentity = true;
        }
        spansAreStale = false;
        labelsAreKnownPlain = false; // what the caller knew holds only until a write changes the blocks
    }

    const sfz::SfzDocumentEditor& editor;
    sfz::SfzDocument& output;
    const GroupRuntimeSettings* copyOf = nullptr;
    HeaderMemo memo;
    sfz::SfzDocument part; // the group being written, reused from group to group
    std::vector<std::pair<std::size_t, std::size_t>> spans; // per group header: its block and the next header's
    int global = -1;                                        // a global header before the first group, or -1
    bool hasLabelledAsIdentity = false;
    bool spansAreStale = true;
    bool labelsAreKnownPlain = false;
};

// ---- group-level CC crossfades of a tone state -------------------------------------------------------

struct CrossfadeEntry
{
    juce::String name;
    const GroupRuntimeSettings* settings = nullptr;

    int controller() const noexcept { return settings->ccTriggerController; }
    int rawLow() const noexcept { return std::min (settings->ccTriggerLow, settings->ccTriggerHigh); }
    int rawHigh() const noexcept { return std::max (settings->ccTriggerLow, settings->ccTriggerHigh); }
    int low() const noexcept { return std::clamp (rawLow(), 0, 127); }
    int high() const noexcept { return std::clamp (rawHigh(), 0, 127); }
    float share() const noexcept { return std::clamp (settings->ccCrossfade.percent * 0.01f, 0.0f, 1.0f); }
    float width() const noexcept { return static_cast<float> (high() - low() + 1); }
};

// Rounded half away from zero, kept on the controller's scale, and never an empty or reversed ramp.
std::pair<int, int> finishFade (float from, float to)
{
    const auto toValue = [] (float value)
    { return std::clamp (static_cast<int> (std::round (std::clamp (value, -1.0e6f, 1.0e6f))), 0, 127); };

    const auto start = toValue (from);
    auto end = toValue (to);
    if (end <= start)
        end = std::min (start, 126) + 1;
    return { start, end };
}

void writeToneCrossfades (const InstrumentStructure& structure, const GroupPlaybackState& state,
                          sfz::SfzDocument& output)
{
    std::vector<CrossfadeEntry> entries;
    for (const auto& entry : state.groupSettings)
        entries.push_back ({ Passes::resolveCanonicalToneGroupKey (structure, entry.groupName), &entry.settings });

    for (std::size_t e = 0; e < entries.size(); ++e)
    {
        const auto& current = entries[e];
        const auto controller = current.controller();
        if (controller < 0 || controller > 127)
            continue;

        auto* target = sfz::SfzDocumentEditor::findGroupHeader (output, current.name);
        if (target == nullptr)
            continue;

        const CrossfadeEntry* previous = nullptr;
        const CrossfadeEntry* next = nullptr;
        for (std::size_t o = 0; o < entries.size(); ++o)
        {
            const auto& other = entries[o];
            if (o == e || other.controller() != controller)
                continue;
            if (previous == nullptr && other.high() + 1 == std::min (current.rawLow(), 127))
                previous = &other;
            if (next == nullptr && std::min (other.rawLow(), 127) == current.high() + 1)
                next = &other;
        }

        const auto& fade = current.settings->ccCrossfade;
        if (fade.percent <= 0.0001f ||
            (! fade.hasFadeIn && ! fade.hasFadeOut && previous == nullptr && next == nullptr))
            continue;

        sfz::SfzCcConditionTranslator::setPrimaryBlockCondition (*target, -1, 0, 127);
        sfz::SfzCcCrossfadeOpcodeCodec::clearPrimaryCrossfade (*target, controller);
        sfz::SfzCcCrossfadeOpcodeCodec::writeCurve (*target, fade.curve);

        if (fade.hasFadeIn)
        {
            sfz::SfzCcCrossfadeOpcodeCodec::writeFadeIn (*target, controller, fade.fadeInLow, fade.fadeInHigh);
        }
        else if (previous != nullptr)
        {
            const auto mid = static_cast<float> (current.low() + previous->high()) / 2.0f;
            const auto [from, to] =
                finishFade (mid - previous->share() * previous->width(), mid + current.share() * current.width());
            sfz::SfzCcCrossfadeOpcodeCodec::writeFadeIn (*target, controller, from, to);
        }

        if (fade.hasFadeOut)
        {
            sfz::SfzCcCrossfadeOpcodeCodec::writeFadeOut (*target, controller, fade.fadeOutLow, fade.fadeOutHigh);
        }
        else if (next != nullptr)
        {
            const auto mid = static_cast<float> (next->low() + current.high()) / 2.0f;
            const auto [from, to] =
                finishFade (mid - current.share() * current.width(), mid + next->share() * next->width());
            sfz::SfzCcCrossfadeOpcodeCodec::writeFadeOut (*target, controller, from, to);
        }
    }
}

// ---- note settings ---------------------------------------------------------------------------------

void writeNoteSettings (GroupSettingsWriter& writer, const InstrumentStructure& structure,
                        const PlaybackInstrument* instrument, const GroupPlaybackState& state,
                        const std::vector<SfzSaveDocumentBuilder::CcConditionMap>* layerConditions)
{
    std::size_t layerCount = 0;
    for (const auto& note : structure.drumNotes)
        layerCount += note.layers.size();
    if (layerConditions != nullptr && layerConditions->size() != layerCount)
        layerConditions = nullptr;

    for (const auto& entry : state.noteSettings)
    {
        if (state.mode != InstrumentPlaybackMode::drums && ! entry.explicitlySet)
            continue;

        int firstLayer = 0;
        const DrumNoteStructure* note = nullptr;
        for (const auto& candidate : structure.drumNotes)
        {
            if (candidate.note == entry.note)
            {
                note = &candidate;
                break;
            }
            firstLayer += static_cast<int> (candidate.layers.size());
        }
        if (note == nullptr)
            continue;

        for (std::size_t i = 0; i < note->layers.size(); ++i)
        {
            auto settings = entry.settings;
            settings.ccTriggerController = -1;
            settings.ccTriggerLow = 0;
            settings.ccTriggerHigh = 127;

            if (instrument != nullptr)
            {
                const auto layer = static_cast<std::size_t> (firstLayer) + i;
                SfzSaveDocumentBuilder::CcConditionMap computed;
                if (layerConditions == nullptr)
                    computed = SfzSaveDocumentBuilder::getSharedLayerCcConditions (*instrument, note->layers[i]);
                const auto& shared = layerConditions != nullptr ? (*layerConditions)[layer] : computed;
                if (! shared.empty())
                {
                    const auto& [controller, range] = *shared.rbegin();
                    settings.ccTriggerController = controller;
                    settings.ccTriggerLow = range.first;
                    settings.ccTriggerHigh = range.second;
                }
            }

            writer.writeCopyOf (entry.settings, firstLayer + static_cast<int> (i) + 1, settings);
        }
    }
}

// ---- round robin -----------------------------------------------------------------------------------

// The structure as the output holds it: the named tone groups numbered by their group blocks and their
// references turned into output region positions, so the round-robin writer lays out the output itself.
InstrumentStructure renumberForOutput (const InstrumentStructure& structure, const std::vector<int>& regionIndexList)
{
    constexpr auto notWritten = std::numeric_limits<std::uint32_t>::max();

    std::unordered_map<int, std::uint32_t> positionOfRow;
    for (std::size_t k = 0; k < regionIndexList.size(); ++k)
        positionOfRow.try_emplace (regionIndexList[k], static_cast<std::uint32_t> (k));

    // Each output region is claimed by the first reference to it, as the layout wrote it once under the
    // first group that reached it; a later reference would make the writer copy it again. References
    // are kept in output order, which is the order the layout wrote them in.
    std::vector<bool> referenced (regionIndexList.size(), false);
    const auto renumber = [&] (std::vector<RegionRef>& refs)
    {
        for (auto& ref : refs)
        {
            const auto found = positionOfRow.find (structure.findRegionRow (ref));
            ref.regionIndex = found != positionOfRow.end() && ! referenced[found->second] ? found->second : notWritten;
            if (ref.regionIndex != notWritten)
                referenced[ref.regionIndex] = true;
        }
        std::stable_sort (refs.begin(), refs.end(),
                          [] (RegionRef a, RegionRef b) { return a.regionIndex < b.regionIndex; });
    };

    auto copy = structure;
    copy.toneGroups.clear();
    int number = 0;
    for (const auto& group : structure.toneGroups)
    {
        // A group without a label has no block of its own: its regions were written after the last group,
        // and its source references would name unrelated output blocks.
        if (Passes::getToneGroupLabel (group).isEmpty())
            continue;

        auto& renumbered = copy.toneGroups.emplace_back (group);
        renumbered.sourceIndex = ++number;
        renumber (renumbered.regions);
        for (auto& lane : renumbered.lanes)
        {
            lane.sourceIndex = number;
            renumber (lane.regions);
        }
    }

    // The writer keeps only regions some group names; those written after the last group block belong to
    // it in the file, so they stay there, bare, in a copy of that block.
    std::vector<RegionRef> leftovers;
    for (std::size_t k = 0; k < referenced.size(); ++k)
        if (! referenced[k])
            leftovers.push_back ({ static_cast<std::uint32_t> (k) });

    if (! leftovers.empty() && ! copy.toneGroups.empty())
    {
        const auto& last = copy.toneGroups.back();
        if (last.lanes.empty())
        {
            auto& regions = copy.toneGroups.back().regions;
            regions.insert (regions.end(), leftovers.begin(), leftovers.end());
        }
        else
        {
            ToneGroupStructure trailing;
            trailing.name = Passes::getToneGroupLabel (last);
            trailing.sourceIndex = last.sourceIndex;
            trailing.regions = std::move (leftovers);
            copy.toneGroups.push_back (std::move (trailing));
        }
    }

    return copy;
}

// ---- group effects ---------------------------------------------------------------------------------

void writeGroupEffects (const InstrumentStructure& structure, const fx::GroupFxStateMap& map, sfz::SfzDocument& output)
{
    if (map.empty())
        return;

    const auto groups = getGroupBlocks (output);
    const auto find = [&map] (const juce::String& name) -> const fx::FxState*
    {
        const auto found = map.find (name);
        return found != map.end() ? &found->second : nullptr;
    };

    if (structure.mode == InstrumentPlaybackMode::drums)
    {
        std::size_t ordinal = 0;
        for (const auto& note : structure.drumNotes)
        {
            if (const auto* state = find ("note:" + juce::String (note.note)))
                for (std::size_t i = 0; i < note.layers.size(); ++i)
                    if (ordinal + i < groups.size())
                        sfz::SfzFxOpcodeMapper::writeGroupFxState (*groups[ordinal + i], *state);
            ordinal += note.layers.size();
        }
        return;
    }

    std::size_t k = 0;
    for (const auto& group : structure.toneGroups)
    {
        if (Passes::getToneGroupLabel (group).isEmpty())
            continue;

        const auto* state = find (canonicalName (group.sourceIndex));
        for (int i = 0; state == nullptr && i < group.runtimeGroupNames.size(); ++i)
            state = find (group.runtimeGroupNames[i]);
        if (state == nullptr)
            state = find (group.sourceLabel.isNotEmpty() ? group.sourceLabel : group.name);

        if (state != nullptr && k < groups.size())
            sfz::SfzFxOpcodeMapper::writeGroupFxState (*groups[k], *state);
        ++k;
    }
}
} // namespace

juce::String SfzCanonicalSavePasses::getToneGroupLabel (const ToneGroupStructure& group)
{
    const auto name = group.name.trim();
    return name.isNotEmpty() ? name : group.sourceLabel.trim();
}

juce::String SfzCanonicalSavePasses::resolveCanonicalToneGroupKey (const InstrumentStructure& structure,
                                                                   const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || structure.mode != InstrumentPlaybackMode::tone)
        return trimmed;

    const auto n = sfz_group_identity::getGroupIndex (trimmed);
    int count = 0;
    for (const auto& group : structure.toneGroups)
    {
        if (getToneGroupLabel (group).isEmpty())
            continue;

        ++count;
        const auto matches =
            n >= 1 ? group.sourceIndex == n || group.runtimeGroupNames.contains (trimmed, true)
                   : group.name.equalsIgnoreCase (trimmed) || group.sourceLabel.equalsIgnoreCase (trimmed);
        if (matches)
            return canonicalName (count);
    }

    return trimmed;
}

bool SfzCanonicalSavePasses::apply (const sfz::SfzDocumentEditor& editor, const sfz::SfzDocument& source,
                                    const PlaybackInstrument* instrument, const GroupPlaybackState* state,
                                    const fx::FxState& fx, sfz::SfzDocument& output, juce::String& headerLabel,
                                    const std::vector<int>& regionIndexList, const fx::GroupFxStateMap* groupFx,
                                    const std::vector<std::map<int, std::pair<int, int>>>* layerConditions,
                                    bool regionsLackRoundRobin, bool noLabelLooksLikeIdentity)
{
    if (state != nullptr)
        headerLabel = state->mode == InstrumentPlaybackMode::drums ? "Velmora: Drums" : "Velmora: Tone";

    const InstrumentStructure noStructure;
    const auto& structure = instrument != nullptr ? instrument->structure : noStructure;
    const auto isToneStructure = structure.mode == InstrumentPlaybackMode::tone;

    GroupSettingsWriter writer (editor, output, noLabelLooksLikeIdentity);
    if (state != nullptr && state->mode == InstrumentPlaybackMode::tone)
    {
        for (const auto& entry : state->groupSettings)
            writer.write (isToneStructure ? resolveCanonicalToneGroupKey (structure, entry.groupName) : entry.groupName,
                          entry.settings);

        writeToneCrossfades (structure, *state, output);
    }

    if (state != nullptr)
        writeNoteSettings (writer, structure, instrument, *state, layerConditions);

    // Regions written without their lane opcodes get them here, or the caller builds the document again.
    if (isToneStructure && regionsLackRoundRobin)
    {
        if (! sfz::SfzRoundRobinDocumentWriter::layOutBareRegions (output,
                                                                   renumberForOutput (structure, regionIndexList)))
            return false;
    }
    else if (isToneStructure)
    {
        sfz::SfzRoundRobinDocumentWriter::canonicalise (output, renumberForOutput (structure, regionIndexList), false);
    }
    else if (regionsLackRoundRobin)
    {
        return false;
    }

    auto global = std::find_if (output.blocks.begin(), output.blocks.end(),
                                [] (const SfzBlock& block) { return block.type == SfzHeaderType::global; });
    auto& globalBlock = global != output.blocks.end() ? *global : output.insertBlock (0, SfzHeaderType::global, 0);
    for (const auto rack : { fx::RackType::send, fx::RackType::group, fx::RackType::master })
        sfz::writeRack (globalBlock, rack, fx);

    if (groupFx != nullptr)
        writeGroupEffects (structure, *groupFx, output);
    else
        writeGroupEffects (structure, sfz::SfzFxOpcodeMapper::readGroupFxStates (source, structure), output);

    canonical_finishing::finishTriggers (instrument, regionIndexList, output);

    if (instrument != nullptr)
    {
        canonical_finishing::markReleaseEnvelopeVersion (source, *instrument, regionIndexList, output);
        instrument->controllerStartValues.writeTo (output);
    }

    return true;
}
} // namespace velmora::engine
