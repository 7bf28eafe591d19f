#pragma once

#include "settings/library/LibrarySettings.h"
#include "ui/library/LibraryPatchRow.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::ui
{
/** The library browser's row logic without any interface: the scan that turns the library (folders or
    ".sfzlib" archives) into rows, and the functions that sort rows and keep the library's ordering
    metadata. All static and stateless. scan may run on any thread; the ordering functions change only
    the settings they are given and are called on the message thread. */
class LibraryBrowserModel
{
public:
    /** Sort keys of sortRows (and the table's columns). */
    enum SortColumn : std::int32_t
    {
        sortByIndex = 1,
        sortByProgramChange = 2,
        sortByCategory = 3,
        sortByPatchName = 4,
        sortByType = 5,
        sortByDisplayPath = 6,
        sortBySize = 7,
        sortByRegions = 8,
        sortBySamples = 9,
    };

    struct SortState
    {
        std::int32_t column = sortByIndex; // 1..9; anything else leaves rows as they are
        bool ascending = true;

        bool operator== (const SortState&) const = default;
    };

    /** The patches of the settings' factory and user libraries, in display order (stored manual order
        first, then by name ignoring case) and numbered from 1. With readFileDetails each plain SFZ file
        is read for its type marker and its region and sample counts; archive patches the archive
        catalogues are taken from the catalogue and never read. Sample files are only tested for
        existence and size. cancelled (may be empty) is polled after listing, before each archive,
        before each row and before each parsed block; a positive poll gives an empty result, as does a
        library without a usable root. Never throws for bad input. */
    static std::vector<LibraryPatchRow> scan (library_settings::LibrarySettings settings, bool readFileDetails,
                                              std::function<bool()> cancelled);

    /** The playback type the header comment of an SFZ text names: "Drums" for a "Velmora: Drums" line,
        "Tone" for a "Velmora: Tone" line among the leading blank and comment lines, else empty. */
    static juce::String readTypeMarker (const juce::String& sfzText);

    /** Stable sort by one key; text keys ignore case. Key 2 puts rows with a program change first;
        descending reverses the whole comparison. */
    static void sortRows (std::vector<LibraryPatchRow>& rows, SortState state);

    /** The stored category names that rows use (stored order and spelling), then the other row
        categories in row order; each name once, ignoring case. */
    static juce::StringArray getOrderedCategoryNames (const library_settings::LibrarySettings& settings,
                                                      const std::vector<LibraryPatchRow>& rows);

    /** Files the existing non-factory files under the trimmed name and appends the name to the stored
        category list (once, ignoring case) when at least one file was filed. A blank name does nothing. */
    static void assignBank (library_settings::LibrarySettings& settings, const std::vector<juce::File>& files,
                            const juce::String& name);

    /** Stores the rows' order as the manual order: the stored factory keys kept, new factory rows
        appended to them, then every library row in row order. */
    static void updateManualOrder (library_settings::LibrarySettings& settings,
                                   const std::vector<LibraryPatchRow>& rows);
};
} // namespace velmora::ui
