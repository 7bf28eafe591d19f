#include "sfz/compiler/SfzCompiler.h"

#include "sfz/document/SampleFileCaseMatcher.h"
#include "sfz/document/SfzOpcodeReads.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzCcConditionTranslator.h"
#include "sfz/opcodes/SfzCcCrossfadeOpcodeCodec.h"
#include "sfz/opcodes/SfzEnvelopeGeneratorOpcodes.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/SfzMicrotuningOpcodeCodec.h"
#include "sfz/opcodes/SfzRuntimeOpcodeValues.h"
#include "sfz/opcodes/TextAddressTable.h"
#include "sfz/settings/GroupRuntimeSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace velmora::sfz
{
namespace
{
std::string_view viewOf (const juce::String& text) noexcept
{
    return utf8BytesOf (text);
}

// UTF-8 bytes sort as their code points do, so this orders names as juce::String's operator< does,
// and it lets names written in the code be looked up without building a juce::String.
struct NameOrder
{
    using is_transparent = void;

    bool operator() (const juce::String& a, const juce::String& b) const noexcept { return viewOf (a) < viewOf (b); }
    bool operator() (const juce::String& a, std::string_view b) const noexcept { return viewOf (a) < b; }
    bool operator() (std::string_view a, const juce::String& b) const noexcept { return a < viewOf (b); }
};

using LevelMap = std::map<juce::String, juce::String, NameOrder>;

const juce::String unsupportedHeaderWarning ("Unsupported SFZ headers were ignored during import.\n");
const juce::String missingSampleWarning ("Some regions were skipped because they do not define a sample.\n");

void applyBlockOpcodes (LevelMap& map, const SfzBlock& block)
{
    for (const auto& opcode : block.opcodes)
    {
        map[opcode.name] = opcode.value;

        // "key" is shorthand for all three, expanded where it stands so that a later "lokey" in the
        // same block still wins over it and an earlier one does not.
        if (opcode.name == "key")
        {
            SfzOpcodeReads::note (opcode.name);
            map["lokey"] = opcode.value;
            map["hikey"] = opcode.value;
            map["pitch_keycenter"] = opcode.value;
        }
    }
}

const juce::String* findIn (const LevelMap& map, std::string_view name)
{
    const auto found = map.find (name);
    if (found == map.end())
        return nullptr;

    SfzOpcodeReads::note (found->first);
    return &found->second;
}

juce::String valueIn (const LevelMap& map, std::string_view name)
{
    const auto* value = findIn (map, name);
    return value != nullptr ? *value : juce::String();
}

std::optional<double> readFiniteFrom (const LevelMap& map, std::string_view name)
{
    if (const auto* value = findIn (map, name))
        return parseFiniteDouble (*value);

    return std::nullopt;
}

int roundHalfAwayFromZero (double value)
{
    // std::round rounds halves away from zero; the clamp first keeps the conversion defined.
    return static_cast<int> (std::round (std::clamp (value, -1.0e9, 1.0e9)));
}

double readCutoffHz (const LevelMap& group, const juce::String& name)
{
    const auto value = readFiniteFrom (group, viewOf (name));
    return value ? runtime_opcodes::cutoffHzFromOpcodeValue (*value) : 20000.0;
}

// Filters and envelopes depend on the group map alone, so they are worked out once per group header
// instead of once per region.
struct GroupSound
{
    juce::String groupId;
    juce::String groupLabel;
    FlexEnvelopeSettings ampEnvelope;
    std::array<FlexEnvelopeSettings, EffectiveRegion::numFilters> filterEnvelopes{};
    std::array<FilterSettings, EffectiveRegion::numFilters> filters{};

    // What a region's own SFZ v1 envelope opcodes are layered over: the global map's envelope opcodes
    // and the whole group map, and whether the group's numbered envelopes (which win) are there.
    SfzBlock globalGenerators, groupScope;
    bool groupHasAmpEnvelope = false, groupHasFilterEnvelope = false;
};

namespace generators = envelope_generator_opcodes;

SfzBlock generatorOpcodesOf (const LevelMap& map)
{
    SfzBlock block;
    block.type = SfzHeaderType::global;
    for (const auto& names : generators::opcodeNames)
        for (const auto* name : names)
            if (name != nullptr)
                if (const auto* value = findIn (map, name))
                    block.setOpcode (name, *value);

    return block;
}

// The SFZ v1 envelopes of the layers, where the group has no numbered envelope of its own.
void readEnvelopeGenerators (const GroupSound& sound, const SfzBlock* region,
                             FlexEnvelopeSettings& ampEnvelope, FlexEnvelopeSettings& filterEnvelope,
                             FilterSettings& filter)
{
    if (! sound.groupHasAmpEnvelope)
        generators::read ({ &sound.globalGenerators, &sound.groupScope, region }, generators::amplitude, ampEnvelope,
                          nullptr);

    if (! sound.groupHasFilterEnvelope &&
        generators::read ({ &sound.globalGenerators, &sound.groupScope, region }, generators::filter, filterEnvelope,
                          &filter.depth))
        runtime_opcodes::switchOnConfiguredFilter (filter);
}

GroupSound readGroupSound (const LevelMap& global, const LevelMap& group)
{
    GroupSound sound;
    sound.groupLabel = valueIn (group, "group_label").trim();

    const juce::String suffixes[] = { "", "2" };
    for (int i = 0; i < EffectiveRegion::numFilters; ++i)
    {
        const auto& suffix = suffixes[i];
        auto& filter = sound.filters[(size_t) i];
        filter.type = runtime_opcodes::parseFilterTypeWord (valueIn (group, viewOf ("fil" + suffix + "_type")));
        filter.cutoff = readCutoffHz (group, "cutoff" + suffix);
        filter.resonance = std::clamp (readFiniteFrom (group, viewOf ("resonance" + suffix)).value_or (0.0), 0.0, 40.0);
        filter.depth = 0.0;
    }

    SfzBlock scratch;
    scratch.type = SfzHeaderType::group;
    for (const auto& [name, value] : group)
        scratch.setOpcode (name, value);

    using Codec = SfzFlexEnvelopeOpcodeCodec;
    Codec::read (scratch, { 1, Codec::amplitude, 100.0 }, sound.ampEnvelope, nullptr);
    Codec::read (scratch, { 2, Codec::cutoff, 0.0 }, sound.filterEnvelopes[0], &sound.filters[0].depth);
    Codec::read (scratch, { 3, Codec::cutoff2, 0.0 }, sound.filterEnvelopes[1], &sound.filters[1].depth);

    sound.groupHasAmpEnvelope = Codec::contains (scratch, 1);
    sound.groupHasFilterEnvelope = Codec::contains (scratch, 2);
    sound.globalGenerators = generatorOpcodesOf (global);
    sound.groupScope = std::move (scratch);
    readEnvelopeGenerators (sound, nullptr, sound.ampEnvelope, sound.filterEnvelopes[0], sound.filters[0]);

    // A group that shapes its cutoff in any way but names no filter type gets the usual low-pass.
    for (auto& filter : sound.filters)
        runtime_opcodes::switchOnConfiguredFilter (filter);

    return sound;
}

// What a group starts from: its master's opcodes, except the label, which names one group alone.
LevelMap groupScopeOf (const LevelMap& master)
{
    auto scope = master;
    scope.erase (juce::String ("group_label"));
    return scope;
}

bool isCrossfadeOpcode (std::string_view name)
{
    const auto startsWith = [name] (std::string_view prefix) { return name.substr (0, prefix.size()) == prefix; };
    return name == "xf_cccurve" || startsWith ("xfin_locc") || startsWith ("xfin_hicc") || startsWith ("xfout_locc") ||
           startsWith ("xfout_hicc");
}

// The opcodes a region's fields come from, each with a slot of its own.
enum RegionOpcode : std::uint8_t
{
    sampleOpcode,
    lokeyOpcode,
    hikeyOpcode,
    pitchKeycenterOpcode,
    lovelOpcode,
    hivelOpcode,
    pitchKeytrackOpcode,
    transposeOpcode,
    tuneOpcode,
    volumeOpcode,
    panOpcode,
    offsetOpcode,
    triggerOpcode,
    seqPositionOpcode,
    seqLengthOpcode,
    lorandOpcode,
    hirandOpcode,
    loopModeOpcode,
    loopStartOpcode,
    loopEndOpcode,
    regionLabelOpcode,
    endOpcode,
    numRegionOpcodes,

    keyShorthand = numRegionOpcodes, // "key": lokey, hikey and pitch_keycenter at once
    crossfadeOpcode,                 // one of the crossfade names
    envelopeGeneratorOpcode,         // an SFZ v1 envelope opcode ("ampeg_release")
    otherOpcode                      // nothing a region's fields read
};

constexpr std::array<std::string_view, numRegionOpcodes> regionOpcodeNames{
    "sample",       "lokey",      "hikey",  "pitch_keycenter", "lovel",    "hivel",       "pitch_keytrack",
    "transpose",    "tune",       "volume", "pan",             "offset",   "trigger",     "seq_position",
    "seq_length",   "lorand",     "hirand", "loop_mode",       "loop_start", "loop_end", "region_label", "end"
};

RegionOpcode classifyName (const juce::String& name)
{
    const auto text = viewOf (name);

    if (text == "key")
        return keyShorthand;

    for (std::size_t i = 0; i < regionOpcodeNames.size(); ++i)
        if (text == regionOpcodeNames[i])
            return static_cast<RegionOpcode> (i);

    if (isCrossfadeOpcode (text))
        return crossfadeOpcode;

    return generators::isEnvelopeGeneratorOpcode (text) ? envelopeGeneratorOpcode : otherOpcode;
}

using OpcodeValues = std::array<const juce::String*, numRegionOpcodes>; // null where a level lacks the name

/** One value text read in each way the region fields read it, each worked out on first use. */
struct ReadValue
{
    enum LoopWord : std::uint8_t
    {
        noLoopWord,  // empty after trimming
        oneShotLoop, // "one_shot" or "oneshot"
        loopWord,    // "loop_continuous", "loop_sustain" or "loop"
        otherWord
    };

    juce::String text;
    std::optional<std::optional<int>> note, integer;
    std::optional<std::optional<double>> finite;
    std::optional<int> triggerWord;
    std::optional<bool> blank;
    std::optional<LoopWord> loop;

    std::optional<int> midiNote() { return get (note, [this] { return parseMidiNote (text); }); }
    std::optional<int> parsedInteger() { return get (integer, [this] { return parseInteger (text); }); }
    std::optional<double> finiteDouble() { return get (finite, [this] { return parseFiniteDouble (text); }); }
    int trigger() { return get (triggerWord, [this] { return runtime_opcodes::parseTriggerWord (text); }); }
    bool isBlank() { return get (blank, [this] { return text.trim().isEmpty(); }); }

    LoopWord loopMode()
    {
        return get (loop,
                    [this]
                    {
                        if (isBlank())
                            return noLoopWord;

                        const auto mode = text.trim().toLowerCase();
                        if (runtime_opcodes::isOneShotWord (mode))
                            return oneShotLoop;

                        return mode == "loop_continuous" || mode == "loop_sustain" || mode == "loop" ? loopWord
                                                                                                    : otherWord;
                    });
    }

private:
    template <typename T, typename Make>
    static T get (std::optional<T>& cached, Make&& make)
    {
        if (! cached)
            cached = make();

        return *cached;
    }
};

/** Every value text the compile reads, each read once. An absent opcode reads as the empty text, as a
    lookup that finds nothing gives. */
class ReadValues
{
public:
    ReadValue& of (const juce::String* value)
    {
        const auto& text = value != nullptr ? *value : empty;
        return table.get (text,
                          [] (const juce::String& t)
                          {
                              ReadValue read;
                              read.text = t;
                              return read;
                          });
    }

private:
    const juce::String empty;
    TextAddressTable<ReadValue> table;
};

/** What a region block itself says: the last value of each name it writes, "key" expanded where it
    stands (so whichever of "key" and "lokey" comes last wins), read in one pass over its opcodes. */
struct RegionLevel
{
    OpcodeValues values{};
    bool hasCrossfadeOpcodes = false;
    bool hasEnvelopeGeneratorOpcodes = false;
};

class RegionReader
{
public:
    RegionLevel read (const SfzBlock& block)
    {
        RegionLevel level;

        for (const auto& opcode : block.opcodes)
        {
            const auto kind = names.get (opcode.name, [] (const juce::String& name) { return classifyName (name); });
            if (kind != otherOpcode)
                SfzOpcodeReads::note (opcode.name);

            if (kind < numRegionOpcodes)
            {
                level.values[kind] = &opcode.value.text();
            }
            else if (kind == keyShorthand)
            {
                level.values[lokeyOpcode] = &opcode.value.text();
                level.values[hikeyOpcode] = &opcode.value.text();
                level.values[pitchKeycenterOpcode] = &opcode.value.text();
            }
            else if (kind == crossfadeOpcode)
            {
                level.hasCrossfadeOpcodes = true;
            }
            else if (kind == envelopeGeneratorOpcode)
            {
                level.hasEnvelopeGeneratorOpcodes = true;
            }
        }

        return level;
    }

private:
    TextAddressTable<RegionOpcode> names;
};

/** What the global and group maps give every region of the current group, worked out again only when
    a control, global or group header has changed a map. */
struct InheritedLevels
{
    struct CrossfadeResult
    {
        int controller, low, high; // the primary condition it was read for
        int ccTriggerController, ccTriggerLow, ccTriggerHigh;
        CcCrossfadeSettings ccCrossfade;
    };

    OpcodeValues inner{};  // the group's value, else the global one
    OpcodeValues global{}; // the global value alone
    juce::String defaultPath;
    SfzBlock crossfade;                     // the crossfade opcodes of the global map, then the group's
    std::vector<CrossfadeResult> crossfades; // read from crossfade alone, by primary condition

    void read (const LevelMap& control, const LevelMap& globalMap, const LevelMap& group)
    {
        for (std::size_t i = 0; i < regionOpcodeNames.size(); ++i)
        {
            global[i] = findIn (globalMap, regionOpcodeNames[i]);
            const auto* groupValue = findIn (group, regionOpcodeNames[i]);
            inner[i] = groupValue != nullptr ? groupValue : global[i];
        }

        defaultPath = valueIn (control, "default_path");

        crossfade = SfzBlock();
        crossfade.type = SfzHeaderType::region;
        crossfades.clear();

        // Every crossfade name starts with "xf", so only that slice of each sorted map needs looking at.
        for (const auto* map : { &globalMap, &group })
            for (auto it = map->lower_bound (std::string_view ("xf"));
                 it != map->end() && viewOf (it->first).substr (0, 2) == "xf"; ++it)
                if (isCrossfadeOpcode (viewOf (it->first)))
                    crossfade.setOpcode (it->first, it->second);
    }
};

/** The three levels a region sees: the region block's own values over the inherited ones. A name
    present with an empty value still hides the outer levels: that is how a region switches an
    inherited opcode off. */
struct Levels
{
    const InheritedLevels& inherited;
    const RegionLevel& region;

    const juce::String* find (RegionOpcode opcode) const
    {
        const auto* own = region.values[opcode];
        return own != nullptr ? own : inherited.inner[opcode];
    }

    const juce::String* own (RegionOpcode opcode) const { return region.values[opcode]; }
};

// The group's transpose and tune live in its runtime settings, so only global and region add up here.
double addGlobalAndRegion (const Levels& levels, RegionOpcode opcode, ReadValues& values)
{
    double sum = 0.0;
    for (const auto* value : { levels.inherited.global[opcode], levels.own (opcode) })
        if (value != nullptr)
            sum += values.of (value).finiteDouble().value_or (0.0);

    // Each level is finite, but two huge ones can still add up to infinity, which no voice can play.
    return std::isfinite (sum) ? sum : 0.0;
}

void applyCrossfade (const GroupRuntimeSettings& settings, EffectiveRegion& region)
{
    region.ccTriggerController = settings.ccTriggerController;
    region.ccTriggerLow = settings.ccTriggerLow;
    region.ccTriggerHigh = settings.ccTriggerHigh;
    region.ccCrossfade = settings.ccCrossfade;
}

GroupRuntimeSettings crossfadeSettingsFor (const EffectiveRegion::CcCondition& primary)
{
    GroupRuntimeSettings settings;
    settings.ccTriggerController = primary.controller;
    settings.ccTriggerLow = primary.low;
    settings.ccTriggerHigh = primary.high;
    return settings;
}

void readEffectiveCcCrossfade (const SfzBlock& regionBlock, const Levels& levels,
                               const EffectiveRegion::CcCondition& primary, InheritedLevels& inherited,
                               EffectiveRegion& region)
{
    if (levels.region.hasCrossfadeOpcodes)
    {
        // The region's own crossfade names go in last and in name order, as a map of them would give.
        auto scratch = inherited.crossfade;
        LevelMap own;
        for (const auto& opcode : regionBlock.opcodes)
            if (isCrossfadeOpcode (viewOf (opcode.name)))
                own[opcode.name] = opcode.value;

        for (const auto& [name, value] : own)
            scratch.setOpcode (name, value);

        auto settings = crossfadeSettingsFor (primary);
        SfzCcCrossfadeOpcodeCodec::readFromBlock (scratch, settings);
        applyCrossfade (settings, region);
        return;
    }

    // Without crossfade names of its own the region reads the group's block; what that gives depends
    // only on the primary condition, and the regions of a group mostly share one.
    for (const auto& known : inherited.crossfades)
    {
        if (known.controller == primary.controller && known.low == primary.low && known.high == primary.high)
        {
            region.ccTriggerController = known.ccTriggerController;
            region.ccTriggerLow = known.ccTriggerLow;
            region.ccTriggerHigh = known.ccTriggerHigh;
            region.ccCrossfade = known.ccCrossfade;
            return;
        }
    }

    auto settings = crossfadeSettingsFor (primary);
    SfzCcCrossfadeOpcodeCodec::readFromBlock (inherited.crossfade, settings);
    applyCrossfade (settings, region);

    constexpr std::size_t keptConditions = 16; // beyond that a group is read afresh for each region
    if (inherited.crossfades.size() < keptConditions)
        inherited.crossfades.push_back ({ primary.controller, primary.low, primary.high, settings.ccTriggerController,
                                          settings.ccTriggerLow, settings.ccTriggerHigh, settings.ccCrossfade });
}

void readCcConditions (const SfzCcConditionTranslator::Result& translation, int regionOrdinal,
                       const SfzBlock& regionBlock, const Levels& levels, InheritedLevels& inherited,
                       EffectiveRegion& region)
{
    EffectiveRegion::CcCondition primary;

    // The translation has one entry per region block, skipped ones included, so it is indexed by the
    // block ordinal and not by the compiled index.
    if (regionOrdinal >= 0 && (size_t) regionOrdinal < translation.regions.size())
    {
        const auto& entry = translation.regions[(size_t) regionOrdinal];
        region.ccConditions.reserve (entry.conditions.size());
        for (const auto& condition : entry.conditions)
            region.ccConditions.push_back (
                { condition.controller, condition.low, condition.high, condition.fromGroup });

        if (! region.ccConditions.empty())
        {
            primary = region.ccConditions.front();
            if (entry.primaryController >= 0)
                for (const auto& condition : region.ccConditions)
                    if (condition.controller == entry.primaryController)
                        primary = condition;
        }
    }

    readEffectiveCcCrossfade (regionBlock, levels, primary, inherited, region);
}

void readLoop (const Levels& levels, ReadValues& values, EffectiveRegion& region)
{
    const auto* modeValue = levels.find (loopModeOpcode);
    if (modeValue == nullptr)
        return;

    // As SFZ layers the loop mode, a region's own one wins over the one-shot its group states, and over
    // the one-shot trigger that goes with it in a saved group, unless the region names that trigger.
    if (const auto* inheritedMode = levels.inherited.inner[loopModeOpcode];
        levels.own (loopModeOpcode) != nullptr && inheritedMode != nullptr &&
        values.of (inheritedMode).loopMode() == ReadValue::oneShotLoop &&
        values.of (modeValue).loopMode() != ReadValue::oneShotLoop)
    {
        region.ownLoopModeOverridesOneShot = true;
        if (region.trigger == 4 && levels.own (triggerOpcode) == nullptr)
        {
            region.trigger = 0;
            region.oneShot = false;
        }
    }

    const auto mode = values.of (modeValue).loopMode();

    // A one-shot loop mode makes an attack region a one-shot; a release, first or legato region keeps
    // its trigger and still plays its sample once to the end.
    if (mode == ReadValue::oneShotLoop)
    {
        region.oneShot = true;

        if (region.trigger == 0)
            region.trigger = 4;

        return;
    }

    if (mode != ReadValue::loopWord)
        return;

    const auto start = values.of (levels.find (loopStartOpcode)).parsedInteger();
    const auto end = values.of (levels.find (loopEndOpcode)).parsedInteger();
    if (! start || ! end)
    {
        // Players take a missing bound from the loop stored in the sample file.
        region.loopStartFromSample = ! start;
        region.loopEndFromSample = ! end;
        region.loopStart = start ? std::max<std::int64_t> (*start, 0) : 0;
        region.loopEnd = end ? std::int64_t{ *end } + 1 : 0;
        return;
    }

    // In 64 bits: an end of INT_MAX must still give one past it.
    region.loopEnabled = true;
    region.loopStart = std::max<std::int64_t> (*start, 0);
    region.loopEnd = std::max<std::int64_t> (std::int64_t{ *end } + 1, region.loopStart + 1);
}

juce::String groupIdFor (int groupOrdinal)
{
    // Before the first group header the ordinal is 0: an identity that addresses no group block, so the
    // region never takes a later block's settings.
    return groupOrdinal >= 1 ? sfz_group_identity::runtimeGroupPrefix + juce::String (groupOrdinal)
                             : juce::String (sfz_group_identity::beforeFirstGroupId);
}

/** What the "sample" values of one compile resolve to, each distinct value worked out once: the sample
    search asks the file system, and large instruments name a few samples many times over. The answers
    are those of the moment of the compile; the table lives only as long as the compile. */
class SampleResolutions
{
public:
    struct Resolved
    {
        juce::String samplePath; // normalised
        juce::File sampleFile;
        library::LibraryFileAccess::FileStatus sampleFileStatus;
        juce::String fileNameWithoutExtension;
    };

    SampleResolutions (const juce::File& sfzFile) : sourceFile (sfzFile) {}

    const Resolved& resolve (const juce::String& sampleValue, const juce::String& defaultPath)
    {
        // A later control header may change the default path; the answers before it no longer hold.
        if (defaultPath != resolvedDefaultPath)
        {
            byValue.clear();
            resolvedDefaultPath = defaultPath;
        }

        auto [entry, isNew] = byValue.try_emplace (sampleValue);
        if (isNew)
        {
            auto& resolved = entry->second;
            resolved.samplePath = normaliseSfzPath (sampleValue);
            resolved.sampleFile = resolveSampleFile (sourceFile, defaultPath, resolved.samplePath, &caseMatcher,
                                                     &resolved.sampleFileStatus);
            resolved.fileNameWithoutExtension = resolved.sampleFile.getFileNameWithoutExtension();
        }

        return entry->second;
    }

private:
    struct Hash
    {
        std::size_t operator() (const juce::String& text) const noexcept
        {
            return static_cast<std::size_t> (text.hashCode64());
        }
    };

    const juce::File sourceFile;
    SampleFileCaseMatcher caseMatcher; // one listing per folder for the whole document
    juce::String resolvedDefaultPath;
    std::unordered_map<juce::String, Resolved, Hash> byValue;
};

void compileRegion (const Levels& levels, ReadValues& values, const SampleResolutions::Resolved& sample,
                    const GroupSound& groupSound, EffectiveRegion& region)
{
    const auto read = [&] (RegionOpcode opcode) -> ReadValue& { return values.of (levels.find (opcode)); };
    const auto readOwn = [&] (RegionOpcode opcode) -> ReadValue& { return values.of (levels.own (opcode)); };

    region.samplePath = sample.samplePath;
    region.groupId = groupSound.groupId;
    region.groupLabel = groupSound.groupLabel;
    region.sampleFile = sample.sampleFile;
    region.sampleFileStatus = sample.sampleFileStatus;

    region.keyLow = read (lokeyOpcode).midiNote().value_or (0);
    region.keyHigh = read (hikeyOpcode).midiNote().value_or (127);
    if (region.keyLow > region.keyHigh)
        std::swap (region.keyLow, region.keyHigh);

    const auto readVelocity = [&read] (RegionOpcode opcode, int fallback)
    {
        const auto value = read (opcode).parsedInteger();
        return value ? std::clamp (*value, 0, 127) : fallback;
    };
    region.velocityLow = readVelocity (lovelOpcode, 0);
    region.velocityHigh = readVelocity (hivelOpcode, 127);
    if (region.velocityLow > region.velocityHigh)
        std::swap (region.velocityLow, region.velocityHigh);

    // A one-key region without a root plays its key unshifted.
    if (levels.find (pitchKeycenterOpcode) == nullptr && region.keyLow == region.keyHigh)
        region.pitchKeycenter = region.keyLow;
    else
        region.pitchKeycenter = read (pitchKeycenterOpcode).midiNote().value_or (60);

    if (levels.own (pitchKeytrackOpcode) != nullptr)
        if (const auto keytrack = readOwn (pitchKeytrackOpcode).finiteDouble())
            region.pitchKeytrackCentsPerKey = std::clamp (roundHalfAwayFromZero (*keytrack), 0, 200);

    region.transpose = addGlobalAndRegion (levels, transposeOpcode, values);
    region.tuneCents = addGlobalAndRegion (levels, tuneOpcode, values);

    region.volumeDb = readOwn (volumeOpcode).finiteDouble().value_or (0.0);
    region.pan = std::clamp (readOwn (panOpcode).finiteDouble().value_or (0.0), -100.0, 100.0);
    region.offset = std::max (read (offsetOpcode).parsedInteger().value_or (0), 0);
    if (const auto end = read (endOpcode).parsedInteger())
        region.end = *end;
    region.trigger = read (triggerOpcode).trigger();
    region.oneShot = region.trigger == 4;

    const auto readSequence = [&read] (RegionOpcode opcode)
    {
        const auto value = read (opcode).parsedInteger().value_or (0);
        return value < 1 ? 0 : value;
    };
    region.seqPosition = readSequence (seqPositionOpcode);
    region.seqLength = readSequence (seqLengthOpcode);
    region.sequentialRoundRobin = region.seqPosition > 0 || region.seqLength > 0;

    // A table entry moves when the table grows: each is used before the next lookup.
    region.randomRoundRobin = read (lorandOpcode).text.isNotEmpty() || read (hirandOpcode).text.isNotEmpty();
    region.randomLow = std::clamp (read (lorandOpcode).finiteDouble().value_or (0.0), 0.0, 1.0);
    region.randomHigh = std::clamp (read (hirandOpcode).finiteDouble().value_or (1.0), 0.0, 1.0);

    region.ampEnvelope = groupSound.ampEnvelope;
    region.filterEnvelopes = groupSound.filterEnvelopes;
    region.filters = groupSound.filters;

    readLoop (levels, values, region);
}

RegionEditState makeRegionRow (const EffectiveRegion& region, const Levels& levels, ReadValues& values,
                               const juce::String& sampleFileName, int rowIndex)
{
    RegionEditState row;
    row.regionIndex = rowIndex;
    row.regionBlockIndex = region.regionBlockIndex;
    row.keyCenter = region.pitchKeycenter;

    if (const auto* label = levels.own (regionLabelOpcode))
        row.name = label->trim();
    else
        row.name = sampleFileName;

    if (row.name.isEmpty())
        row.name = region.samplePath;

    row.keyLow = region.keyLow;
    row.keyHigh = region.keyHigh;
    row.velocityLow = std::clamp (region.velocityLow, 1, 127);
    row.velocityHigh = std::clamp (region.velocityHigh, 1, 127);

    // The row shows the region's own trims, which the editor writes back to the region block.
    const auto ownDouble = [&] (RegionOpcode opcode)
    {
        const auto* value = levels.own (opcode);
        return value != nullptr ? values.of (value).finiteDouble() : std::nullopt;
    };
    row.volumeDb = std::clamp (ownDouble (volumeOpcode).value_or (0.0), -96.0, 24.0);
    row.pan = std::clamp (ownDouble (panOpcode).value_or (0.0), -100.0, 100.0);
    row.tuneCents = std::clamp (ownDouble (tuneOpcode).value_or (0.0), -1200.0, 1200.0);

    const auto ownInteger = [&] (RegionOpcode opcode)
    {
        const auto* value = levels.own (opcode);
        return value != nullptr ? values.of (value).parsedInteger() : std::nullopt;
    };

    if (const auto offset = ownInteger (offsetOpcode))
        row.offset = std::max (*offset, 0);
    else
        row.offset = (int) std::clamp<std::int64_t> (region.offset, 0, std::numeric_limits<int>::max());

    if (const auto position = ownInteger (seqPositionOpcode))
        row.roundRobinPosition = std::max (*position, 0);
    else
        row.roundRobinPosition = region.seqPosition;

    row.ccController = region.ccTriggerController;
    row.ccLow = region.ccTriggerLow;
    row.ccHigh = region.ccTriggerHigh;
    row.ccCrossfade = region.ccCrossfade;
    row.samplePath = region.sampleFile.getFullPathName();
    row.sampleMissing = false;
    return row;
}
} // namespace

SfzCompiler::Result SfzCompiler::compile (const SfzDocument& document) const
{
    Result result;
    result.sourceFile = document.sourceFile;

    const auto microtuning = SfzMicrotuningOpcodeCodec::read (document);
    const auto translation = SfzCcConditionTranslator().translate (document);

    LevelMap control, global, master, group;
    int groupOrdinal = 0;
    int regionOrdinal = 0;
    bool warnedUnsupportedHeader = false, warnedMissingSample = false;

    std::optional<GroupSound> groupSound;
    SampleResolutions samples (document.sourceFile);
    RegionReader regionReader;
    ReadValues values;
    InheritedLevels inherited;
    bool inheritedIsCurrent = false;

    // A region record is large, so growing the list by doubling would copy large instruments several
    // times over.
    const auto regionBlocks =
        (size_t) std::count_if (document.blocks.begin(), document.blocks.end(),
                                [] (const SfzBlock& b) { return b.type == SfzHeaderType::region; });
    result.regions.reserve (regionBlocks);
    result.structure.regions.reserve (regionBlocks);

    for (const auto& block : document.blocks)
    {
        switch (block.type)
        {
            case SfzHeaderType::unknown:
                // A master's opcodes apply to what follows it, up to the next master or global: it ends the
                // group before it, as in SFZ, and each group after it starts from its opcodes.
                if (sfz_group_identity::isMasterBlock (block))
                {
                    master.clear();
                    applyBlockOpcodes (master, block);
                    group = groupScopeOf (master);
                    groupSound.reset();
                    inheritedIsCurrent = false;
                    break;
                }

                if (! warnedUnsupportedHeader)
                {
                    result.warnings << unsupportedHeaderWarning;
                    warnedUnsupportedHeader = true;
                }
                break;

            case SfzHeaderType::control:
                applyBlockOpcodes (control, block);
                inheritedIsCurrent = false;
                break;

            case SfzHeaderType::global:
                applyBlockOpcodes (global, block);
                master.clear();
                inheritedIsCurrent = false;
                break;

            case SfzHeaderType::group:
                group = groupScopeOf (master);
                applyBlockOpcodes (group, block);
                ++groupOrdinal;
                groupSound.reset();
                inheritedIsCurrent = false;
                break;

            case SfzHeaderType::region:
            {
                if (! inheritedIsCurrent)
                {
                    inherited.read (control, global, group);
                    inheritedIsCurrent = true;
                }

                const auto own = regionReader.read (block);
                const Levels levels{ inherited, own };
                const int blockIndex = regionOrdinal++;

                const auto* sample = levels.find (sampleOpcode);
                if (values.of (sample).isBlank())
                {
                    if (! warnedMissingSample)
                    {
                        result.warnings << missingSampleWarning;
                        warnedMissingSample = true;
                    }
                    break;
                }

                if (! groupSound)
                {
                    groupSound = readGroupSound (global, group);
                    groupSound->groupId = groupIdFor (groupOrdinal);
                }

                const auto& resolved = samples.resolve (*sample, inherited.defaultPath);
                auto& region = result.regions.emplace_back();
                compileRegion (levels, values, resolved, *groupSound, region);
                if (own.hasEnvelopeGeneratorOpcodes)
                    readEnvelopeGenerators (*groupSound, &block, region.ampEnvelope, region.filterEnvelopes[0],
                                            region.filters[0]);
                region.microtuning = microtuning;
                region.regionBlockIndex = blockIndex;
                readCcConditions (translation, blockIndex, block, levels, inherited, region);

                result.structure.regions.push_back (makeRegionRow (region, levels, values,
                                                                   resolved.fileNameWithoutExtension,
                                                                   (int) result.regions.size() - 1));
                break;
            }

            default:
                break;
        }
    }

    result.structure.microtuning = microtuning;
    return result;
}
} // namespace velmora::sfz
