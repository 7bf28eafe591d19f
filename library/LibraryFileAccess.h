#pragma once

#include "library/FileStamp.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace velmora::library
{
/** Treats plain files and entries of ".sfzlib" archives ("/L/Lib.sfzlib/dir/a.sfz") alike. All
    operations are static, never throw, report failure as false / 0 / "0:0" / empty / null, and may
    be called from any thread (entry operations serialise briefly on the archive cache's lock). */
class LibraryFileAccess
{
public:
    /** What one look at a path tells: whether exists() holds for it and, for a regular file that is no
        link (so its own target, and no archive entry), its size and modification time. */
    struct FileStatus
    {
        bool exists = false;
        bool isPlainFile = false;
        FileStamp stamp; // set for a plain file

        bool operator== (const FileStatus&) const = default;
    };

    static bool isArchiveEntry (const juce::File& file);
    static bool exists (const juce::File& file);

    /** exists() with what it found: one status read for a path that is no link (a link takes a second,
        of its target). Loads read this once per sample file and hand it on. */
    static FileStatus status (const juce::File& file);

    /** status() of many files in a few folders, as a load reads them: each is read relative to its
        folder, which stays open until a file of another folder is read, so that the file system walks
        the folder's path once and not again for every file in it. Nothing is kept of what a read
        found: each call reads the file's status afresh. One per load, used on one thread; holds at
        most one open folder. */
    class FolderStatusReader
    {
    public:
        FolderStatusReader() = default;
        ~FolderStatusReader();
        FolderStatusReader (const FolderStatusReader&) = delete;
        FolderStatusReader& operator= (const FolderStatusReader&) = delete;

        FileStatus status (const juce::File& file);

    private:
        void close() noexcept;

        std::string folderPath; // of the open folder, ending in "/"
        int folder = -1;        // its descriptor, -1 when none is open
    };
    static bool isLibrary (const juce::File& file);
    static bool isReadOnlyDestination (const juce::File& file);
    static juce::int64 size (const juce::File& file);

    /** "size:mtimeMs" of the file, or of the archive file for an entry; "0:0" when unreadable. */
    static juce::String versionStamp (const juce::File& file);

    /** A new, independent stream positioned at 0, or null (also for anything but a regular file). */
    static std::unique_ptr<juce::InputStream> openStream (const juce::File& file);

    /** The whole content decoded as text (textFromOutsideBytes); empty on failure and for entries
        above 64 MiB. */
    static juce::String readText (const juce::File& file);

    /** Every file under root whose name matches the wildcard (ignoring case), then the matching entries
        of every archive found, archive by archive. Archives that do not open go to unreadable. */
    static juce::Array<juce::File> listFiles (const juce::File& root, const juce::String& pattern,
                                              juce::Array<juce::File>* unreadable = nullptr);

    /** The file's path relative to base, with "/" separators; for an archive base, the entry path. */
    static juce::String relativePath (const juce::File& base, const juce::File& file);
};
} // namespace velmora::library
