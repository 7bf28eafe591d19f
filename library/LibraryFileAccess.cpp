#include "library/LibraryFileAccess.h"

#include "library/FileStamp.h"
#include "library/LibraryLocation.h"
#include "library/PlatformPaths.h"
#include "library/RegularFile.h"
#include "library/SfzLibraryArchive.h"
#include "library/Utf8Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string_view>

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
    // The name first: the file-system test is the dear part, and most bases are folders.
    return file.hasFileExtension (".sfzlib") && file.existsAsFile();
}

/** Walks a folder tree and hands every file (anything that is not a folder) to the visitor as its
    folder's path with a trailing separator and its name. It lists what JUCE's recursive file search
    with FollowSymlinks::noCycles and hidden files included lists, in the same order (the directory's
    own order, each subfolder walked where it is met), but reads each entry's type from the directory
    itself: only links and entries of unknown type cost a stat, where JUCE's iterator stats every
    entry and asks whether it is writable. A library of 2,000 patches with a sample beside each has
    4,000 entries. */
class FileTreeWalk
{
public:
    template <typename Visitor>
    static void walk (const juce::File& root, Visitor&& visitor)
    {
        std::set<juce::File> walkedFolders;
        walkFolder (root, walkedFolders, visitor);
    }

private:
    struct DirectoryCloser
    {
        void operator() (DIR* directory) const noexcept { closedir (directory); }
    };

    template <typename Visitor>
    static void walkFolder (const juce::File& folder, std::set<juce::File>& walkedFolders, Visitor& visitor)
    {
        // A link is followed unless it leads to a folder walked already (by the path it was walked
        // under), so a link back up never makes the walk go round for ever.
        walkedFolders.insert (folder);

        const std::unique_ptr<DIR, DirectoryCloser> directory (opendir (folder.getFullPathName().toRawUTF8()));

        if (directory == nullptr)
            return;

        const auto folderPath = juce::File::addTrailingSeparator (folder.getFullPathName());

        while (const auto* entry = readdir (directory.get()))
        {
            // d_name ends in a zero byte, where the decoder stops even inside a broken sequence; it is
            // the decoding JUCE's iterator applies, so names come out as they would there.
            const juce::String name (juce::CharPointer_UTF8 (entry->d_name));

            // ".", ".." and any other name of dots alone are never listed.
            if (name.containsOnly ("."))
                continue;

            const auto kind = kindOf (*entry, folderPath, name);

            if (! kind.isFolder)
            {
                visitor (folderPath, name);
                continue;
            }

            const juce::File subfolder (folderPath + name);

            if (! kind.isLink || walkedFolders.count (subfolder.getLinkedTarget()) == 0)
                walkFolder (subfolder, walkedFolders, visitor);
        }
    }

    struct Kind
    {
        bool isFolder = false;
        bool isLink = false;
    };

    static Kind kindOf (const dirent& entry, const juce::String& folderPath, const juce::String& name)
    {
        if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
            return { isFolderMode (DTTOIF (entry.d_type)), false };

        const auto path = folderPath + name;
        struct stat info;

        // Some file systems leave the type out of their directory entries.
        if (entry.d_type == DT_UNKNOWN && lstat (path.toRawUTF8(), &info) != 0)
            return {};

        if (entry.d_type == DT_UNKNOWN && ! S_ISLNK (info.st_mode))
            return { isFolderMode (info.st_mode), false };

        // A link is what it leads to; one that leads nowhere is listed as a file.
        return { stat (path.toRawUTF8(), &info) == 0 && isFolderMode (info.st_mode), true };
    }

    // The folder bit alone, as JUCE's iterator tests it: entries whose type shares it (sockets, block
    // devices) count as folders, which cannot be opened and are therefore neither listed nor walked.
    static bool isFolderMode (mode_t mode) noexcept { return (mode & S_IFDIR) != 0; }
};
} // namespace

bool LibraryFileAccess::isArchiveEntry (const juce::File& file)
{
    juce::File archiveFile;
    juce::String entryPath;
    return SfzLibraryArchive::splitEntryPath (file, archiveFile, entryPath);
}

bool LibraryFileAccess::exists (const juce::File& file)
{
    return status (file).exists;
}

namespace
{
/** What status() makes of the status reads of a path that is no archive entry; read (followLink, info)
    reads one, without following a link unless asked to, and tells whether it succeeded. */
template <typename Read>
LibraryFileAccess::FileStatus statusFromReads (Read&& read)
{
    // What juce::File::existsAsFile answers (there, and no folder) from one status read instead of its
    // two: a load asks this of every sample it names, and a status read is far dearer than the rest.
    // Read without following a link, it also tells a plain file, whose stamp it then holds.
    LibraryFileAccess::FileStatus result;
    struct stat info
    {
    };

    if (! read (false, info))
        return result;

    if (S_ISLNK (info.st_mode))
    {
        result.exists = read (true, info) && ! S_ISDIR (info.st_mode);
        return result;
    }

    result.exists = ! S_ISDIR (info.st_mode);
    result.isPlainFile = S_ISREG (info.st_mode);
    if (result.isPlainFile)
        result.stamp = stampOf (info);
    return result;
}

bool readStatusOfPath (const juce::String& path, bool followLink, struct stat& info)
{
    return (followLink ? ::stat (path.toRawUTF8(), &info) : ::lstat (path.toRawUTF8(), &info)) == 0;
}

LibraryFileAccess::FileStatus statusOfPath (const juce::String& path)
{
    if (path.isEmpty())
        return {};

    return statusFromReads ([&path] (bool followLink, struct stat& info)
                            { return readStatusOfPath (path, followLink, info); });
}
} // namespace

LibraryFileAccess::FileStatus LibraryFileAccess::status (const juce::File& file)
{
    if (const auto lookup = lookUpEntry (file); lookup.isEntry)
    {
        FileStatus result;
        result.exists = lookup.entry != nullptr;
        return result;
    }

    return statusOfPath (file.getFullPathName());
}

LibraryFileAccess::FolderStatusReader::~FolderStatusReader()
{
    close();
}

void LibraryFileAccess::FolderStatusReader::close() noexcept
{
    if (folder >= 0)
        ::close (folder);

    folder = -1;
    folderPath.clear();
}

LibraryFileAccess::FileStatus LibraryFileAccess::FolderStatusReader::status (const juce::File& file)
{
    if (const auto lookup = lookUpEntry (file); lookup.isEntry)
    {
        FileStatus result;
        result.exists = lookup.entry != nullptr;
        return result;
    }

    const auto& path = file.getFullPathName();
    const std::string_view bytes (path.toRawUTF8(), path.getNumBytesAsUTF8());
    const auto slash = bytes.rfind ('/');
    if (slash == std::string_view::npos || slash + 1 == bytes.size())
        return statusOfPath (path);

    if (const auto folderBytes = bytes.substr (0, slash + 1); folder < 0 || folderBytes != folderPath)
    {
        close();
        folderPath.assign (folderBytes);
       #if JUCE_LINUX
        constexpr int openFlags = O_PATH | O_DIRECTORY | O_CLOEXEC; // for status reads only: no read right needed
       #else
        constexpr int openFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
       #endif
        folder = ::open (folderPath.c_str(), openFlags);
    }

    if (folder < 0)
        return statusOfPath (path);

    // A read that finds nothing in the open folder is made again by the whole path: the folder may have
    // been removed and made anew since it was opened.
    const auto* name = bytes.data() + slash + 1; // the rest of the path, ending where it does
    const auto descriptor = folder;
    return statusFromReads (
        [descriptor, name, &path] (bool followLink, struct stat& info)
        {
            return ::fstatat (descriptor, name, &info, followLink ? 0 : AT_SYMLINK_NOFOLLOW) == 0 ||
                   readStatusOfPath (path, followLink, info);
        });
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

    return RegularFile::openStream (file);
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
    return textFromOutsideBytes (text.getData(), text.getDataSize());
}

juce::Array<juce::File> LibraryFileAccess::listFiles (const juce::File& root, const juce::String& pattern,
                                                      juce::Array<juce::File>* unreadable)
{
    juce::Array<juce::File> result;
    juce::Array<juce::File> archives;

    if (root.isDirectory())
    {
        // The library browser scans user folders, where a link back up must not make the walk endless.
        FileTreeWalk::walk (root,
                            [&] (const juce::String& folderPath, const juce::String& name)
                            {
                                // The download installer names an archive so while it is still arriving.
                                if (name.endsWithIgnoreCase (".part.sfzlib"))
                                    return;

                                const auto matches = name.matchesWildcard (pattern, true);
                                const auto isArchive = name.endsWithIgnoreCase (".sfzlib");

                                if (! matches && ! isArchive)
                                    return;

                                const juce::File found (folderPath + name);

                                if (matches)
                                    result.add (found);

                                if (isArchive)
                                    archives.add (found);
                            });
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

    // A file inside a folder base (what listings give) is the rest of its path; juce's general form
    // asks the file system about base on every call, which a scan of many files pays once per file.
    if (isArchiveFile (base) || file.isAChildOf (base))
        relative = file.getFullPathName().substring (juce::File::addTrailingSeparator (base.getFullPathName()).length());
    else
        relative = file.getRelativePathFrom (base);

    return relative.replaceCharacter ('\\', '/');
}
} // namespace velmora::library
