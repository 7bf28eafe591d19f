#include "sfz/compiler/RegionFieldReader.h"

#include "sfz/document/SfzBuiltInSample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora::sfz::compiler_detail
{
namespace
{
int roundHalfAwayFromZero (double value)
{
    // std::round rounds halves away from zero; the clamp first keeps the conversion defined.
    return static_cast<int> (std::round (std::clamp (value, -1.0e9, 1.0e9)));
}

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

// As SFZ layers a value: the region's own replaces the group's (or its master's), which the group's
// settings play, and that replaces the global one. The trim is what the region adds to what the
// program plays besides: the group's value, and the global one where the global settings play it
// (globalPlayed: the level and pan).
double layeredTrim (const Levels& levels, RegionOpcode opcode, ReadValues& values, bool globalPlayed)
{
    const auto valueOf = [&values] (const juce::String* text) { return values.of (text).finiteDouble().value_or (0.0); };
    const auto* group = levels.inherited.group[opcode];
    const auto global = valueOf (levels.inherited.global[opcode]);
    const auto played = globalPlayed ? valueOf (levels.inherited.played[opcode]) : 0.0;

    if (const auto* own = levels.own (opcode))
        return valueOf (own) - (group != nullptr ? valueOf (group) : 0.0) - played;

    return group != nullptr ? 0.0 - played : global - played; // 0, not -0, where nothing is played
}

// The levels SFZ adds on top of the layered volume: "global_volume", "master_volume" and "group_volume"
// in dB, and the amplitudes in percent, multiplied.
double addedLevelDb (const Levels& levels, ReadValues& values)
{
    auto db = 0.0;
    for (const auto opcode : { globalVolumeOpcode, masterVolumeOpcode, groupVolumeOpcode })
        db += values.of (levels.find (opcode)).finiteDouble().value_or (0.0);

    auto amplitude = 1.0;
    for (const auto opcode : { amplitudeOpcode, globalAmplitudeOpcode, masterAmplitudeOpcode, groupAmplitudeOpcode })
        if (const auto percent = values.of (levels.find (opcode)).finiteDouble())
            amplitude *= std::clamp (*percent, 0.0, 100.0) / 100.0;

    // Silence stays far below what any voice plays; the level clamp keeps the sum finite.
    db += amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -160.0;
    return std::isfinite (db) ? std::clamp (db, -160.0, 48.0) : 0.0;
}

/** The loop bounds the region gives: both, or those it gives with the rest to come from the loop stored
    in its sample file. */
void readLoopBounds (const Levels& levels, ReadValues& values, EffectiveRegion& region)
{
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

    readLoopBounds (levels, values, region);
}
} // namespace

void readUnstatedLoopMode (const Levels& levels, ReadValues& values, EffectiveRegion& region)
{
    if (levels.find (loopModeOpcode) != nullptr)
        return;

    readLoopBounds (levels, values, region);
    region.loopModeFromSample = true;
    region.loopEnabled = false; // until the sample file is known to store a loop
}

void compileRegion (const Levels& levels, ReadValues& values, const SampleResolutions::Resolved& sample,
                    const GroupSound& groupSound, const std::optional<double>& otherPlayersLevelDb,
                    bool innerReplacesOuter, EffectiveRegion& region)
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

    // A velocity or program number, 0..127.
    const auto readMidiValue = [&read] (RegionOpcode opcode, int fallback)
    {
        const auto value = read (opcode).parsedInteger();
        return value ? std::clamp (*value, 0, 127) : fallback;
    };
    region.velocityLow = readMidiValue (lovelOpcode, 0);
    region.velocityHigh = readMidiValue (hivelOpcode, 127);
    if (region.velocityLow > region.velocityHigh)
        std::swap (region.velocityLow, region.velocityHigh);

    // A one-key region without a root plays its key unshifted.
    if (levels.find (pitchKeycenterOpcode) == nullptr && region.keyLow == region.keyHigh)
        region.pitchKeycenter = region.keyLow;
    else
        region.pitchKeycenter = read (pitchKeycenterOpcode).midiNote().value_or (60);

    // In a file written for other players the key tracking a group, master or global header states holds
    // for the region as SFZ layers it; the group settings play the group's alone.
    const auto* keytrackText =
        otherPlayersLevelDb ? levels.find (pitchKeytrackOpcode) : levels.own (pitchKeytrackOpcode);
    if (keytrackText != nullptr)
        if (const auto keytrack = values.of (keytrackText).finiteDouble())
            region.pitchKeytrackCentsPerKey = std::clamp (roundHalfAwayFromZero (*keytrack), 0, 200);

    // A trim reaches twice the pan's range, so that it can turn a group's hard right into hard left.
    if (otherPlayersLevelDb || innerReplacesOuter)
    {
        // The level the mode gives another player's file, or the one a save of such a file kept apart.
        const auto level = otherPlayersLevelDb
                               ? *otherPlayersLevelDb
                               : std::clamp (read (regionLevelOpcode).finiteDouble().value_or (0.0), -160.0, 48.0);
        region.transpose = layeredTrim (levels, transposeOpcode, values, false);
        region.tuneCents = layeredTrim (levels, tuneOpcode, values, false);
        region.volumeDb = layeredTrim (levels, volumeOpcode, values, true) + addedLevelDb (levels, values) + level;
        region.pan = std::clamp (layeredTrim (levels, panOpcode, values, true), -200.0, 200.0);
    }
    else
    {
        region.transpose = addGlobalAndRegion (levels, transposeOpcode, values);
        region.tuneCents = addGlobalAndRegion (levels, tuneOpcode, values);
        // The level a save of another player's file keeps apart from the regions' own trims, and the
        // levels SFZ adds on top of them (none in a file this program wrote from scratch), so that the
        // trims read as that file stated them.
        const auto level = read (regionLevelOpcode).finiteDouble().value_or (0.0);
        region.volumeDb = readOwn (volumeOpcode).finiteDouble().value_or (0.0) + std::clamp (level, -160.0, 48.0)
                          + addedLevelDb (levels, values);
        region.pan = std::clamp (readOwn (panOpcode).finiteDouble().value_or (0.0), -200.0, 200.0);
    }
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

    region.programLow = readMidiValue (loprogOpcode, 0);
    region.programHigh = readMidiValue (hiprogOpcode, 127);
    if (region.programLow > region.programHigh)
        std::swap (region.programLow, region.programHigh);
    region.statesPrograms = levels.find (loprogOpcode) != nullptr || levels.find (hiprogOpcode) != nullptr;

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
    // A built-in wave has no file: the row shows the name the file gives it.
    row.samplePath = builtInSampleOf (region.samplePath) ? region.samplePath : region.sampleFile.getFullPathName();
    row.sampleMissing = false;
    return row;
}
} // namespace velmora::sfz::compiler_detail
