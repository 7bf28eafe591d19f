/*
 * Each file overload reads afresh and passes the result to its static namesake, where a read error
 * ends the step early; otherwise one lists the headers and the other hands the file to the
 * builder.
 */
#include "importers/sf2/Sf2SampleMapImporter.h"

namespace velmora::sf2
{
SampleMapImporter::PresetListResult SampleMapImporter::listPresets (const juce::File& file) const
{
    return listPresets (Reader().read (file, Reader::Contents::presetHeaders));
}

SampleMapImporter::ImportResult SampleMapImporter::importPreset (const juce::File& file, int presetIndex) const
{
    return importPreset (Reader().readInternal (file, true), presetIndex);
}

SampleMapImporter::PresetListResult SampleMapImporter::listPresets (const Reader::Result& read)
{
    PresetListResult result;
    // Copied before the error check, so a failed read still reports its warnings.
    result.warnings = read.warnings;
    if (read.error.isNotEmpty())
    {
        result.error = read.error;
        return result;
    }

    const auto& headers = read.file.presetHeaders;
    // Leaves out the last header, the format's closing record; i + 1 on the left keeps an empty
    // list from wrapping size() - 1 around. Skipped rows leave gaps in the indices: the raw i is
    // what importPreset needs.
    for (std::size_t i = 0; i + 1 < headers.size(); ++i)
        if (! headers[i].name.equalsIgnoreCase ("EOP"))
            result.presets.push_back ({ (int) i, headers[i].name, headers[i].bank, headers[i].presetNumber });

    if (result.presets.empty())
        result.error = "SF2 file does not contain importable presets.";
    return result;
}

SampleMapImporter::ImportResult SampleMapImporter::importPreset (Reader::Result read, int presetIndex)
{
    ImportResult result;
    result.warnings = read.warnings;
    if (read.error.isNotEmpty())
    {
        result.error = read.error;
        return result;
    }

    auto built = SampleMapDocumentBuilder().buildPreset (read.file, presetIndex);
    result.instrument = std::move (built.instrument);
    result.error = built.error;
    result.warnings += built.warnings;
    return result;
}
} // namespace velmora::sf2
