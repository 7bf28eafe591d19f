/*
 * Converts the zones of an EXS instrument into SFZ regions under a single group. The importFile
 * method reads the file and hands the result to importRead, which can also take a result obtained
 * elsewhere. For each zone importRead checks its sample index and ranges, finds the sample file
 * and writes a region. Invalid zones are counted and reported together at the end. A sample file
 * that can't be found doesn't stop its zone: the region is written with the path where the file
 * would be expected.
 */
#include "importers/exs/ExsSampleMapImporter.h"

#include "importers/common/ImportedValues.h"
#include "importers/common/SampleFileIndex.h"
#include "library/PlatformPaths.h"

namespace velmora::exs
{
namespace
{
using importers::setIntegerOpcodeIfDifferent;
using library::platform_paths::childFile;

bool isExistingFile (const juce::File& file)
{
    return file.existsAsFile();
}

/** Where a zone's sample lies: its stored path, the stored folder with its file name, the file name
    beside the instrument, then anywhere below the instrument's folder (the name compared literally,
    never as a pattern); else the file name beside the instrument, which the load reports missing. */
juce::File lookUpSample (const Sample& sample, const juce::File& exsFile, importers::SampleFileIndex& index)
{
    const auto folder = exsFile.getParentDirectory();
    // The stored path may name the file itself or just its folder, so it is tried as a file first
    // and then joined with the file name.
    if (const auto stored = library::platform_paths::fileOfFullPath (sample.path); stored != juce::File())
    {
        if (isExistingFile (stored))
            return stored;
        if (sample.fileName.isNotEmpty() && isExistingFile (childFile (stored, sample.fileName)))
            return childFile (stored, sample.fileName);
    }

    const auto beside = childFile (folder, sample.fileName);
    if (sample.fileName.isNotEmpty() && isExistingFile (beside))
        return beside;

    // The widest search comes last, so a file beside the instrument wins over one of the same name
    // deeper down.
    if (sample.fileName.isNotEmpty())
        if (const auto found = index.find (sample.fileName); found != juce::File())
            return found;

    return beside;
}
} // namespace

SampleMapImporter::Result SampleMapImporter::importFile (const juce::File& file) const
{
    return importRead (Reader().read (file), file);
}

SampleMapImporter::Result SampleMapImporter::importRead (const Reader::Result& read, const juce::File& file)
{
    Result result;
    result.warnings = read.warnings;
    if (read.error.isNotEmpty())
    {
        result.error = read.error;
        return result;
    }

    result.document.sourceFile = file;
    result.instrumentName = read.instrumentName.trim();
    // Covers a read result whose name is empty or only blanks.
    if (result.instrumentName.isEmpty())
        result.instrumentName = file.getFileNameWithoutExtension();

    // One index serves all zones, as many of them can need the same folder searched.
    importers::SampleFileIndex index (file.getParentDirectory());
    int skipped = 0;

    for (const auto& zone : read.zones)
    {
        // The index test guards the array access below. Ranges must not be reversed, but equal
        // ends are fine: low key 60 and high key 60 is a zone of one key.
        if (zone.sampleIndex < 0 || zone.sampleIndex >= (int) read.samples.size() || zone.highKey < zone.lowKey ||
            zone.highVelocity < zone.lowVelocity)
        {
            ++skipped;
            continue;
        }

        const auto& sample = read.samples[(std::size_t) zone.sampleIndex];
        const auto sampleFile = lookUpSample (sample, file, index);

        // The group is created only once a zone is valid, so an empty block list after the loop
        // means that no region was written. Adding it earlier would defeat that check.
        if (result.document.blocks.empty())
            result.document.addBlock (sfz::SfzHeaderType::group, 0).setOpcode ("group_label", "Group 1");

        auto& region = result.document.addBlock (sfz::SfzHeaderType::region, 0);
        region.setOpcode ("sample", sampleFile.getFullPathName());
        // A zone without a name is labelled with its sample's file name.
        region.setOpcode ("region_label", zone.name.isNotEmpty() ? zone.name : sample.fileName);
        // The last argument in these calls is the value for which the opcode can be left out,
        // which keeps the document short.
        setIntegerOpcodeIfDifferent (region, "lokey", zone.lowKey, 0);
        setIntegerOpcodeIfDifferent (region, "hikey", zone.highKey, 127);
        setIntegerOpcodeIfDifferent (region, "lovel", zone.lowVelocity, 1);
        setIntegerOpcodeIfDifferent (region, "hivel", zone.highVelocity, 127);
        setIntegerOpcodeIfDifferent (region, "pitch_keycenter", zone.rootKey, 60);
        setIntegerOpcodeIfDifferent (region, "tune", zone.fineTune, 0);
        setIntegerOpcodeIfDifferent (region, "volume", zone.volume, 0);
        setIntegerOpcodeIfDifferent (region, "pan", zone.pan, 0);
        // A negative start is raised to 0.
        setIntegerOpcodeIfDifferent (region, "offset", juce::jmax (0, zone.sampleStart), 0);
        // An end at or before the start, such as start 1000 and end 0, is taken as not given, and
        // the region gets no end opcode.
        if (zone.sampleEnd > zone.sampleStart)
            region.setOpcode ("end", juce::String (zone.sampleEnd));
        // Only "off" is written, because SFZ regions follow the keyboard by default.
        if (! zone.pitchTracking)
            region.setOpcode ("pitch_keytrack", "0");

        // One-shot takes precedence over a loop, and a loop needs its start before its end. The
        // result also picks the reverse warning further down.
        const bool looped = ! zone.oneShot && zone.loopEnabled && zone.loopStart < zone.loopEnd;
        if (zone.oneShot)
        {
            region.setOpcode ("loop_mode", "one_shot");
        }
        else if (looped)
        {
            region.setOpcode ("loop_mode", "loop_continuous");
            region.setOpcode ("loop_start", juce::String (zone.loopStart));
            region.setOpcode ("loop_end", juce::String (zone.loopEnd));
        }

        // Reverse playback has no SFZ form here: it is played forwards, and said so.
        if (zone.reverse && looped)
            result.warnings += "Reverse EXS loop directions were imported as forward loops.\n";
        else if (zone.reverse && ! zone.oneShot)
            result.warnings += "Reverse-only EXS zones were imported as forward playback.\n";
    }

    if (result.document.blocks.empty())
        result.error = "EXS instrument does not contain valid sample-map regions.";
    // Added on failure too: when every zone is invalid, the caller gets the error together with
    // the number skipped.
    if (skipped > 0)
        result.warnings +=
            juce::String (skipped) + " EXS zones were skipped because their sample reference or range is invalid.\n";
    return result;
}
} // namespace velmora::exs
