#include "importers/decent/DecentSamplerSampleMapImporter.h"

#include "importers/common/SampleFileIndex.h"
#include "importers/common/SampleMapRegion.h"
#include "importers/decent/DecentSamplerLibraryExtractor.h"
#include "importers/decent/DecentSamplerReader.h"
#include "library/PlatformPaths.h"

namespace velmora::decent
{
namespace
{
using importers::SampleFileIndex;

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

void addRegion (sfz::SfzDocument& document, const SampleMapping& sample, const juce::File& file)
{
    importers::SampleMapRegion values;
    values.lowKey = sample.lowNote;
    values.highKey = sample.highNote;
    values.lowVelocity = sample.lowVelocity;
    values.highVelocity = sample.highVelocity;
    values.rootKey = sample.rootNote;
    values.tuneCents = sample.tuningSemitones * 100.0;
    values.volumeDb = sample.volumeDb;
    values.pan = sample.pan;
    values.isPitchKeyTracked = sample.isPitchKeyTracked;
    values.startFrame = sample.startFrame;
    values.endFrame = sample.endFrame;
    values.isLoopEnabled = sample.isLoopEnabled;
    values.loopStartFrame = sample.loopStartFrame;
    values.loopEndFrame = sample.loopEndFrame;

    auto& region = importers::addSampleMapRegion (document, file, values);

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
        std::optional<double> tuneCents;
        if (group.tuningSemitones)
            tuneCents = *group.tuningSemitones * 100.0;

        importers::addSampleMapGroup (result.document, group.name, group.volumeDb, group.pan, tuneCents);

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
