// The runtime settings readers, and the lookups that find the group block of a group or a drum note.
#include "sfz/opcodes/RuntimeSettingsReader.h"

#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/RuntimeSettingsBlockReader.h"
#include "sfz/opcodes/RuntimeSettingsScopes.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/settings/ModeDefaults.h"

#include <string>
#include <unordered_map>

namespace velmora::engine
{
using hardcoded_defaults::ModeDefaults;
using sfz::SfzBlock;
using sfz::SfzDocument;
using sfz::SfzHeaderType;

namespace
{
constexpr const char* groupLabelOpcode = "group_label";
constexpr const char* syntheticGroupPrefix = "Group "; // "Group 2": the second group block, when unlabelled
constexpr const char* syntheticNotePrefix = "Note ";   // "Note 36": only the block labelled so

juce::String groupLabelOf (const SfzBlock& block)
{
    return block.getLastOpcodeValue (groupLabelOpcode).trim();
}

// The number after the first space of a "Group N" name, read as a leading integer: white space
// skipped, then an optional sign and the leading digits (saturating); no digits give 0. -1 for a name
// of another form.
int syntheticGroupNumber (const juce::String& name)
{
    if (! name.startsWithIgnoreCase (syntheticGroupPrefix))
        return -1;

    const auto rest = name.fromFirstOccurrenceOf (" ", false, false).trimStart();
    const auto hasSign = rest.startsWithChar ('-') || rest.startsWithChar ('+');
    const auto digits = rest.substring (hasSign ? 1 : 0).initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty())
        return 0;

    return sfz::parseInteger ((hasSign ? rest.substring (0, 1) : juce::String()) + digits).value_or (0);
}

// The document's group blocks in order, with their labels, built once for reading many groups. Holds
// pointers into the document, so it lives only during one reading call.
class GroupBlockIndex
{
public:
    explicit GroupBlockIndex (const SfzDocument& document)
    {
        for (const auto& block : document.blocks)
            if (block.type == SfzHeaderType::group)
                blocks.push_back (&block);

        labels.max_load_factor (1.0f);
        labels.reserve (blocks.size());

        // emplace keeps the first of two blocks labelled alike.
        for (const auto* block : blocks)
            if (const auto label = groupLabelOf (*block).toLowerCase(); label.isNotEmpty())
                labels.emplace (label.toStdString(), block);
    }

    const SfzBlock* find (const juce::String& name) const
    {
        const auto trimmed = name.trim();
        if (trimmed.isEmpty())
            return nullptr;

        if (sfz_group_identity::isBeforeFirstGroup (trimmed))
            return nullptr;

        if (const auto runtimeNumber = sfz_group_identity::getGroupIndex (trimmed); runtimeNumber >= 1)
            return blockAt (runtimeNumber);

        if (const auto found = labels.find (trimmed.toLowerCase().toStdString()); found != labels.end())
            return found->second;

        const auto* block = blockAt (syntheticGroupNumber (trimmed));
        return block != nullptr && groupLabelOf (*block).isEmpty() ? block : nullptr;
    }

private:
    const SfzBlock* blockAt (int oneBasedPosition) const
    {
        return oneBasedPosition >= 1 && static_cast<std::size_t> (oneBasedPosition) <= blocks.size()
                   ? blocks[static_cast<std::size_t> (oneBasedPosition - 1)]
                   : nullptr;
    }

    std::vector<const SfzBlock*> blocks;
    std::unordered_map<std::string, const SfzBlock*> labels;
};

// With mode defaults the mode's own group record; without them neutral settings that still carry the
// mode's envelopes, so a group without envelope opcodes does not fall silent or click.
GroupRuntimeSettings startingRecord (const ModeDefaults& defaults, bool useModeDefaults)
{
    if (useModeDefaults)
        return defaults.group;

    GroupRuntimeSettings settings;
    settings.ampEnvelope = defaults.group.ampEnvelope;
    settings.filterEnvelopes = defaults.group.filterEnvelopes;
    settings.pitchEnvelope = defaults.group.pitchEnvelope;
    settings.ampEnvelopeOverride = defaults.group.ampEnvelopeOverride;
    settings.filterEnvelopeOverride = defaults.group.filterEnvelopeOverride;
    return settings;
}

// The envelopes SFZ gives what a file leaves out: no delay, attack, hold or decay, full sustain and a
// release of a millisecond; the filter and pitch envelopes have no depth until the file states one.
FlexEnvelopeSettings sfzDefaultAmpEnvelope()
{
    FlexEnvelopeSettings envelope;
    envelope.release = 0.001;
    return envelope;
}

// A file written for other players starts its groups from the mode's record less what SFZ does not
// define: no level of its own (the mode's level is applied once, on the regions), no filter, the
// format's standard velocity curve (as "amp_veltrack=100") in place of the mode's velocity route, no
// pitch routes (the mode's vibrato on the mod wheel and aftertouch), no sends, no voice limit of the
// group beyond the most the record holds, SFZ's envelopes, and attack notes, so that its regions play by
// the loop mode they state or SFZ gives them (in drum mode too, whose own hits are one-shots).
GroupRuntimeSettings startingRecord (const SfzDocument& document, const ModeDefaults& defaults, bool useModeDefaults)
{
    auto settings = startingRecord (defaults, useModeDefaults);
    if (! useModeDefaults || ! document.isWrittenForOtherPlayers())
        return settings;

    constexpr int mostVoicesOfAGroup = 128;
    settings.volumeDb = 0.0;
    settings.trigger = GroupRuntimeSettings{}.trigger;
    settings.polyphony = mostVoicesOfAGroup;
    settings.pitchMatrix = {};
    settings.sends = {};
    settings.ampEnvelope = sfzDefaultAmpEnvelope();
    settings.filterEnvelopes = {};
    settings.pitchEnvelope = {};
    settings.filters = {};
    for (auto& matrix : settings.filterMatrices)
        for (auto& route : matrix.routes)
            if (route.source == modulation_source::velocity)
                route = {};

    auto standardCurve = false;
    for (auto& route : settings.ampMatrix.routes)
    {
        if (route.source == modulation_source::velocity && route.destination == ModulationDestination::volume)
        {
            route = standardCurve ? ModulationRoute{} : ModulationRoute{ route.source, route.destination, 1.0 };
            standardCurve = true;
        }
    }
    if (! standardCurve)
        for (auto& route : settings.ampMatrix.routes)
            if (route.source == modulation_source::none)
            {
                route = { modulation_source::velocity, ModulationDestination::volume, 1.0 };
                break;
            }
    return settings;
}

// A drum note's default send levels, which a file written for other players does not take: it sends
// nothing anywhere unless it says so.
void copyDefaultSends (const SfzDocument& document, const ModeDefaults& defaults, int note,
                       GroupRuntimeSettings& settings)
{
    if (document.isWrittenForOtherPlayers())
        return;

    if (const auto found = defaults.drumNoteSends.find (note); found != defaults.drumNoteSends.end())
        settings.sends = found->second;
}

void copyNoteRange (const DrumNoteStructure& drumNote, GroupRuntimeSettings& settings)
{
    settings.keyLow = drumNote.keyLow;
    settings.keyHigh = drumNote.keyHigh;
    settings.velocityLow = drumNote.velocityLow;
    settings.velocityHigh = drumNote.velocityHigh;
}

// The block found for a group name with what lies beneath and beside it. The regions before the first
// group block have no block but still their master, global envelopes and own settings.
void applyGroupScope (const RuntimeSettingsScopes& scopes, const SfzBlock* block, const juce::String& blockName,
                      GroupRuntimeSettings& settings, juce::StringArray* warnings)
{
    if (block != nullptr || sfz_group_identity::isBeforeFirstGroup (blockName))
        scopes.applyGroup (block, scopes.shownNameOf (block), settings, warnings);
}

// A tone group shown under another name than its block's label is found through that label.
juce::String blockNameForToneGroup (const InstrumentStructure& structure, const juce::String& trimmedName)
{
    for (const auto& group : structure.toneGroups)
        if (group.name.equalsIgnoreCase (trimmedName) && group.sourceLabel.isNotEmpty())
            return group.sourceLabel;

    return trimmedName;
}

const DrumNoteStructure* findDrumNote (const InstrumentStructure& structure, int note)
{
    for (const auto& drumNote : structure.drumNotes)
        if (drumNote.note == note)
            return &drumNote;

    return nullptr;
}

juce::String syntheticNoteName (int note)
{
    return syntheticNotePrefix + juce::String (note);
}

const SfzBlock* firstGlobalBlock (const SfzDocument& document)
{
    for (const auto& block : document.blocks)
        if (block.type == SfzHeaderType::global)
            return &block;
    return nullptr;
}

juce::String firstGroupIdOf (const InstrumentGroupView& instrument, const std::vector<RegionRef>& regions)
{
    // A RegionRef counts region blocks, sample-less ones included, while the group ids follow the rows:
    // go through the row the reference names.
    for (const auto& region : regions)
    {
        const auto row = instrument.structure.findRegionRow (region);
        if (row >= 0 && row < instrument.regionGroupIds.size())
            if (const auto groupId = instrument.regionGroupIds[row].trim(); groupId.isNotEmpty())
                return groupId;
    }

    return {};
}
} // namespace

//==============================================================================
const SfzBlock* RuntimeSettingsBlockReader::findGroupBlockForNameOrSyntheticIndex (const SfzDocument& document,
                                                                                   const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || sfz_group_identity::isBeforeFirstGroup (trimmed))
        return nullptr;

    const auto runtimeNumber = sfz_group_identity::getGroupIndex (trimmed);
    const auto syntheticNumber = syntheticGroupNumber (trimmed);

    int position = 0;
    for (const auto& block : document.blocks)
    {
        if (block.type != SfzHeaderType::group)
            continue;

        ++position;
        const auto label = groupLabelOf (block);
        if ((runtimeNumber >= 1 && position == runtimeNumber) || label.equalsIgnoreCase (trimmed) ||
            (label.isEmpty() && position == syntheticNumber))
            return &block;
    }

    return nullptr;
}

juce::String RuntimeSettingsBlockReader::getSourceGroupNameForDrumNote (const InstrumentGroupView& instrument,
                                                                        const DrumNoteStructure& drumNote)
{
    if (auto name = firstGroupIdOf (instrument, drumNote.regions); name.isNotEmpty())
        return name;

    for (const auto& lane : drumNote.lanes)
    {
        if (lane.sourceLabel.isNotEmpty())
            return lane.sourceLabel;

        if (auto name = firstGroupIdOf (instrument, lane.regions); name.isNotEmpty())
            return name;
    }

    return {};
}

//==============================================================================
GroupRuntimeSettings RuntimeSettingsReader::readGlobalSettings (const SfzDocument& document,
                                                                InstrumentPlaybackMode mode, bool useModeDefaults) const
{
    auto settings = useModeDefaults ? hardcoded_defaults::makeForMode (mode).global : GroupRuntimeSettings();
    if (const auto* global = firstGlobalBlock (document))
        RuntimeSettingsBlockReader::applyGlobalBlockSettings (*global, settings);
    return settings;
}

GroupRuntimeSettings RuntimeSettingsReader::readGroupSettings (const SfzDocument& document,
                                                               const InstrumentGroupView& instrument,
                                                               const juce::String& groupName,
                                                               InstrumentPlaybackMode mode, bool useModeDefaults) const
{
    auto settings = startingRecord (document, hardcoded_defaults::makeForMode (mode), useModeDefaults);

    const auto trimmed = groupName.trim();
    if (trimmed.isEmpty())
        return settings;

    // The pitch-bend range is the instrument's: the global block's reaches every group, unless the
    // group's own block states one.
    if (const auto* global = firstGlobalBlock (document))
        RuntimeSettingsBlockReader::applyBendRangeOpcodes (*global, settings);

    const auto blockName = blockNameForToneGroup (instrument.structure, trimmed);
    const RuntimeSettingsScopes scopes (document, useModeDefaults);
    applyGroupScope (scopes, RuntimeSettingsBlockReader::findGroupBlockForNameOrSyntheticIndex (document, blockName),
                     blockName, settings, nullptr);
    return settings;
}

GroupRuntimeSettings RuntimeSettingsReader::readNoteSettings (const SfzDocument& document,
                                                              const InstrumentGroupView& instrument, int note,
                                                              InstrumentPlaybackMode mode, bool useModeDefaults) const
{
    note = juce::jlimit (0, 127, note);
    const auto defaults = hardcoded_defaults::makeForMode (mode);
    const auto* drumNote = findDrumNote (instrument.structure, note);

    auto settings = startingRecord (document, defaults, useModeDefaults);

    // The default sends go in before the block, so that send levels saved in the block win; the same
    // order as readAllNoteSettings, so both readers agree on every note.
    if (useModeDefaults)
        copyDefaultSends (document, defaults, note, settings);

    const auto sourceName = drumNote != nullptr
                                ? RuntimeSettingsBlockReader::getSourceGroupNameForDrumNote (instrument, *drumNote)
                                : juce::String();

    // Without a group of its own the note is found as a group named "Note N", through the tone groups'
    // labels like any group name.
    const auto blockName =
        sourceName.isNotEmpty() ? sourceName : blockNameForToneGroup (instrument.structure, syntheticNoteName (note));
    const RuntimeSettingsScopes scopes (document, useModeDefaults);
    const auto* block = RuntimeSettingsBlockReader::findGroupBlockForNameOrSyntheticIndex (document, blockName);

    if (drumNote != nullptr && (block != nullptr || sfz_group_identity::isBeforeFirstGroup (blockName)))
        scopes.applyNote (block, *drumNote, settings, nullptr);
    else
        applyGroupScope (scopes, block, blockName, settings, nullptr);

    if (drumNote != nullptr)
        copyNoteRange (*drumNote, settings);

    return settings;
}

std::vector<GroupRuntimeSettings> RuntimeSettingsReader::readAllGroupSettings (const SfzDocument& document,
                                                                               const InstrumentGroupView& instrument,
                                                                               const juce::StringArray& groupNames,
                                                                               InstrumentPlaybackMode mode,
                                                                               bool useModeDefaults,
                                                                               juce::StringArray* warnings) const
{
    const auto start = startingRecord (document, hardcoded_defaults::makeForMode (mode), useModeDefaults);
    const GroupBlockIndex index (document);
    const RuntimeSettingsScopes scopes (document, useModeDefaults);

    std::vector<GroupRuntimeSettings> result;
    result.reserve ((std::size_t) groupNames.size());

    for (const auto& name : groupNames)
    {
        auto settings = start;
        if (const auto trimmed = name.trim(); trimmed.isNotEmpty())
        {
            const auto blockName = blockNameForToneGroup (instrument.structure, trimmed);
            applyGroupScope (scopes, index.find (blockName), blockName, settings, warnings);
        }

        result.push_back (settings);
    }

    return result;
}

std::vector<GroupRuntimeSettings> RuntimeSettingsReader::readAllNoteSettings (const SfzDocument& document,
                                                                              const InstrumentGroupView& instrument,
                                                                              InstrumentPlaybackMode,
                                                                              bool useModeDefaults,
                                                                              juce::StringArray* warnings) const
{
    // Drum notes exist only in drum mode, so their defaults are the drum mode's whatever the caller says.
    const auto defaults = hardcoded_defaults::makeForMode (InstrumentPlaybackMode::drums);
    const auto start = startingRecord (document, defaults, useModeDefaults);
    const GroupBlockIndex index (document);
    const RuntimeSettingsScopes scopes (document, useModeDefaults);

    std::vector<GroupRuntimeSettings> result;
    result.reserve (instrument.structure.drumNotes.size());

    for (const auto& drumNote : instrument.structure.drumNotes)
    {
        const auto note = juce::jlimit (0, 127, drumNote.note);
        auto settings = start;
        if (useModeDefaults)
            copyDefaultSends (document, defaults, note, settings);

        auto blockName = RuntimeSettingsBlockReader::getSourceGroupNameForDrumNote (instrument, drumNote);
        if (blockName.isEmpty())
            blockName = syntheticNoteName (note);

        const auto* block = index.find (blockName);
        if (block != nullptr || sfz_group_identity::isBeforeFirstGroup (blockName))
            scopes.applyNote (block, drumNote, settings, warnings);

        copyNoteRange (drumNote, settings);
        result.push_back (settings);
    }

    return result;
}
} // namespace velmora::engine
