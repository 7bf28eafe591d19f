/*
 * Translates between patch files and the texts that metadata stores for them, so that those texts
 * still fit after a library has moved. LibraryPathForms holds both roots: storedForm writes a
 * text, resolve reads one back, and orderKey brings stored texts and full paths to one key. All
 * three try the factory folder before the library, so a file that lies inside both gets its
 * factory name. Listing runs collectRoot once per root with a shared FileCollector, the
 * fingerprint builds on the same relative paths, and grouping needs nothing but the settings
 * record.
 */
#include "settings/library/LibraryPaths.h"

#include "library/LibraryFileAccess.h"
#include "library/LibraryLocation.h"
#include "library/PlatformPaths.h"
#include "library/SfzLibraryArchive.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace velmora::library_settings
{
namespace
{
using library::LibraryFileAccess;

// resolve cuts factoryPrefixLength characters off a text that starts with factoryPrefixText, so
// the two have to change together.
constexpr const char* factoryPrefixText = "@factory/";
constexpr int factoryPrefixLength = 9;

// The order matters: ".//a" loses "./" and then "/", giving "a", while "/./a" loses just its slash
// and stays "./a".
juce::String withoutLeadingDotSlashesThenSlashes (juce::String text)
{
    while (text.startsWith ("./"))
        text = text.substring (2);

    while (text.startsWithChar ('/'))
        text = text.substring (1);

    return text;
}

juce::String withoutLeadingSlashes (const juce::String& text)
{
    int start = 0;

    while (start < text.length() && text[start] == '/')
        ++start;

    return text.substring (start);
}

/** The folder's path as order keys compare it: "/" separated, no trailing "/". */
juce::String prefixOf (const juce::File& folder)
{
    auto path = folder.getFullPathName().replaceCharacter ('\\', '/');

    // The root folder "/" ends up empty here, and relativeTo and orderKey skip their prefix tests
    // for an empty prefix.
    while (path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);

    return path;
}

bool startsWithFactoryArchive (const juce::String& text)
{
    // The slash belongs to the test: "Library.sfzlib/Piano.sfz" matches, but a bare
    // "Library.sfzlib" or "Library.sfzlib.old/Piano.sfz" does not.
    return text.startsWithIgnoreCase ("Library.sfzlib/") || text.startsWithIgnoreCase ("DEMO Library.sfzlib/");
}

bool isEntryOfFactoryArchive (const juce::File& file)
{
    juce::File archive;
    juce::String entry;
    // splitEntryPath has to run first, since it fills in archive. The archive's name alone
    // decides, whatever folder it lies in.
    return library::SfzLibraryArchive::splitEntryPath (file, archive, entry) &&
           isFactoryArchiveName (archive.getFileName());
}

/** folder.getChildFile (relative), without JUCE's path clean-up when the text needs none. Resolving
    metadata paths is mostly this, thousands of times per load. */
juce::File childOf (const juce::File& folder, const juce::String& relative)
{
    // The length test keeps out an empty folder path and "/", for which the joined text would
    // start with one slash too few or too many: "/" and "a.sfz" would give "//a.sfz".
    if (folder.getFullPathName().length() > 1 && isPlainRelativePath (relative))
        return juce::File::createFileWithoutCheckingPath (folder.getFullPathName() + "/" + relative);

    // getChildFile takes a leading "~" for a home folder. One that names no user would come back as a
    // relative path, which File::isAChildOf climbs for ever: it is the folder's file of that name, as
    // the stored form of such a file reads.
    if (relative.startsWithChar ('~'))
        if (const auto home = library::platform_paths::fileOfFullPath (relative); home != juce::File())
            return home;

    return library::platform_paths::childFile (folder, relative);
}

/** The file's path relative to a root: the tail of its path for a file inside it (no file system
    look-up, so also an archive's entry path), else what the library file access gives. */
juce::String relativeTo (const juce::File& root, const juce::String& rootPrefix, const juce::File& file)
{
    const auto& path = file.getFullPathName();

    // The slash right after the prefix must be checked: with the root "/L/Lib", the file
    // "/L/Library/a.sfz" starts with the prefix but lies outside. For "/L/Lib/a.sfz" the cut at 6
    // + 1 leaves "a.sfz". The root itself is too short to match and takes the fallback.
    if (rootPrefix.isNotEmpty() && path.length() > rootPrefix.length() + 1 && path.startsWith (rootPrefix) &&
        path[rootPrefix.length()] == '/')
        return path.substring (rootPrefix.length() + 1).replaceCharacter ('\\', '/');

    return LibraryFileAccess::relativePath (root, file);
}

// Gathers files in the order they are added and drops repeats. The array keeps the order, the set
// answers whether a full path was there before; paths are compared exactly, so another spelling
// counts as another file.
struct FileCollector
{
    juce::Array<juce::File> files;
    std::unordered_set<juce::String> seen;

    void add (const juce::File& file)
    {
        if (seen.insert (file.getFullPathName()).second)
            files.add (file);
    }
};

// Adds one root's matching files to the collector. The filter depends on which root it is: the
// user library gives up factory-named archives, the factory library gives up loose files in the
// product folder. An empty root adds nothing.
void collectRoot (const LibrarySettings& settings, const juce::File& root, bool isUserLibrary,
                  const juce::String& pattern, FileCollector& collector, juce::Array<juce::File>* unreadable)
{
    if (root.getFullPathName().isEmpty())
        return;

    const bool hasFactory = settings.factoryPath.getFullPathName().isNotEmpty();
    // Without a factory folder nobody else would list these archives, so they then stay with the
    // user library. For the factory root this is false throughout.
    const auto leftToFactory = [&] (const juce::File& file)
    {
        return isUserLibrary && hasFactory &&
               (isFactoryArchiveName (file.getFileName()) || isEntryOfFactoryArchive (file));
    };

    // The root may itself be an archive file. "Lib.sfzlib" is added for the pattern "*.sfzlib" but
    // not for "*.sfz", which has to match the whole name.
    if (root.existsAsFile() && root.getFileName().matchesWildcard (pattern, true) && ! leftToFactory (root))
        collector.add (root);

    // Collected locally first, because the archives that are left to the factory library must be
    // filtered out before the caller sees them.
    juce::Array<juce::File> unopened;
    const auto listed = LibraryFileAccess::listFiles (root, pattern, &unopened);

    // In the product folder loose patch files are the program's own leftovers, not the factory library.
    const bool isProductFolder =
        ! isUserLibrary && library::platform_paths::samePath (
                               root.getFullPathName(), brevont::library_location::defaultRoot().getFullPathName());

    for (const auto& file : listed)
    {
        // In the product folder "Piano.sfz" on disk is skipped, while "Library.sfzlib" and the
        // entries inside it pass. A factory root elsewhere keeps its loose files too.
        if (isUserLibrary
                ? leftToFactory (file)
                : ! LibraryFileAccess::isArchiveEntry (file) && isProductFolder && ! file.hasFileExtension (".sfzlib"))
            continue;

        collector.add (file);
    }

    // libraryFiles passes the same array for both roots, so an archive that both of them reach is
    // reported once.
    if (unreadable != nullptr)
        for (const auto& archive : unopened)
            if (! leftToFactory (archive))
                unreadable->addIfNotAlreadyThere (archive);
}
} // namespace

bool isPlainRelativePath (const juce::String& text)
{
    const auto first = text[0];
    // For an empty text first is 0, which gives false. The "./" test also catches "../" in the
    // middle, as in "a/../b.sfz". A harmless name such as ".a.sfz" or "Vol./a.sfz" fails as well;
    // that costs childOf its short cut, not the file.
    return first != 0 && first != '.' && first != '~' && first != '/' && ! text.endsWithChar ('/') &&
           ! text.containsChar ('\\') && ! text.containsChar (':') && ! text.contains ("./") && ! text.contains ("//");
}

bool isFactoryArchiveName (const juce::String& fileName)
{
    return fileName.equalsIgnoreCase ("Library.sfzlib") || fileName.equalsIgnoreCase ("DEMO Library.sfzlib");
}

// Whether the root is a library is asked once, here. An object kept while the folder appears or
// vanishes goes on with the old answer, so build a new one after such a change.
LibraryPathForms::LibraryPathForms (const juce::File& libraryRoot, const juce::File& factoryRoot)
    : library (libraryRoot), factory (factoryRoot), libraryIsLibrary (LibraryFileAccess::isLibrary (libraryRoot)),
      libraryPrefix (prefixOf (libraryRoot)), factoryPrefix (prefixOf (factoryRoot))
{
}

juce::String LibraryPathForms::storedForm (const juce::File& file) const
{
    // With the factory folder "/F", the file "/F/Lib.sfzlib/Piano.sfz" becomes
    // "@factory/Lib.sfzlib/Piano.sfz". The folder itself is no child of its own and falls through.
    if (factory.getFullPathName().isNotEmpty() && file.isAChildOf (factory))
        return factoryPrefixText + relativeTo (factory, factoryPrefix, file);

    if (! libraryIsLibrary)
        return file.getFullPathName();

    if (file.getFullPathName().isEmpty())
        return {};

    // An archive's entries are named by the rest of their path (the library file access's rule).
    const auto relative =
        libraryIsArchive
            ? file.getFullPathName().substring (library.getFullPathName().length() + 1).replaceCharacter ('\\', '/')
            : relativeTo (library, libraryPrefix, file);
    // A leading "/" left in place would make resolve take the text for a full path.
    return withoutLeadingDotSlashesThenSlashes (relative);
}

juce::File LibraryPathForms::resolve (const juce::String& storedText) const
{
    const auto text = storedText.trim();

    if (text.isEmpty())
        return {};

    // This has to come before the full-path test below: order keys carry a slash in front, and
    // "/@factory/A.sfz" would otherwise be read as a path from the file system's root. Without a
    // factory folder these texts get no special reading.
    if (factory.getFullPathName().isNotEmpty())
    {
        const auto unrooted = withoutLeadingSlashes (text);

        // "/@factory/Piano/A.sfz" is unrooted to "@factory/Piano/A.sfz"; cutting 9 characters
        // leaves "Piano/A.sfz" for the factory folder.
        if (unrooted.startsWith (factoryPrefixText))
            return childOf (factory, unrooted.substring (factoryPrefixLength));

        // Here the archive's name is part of the path, so nothing is cut off.
        if (startsWithFactoryArchive (unrooted))
            return childOf (factory, unrooted);
    }

    if (text.startsWithChar ('/') || text.containsChar (':'))
        return library::platform_paths::fileOfFullPath (text);

    // Without a library a relative text names nothing (an empty File would make it a path under "/").
    if (library.getFullPathName().isEmpty())
        return {};

    return childOf (library, text);
}

// Running a finished key through again gives the same key, so keys and paths can be mixed in one
// list. With the library "/L", both "/L/Piano/A.sfz" and "Piano/A.sfz" give "/Piano/A.sfz".
juce::String LibraryPathForms::orderKey (juce::String text) const
{
    text = text.trim().replaceCharacter ('\\', '/');

    if (factoryPrefix.isNotEmpty() && text.startsWith (factoryPrefix + "/"))
        return "/" + juce::String (factoryPrefixText) + text.substring (factoryPrefix.length() + 1);

    // The added "/" keeps a neighbour such as "/L2/a.sfz" from matching the library "/L". The
    // library's own path shrinks to nothing and ends as an empty key.
    if (libraryPrefix.isNotEmpty() && (text == libraryPrefix || text.startsWith (libraryPrefix + "/")))
        text = text.substring (libraryPrefix.length());

    text = withoutLeadingDotSlashesThenSlashes (text);

    // Needs the leading slashes gone. "/Library.sfzlib/A.sfz" becomes
    // "/@factory/Library.sfzlib/A.sfz", the key its full path in the factory folder also gets.
    if (factoryPrefix.isNotEmpty() && startsWithFactoryArchive (text))
        text = factoryPrefixText + text;

    return text.isEmpty() ? juce::String() : "/" + text;
}

juce::String makeLibraryRelativePath (const juce::File& libraryRoot, const juce::File& file,
                                      const juce::File& factoryRoot)
{
    return LibraryPathForms (libraryRoot, factoryRoot).storedForm (file);
}

juce::File resolveStoredPath (const juce::File& libraryRoot, const juce::String& storedText,
                              const juce::File& factoryRoot)
{
    return LibraryPathForms (libraryRoot, factoryRoot).resolve (storedText);
}

juce::String normaliseOrderKey (const juce::File& libraryRoot, juce::String text, const juce::File& factoryRoot)
{
    return LibraryPathForms (libraryRoot, factoryRoot).orderKey (std::move (text));
}

bool isFactoryPatch (const LibrarySettings& settings, const juce::File& file)
{
    const auto& factory = settings.factoryPath;

    if (factory.getFullPathName().isEmpty() || file.getFullPathName().isEmpty())
        return false;

    // isAChildOf is false for the folder itself, hence the separate comparison.
    return library::platform_paths::samePath (file.getFullPathName(), factory.getFullPathName()) ||
           file.isAChildOf (factory);
}

juce::Array<juce::File> libraryFiles (const LibrarySettings& settings, const juce::String& pattern,
                                      juce::Array<juce::File>* unreadableArchives)
{
    // One collector serves both roots, so a file that both reach keeps its place among the factory
    // files.
    FileCollector collector;
    collectRoot (settings, settings.factoryPath, false, pattern, collector, unreadableArchives);
    collectRoot (settings, settings.path, true, pattern, collector, unreadableArchives);
    return collector.files;
}

std::vector<OrderedCategoryFiles> groupFilesByOrderedCategory (const LibrarySettings& settings)
{
    std::vector<OrderedCategoryFiles> groups;
    std::unordered_map<juce::String, size_t> indexByName; // lower-cased name

    // Finds or starts the group of a name. The reference lasts only until the next group is added,
    // as push_back may move the vector's contents, so use it at once.
    const auto groupFor = [&] (const juce::String& name) -> OrderedCategoryFiles&
    {
        // groups.size() is the index the new group gets from the push_back below. An existing name
        // keeps its old index and its first spelling: "Piano" followed by "piano" stays one group
        // called "Piano".
        const auto [it, isNew] = indexByName.try_emplace (name.toLowerCase(), groups.size());

        if (isNew)
            groups.push_back ({ name, {} });

        return groups[it->second];
    };

    // Runs before the files are dealt out, so that these names take the front places; a category
    // missing here is appended at its first file.
    for (const auto& name : settings.categoryOrder)
        if (name.isNotEmpty())
            groupFor (name);

    for (const auto& [file, category] : settings.categoryByFile)
        if (file.isNotEmpty() && category.isNotEmpty())
            groupFor (category).files.push_back (file);

    // Comes last because removing groups shifts the indexes that indexByName holds.
    groups.erase (std::remove_if (groups.begin(), groups.end(), [] (const auto& g) { return g.files.empty(); }),
                  groups.end());
    return groups;
}

juce::String formatProgramChangeAddress (const ProgramChangeAddress& address)
{
    // "%03d" pads short numbers but does not cut long ones; the range check is what keeps each
    // part at three digits.
    if (! address.isValid())
        return {};

    return juce::String::formatted ("%03d.%03d.%03d", address.bankMsb, address.bankLsb, address.program);
}

juce::String computeLibraryFingerprint (const juce::File& library)
{
    if (! LibraryFileAccess::isLibrary (library))
        return {};

    struct Patch
    {
        juce::String relativePath;
        juce::File file;
    };

    std::vector<Patch> patches;

    const auto prefix = prefixOf (library);

    for (const auto& file : LibraryFileAccess::listFiles (library, "*.sfz"))
        patches.push_back ({ relativeTo (library, prefix, file), file });

    // Sorting makes the digest independent of the order in which the files were listed.
    std::sort (patches.begin(), patches.end(),
               [] (const Patch& a, const Patch& b)
               {
                   const auto byName = a.relativePath.compareIgnoreCase (b.relativePath);
                   return byName != 0 ? byName < 0 : a.relativePath < b.relativePath;
               });

    juce::MemoryOutputStream text;

    // Each patch adds two lines, for example "Piano/A.sfz" and the 64 digits of its content. Paths
    // are relative, so moving the library keeps the fingerprint, while renaming a patch changes
    // it.
    for (const auto& patch : patches)
    {
        text << patch.relativePath << "\n";

        if (auto stream = LibraryFileAccess::openStream (patch.file))
            text << juce::SHA256 (*stream).toHexString();
        else
            text << "unavailable:" << juce::String (LibraryFileAccess::size (patch.file));

        text << "\n";
    }

    // A library without patches hashes an empty text and still gets 64 digits; an empty result is
    // kept for "no library".
    return juce::SHA256 (text.getData(), text.getDataSize()).toHexString();
}
} // namespace velmora::library_settings
