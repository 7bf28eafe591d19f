/*
 * Sorts scanned rows, lists the categories in use, files patches under a category and rebuilds the
 * stored manual order. The settings object is the shared state: assignBank appends new names to
 * categoryOrder, which getOrderedCategoryNames later reads to decide the order, and
 * updateManualOrder replaces manualOrder as a whole. Sorting touches only the vector it is given.
 */
#include "ui/library/LibraryBrowserModel.h"

#include "library/LibraryFileAccess.h"
#include "settings/library/LibraryPaths.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

namespace velmora::ui
{
namespace
{
bool textLess (const juce::String& a, const juce::String& b)
{
    return a.compareIgnoreCase (b) < 0;
}

/** a before b under the key, ascending. */
bool keyLess (const LibraryPatchRow& a, const LibraryPatchRow& b, std::int32_t column)
{
    switch (column)
    {
        case LibraryBrowserModel::sortByIndex: return a.index < b.index;
        case LibraryBrowserModel::sortByProgramChange:
        {
            // Ascending, rows with a program change come before rows without one; a descending
            // sort swaps the arguments and puts them last.
            if (a.programChange.has_value() != b.programChange.has_value())
                return a.programChange.has_value();

            // Both are empty here, so the rows count as equal. This must stay ahead of the
            // dereferences below.
            if (! a.programChange)
                return false;

            const auto& pa = *a.programChange;
            const auto& pb = *b.programChange;
            // Compares bank MSB, then LSB, then program: 0/1/5 comes before 0/2/0.
            return std::tie (pa.bankMsb, pa.bankLsb, pa.program) < std::tie (pb.bankMsb, pb.bankLsb, pb.program);
        }
        case LibraryBrowserModel::sortByCategory: return textLess (a.category, b.category);
        case LibraryBrowserModel::sortByPatchName: return textLess (a.patchName, b.patchName);
        case LibraryBrowserModel::sortByType: return textLess (a.type, b.type);
        case LibraryBrowserModel::sortByDisplayPath: return textLess (a.displayPath, b.displayPath);
        case LibraryBrowserModel::sortBySize: return a.sizeMb < b.sizeMb;
        case LibraryBrowserModel::sortByRegions: return a.regions < b.regions;
        case LibraryBrowserModel::sortBySamples: return a.samples < b.samples;
        default: return false;
    }
}

bool containsIgnoringCase (const juce::StringArray& names, const juce::String& name)
{
    return names.contains (name, true);
}

/** The key a row is stored under in the manual order. */
juce::String storedKeyOf (const library_settings::LibraryPathForms& forms, const LibraryPatchRow& row)
{
    return row.orderKey.isNotEmpty() ? row.orderKey : "/" + forms.storedForm (row.file);
}
} // namespace

void LibraryBrowserModel::sortRows (std::vector<LibraryPatchRow>& rows, SortState state)
{
    // An unknown column leaves the rows as they are. The test relies on sortByIndex and
    // sortBySamples being the lowest and highest keys.
    if (state.column < sortByIndex || state.column > sortBySamples)
        return;

    // Descending swaps the arguments instead of negating the result, since a negated "less" would
    // put equal rows before each other and break the strict ordering std::stable_sort requires.
    // Equal rows keep their previous relative order in both directions.
    std::stable_sort (rows.begin(), rows.end(), [state] (const LibraryPatchRow& a, const LibraryPatchRow& b)
    {
        return state.ascending ? keyLess (a, b, state.column) : keyLess (b, a, state.column);
    });
}

juce::StringArray LibraryBrowserModel::getOrderedCategoryNames (const library_settings::LibrarySettings& settings,
                                                                const std::vector<LibraryPatchRow>& rows)
{
    juce::StringArray used;

    for (const auto& row : rows)
        if (row.category.isNotEmpty() && ! containsIgnoringCase (used, row.category))
            used.add (row.category);

    juce::StringArray names;

    // Stored names come first and keep their stored spelling; those no row uses are left out. With
    // "Bass", "Pads" stored and rows in "Keys" and "pads", the result is "Pads", "Keys".
    for (const auto& stored : settings.categoryOrder)
        if (containsIgnoringCase (used, stored) && ! containsIgnoringCase (names, stored))
            names.add (stored);

    for (const auto& name : used)
        if (! containsIgnoringCase (names, name))
            names.add (name);

    return names;
}

void LibraryBrowserModel::assignBank (library_settings::LibrarySettings& settings,
                                      const std::vector<juce::File>& files, const juce::String& name)
{
    const auto trimmed = name.trim();

    if (trimmed.isEmpty())
        return;

    bool assigned = false;

    for (const auto& file : files)
    {
        // Factory patches and files that do not exist are passed over. If that leaves no file,
        // assigned stays false and the name is not added to categoryOrder.
        if (library_settings::isFactoryPatch (settings, file) || ! library::LibraryFileAccess::exists (file))
            continue;

        settings.categoryByFile[file.getFullPathName()] = trimmed;
        assigned = true;
    }

    const auto listed = std::any_of (settings.categoryOrder.begin(), settings.categoryOrder.end(),
                                     [&trimmed] (const juce::String& stored) { return stored.equalsIgnoreCase (trimmed); });

    if (assigned && ! listed)
        settings.categoryOrder.push_back (trimmed);
}

void LibraryBrowserModel::updateManualOrder (library_settings::LibrarySettings& settings,
                                             const std::vector<LibraryPatchRow>& rows)
{
    const library_settings::LibraryPathForms forms (settings.path, settings.factoryPath);
    std::vector<juce::String> order;
    std::unordered_set<juce::String> factoryKeys;

    // Factory keys already stored keep their order, even when rows has no such patch. Library keys
    // are not carried over, so a library patch absent from rows loses its place.
    for (const auto& key : settings.manualOrder)
    {
        if (forms.orderKey (key).startsWith ("/@factory/"))
        {
            order.push_back (key);
            factoryKeys.insert (key);
        }
    }

    std::vector<const LibraryPatchRow*> libraryRows;

    for (const auto& row : rows)
    {
        if (! library_settings::isFactoryPatch (settings, row.file))
        {
            libraryRows.push_back (&row);
            continue;
        }

        auto key = storedKeyOf (forms, row);

        // insert reports true only for a new key, so a factory row already listed is not added
        // twice.
        if (factoryKeys.insert (key).second)
            order.push_back (std::move (key));
    }

    // Library rows follow all factory keys, in the order of rows. Stored "/@factory/A", "/X" with
    // rows Y, factory B, X becomes "/@factory/A", "/@factory/B", "/Y", "/X".
    for (const auto* row : libraryRows)
        order.push_back (storedKeyOf (forms, *row));

    settings.manualOrder = std::move (order);
}
} // namespace velmora::ui
