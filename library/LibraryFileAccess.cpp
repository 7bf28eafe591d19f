#include "library/LibraryFileAccess.h"

#include "library/FileStamp.h"
#include "library/LibraryLocation.h"
#include "library/PlatformPaths.h"
#include "library/SfzLibraryArchive.h"

namespace velmora::library
{
namespace
{
/** An archive entry named by a file path: the archive (null when it does not open) and the entry
    (null when the archive lacks it). Valid only when the path split. */
struct EntryLookup
{
    bool isEntry = false;
    juce::File archiveFile;
    std::shared_ptr<const SfzLibraryArchive> archive;
    const SfzLibraryArchive::Entry* entry = nullptr;
};

EntryLookup lookUpEntry (const juce::File& file)
{
    EntryLookup lookup;
    juce::String entryPath;
    lookup.isEntry = SfzLibraryArchive::splitEntryPath (file, lookup.archiveFile, entryPath);

    if (lookup.isEntry)
    {
        lookup.archive = SfzLibraryArchive::open (lookup.archiveFile);

        if (lookup.archive != nullptr)
            lookup.entry = lookup.archive->findEntry (entryPath);
    }

    return lookup;
}

bool isArchiveFile (const juce::File& file)
{
    return file.existsAsFile() && file.hasFileExtension (".sfzlib");
}
} // namespace

bool LibraryFileAccess::isArchiveEntry (const juce::File& file)
{
    juce::File archiveFile;
    juce::String entryPath;
    return SfzLibraryArchive::splitEntryPath (file, archiveFile, entryPath);
}

bool LibraryFileAccess::exists (const juce::File& file)
{
    const auto lookup = lookUpEntry (file);
    return lookup.isEntry ? lookup.entry != nullptr : file.existsAsFile();
}

bool LibraryFileAccess::isLibrary (const juce::File& file)
{
    return file.isDirectory() || (isArchiveFile (file) && SfzLibraryArchive::open (file) != nullptr);
}

bool LibraryFileAccess::isReadOnlyDestination (const juce::File& file)
{
    if (file.hasFileExtension (".sfzlib") || isArchiveEntry (file))
        return true;

    const auto factoryRoot = brevont::library_location::getRoot ({});
    return platform_paths::samePath (file.getFullPathName(), factoryRoot.getFullPathName()) ||
           file.isAChildOf (factoryRoot);
}

juce::int64 LibraryFileAccess::size (const juce::File& file)
{
    const auto lookup = lookUpEntry (file);

    if (lookup.isEntry)
        return lookup.entry != nullptr ? lookup.entry->size : 0;

    return statStamp (file).size;
}

juce::String LibraryFileAccess::versionStamp (const juce::File& file)
{
    juce::File archiveFile;
    juce::String entryPath;
    const auto stamp =
        statStamp (SfzLibraryArchive::splitEntryPath (file, archiveFile, entryPath) ? archiveFile : file);
    return juce::String (stamp.size) + ":" + juce::String (stamp.modificationTimeMs);
}

std::unique_ptr<juce::InputStream> LibraryFileAccess::openStream (const juce::File& file)
{
    const auto lookup = lookUpEntry (file);

    if (lookup.isEntry)
        return lookup.entry != nullptr ? lookup.archive->openEntryStream (*lookup.entry) : nullptr;

    auto stream = std::make_unique<juce::FileInputStream> (file);
    return stream->openedOk() ? std::move (stream) : nullptr;
}

juce::String LibraryFileAccess::readText (const juce::File& file)
{
    const auto stream = openStream (file);

    if (stream == nullptr || stream->getTotalLength() < 0)
        return {};

    if (isArchiveEntry (file) && stream->getTotalLength() > SfzLibraryArchive::maxTextEntryBytes)
        return {};

    // No more than the length the file had when opened: a device such as /dev/zero reports none and
    // would never end (a path in a host project's state can name one).
    juce::MemoryOutputStream text;
    text.writeFromInputStream (*stream, stream->getTotalLength());
    return text.toString();
}

juce::Array<juce::File> LibraryFileAccess::listFiles (const juce::File& root, const juce::String& pattern,
                                                      juce::Array<juce::File>* unreadable)
{
    juce::Array<juce::File> result;
    juce::Array<juce::File> archives;

    if (root.isDirectory())
    {
        // noCycles: the library browser scans user folders, where a link back up would never end.
        for (const auto& found :
             root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles))
        {
            const auto name = found.getFileName();

            // The download installer names an archive so while it is still arriving.
            if (name.endsWithIgnoreCase (".part.sfzlib"))
                continue;

            if (name.matchesWildcard (pattern, true))
                result.add (found);

            if (found.hasFileExtension (".sfzlib"))
                archives.add (found);
        }
    }
    else if (isArchiveFile (root))
    {
        archives.add (root);
    }

    for (const auto& archiveFile : archives)
    {
        const auto archive = SfzLibraryArchive::open (archiveFile);

        if (archive == nullptr)
        {
            if (unreadable != nullptr)
                unreadable->add (archiveFile);

            continue;
        }

        for (const auto& entry : archive->getEntries())
            if (entry.path.matchesWildcard (pattern, true))
                result.add (archiveFile.getChildFile (entry.path));
    }

    return result;
}

juce::String LibraryFileAccess::relativePath (const juce::File& base, const juce::File& file)
{
    juce::String relative;

    if (isArchiveFile (base))
        relative = file.getFullPathName().substring (base.getFullPathName().length() + 1);
    else
        relative = file.getRelativePathFrom (base);

    return relative.replaceCharacter ('\\', '/');
}
} // namespace velmora::library
