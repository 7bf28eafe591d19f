/*
 * Builds an SFZ document from a Decent Sampler preset or library. A library is unpacked first, and
 * the preset found in it takes the place of the given file from then on. Each group read becomes a
 * group block, followed by one region for each of its samples whose file is found; this order
 * matters because SFZ regions belong to the group header before them. One file index, rooted at
 * the preset's folder, serves all lookups of an import. Missing samples only add warnings, and the
 * import fails when no region at all was written.
 */
#include "importers/decent/DecentSamplerSampleMapImporter.h"

#include "importers/common/SampleFileIndex.h"
#include "importers/common/SampleMapRegion.h"
#include "importers/decent/DecentSamplerLibraryExtractor.h"
#include "importers/decent/DecentSamplerReader.h"
#include "library/PlatformPaths.h"
#include "sfz/document/SfzNumberText.h"

#include <cmath>

namespace velmora::decent
{
namespace
{
using importers::SampleFileIndex;

// Tries the path as written, then the bare file name beside the preset, then the index. An
// absolute path that doesn't exist also goes on to the bare name, so a preset that carries another
// computer's paths can still find its samples. Returns an empty File when all of them fail, which
// importFile tests for.
juce::File findSample (const juce::String& path, const juce::File& presetFolder, SampleFileIndex& index)
{
    // "~" and "/" paths are absolute in this format; the user's own files, read only. A "~" naming no
    // user is no path (juce::File would leave it relative to the working folder).
    if (path.startsWithChar ('~') || path.startsWithChar ('/'))
    {
        if (const auto absolute = library::platform_paths::fileOfFullPath (path); absolute.existsAsFile())
            return absolute;
    }
    else if (const auto asWritten = presetFolder.getChildFile (path); asWritten.existsAsFile())
        return asWritten;

    const auto bareName = SampleFileIndex::bareFileName (path);
    if (const auto beside = library::platform_paths::childFile (presetFolder, bareName);
        bareName.isNotEmpty() && beside.existsAsFile())
        return beside;

    if (const auto found = index.find (bareName); found.existsAsFile())
        return found;

    return {};
}

/** The random lane of a sample: by its position in its sequence when it gives both, else by its order
    among the group's random samples on the same keys and velocities. */
struct RandomLane
{
    int index = 0, count = 1;
};

// Expects a sample whose mode is random, as addRegion ensures; only then does the counting loop
// meet the sample itself.
RandomLane randomLaneOf (const GroupMapping& group, std::size_t sampleIndex)
{
    const auto& sample = group.samples[sampleIndex];
    // Positions count from 1 and lanes from 0: position 2 of 4 is lane 1 of 4. A position of 0 or
    // beyond the length falls through to counting.
    if (sample.sequenceLength > 0 && sample.sequencePosition >= 1 && sample.sequencePosition <= sample.sequenceLength)
        return { sample.sequencePosition - 1, sample.sequenceLength };

    // The count starts at 0, not 1, because the loop counts the sample too. The third of three
    // matching samples gets index 2 and count 3.
    RandomLane lane{ 0, 0 };
    for (std::size_t i = 0; i < group.samples.size(); ++i)
    {
        const auto& other = group.samples[i];
        if (other.sequenceMode != SequenceMode::random || other.lowNote != sample.lowNote ||
            other.highNote != sample.highNote || other.lowVelocity != sample.lowVelocity ||
            other.highVelocity != sample.highVelocity || other.trigger != sample.trigger)
            continue;
        if (i < sampleIndex)
            ++lane.index;
        ++lane.count;
    }
    return lane;
}

// Takes the group and an index instead of the sample alone, because a random lane depends on the
// sample's neighbours in the group.
void addRegion (sfz::SfzDocument& document, const GroupMapping& group, std::size_t sampleIndex, const juce::File& file)
{
    const auto& sample = group.samples[sampleIndex];

    // A group's level, pan and tuning add to its samples' own.
    importers::SampleMapRegion values;
    values.lowKey = sample.lowNote;
    values.highKey = sample.highNote;
    values.lowVelocity = sample.lowVelocity;
    values.highVelocity = sample.highVelocity;
    values.rootKey = sample.rootNote;
    // Semitones to cents: a sample at 0.5 in a group at 1 gives 150.
    values.tuneCents = (sample.tuningSemitones + group.tuningSemitones.value_or (0.0)) * 100.0;
    values.volumeDb = sample.volumeDb + group.volumeDb.value_or (0.0);
    // The sum can leave the range though both parts are within it: 80 and 50 make 130, which is
    // held at 100.
    values.pan = juce::jlimit (-100.0, 100.0, sample.pan + group.pan.value_or (0.0));
    values.isPitchKeyTracked = sample.isPitchKeyTracked;
    values.startFrame = sample.startFrame;
    values.endFrame = sample.endFrame;
    values.isLoopEnabled = sample.isLoopEnabled;
    values.loopStartFrame = sample.loopStartFrame;
    values.loopEndFrame = sample.loopEndFrame;

    auto& region = importers::addSampleMapRegion (document, file, values);

    // Other texts, "attack" among them, write no opcode, which leaves SFZ's default trigger,
    // attack.
    if (sample.trigger == "release" || sample.trigger == "first" || sample.trigger == "legato")
        region.setOpcode ("trigger", sample.trigger);

    if (sample.sequenceMode == SequenceMode::random)
    {
        const auto lane = randomLaneOf (group, sampleIndex);
        // A single lane would cover the whole range from 0 to 1, which is what a region without
        // these opcodes does anyway.
        if (lane.count > 1)
        {
            // Lane 1 of 3 runs from 0.333333 to 0.666667. Both bounds use the same formula and
            // rounding, so one lane's upper bound is the next one's lower bound, with neither gap
            // nor overlap.
            region.setOpcode ("lorand", sfz::formatFixed ((double) lane.index / lane.count, 6));
            region.setOpcode ("hirand", sfz::formatFixed ((double) (lane.index + 1) / lane.count, 6));
        }
    }
    else if (sample.sequenceMode == SequenceMode::roundRobin)
    {
        // Zero means the preset gave no number, and the opcode is left out.
        if (sample.sequenceLength > 0)
            region.setOpcode ("seq_length", juce::String (sample.sequenceLength));

        if (sample.sequencePosition > 0)
            region.setOpcode ("seq_position", juce::String (sample.sequencePosition));
    }

    // Each stage the preset gives, also one equal to SFZ's default: given any, the others are SFZ's.
    const auto& envelope = sample.envelope;
    const auto setStage = [&region] (const char* name, std::optional<double> value, double scale)
    {
        // Infinite and NaN values are dropped, and negative times become 0.
        if (value && std::isfinite (*value))
            region.setOpcode (name, sfz::formatFixed (std::max (0.0, *value * scale), 3));
    };
    setStage ("ampeg_attack", envelope.attack, 1.0);
    setStage ("ampeg_decay", envelope.decay, 1.0);
    // SFZ takes sustain as a percentage: 0.75 is written as 75.000, and values outside 0 to 1 are
    // clamped.
    if (envelope.sustain && std::isfinite (*envelope.sustain))
        region.setOpcode ("ampeg_sustain", sfz::formatFixed (juce::jlimit (0.0, 100.0, *envelope.sustain * 100.0), 3));
    setStage ("ampeg_release", envelope.release, 1.0);
}
} // namespace

DecentSamplerSampleMapImporter::Result DecentSamplerSampleMapImporter::importFile (const juce::File& file) const
{
    Result result;
    auto presetFile = file;

    if (file.getFileExtension().equalsIgnoreCase (".dslibrary"))
    {
        const auto extracted = DecentSamplerLibraryExtractor().extract (file);

        if (extracted.error.isNotEmpty() || ! extracted.presetFile.existsAsFile())
        {
            result.error = extracted.error;
            return result;
        }

        presetFile = extracted.presetFile;
    }

    const auto read = DecentSamplerReader().read (presetFile);
    // Copied before the error check, so that the reader's warnings reach the caller on failure
    // too.
    result.warnings = read.warnings;

    if (read.error.isNotEmpty())
    {
        result.error = read.error;
        return result;
    }

    result.name = read.name;
    // For a library this is the unpacked preset, not the archive; relative sample paths are
    // resolved from its folder.
    result.document.sourceFile = presetFile;

    const auto presetFolder = presetFile.getParentDirectory();
    SampleFileIndex index (presetFolder);
    // Kept apart from the document because group blocks are added even when none of their samples
    // is found, so a document with blocks doesn't prove that a region exists.
    bool anyRegion = false;

    for (const auto& group : read.groups)
    {
        // The group's level, pan and tuning are written on its regions, which replace a group's.
        importers::addSampleMapGroup (result.document, group.name, std::nullopt, std::nullopt, std::nullopt);

        for (std::size_t s = 0; s < group.samples.size(); ++s)
        {
            const auto& sample = group.samples[s];
            const auto sampleFile = findSample (sample.path, presetFolder, index);

            if (sampleFile == juce::File())
            {
                result.warnings << group.name << ": sample not found: " << sample.path << "\n";
                continue;
            }

            addRegion (result.document, group, s, sampleFile);
            anyRegion = true;
        }
    }

    // The note on unread parts is added only when something was imported.
    if (! anyRegion)
        result.error = "No Decent Sampler sample-map regions could be imported.";
    else if (! read.unreadParts.isEmpty())
        result.warnings << "Not imported from the Decent Sampler preset: " << read.unreadParts.joinIntoString (", ")
                        << ".\n";

    return result;
}
} // namespace velmora::decent
