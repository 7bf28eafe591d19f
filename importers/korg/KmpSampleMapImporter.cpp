/*
 * Joins Korg multisamples with the samples they name into one SFZ document and a list of decoded
 * audio. Each multisample that reads becomes a group block, followed by a region for every key
 * region whose sample is found and decoded. The audio is listed under the same path that the
 * region's sample opcode holds, and that path ties the two together. Files and samples that fail
 * leave a warning and are skipped; the result has an error when no files were given or no sample
 * came through.
 */
#include "importers/korg/KmpSampleMapImporter.h"

#include "importers/common/ImportedValues.h"
#include "importers/common/SampleFileIndex.h"
#include "library/PlatformPaths.h"
#include "sfz/document/SfzNumberText.h"

#include <cmath>

namespace velmora::korg
{
namespace
{
using importers::setIntegerOpcodeIfDifferent;
using library::platform_paths::childFile;

// The record's name is used as a file name inside the multisample's folder and inside the virtual
// sample path; one that could climb out of either is not looked for.
bool isPlainFileName (const juce::String& name)
{
    return name.isNotEmpty() && ! name.containsAnyOf ("/\\") && name != "." && name != "..";
}

// For "Piano.kmp" naming "C3.KSF", looks beside the multisample, then in its "Piano" subfolder,
// and only then in the index. An unusable name gives the same empty file as one that is not found.
juce::File findSampleFile (const juce::String& name, const juce::File& kmpFile, importers::SampleFileIndex& index)
{
    if (! isPlainFileName (name))
        return {};
    const auto folder = kmpFile.getParentDirectory();
    for (const auto& candidate :
         { childFile (folder, name), childFile (folder.getChildFile (kmpFile.getFileNameWithoutExtension()), name) })
        if (candidate.existsAsFile())
            return candidate;
    return index.find (name);
}

/** The record's level (-99..99) as decibels: a gain of 1 + level / 99, no lower than -96 dB. */
juce::String volumeText (int level)
{
    // Level 0 gives a gain of 1 and 0 dB, and 99 a gain of 2, about 6.02 dB. At -99 the gain is 0,
    // which has no logarithm and so takes the floor directly; the clamp keeps lower levels from
    // making it negative.
    const auto gain = 1.0 + juce::jlimit (-99, 99, level) / 99.0;
    const auto decibels = gain <= 0.0 ? -96.0 : juce::jmax (-96.0, 20.0 * std::log10 (gain));
    return sfz::formatFixed (decibels, 6);
}

void writeRegion (sfz::SfzBlock& block, const juce::String& samplePath, const KmpRegion& region,
                  const KmpReader::KsfResult& sample, bool multisampleAllowsSecondStart)
{
    block.setOpcode ("sample", samplePath);
    block.setOpcode ("region_label", sample.name.isNotEmpty() ? sample.name : region.sampleFileName);
    // The last argument of these calls is the opcode's SFZ default, so a change to one must keep
    // to that standard.
    setIntegerOpcodeIfDifferent (block, "lokey", region.bottomKey, 0);
    setIntegerOpcodeIfDifferent (block, "hikey", region.topKey, 127);
    setIntegerOpcodeIfDifferent (block, "pitch_keycenter", region.rootKey, 60);
    setIntegerOpcodeIfDifferent (block, "tune", region.tune, 0);
    if (region.level != 0)
        block.setOpcode ("volume", volumeText (region.level));
    setIntegerOpcodeIfDifferent (block, "pan", region.panOffset, 0);
    if (! region.keyboardTracking)
        block.setOpcode ("pitch_keytrack", "0");

    const bool useSecondStart = multisampleAllowsSecondStart && sample.secondStartUsable;
    // The second start counts only if both the multisample and the sample allow it, and it can
    // only move the start later: starts of 100 and 400 give 400, while 100 and 50 give 100.
    const auto offset = useSecondStart ? juce::jmax (sample.sampleStart, sample.secondStart) : sample.sampleStart;
    if (offset > 0)
        block.setOpcode ("offset", juce::String (offset));

    if (sample.loopOn)
    {
        block.setOpcode ("loop_mode", "loop_continuous");
        block.setOpcode ("loop_start", juce::String (sample.loopStart));
        block.setOpcode ("loop_end", juce::String (sample.loopEnd));
    }
}
} // namespace

KmpSampleMapImporter::Result KmpSampleMapImporter::importFiles (const juce::Array<juce::File>& files) const
{
    Result result;
    // Must come before the name and source file are set, as both use the first file.
    if (files.isEmpty())
    {
        result.error = "No KMP files were selected.";
        return result;
    }

    auto& map = result.sampleMap;
    map.instrumentName =
        files.size() == 1 ? files.getFirst().getFileNameWithoutExtension() : juce::String ("Imported KMP Sample Maps");
    map.document.sourceFile = files.getFirst();
    const KmpReader reader;

    for (const auto& kmpFile : files)
    {
        const auto multisample = reader.readMultisample (kmpFile);
        if (multisample.error.isNotEmpty())
        {
            result.warnings += multisample.error + "\n";
            continue;
        }

        const auto stem = kmpFile.getFileNameWithoutExtension();
        const auto groupName = multisample.name.isNotEmpty() ? multisample.name : stem;
        // Added before any sample is looked for, so a multisample whose samples all fail still
        // leaves its group block.
        map.document.addBlock (sfz::SfzHeaderType::group, 0).setOpcode ("group_label", groupName);

        // This folder only forms the paths that name the audio; nothing is written to it here. The
        // stem keeps samples of the same name from different multisamples apart.
        const auto sampleFolder =
            kmpFile.getParentDirectory().getChildFile ("Imported Korg Samples").getChildFile (stem);
        // Made anew for each multisample, since the selected files may lie in different folders.
        importers::SampleFileIndex index (kmpFile.getParentDirectory());

        for (const auto& region : multisample.regions)
        {
            const auto sampleFile = findSampleFile (region.sampleFileName, kmpFile, index);
            if (sampleFile == juce::File())
            {
                result.warnings += groupName + ": sample not found: " + region.sampleFileName + "\n";
                continue;
            }

            auto sample = reader.readSample (sampleFile);
            if (sample.error.isNotEmpty())
            {
                result.warnings += groupName + ": " + sample.error + "\n";
                continue;
            }

            // Built from the record's name rather than from where the file was found. The look-up
            // has already turned away names with separators, so the path stays inside the sample
            // folder. Two regions naming the same file each add an entry under the same path.
            const auto samplePath = childFile (sampleFolder, region.sampleFileName).getFullPathName();
            writeRegion (map.document.addBlock (sfz::SfzHeaderType::region, 0), samplePath, region, sample,
                         multisample.secondStartUsable);
            map.samples.push_back ({ samplePath, std::move (sample.audio), sample.sampleRate });
        }
    }

    if (map.samples.empty())
        result.error = "No KMP sample-map regions could be imported.";
    // Copied once the loop is done, so that the map carries the full list; a warning added after
    // this would be missing from it.
    map.warnings = result.warnings;
    return result;
}
} // namespace velmora::korg
