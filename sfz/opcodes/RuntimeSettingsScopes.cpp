#include "sfz/opcodes/RuntimeSettingsScopes.h"

#include "sfz/document/SfzTextBytes.h"
#include "sfz/opcodes/RuntimeSettingsBlockReader.h"
#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/SfzModulationOpcodeNames.h"
#include "sfz/opcodes/SfzRuntimeOpcodeNames.h"
#include "sfz/opcodes/SfzRuntimeOpcodeValues.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::engine
{
using sfz::SfzBlock;
using sfz::SfzHeaderType;
using Codec = sfz::SfzFlexEnvelopeOpcodeCodec;
namespace generators = sfz::envelope_generator_opcodes;
namespace names = sfz::runtime_opcodes;

namespace
{
constexpr const char* groupLabelOpcode = "group_label";
constexpr const char* sampleOpcode = "sample";
constexpr const char* ampVelocityTrackOpcode = "amp_veltrack";

// The group settings a region may carry by name. Everything else the group block reader takes is per
// region in the compiled regions (ranges, levels, tuning, triggers, loops, conditions, crossfades) or
// belongs to the whole instrument.
constexpr std::string_view liftedNames[]{ "fil_type",    "cutoff",        "resonance", "fil2_type", "cutoff2",
                                          "resonance2",  "pitch_keytrack", "sustain_sw", "note_selfmask",
                                          "off_mode",    "polyphony",     "group",     "off_by",    "effect1",
                                          "effect2",     "effect3",       "effect4" };

// The program's numbered envelopes with their controller opcodes, the LFOs (other players' per-section
// ones too) and the portamento.
constexpr std::string_view liftedPrefixes[]{ "eg",       "lfo",     "brevont_lfo", "brevont_portamento",
                                             "amplfo_", "fillfo_", "pitchlfo_" };

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

bool isRouteOpcode (std::string_view name)
{
    for (const auto& row : sfz::modulation_opcodes::routeOpcodeNames)
    {
        for (const auto* exact : { row.velocityTrack, row.keyTrack, row.keyCentre, row.aftertouch })
            if (exact != nullptr && name == exact)
                return true;

        // Controller forms carry a number after the section ("gain_cc1", "cutoff_oncc128"); the extended
        // section names the group's routes from controller 128 on, and below it a region's own route.
        for (const auto* section : { row.controllerSection, row.extendedControllerSection })
        {
            const auto length = section != nullptr ? std::string_view (section).size() : 0;
            if (section == nullptr || ! startsWith (name, section) || name.size() <= length ||
                name.find_first_not_of ("0123456789", length) != std::string_view::npos)
                continue;

            // Past polyphonic aftertouch (130) a controller is a note event's, which only a region's own
            // routes read.
            auto controller = 0;
            for (const auto digit : name.substr (length))
                controller = std::min (controller * 10 + (digit - '0'), 1000);
            if (controller > 130)
                continue;

            const auto extendedOnly = section == row.extendedControllerSection &&
                                      std::string_view (section) != std::string_view (row.controllerSection);
            if (! extendedOnly || controller >= 128)
                return true;
        }
    }

    return false;
}

// The numbered envelope an opcode belongs to, with the SFZ v1 envelopes standing in for theirs; 0 for
// other opcodes.
int flexEnvelopeNumberOf (std::string_view name)
{
    if (name.size() > 5 && startsWith (name, "eg") && name[4] == '_' && std::isdigit ((unsigned char) name[2]) &&
        std::isdigit ((unsigned char) name[3]))
        return (name[2] - '0') * 10 + (name[3] - '0');

    if (generators::isEnvelopeGeneratorOpcode (name))
        for (int g = 0; g < generators::numGenerators; ++g)
            for (const auto* known : generators::opcodeNames[(size_t) g])
                if (known != nullptr && name == known)
                    return generators::flexEnvelopeNumber (static_cast<generators::Generator> (g));

    return 0;
}

bool holds (const SfzBlock* block, const juce::String& name)
{
    return block != nullptr && block->hasOpcode (name);
}

// A group of a file written for other players plays its condition as a layer that switches at its
// edges: SFZ's conditions hold or not, where the tone mode's layers crossfade with their neighbours.
void takeSfzConditionLayer (const sfz::SfzDocument& document, GroupRuntimeSettings& settings)
{
    if (document.isWrittenForOtherPlayers() && settings.ccTriggerController >= 0 && settings.ccTriggerController <= 127)
        giveHardEdges (settings.ccCrossfade, settings.ccTriggerLow, settings.ccTriggerHigh);
}

// The block with the overrides the readers keep: a scope that brings its own envelopes keeps them when
// it is written again, even if no route needs them. A file written for other players is read as they
// read it.
void applyLayeredBlock (const sfz::SfzDocument& document, const SfzBlock& block, GroupRuntimeSettings& settings)
{
    RuntimeSettingsBlockReader::applyGroupBlockSettings (block, settings, document.isWrittenForOtherPlayers());
    settings.ampEnvelopeOverride = settings.ampEnvelopeOverride || Codec::contains (block, 1) ||
                                   generators::contains (block, generators::amplitude);
    settings.filterEnvelopeOverride = settings.filterEnvelopeOverride || Codec::contains (block, 2) ||
                                      Codec::contains (block, 3) || generators::contains (block, generators::filter);
}

// In a file of another program, a filter the file sets plays as set: where the scope does not shape
// its cutoff with an envelope of its own, the mode's envelope depth and its velocity route onto that
// depth (which together open the filter by several octaves) give way to SFZ's defaults, no envelope
// depth and no velocity tracking of it, before the block is read. A file written for other players
// starts without a filter (startsUnfiltered): there a cutoff without a type is SFZ's default, a 2-pole
// low-pass.
void takeSfzFilterDefaults (const SfzBlock& block, GroupRuntimeSettings& settings, bool startsUnfiltered)
{
    const names::FilterOpcodeNames* filterNames[]{ &names::filter1Opcodes, &names::filter2Opcodes };
    const ModulationDestination depthDestinations[]{ ModulationDestination::filter1EnvelopeDepth,
                                                     ModulationDestination::filter2EnvelopeDepth };

    for (std::size_t k = 0; k < 2; ++k)
    {
        const auto& opcodes = *filterNames[k];
        const auto setsFilter = block.hasOpcode (opcodes.type) || block.hasOpcode (opcodes.cutoff) ||
                                block.hasOpcode (opcodes.resonance) ||
                                (k == 0 && generators::contains (block, generators::filter));
        if (setsFilter && startsUnfiltered && settings.filters[k].type == 0 && ! block.hasOpcode (opcodes.type))
            settings.filters[k].type = 1;

        if (! setsFilter || Codec::contains (block, (int) k + 2))
            continue;

        settings.filters[k].depth = 0.0;
        for (auto& route : settings.filterMatrices[k].routes)
            if (route.destination == depthDestinations[k])
                route = {};
    }
}

// A drum note plays its hits once to their end, as the drum mode's defaults say, unless the file says
// how every region of the note starts where the note's own block and master do not: a kit's looped
// sounds say "trigger=attack" and ring under their envelope until the key is let go.
void takeAgreedTrigger (const SfzBlock* groupBlock, const SfzBlock* master, const std::vector<const SfzBlock*>& regions,
                        GroupRuntimeSettings& settings)
{
    constexpr const char* triggerOpcode = "trigger";
    if (holds (groupBlock, triggerOpcode) || holds (master, triggerOpcode))
        return;

    std::optional<int> agreed;
    for (const auto* region : regions)
    {
        if (const auto* sample = region->findLastOpcode (sampleOpcode);
            sample != nullptr && sample->value.text().trim().isEmpty())
            continue;

        const auto* trigger = region->findLastOpcode (triggerOpcode);
        if (trigger == nullptr)
            return;

        const auto value = sfz::runtime_opcodes::parseTriggerWord (trigger->value);
        if (agreed.has_value() && *agreed != value)
            return;
        agreed = value;
    }

    if (agreed.has_value())
        settings.trigger = *agreed;
}

// In a file of another program, a velocity tracking of the level that the scope states is the whole of
// it, as SFZ defines it: the mode's own velocity route onto the volume gives way before the block is
// read ("amp_veltrack=0" plays every velocity at one level, 100 at the square of velocity / 127).
void takeSfzVelocityDefaults (const SfzBlock& block, GroupRuntimeSettings& settings)
{
    if (! block.hasOpcode (ampVelocityTrackOpcode))
        return;

    for (auto& route : settings.ampMatrix.routes)
        if (route.source == modulation_source::velocity && route.destination == ModulationDestination::volume)
            route = {};
}

// What the global blocks lay under the groups. An SFZ file written for other players states there any
// group setting a region may carry (its filter, envelopes, LFOs, routes, voice limits, stop mode, ...)
// and the velocity tracking of the level; what is per region (levels, tuning, ranges, triggers, loops)
// the compiled regions take from the global blocks themselves. An import takes the SFZ v1 envelopes and
// the velocity tracking from there, and a file of this program the envelopes alone.
bool takenFromGlobal (std::string_view name, bool fileOfAnotherProgram, bool writtenForOtherPlayers)
{
    if (writtenForOtherPlayers && RuntimeSettingsScopes::isRegionLiftedOpcode (name))
        return true;

    return generators::isEnvelopeGeneratorOpcode (name) || (fileOfAnotherProgram && name == ampVelocityTrackOpcode);
}

// The SFZ v1 envelope opcodes are named "ampeg_", "fileg_" or "pitcheg_" and more: most names are told
// apart by their first letters without a look at the list.
bool isEnvelopeGeneratorName (std::string_view name)
{
    return (startsWith (name, "ampeg_") || startsWith (name, "fileg_") || startsWith (name, "pitcheg_")) &&
           generators::isEnvelopeGeneratorOpcode (name);
}

void collectRegionOrdinals (const std::vector<RegionRef>& refs, std::vector<std::uint32_t>& ordinals)
{
    for (const auto& ref : refs)
        ordinals.push_back (ref.regionIndex);
}

void collectLaneOrdinals (const std::vector<RoundRobinLane>& lanes, std::vector<std::uint32_t>& ordinals)
{
    for (const auto& lane : lanes)
        collectRegionOrdinals (lane.regions, ordinals);
}
} // namespace

namespace
{
bool findIsRegionLifted (std::string_view name)
{
    for (const auto exact : liftedNames)
        if (name == exact)
            return true;

    for (const auto prefix : liftedPrefixes)
        if (startsWith (name, prefix))
            return true;

    return generators::isEnvelopeGeneratorOpcode (name) || isRouteOpcode (name);
}
} // namespace

bool RuntimeSettingsScopes::isRegionLiftedOpcode (std::string_view name)
{
    // Asked of every opcode of every region a group's settings are written over, from a few dozen
    // distinct names: each is worked out once per thread and kept in an open-addressed table that stays
    // at most half full (up to a bound, past which a new name is worked out each time).
    struct Remembered
    {
        std::string name;
        std::uint32_t hash = 0;
        bool lifted = false;
        bool used = false;
    };
    constexpr std::size_t maxRemembered = 4096;
    thread_local std::vector<Remembered> table (64);
    thread_local std::size_t numRemembered = 0;

    const auto findSlot = [] (const std::vector<Remembered>& slots, std::uint32_t hash, std::string_view text)
    {
        const auto mask = slots.size() - 1;
        auto slot = hash & mask;
        while (slots[slot].used && ! (slots[slot].hash == hash && sfz::sameText (slots[slot].name, text)))
            slot = (slot + 1) & mask;
        return slot;
    };

    const auto hash = sfz::hashOfText (name);
    if (const auto& found = table[findSlot (table, hash, name)]; found.used)
        return found.lifted;

    const auto lifted = findIsRegionLifted (name);
    if (numRemembered >= maxRemembered)
        return lifted;

    if (2 * (numRemembered + 1) > table.size())
    {
        std::vector<Remembered> grown (table.size() * 2);
        for (auto& entry : table)
            if (entry.used)
                grown[findSlot (grown, entry.hash, entry.name)] = std::move (entry);
        table = std::move (grown);
    }

    table[findSlot (table, hash, name)] = { std::string (name), hash, lifted, true };
    ++numRemembered;
    return lifted;
}

RuntimeSettingsScopes::RuntimeSettingsScopes (const sfz::SfzDocument& doc, bool lift)
    : document (doc), fileOfAnotherProgram (lift)
{
    const SfzBlock* master = nullptr;
    Scope* current = nullptr;
    int position = 0;

    // In a file written for other players each global header starts a new global scope, as SFZ reads
    // it: what follows takes nothing from the global headers before it.
    const auto layered = document.isWrittenForOtherPlayers();
    const auto firstGlobal = [this, layered] { return layered && ! globals.empty() ? globals.size() - 1 : 0; };

    for (const auto& block : document.blocks)
    {
        switch (block.type)
        {
            case SfzHeaderType::global:
                globals.push_back (&block);
                master = nullptr;
                break;

            case SfzHeaderType::group:
            {
                auto& scope = groups[&block];
                scope.master = master;
                scope.globalsFrom = firstGlobal();
                scope.globalsBefore = globals.size();
                scope.position = ++position;
                current = &scope;
                break;
            }

            case SfzHeaderType::region:
                regionBlocks.push_back (&block);
                if (current == nullptr)
                {
                    // The leading regions stand under what precedes the first of them.
                    current = &leading;
                    leading.master = master;
                    leading.globalsFrom = firstGlobal();
                    leading.globalsBefore = globals.size();
                }
                current->regions.push_back (&block);
                break;

            default:
                if (sfz_group_identity::isMasterBlock (block))
                    master = &block;
                break;
        }
    }
}

const RuntimeSettingsScopes::Scope* RuntimeSettingsScopes::scopeOf (const SfzBlock* groupBlock) const
{
    if (groupBlock == nullptr)
        return &leading;

    const auto found = groups.find (groupBlock);
    return found != groups.end() ? &found->second : nullptr;
}

juce::String RuntimeSettingsScopes::shownNameOf (const SfzBlock* groupBlock) const
{
    if (groupBlock == nullptr)
        return sfz_group_identity::nameOfRegionsBeforeFirstGroup (document);

    if (const auto label = groupBlock->getLastOpcodeValue (groupLabelOpcode).trim(); label.isNotEmpty())
        return label;

    const auto* scope = scopeOf (groupBlock);
    return "Group " + juce::String (scope != nullptr ? scope->position : 0);
}

void RuntimeSettingsScopes::applyGroup (const SfzBlock* groupBlock, const juce::String& shownName,
                                        GroupRuntimeSettings& settings, juce::StringArray* warnings) const
{
    if (const auto* scope = scopeOf (groupBlock))
        apply (groupBlock, *scope, scope->regions, shownName, settings, warnings);
    else if (groupBlock != nullptr)
        applyLayeredBlock (document, *groupBlock, settings);
}

void RuntimeSettingsScopes::applyNote (const SfzBlock* groupBlock, const DrumNoteStructure& note,
                                       GroupRuntimeSettings& settings, juce::StringArray* warnings) const
{
    const auto* scope = scopeOf (groupBlock);
    if (scope == nullptr)
    {
        if (groupBlock != nullptr)
            applyLayeredBlock (document, *groupBlock, settings);
        return;
    }

    std::vector<const SfzBlock*> regions;
    {
        std::vector<std::uint32_t> ordinals;
        collectRegionOrdinals (note.regions, ordinals);
        collectLaneOrdinals (note.lanes, ordinals);
        for (const auto& layer : note.layers)
        {
            collectRegionOrdinals (layer.regions, ordinals);
            collectLaneOrdinals (layer.lanes, ordinals);
        }

        std::sort (ordinals.begin(), ordinals.end());
        ordinals.erase (std::unique (ordinals.begin(), ordinals.end()), ordinals.end());
        for (const auto ordinal : ordinals)
            if (ordinal < regionBlocks.size())
                regions.push_back (regionBlocks[ordinal]);
    }

    apply (groupBlock, *scope, regions, "Note " + juce::String (note.note), settings, warnings);
    if (fileOfAnotherProgram)
        takeAgreedTrigger (groupBlock, scope->master, regions, settings);
}

void RuntimeSettingsScopes::apply (const SfzBlock* groupBlock, const Scope& scope,
                                   const std::vector<const SfzBlock*>& regions, const juce::String& shownName,
                                   GroupRuntimeSettings& settings, juce::StringArray* warnings) const
{
    // Whether the group's own block or its master gives the opcode (or, for an envelope opcode, the
    // envelope it belongs to): then the regions' values do not count.
    const auto scopeGives = [&] (const juce::String& name)
    {
        if (holds (groupBlock, name) || holds (scope.master, name))
            return true;

        const auto envelope = flexEnvelopeNumberOf (sfz::utf8BytesOf (name));
        return envelope > 0 && ((groupBlock != nullptr && Codec::contains (*groupBlock, envelope)) ||
                                (scope.master != nullptr && Codec::contains (*scope.master, envelope)));
    };

    // What the layers under the regions give an SFZ v1 envelope opcode as it is written, innermost first;
    // none when no layer writes it (or a layer has the program's own envelope in its place).
    const auto inheritedGeneratorValue = [&] (const juce::String& name) -> std::optional<juce::String>
    {
        const auto envelope = flexEnvelopeNumberOf (sfz::utf8BytesOf (name));
        for (const auto* layer : { groupBlock, scope.master })
            if (layer != nullptr && Codec::contains (*layer, envelope))
                return std::nullopt;

        for (const auto* layer : { groupBlock, scope.master })
            if (const auto* opcode = layer != nullptr ? layer->findLastOpcode (name) : nullptr)
                return opcode->value.text();

        for (std::size_t i = scope.globalsBefore; i > scope.globalsFrom; --i)
            if (const auto* opcode = globals[i - 1]->findLastOpcode (name))
                return opcode->value.text();
        return std::nullopt;
    };

    const auto outerSample = [&]
    {
        if (holds (groupBlock, sampleOpcode))
            return groupBlock->getLastOpcodeValue (sampleOpcode).trim().isNotEmpty();
        if (holds (scope.master, sampleOpcode))
            return scope.master->getLastOpcodeValue (sampleOpcode).trim().isNotEmpty();
        for (std::size_t i = scope.globalsBefore; i > scope.globalsFrom; --i)
            if (holds (globals[i - 1], sampleOpcode))
                return globals[i - 1]->getLastOpcodeValue (sampleOpcode).trim().isNotEmpty();
        return false;
    }();

    // The region settings in the order they are first met, each with the first region's value. An SFZ
    // v1 envelope opcode of a region wins over what its group, master and globals give, as SFZ layers
    // them; a region that does not write it plays the value beneath (inherited), the other settings
    // only where no layer gives them. A file of this program takes only the envelope opcodes from its
    // regions (it never writes them there: they are the user's own edits).
    struct Candidate
    {
        juce::String name, value;
        std::size_t givers = 0;
        bool differ = false;
        bool isGenerator = false;
        std::optional<juce::String> inherited;
    };
    std::vector<Candidate> candidates;
    std::unordered_map<std::string, std::size_t> candidateByName;
    std::size_t playing = 0;

    // What each name is, kept by the address of its text: the regions of a parsed file share one text per
    // name, so the hundreds of regions of a group ask about a few texts. The document outlives the call
    // and its texts do not change, so an address answers for its text.
    struct NameKind
    {
        const char* text = nullptr;
        bool isGenerator = false;
        bool isTaken = false;
    };
    std::array<NameKind, 64> kinds{};
    const auto kindOf = [&kinds, this] (std::string_view name) -> const NameKind&
    {
        auto& kind = kinds[(reinterpret_cast<std::uintptr_t> (name.data()) >> 4) % kinds.size()];
        if (kind.text != name.data())
        {
            kind.text = name.data();
            kind.isGenerator = isEnvelopeGeneratorName (name);
            kind.isTaken = kind.isGenerator || (fileOfAnotherProgram && isRegionLiftedOpcode (name));
        }
        return kind;
    };

    for (const auto* region : regions)
    {
        // A region without a sample plays nothing and has no say.
        if (const auto* sample = region->findLastOpcode (sampleOpcode);
            sample != nullptr ? sample->value.text().trim().isEmpty() : ! outerSample)
            continue;

        ++playing;
        for (const auto& opcode : region->opcodes)
        {
            const auto name = sfz::utf8BytesOf (opcode.name);
            const auto& kind = kindOf (name);
            const auto isGenerator = kind.isGenerator;
            // The region's last spelling of the name gives its value; looked up through the index, since
            // a lookup through the block would count the name as played before a reader takes it.
            if (! kind.isTaken)
                continue;
            if (const auto last = region->lastIndexByName.find (name);
                last == region->lastIndexByName.end() || &region->opcodes[last->second] != &opcode ||
                (! isGenerator && scopeGives (opcode.name)))
                continue;

            const auto [entry, isNew] = candidateByName.try_emplace (std::string (name), candidates.size());
            if (isNew)
            {
                candidates.push_back ({ opcode.name, opcode.value, 1, false, isGenerator,
                                        isGenerator ? inheritedGeneratorValue (opcode.name) : std::nullopt });
                continue;
            }

            auto& candidate = candidates[entry->second];
            ++candidate.givers;
            candidate.differ = candidate.differ || candidate.value != opcode.value;
        }
    }

    const auto hasGlobalLayer = [&]
    {
        for (std::size_t i = scope.globalsFrom; i < scope.globalsBefore; ++i)
            for (const auto& opcode : globals[i]->opcodes)
                if (takenFromGlobal (sfz::utf8BytesOf (opcode.name), fileOfAnotherProgram,
                                     document.isWrittenForOtherPlayers()))
                    return true;
        return false;
    }();

    if (scope.master == nullptr && candidates.empty() && ! hasGlobalLayer)
    {
        if (groupBlock != nullptr)
        {
            if (fileOfAnotherProgram)
            {
                takeSfzFilterDefaults (*groupBlock, settings, document.isWrittenForOtherPlayers());
                takeSfzVelocityDefaults (*groupBlock, settings);
            }
            applyLayeredBlock (document, *groupBlock, settings);
            takeSfzConditionLayer (document, settings);
        }
        return;
    }

    // One block with every layer in it, the inner over the outer: the global envelope opcodes, the
    // master's opcodes (bar its label), the group's own and the regions' settings.
    SfzBlock layered;
    layered.type = SfzHeaderType::group;

    for (std::size_t i = scope.globalsFrom; i < scope.globalsBefore; ++i)
        for (const auto& opcode : globals[i]->opcodes)
            if (takenFromGlobal (sfz::utf8BytesOf (opcode.name), fileOfAnotherProgram,
                                     document.isWrittenForOtherPlayers()))
                layered.setOpcode (opcode.name, opcode.value);

    if (scope.master != nullptr)
        for (const auto& opcode : scope.master->opcodes)
            if (opcode.name != groupLabelOpcode)
                layered.setOpcode (opcode.name, opcode.value);

    if (groupBlock != nullptr)
        for (const auto& opcode : groupBlock->opcodes)
            layered.setOpcode (opcode.name, opcode.value);

    for (const auto& candidate : candidates)
    {
        // Over the program's own envelope a region's SFZ v1 stage replaces that stage alone.
        if (! candidate.isGenerator || ! generators::setOverFlexEnvelope (layered, candidate.name, candidate.value))
            layered.setOpcode (candidate.name, candidate.value);

        const auto othersPlaySame = candidate.inherited.has_value() && *candidate.inherited == candidate.value;
        if (warnings != nullptr && (candidate.differ || (candidate.givers < playing && ! othersPlaySame)))
            warnings->addIfNotAlreadyThere ("Regions of " + shownName + " set different " + candidate.name +
                                            " values; the group plays " + candidate.value + ".");
    }

    if (fileOfAnotherProgram)
    {
        takeSfzFilterDefaults (layered, settings, document.isWrittenForOtherPlayers());
        takeSfzVelocityDefaults (layered, settings);
    }
    applyLayeredBlock (document, layered, settings);
    takeSfzConditionLayer (document, settings);
}
} // namespace velmora::engine
