#include "sfz/compiler/SfzCompiler.h"

#include "sfz/document/SampleFileCaseMatcher.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/opcodes/SfzCcConditionTranslator.h"
#include "sfz/opcodes/SfzCcCrossfadeOpcodeCodec.h"
#include "sfz/opcodes/SfzFlexEnvelopeOpcodeCodec.h"
#include "sfz/opcodes/SfzGroupIdentity.h"
#include "sfz/opcodes/SfzMicrotuningOpcodeCodec.h"
#include "sfz/opcodes/SfzRuntimeOpcodeValues.h"
#include "sfz/settings/GroupRuntimeSettings.h"

#include <algorithm>
#include <cmath>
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
            map["lokey"] = opcode.value;
            map["hikey"] = opcode.value;
            map["pitch_keycenter"] = opcode.value;
        }
    }
}

/** The opcodes one level holds as a region sees them: the name table of the global or group level, or
    a region block read in place through its index (a region is read once, so building a table for it
    would cost more than every lookup together). In a block, "key" stands for "lokey", "hikey" and
    "pitch_keycenter" where it is written, so whichever of the two comes last wins, as in a table. */
class Level
{
public:
    Level (const LevelMap& table) noexcept : map (&table) {}
    Level (const SfzBlock& regionBlock) noexcept : block (&regionBlock) {}

    const juce::String* find (std::string_view name) const
    {
        if (map != nullptr)
        {
            const auto found = map->find (name);
            return found != map->end() ? &found->second : nullptr;
        }

        auto position = positionOf (name);
        if (name == "lokey" || name == "hikey" || name == "pitch_keycenter")
            if (const auto key = positionOf ("key"); key != none && (position == none || key > position))
                position = key;

        return position != none ? &block->opcodes[position].value : nullptr;
    }

    /** Calls visit (name, value) for each name that starts with the prefix, in name order. */
    template <typename Visit>
    void forEachStartingWith (std::string_view prefix, Visit&& visit) const
    {
        const auto startsWithPrefix = [prefix] (const juce::String& name)
        { return viewOf (name).substr (0, prefix.size()) == prefix; };

        if (map != nullptr)
        {
            for (auto it = map->lower_bound (prefix); it != map->end() && startsWithPrefix (it->first); ++it)
                visit (it->first, it->second);

            return;
        }

        // Rare in a region block, so a table is made only when one is there.
        LevelMap matching;
        for (const auto& opcode : block->opcodes)
            if (startsWithPrefix (opcode.name))
                matching[opcode.name] = opcode.value;

        for (const auto& [name, value] : matching)
            visit (name, value);
    }

private:
    static constexpr auto none = static_cast<std::size_t> (-1);

    std::size_t positionOf (std::string_view name) const noexcept
    {
        const auto found = block->lastIndexByName.find (name);
        return found != block->lastIndexByName.end() ? found->second : none;
    }

    const LevelMap* map = nullptr;
    const SfzBlock* block = nullptr;
};

const juce::String* findIn (const Level& level, std::string_view name)
{
    return level.find (name);
}

// The three levels a region sees, innermost first when looked up. A name present with an empty value
// still hides the outer levels: that is how a region switches an inherited opcode off.
struct Levels
{
    Level global;
    Level group;
    Level region;

    const juce::String* find (std::string_view name) const
    {
        for (const auto* level : { &region, &group, &global })
            if (const auto* value = level->find (name))
                return value;

        return nullptr;
    }
};

juce::String getAbsoluteOpcode (const Levels& levels, std::string_view name)
{
    const auto* value = levels.find (name);
    return value != nullptr ? *value : juce::String();
}

double getAdditiveDouble (const Levels& levels, std::string_view name)
{
    double sum = 0.0;
    for (const auto* level : { &levels.global, &levels.group, &levels.region })
        if (const auto* value = level->find (name))
            sum += parseFiniteDouble (*value).value_or (0.0);

    // Each level is finite, but two huge ones can still add up to infinity, which no voice can play.
    return std::isfinite (sum) ? sum : 0.0;
}

juce::String valueIn (const Level& level, std::string_view name)
{
    const auto* value = level.find (name);
    return value != nullptr ? *value : juce::String();
}

std::optional<double> readFiniteFrom (const Level& level, std::string_view name)
{
    if (const auto* value = level.find (name))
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
};

GroupSound readGroupSound (const LevelMap& group)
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

    // A group that shapes its cutoff in any way but names no filter type gets the usual low-pass.
    for (auto& filter : sound.filters)
        runtime_opcodes::switchOnConfiguredFilter (filter);

    return sound;
}

bool isCrossfadeOpcode (const juce::String& name)
{
    return name == "xf_cccurve" || name.startsWith ("xfin_locc") || name.startsWith ("xfin_hicc") ||
           name.startsWith ("xfout_locc") || name.startsWith ("xfout_hicc");
}

void readEffectiveCcCrossfade (const Levels& levels, const EffectiveRegion::CcCondition& primary,
                               EffectiveRegion& region)
{
    SfzBlock scratch;
    scratch.type = SfzHeaderType::region;

    // Every crossfade name starts with "xf", so only that slice of each sorted map needs looking at.
    for (const auto* level : { &levels.global, &levels.group, &levels.region })
        level->forEachStartingWith ("xf",
                                    [&scratch] (const juce::String& name, const juce::String& value)
                                    {
                                        if (isCrossfadeOpcode (name))
                                            scratch.setOpcode (name, value);
                                    });

    GroupRuntimeSettings settings;
    settings.ccTriggerController = primary.controller;
    settings.ccTriggerLow = primary.low;
    settings.ccTriggerHigh = primary.high;
    SfzCcCrossfadeOpcodeCodec::readFromBlock (scratch, settings);

    region.ccTriggerController = settings.ccTriggerController;
    region.ccTriggerLow = settings.ccTriggerLow;
    region.ccTriggerHigh = settings.ccTriggerHigh;
    region.ccCrossfade = settings.ccCrossfade;
}

void readCcConditions (const SfzCcConditionTranslator::Result& translation, int regionOrdinal, const Levels& levels,
                       EffectiveRegion& region)
{
    EffectiveRegion::CcCondition primary;

    // The translation has one entry per region block, skipped ones included, so it is indexed by the
    // block ordinal and not by the compiled index.
    if (regionOrdinal >= 0 && (size_t) regionOrdinal < translation.regions.size())
    {
        const auto& entry = translation.regions[(size_t) regionOrdinal];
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

    readEffectiveCcCrossfade (levels, primary, region);
}

void readLoop (const Levels& levels, EffectiveRegion& region)
{
    // Most regions name no loop mode; lower-casing even an empty text allocates.
    const auto* modeValue = levels.find ("loop_mode");
    if (modeValue == nullptr || modeValue->trim().isEmpty())
        return;

    const auto mode = modeValue->trim().toLowerCase();

    // A one-shot loop mode makes an attack region a one-shot; a release, first or legato region keeps
    // its trigger and still plays its sample once to the end.
    if (runtime_opcodes::isOneShotWord (mode))
    {
        region.oneShot = true;

        if (region.trigger == 0)
            region.trigger = 4;

        return;
    }

    if (mode != "loop_continuous" && mode != "loop_sustain" && mode != "loop")
        return;

    const auto start = parseInteger (getAbsoluteOpcode (levels, "loop_start"));
    const auto end = parseInteger (getAbsoluteOpcode (levels, "loop_end"));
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
            resolved.sampleFile = resolveSampleFile (sourceFile, defaultPath, resolved.samplePath, &caseMatcher);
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

EffectiveRegion compileRegion (const Levels& levels, const SampleResolutions::Resolved& sample,
                               const GroupSound& groupSound)
{
    EffectiveRegion region;

    region.samplePath = sample.samplePath;
    region.groupId = groupSound.groupId;
    region.groupLabel = groupSound.groupLabel;
    region.sampleFile = sample.sampleFile;

    region.keyLow = parseMidiNote (getAbsoluteOpcode (levels, "lokey")).value_or (0);
    region.keyHigh = parseMidiNote (getAbsoluteOpcode (levels, "hikey")).value_or (127);
    if (region.keyLow > region.keyHigh)
        std::swap (region.keyLow, region.keyHigh);

    const auto readVelocity = [&levels] (const char* name, int fallback)
    {
        const auto value = parseInteger (getAbsoluteOpcode (levels, name));
        return value ? std::clamp (*value, 0, 127) : fallback;
    };
    region.velocityLow = readVelocity ("lovel", 0);
    region.velocityHigh = readVelocity ("hivel", 127);
    if (region.velocityLow > region.velocityHigh)
        std::swap (region.velocityLow, region.velocityHigh);

    // A one-key region without a root plays its key unshifted.
    if (levels.find ("pitch_keycenter") == nullptr && region.keyLow == region.keyHigh)
        region.pitchKeycenter = region.keyLow;
    else
        region.pitchKeycenter = parseMidiNote (getAbsoluteOpcode (levels, "pitch_keycenter")).value_or (60);

    if (const auto keytrack = readFiniteFrom (levels.region, "pitch_keytrack"))
        region.pitchKeytrackCentsPerKey = std::clamp (roundHalfAwayFromZero (*keytrack), 0, 200);

    // The group's transpose and tune live in its runtime settings, so only global and region add up here.
    const LevelMap noGroup;
    const Levels withoutGroup{ levels.global, noGroup, levels.region };
    region.transpose = getAdditiveDouble (withoutGroup, "transpose");
    region.tuneCents = getAdditiveDouble (withoutGroup, "tune");

    region.volumeDb = readFiniteFrom (levels.region, "volume").value_or (0.0);
    region.pan = std::clamp (readFiniteFrom (levels.region, "pan").value_or (0.0), -100.0, 100.0);
    region.offset = std::max (parseInteger (getAbsoluteOpcode (levels, "offset")).value_or (0), 0);
    region.trigger = runtime_opcodes::parseTriggerWord (getAbsoluteOpcode (levels, "trigger"));
    region.oneShot = region.trigger == 4;

    const auto readSequence = [&levels] (const char* name)
    {
        const auto value = parseInteger (getAbsoluteOpcode (levels, name)).value_or (0);
        return value < 1 ? 0 : value;
    };
    region.seqPosition = readSequence ("seq_position");
    region.seqLength = readSequence ("seq_length");
    region.sequentialRoundRobin = region.seqPosition > 0 || region.seqLength > 0;

    const auto lorand = getAbsoluteOpcode (levels, "lorand");
    const auto hirand = getAbsoluteOpcode (levels, "hirand");
    region.randomRoundRobin = lorand.isNotEmpty() || hirand.isNotEmpty();
    region.randomLow = std::clamp (parseFiniteDouble (lorand).value_or (0.0), 0.0, 1.0);
    region.randomHigh = std::clamp (parseFiniteDouble (hirand).value_or (1.0), 0.0, 1.0);

    region.ampEnvelope = groupSound.ampEnvelope;
    region.filterEnvelopes = groupSound.filterEnvelopes;
    region.filters = groupSound.filters;

    readLoop (levels, region);
    return region;
}

RegionEditState makeRegionRow (const EffectiveRegion& region, const Level& regionMap,
                               const juce::String& sampleFileName, int rowIndex)
{
    RegionEditState row;
    row.regionIndex = rowIndex;
    row.regionBlockIndex = region.regionBlockIndex;
    row.keyCenter = region.pitchKeycenter;

    if (const auto* label = findIn (regionMap, "region_label"))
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
    row.volumeDb = std::clamp (readFiniteFrom (regionMap, "volume").value_or (0.0), -96.0, 24.0);
    row.pan = std::clamp (readFiniteFrom (regionMap, "pan").value_or (0.0), -100.0, 100.0);
    row.tuneCents = std::clamp (readFiniteFrom (regionMap, "tune").value_or (0.0), -1200.0, 1200.0);

    const auto ownInteger = [&regionMap] (const char* name)
    {
        const auto* value = findIn (regionMap, name);
        return value != nullptr ? parseInteger (*value) : std::nullopt;
    };

    if (const auto offset = ownInteger ("offset"))
        row.offset = std::max (*offset, 0);
    else
        row.offset = (int) std::clamp<std::int64_t> (region.offset, 0, std::numeric_limits<int>::max());

    if (const auto position = ownInteger ("seq_position"))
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

    LevelMap control, global, group;
    int groupOrdinal = 0;
    int regionOrdinal = 0;
    bool warnedUnsupportedHeader = false, warnedMissingSample = false;

    std::optional<GroupSound> groupSound;
    SampleResolutions samples (document.sourceFile);

    // A region record is over a kilobyte (the scale's per-note table), so growing the list by doubling
    // would copy large instruments several times over.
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
                if (! warnedUnsupportedHeader)
                {
                    result.warnings << unsupportedHeaderWarning;
                    warnedUnsupportedHeader = true;
                }
                break;

            case SfzHeaderType::control:
                applyBlockOpcodes (control, block);
                break;

            case SfzHeaderType::global:
                applyBlockOpcodes (global, block);
                break;

            case SfzHeaderType::group:
                group.clear();
                applyBlockOpcodes (group, block);
                ++groupOrdinal;
                groupSound.reset();
                break;

            case SfzHeaderType::region:
            {
                const Levels levels{ global, group, block };
                const int blockIndex = regionOrdinal++;

                const auto sample = getAbsoluteOpcode (levels, "sample");
                if (sample.trim().isEmpty())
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
                    groupSound = readGroupSound (group);
                    groupSound->groupId = groupIdFor (groupOrdinal);
                }

                const auto& resolved = samples.resolve (sample, valueIn (control, "default_path"));
                auto region = compileRegion (levels, resolved, *groupSound);
                region.microtuning = microtuning;
                region.regionBlockIndex = blockIndex;
                readCcConditions (translation, blockIndex, levels, region);

                result.structure.regions.push_back (makeRegionRow (
                    region, levels.region, resolved.fileNameWithoutExtension, (int) result.regions.size()));
                result.regions.push_back (std::move (region));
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
