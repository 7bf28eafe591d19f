#include "ui/library/LibraryBrowserModel.h"

#include "library/LibraryFileAccess.h"
#include "library/SfzLibraryArchive.h"
#include "settings/library/LibraryPaths.h"
#include "sfz/document/SampleFileCaseMatcher.h"
#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace velmora::ui
{
namespace
{
using library::LibraryFileAccess;
using library::SfzLibraryArchive;
using library_settings::CodePointLess;

// How many lines at the top of a file may carry the type marker.
constexpr int typeMarkerLineLimit = 8;

bool isUsableRoot (const juce::File& root)
{
    if (root.getFullPathName().isEmpty())
        return false;

    return root.isDirectory() || (root.hasFileExtension (".sfzlib") && root.existsAsFile());
}

bool isCancelled (const std::function<bool()>& cancelled)
{
    return cancelled != nullptr && cancelled();
}

/** What one scan looks up once however many patches ask: where a sample text leads from a folder,
    and whether (and how large) a sample file exists. Patches of one folder mostly share their samples. */
struct SampleLookups
{
    using Resolved = std::unordered_map<juce::String, juce::File>; // default path + "\n" + sample text

    std::unordered_map<juce::String, Resolved> resolvedByFolder;
    std::unordered_map<juce::String, std::optional<juce::int64>> bytes; // full path -> size when it exists
    sfz::SampleFileCaseMatcher matcher;

    Resolved& forFolderOf (const juce::File& sfzFile)
    {
        return resolvedByFolder[sfzFile.getParentDirectory().getFullPathName()];
    }

    juce::File resolve (Resolved& resolved, const juce::File& sfzFile, const juce::String& defaultPath,
                        const juce::String& sample)
    {
        auto key = defaultPath + "\n" + sample;
        const auto found = resolved.find (key);

        if (found != resolved.end())
            return found->second;

        const auto file = sfz::resolveSampleFile (sfzFile, defaultPath, sample, &matcher);
        resolved.emplace (std::move (key), file);
        return file;
    }

    std::optional<juce::int64> sizeOf (const juce::File& file)
    {
        const auto& path = file.getFullPathName();
        const auto found = bytes.find (path);

        if (found != bytes.end())
            return found->second;

        const auto size = LibraryFileAccess::exists (file) ? std::optional (LibraryFileAccess::size (file)) : std::nullopt;
        return bytes.emplace (path, size).first->second;
    }
};

/** The playback type a header comment names ("Velmora: Drums" / "Velmora: Tone"), read from the top
    lines: blank and comment lines are passed over, anything else ends the search. */
juce::String typeMarkerOf (const juce::String& text)
{
    auto line = text.getCharPointer();

    for (int count = 0; count < typeMarkerLineLimit && ! line.isEmpty(); ++count)
    {
        // Lines end at "\n", "\r\n" or a lone "\r", as a stream's readNextLine reads them.
        auto end = line;
        while (! end.isEmpty() && *end != '\n' && *end != '\r')
            ++end;

        const auto trimmed = juce::String (line, end).trim();

        if (trimmed.containsIgnoreCase ("Velmora: Drums"))
            return "Drums";

        if (trimmed.containsIgnoreCase ("Velmora: Tone"))
            return "Tone";

        if (trimmed.isNotEmpty() && ! trimmed.startsWith ("//") && ! trimmed.startsWith (";"))
            break;

        if (! end.isEmpty() && *end == '\r' && end[1] == '\n')
            ++end;

        line = end.isEmpty() ? end : end + 1;
    }

    return {};
}

/** The value the last occurrence of a name gives in one block, if the block has it. */
const juce::String* lastValue (const sfz::SfzBlock& block, const char* name)
{
    const auto* opcode = block.findLastOpcode (name);
    return opcode != nullptr ? &opcode->value.text() : nullptr;
}

/** Regions, distinct existing samples and their size of a parsed file. Only "sample" and
    "default_path" matter here, so the control, global, group and region tables keep just those:
    control and global accumulate, a group header starts its table afresh, and a region takes its
    sample from itself, else its group, else the global headers. False when cancelled. */
bool countSamples (LibraryPatchRow& row, const sfz::SfzDocument& document, SampleLookups& lookups,
                   const std::function<bool()>& cancelled)
{
    juce::String defaultPath, globalSample, groupSample;
    bool hasGlobalSample = false, hasGroupSample = false;
    std::unordered_set<juce::String> seen;
    juce::int64 totalBytes = 0;
    auto& resolved = lookups.forFolderOf (document.sourceFile);

    // Regions of one patch mostly repeat a few sample texts: the last one seen is looked up once.
    bool hasLast = false;
    juce::String lastSample, lastDefaultPath;
    juce::File lastFile;

    for (const auto& block : document.blocks)
    {
        if (isCancelled (cancelled))
            return false;

        switch (block.type)
        {
            case sfz::SfzHeaderType::control:
                if (const auto* value = lastValue (block, "default_path"))
                    defaultPath = *value;
                break;

            case sfz::SfzHeaderType::global:
                if (const auto* value = lastValue (block, "sample"))
                {
                    globalSample = *value;
                    hasGlobalSample = true;
                }
                break;

            case sfz::SfzHeaderType::group:
            {
                const auto* value = lastValue (block, "sample");
                hasGroupSample = value != nullptr;
                groupSample = hasGroupSample ? *value : juce::String();
                break;
            }

            case sfz::SfzHeaderType::region:
            {
                const auto* own = lastValue (block, "sample");
                const auto& sample = own != nullptr ? *own
                                     : hasGroupSample ? groupSample
                                     : hasGlobalSample ? globalSample
                                                       : juce::String();

                if (sample.trim().isEmpty())
                    break;

                ++row.regions;

                if (! hasLast || lastSample != sample || lastDefaultPath != defaultPath)
                {
                    lastFile = lookups.resolve (resolved, document.sourceFile, defaultPath, sample);
                    lastSample = sample;
                    lastDefaultPath = defaultPath;
                    hasLast = true;
                }

                const auto& sampleFile = lastFile;
                const auto& path = sampleFile.getFullPathName();

                if (path.isEmpty() || seen.count (path))
                    break;

                if (const auto size = lookups.sizeOf (sampleFile))
                {
                    seen.insert (path);
                    totalBytes += *size;
                }
                break;
            }

            case sfz::SfzHeaderType::unknown:
                break;
        }
    }

    row.samples = (std::int32_t) seen.size();
    row.sizeMb = (double) totalBytes * (1.0 / 1048576.0);
    return true;
}

/** Type, counts and size from the file's text, read once for both. An unreadable or empty file, or
    one the parser refuses, keeps the zero counts. False when cancelled. */
bool readDetails (LibraryPatchRow& row, const juce::File& file, SampleLookups& lookups,
                  const std::function<bool()>& cancelled)
{
    const auto text = LibraryFileAccess::readText (file);
    row.type = typeMarkerOf (text);

    if (text.isEmpty())
        return true;

    const auto parsed = sfz::SfzParser().parseText (text, file);
    return parsed.error.isNotEmpty() || countSamples (row, parsed.document, lookups, cancelled);
}

juce::String displayPathOf (const library_settings::LibrarySettings& settings, const juce::File& file)
{
    const auto& root = library_settings::isFactoryPatch (settings, file) ? settings.factoryPath : settings.path;
    auto path = LibraryFileAccess::relativePath (root, file).replaceCharacter ('\\', '/');

    while (path.startsWith ("./"))
        path = path.substring (2);

    return path.startsWith ("/") ? path : "/" + path;
}
} // namespace

juce::String LibraryBrowserModel::readTypeMarker (const juce::String& sfzText)
{
    return typeMarkerOf (sfzText);
}

std::vector<LibraryPatchRow> LibraryBrowserModel::scan (library_settings::LibrarySettings settings,
                                                        bool readFileDetails, std::function<bool()> cancelled)
{
    if (! isUsableRoot (settings.path) && ! isUsableRoot (settings.factoryPath))
        return {};

    const auto listed = library_settings::libraryFiles (settings, "*.sfz");

    if (isCancelled (cancelled))
        return {};

    std::vector<juce::File> files;
    files.reserve ((size_t) listed.size());

    for (const auto& file : listed)
        if (LibraryFileAccess::exists (file))
            files.push_back (file);

    // Every archive is opened once; its catalogue describes its patches without reading them.
    std::map<juce::String, bool, CodePointLess> archiveOpened; // archive full path -> opened
    std::unordered_map<juce::String, SfzLibraryArchive::Patch> catalogued; // entry full path -> catalogue
    std::vector<juce::File> kept;
    kept.reserve (files.size());

    for (const auto& file : files)
    {
        if (isCancelled (cancelled))
            return {};

        juce::File archiveFile;
        juce::String entryPath;

        if (! SfzLibraryArchive::splitEntryPath (file, archiveFile, entryPath))
        {
            kept.push_back (file);
            continue;
        }

        const auto archivePath = archiveFile.getFullPathName();
        auto found = archiveOpened.find (archivePath);

        if (found == archiveOpened.end())
        {
            const auto archive = SfzLibraryArchive::open (archiveFile);

            if (archive != nullptr)
                for (const auto& patch : archive->getPatches())
                    catalogued.emplace (archiveFile.getChildFile (patch.path).getFullPathName(), patch);

            found = archiveOpened.emplace (archivePath, archive != nullptr).first;
        }

        if (found->second)
            kept.push_back (file);
    }

    const library_settings::LibraryPathForms forms (settings.path, settings.factoryPath);
    SampleLookups lookups;
    std::vector<LibraryPatchRow> rows;
    rows.reserve (kept.size());

    for (const auto& file : kept)
    {
        if (isCancelled (cancelled))
            return {};

        LibraryPatchRow row;
        const auto fullPath = file.getFullPathName();
        row.file = file;
        row.patchName = file.getFileNameWithoutExtension();
        row.displayPath = displayPathOf (settings, file);
        row.orderKey = "/" + forms.storedForm (file);

        const auto catalogue = catalogued.find (fullPath);
        const bool isCatalogued = catalogue != catalogued.end();

        if (isCatalogued)
        {
            row.category = catalogue->second.bank;
            row.type = catalogue->second.mode;
            row.regions = catalogue->second.regions;
            row.samples = catalogue->second.samples;
            row.sizeMb = catalogue->second.sizeMb;
        }

        if (const auto stored = settings.categoryByFile.find (fullPath); stored != settings.categoryByFile.end())
            row.category = stored->second;

        if (const auto stored = settings.programChanges.find (fullPath);
            stored != settings.programChanges.end() && stored->second.isValid())
            row.programChange = stored->second;

        if (readFileDetails && ! isCatalogued && ! readDetails (row, file, lookups, cancelled))
            return {};

        rows.push_back (std::move (row));
    }

    std::unordered_map<juce::String, size_t> orderIndex;

    for (size_t i = 0; i < settings.manualOrder.size(); ++i)
        orderIndex.emplace (forms.orderKey (settings.manualOrder[i]), i); // a repeated key keeps its first place

    const auto positionOf = [&orderIndex] (const LibraryPatchRow& row) -> std::optional<size_t>
    {
        const auto found = orderIndex.find (row.orderKey);
        return found != orderIndex.end() ? std::optional<size_t> (found->second) : std::nullopt;
    };

    std::vector<std::optional<size_t>> positions;
    positions.reserve (rows.size());

    for (const auto& row : rows)
        positions.push_back (positionOf (row));

    std::vector<size_t> order (rows.size());

    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;

    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b)
    {
        const auto& pa = positions[a];
        const auto& pb = positions[b];

        if (pa && pb)
            return *pa < *pb;

        if (pa || pb)
            return pa.has_value();

        return rows[a].patchName.compareIgnoreCase (rows[b].patchName) < 0;
    });

    std::vector<LibraryPatchRow> sorted;
    sorted.reserve (rows.size());

    for (auto i : order)
    {
        sorted.push_back (std::move (rows[i]));
        sorted.back().index = (std::int32_t) sorted.size();
    }

    return sorted;
}
} // namespace velmora::ui
