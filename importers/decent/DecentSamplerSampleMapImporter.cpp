#include "importers/decent/DecentSamplerSampleMapImporter.h"

#include "importers/common/ImportedValues.h"
#include "importers/common/SampleFileIndex.h"
#include "importers/decent/DecentSamplerLibraryExtractor.h"
#include "importers/decent/DecentSamplerReader.h"

namespace velmora::decent
{
namespace
{
using importers::SampleFileIndex;
using importers::setIntegerOpcodeIfDifferent;
using importers::setOpcodeIfDifferent;

juce::File findSample (const juce::String& path, const juce::File& presetFolder, SampleFileIndex& index)
{
    // "~" and "/" paths are absolute in this format; the user's own files, read only.
    if (path.startsWithChar ('~') || path.startsWithChar ('/'))
        if (const juce::File absolute (path); absolute.existsAsFile())
            return absolute;

    const auto asWritten = presetFolder.getChildFile (path);
    if (asWritten.existsAsFile())
        return asWritten;

    const auto bareName = SampleFileIndex::bareFileName (path);
    if (const auto beside = presetFolder.getChildFile (bareName); bareName.isNotEmpty() && beside.existsAsFile())
        return beside;

    if (const auto found = index.find (bareName); found.existsAsFile())
        return found;

    return {};
}

void addRegion (sfz::SfzDocument& document, const SampleMapping& sample, const juce::File& file)
{
    auto& region = document.addBlock (sfz::SfzHeaderType::region, 0);
    region.setOpcode ("sample", file.getFullPathName());
    region.setOpcode ("region_label", file.getFileNameWithoutExtension());
    setIntegerOpcodeIfDifferent (region, "lokey", sample.lowNote, 0);
    setIntegerOpcodeIfDifferent (region, "hikey", sample.highNote, 127);
    setIntegerOpcodeIfDifferent (region, "lovel", sample.lowVelocity, 0);
    setIntegerOpcodeIfDifferent (region, "hivel", sample.highVelocity, 127);
    setIntegerOpcodeIfDifferent (region, "pitch_keycenter", sample.rootNote, 60);
    setOpcodeIfDifferent (region, "tune", sample.tuningSemitones * 100.0, 0.0);
    setOpcodeIfDifferent (region, "volume", sample.volumeDb, 0.0);
    setOpcodeIfDifferent (region, "pan", sample.pan, 0.0);

    if (! sample.isPitchKeyTracked)
        region.setOpcode ("pitch_keytrack", "0");

    setIntegerOpcodeIfDifferent (region, "offset", sample.startFrame, 0);

    if (sample.endFrame && *sample.endFrame > sample.startFrame)
        region.setOpcode ("end", juce::String (*sample.endFrame));

    if (sample.isLoopEnabled && sample.loopEndFrame > sample.loopStartFrame)
    {
        region.setOpcode ("loop_mode", "loop_continuous");
        region.setOpcode ("loop_start", juce::String (sample.loopStartFrame));
        region.setOpcode ("loop_end", juce::String (sample.loopEndFrame));
    }

    if (sample.trigger == "release" || sample.trigger == "first" || sample.trigger == "legato")
        region.setOpcode ("trigger", sample.trigger);

    if (sample.sequenceLength > 0)
        region.setOpcode ("seq_length", juce::String (sample.sequenceLength));

    if (sample.sequencePosition > 0)
        region.setOpcode ("seq_position", juce::String (sample.sequencePosition));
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
    result.warnings = read.warnings;

    if (read.error.isNotEmpty())
    {
        result.error = read.error;
        return result;
    }

    result.name = read.name;
    result.document.sourceFile = presetFile;

    const auto presetFolder = presetFile.getParentDirectory();
    SampleFileIndex index (presetFolder);
    bool anyRegion = false;

    for (const auto& group : read.groups)
    {
        auto& groupBlock = result.document.addBlock (sfz::SfzHeaderType::group, 0);
        groupBlock.setOpcode ("group_label", group.name);

        if (group.volumeDb)
            setOpcodeIfDifferent (groupBlock, "volume", *group.volumeDb, 0.0);
        if (group.pan)
            setOpcodeIfDifferent (groupBlock, "pan", *group.pan, 0.0);
        if (group.tuningSemitones)
            setOpcodeIfDifferent (groupBlock, "tune", *group.tuningSemitones * 100.0, 0.0);

        for (const auto& sample : group.samples)
        {
            const auto sampleFile = findSample (sample.path, presetFolder, index);

            if (sampleFile == juce::File())
            {
                result.warnings << group.name << ": sample not found: " << sample.path << "\n";
                continue;
            }

            addRegion (result.document, sample, sampleFile);
            anyRegion = true;
        }
    }

    if (! anyRegion)
        result.error = "No Decent Sampler sample-map regions could be imported.";

    return result;
}
} // namespace velmora::decent
