#pragma once

#include "settings/library/LibrarySettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace velmora::ui
{
/** One patch of the library as the library browser lists it: where the file is, how the library
    metadata files it (category, program change, manual-order key) and what its SFZ text holds (type,
    region and sample counts, sample size). A plain copyable value; made by LibraryBrowserModel::scan. */
struct LibraryPatchRow
{
    std::int32_t index = 1; // 1-based position in the scan result (the "#" column)
    std::optional<library_settings::ProgramChangeAddress> programChange;
    juce::File file;         // a plain file, or "<archive>.sfzlib/<entry path>" for an archive entry
    juce::String category;   // empty when none
    juce::String patchName;  // the file name without its extension
    juce::String type;       // "Drums", "Tone", an archive catalogue's mode text, or empty
    juce::String displayPath; // "/" + the path relative to the file's root
    juce::String orderKey;   // the manual-order key: "/" + library-relative path or "/@factory/..."
    double sizeMb = 0.0;     // distinct existing sample files, bytes / 1048576
    std::int32_t regions = 0; // regions that name a sample
    std::int32_t samples = 0; // distinct existing sample files
};
} // namespace velmora::ui
