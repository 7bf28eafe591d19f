#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::library
{
/** A read-only ".sfzlib" library archive: "SFZLIB01", an int64 index length, a JSON index, then the
    data area holding every entry as one contiguous byte run. Immutable once loaded and shared through
    std::shared_ptr; it keeps no file open. Opens go through a process-wide cache of the 8 most recent
    archives and are serialised by that cache's lock, loading included. */
class SfzLibraryArchive
{
public:
    struct Entry
    {
        juce::String path;      // as spelled in the index
        juce::int64 offset = 0; // absolute position of the first byte in the archive file
        juce::int64 size = 0;
    };

    struct Patch
    {
        juce::String path; // the matching entry's spelling
        juce::String bank;
        juce::String mode;
        int regions = 0;
        int samples = 0;
        double sizeMb = 0.0;
    };

    /** Opens (or finds in the cache) the archive. Returns null on failure and, when error is given,
        sets it to "Could not read SFZ library." or "Invalid or unsupported SFZ library.". */
    static std::shared_ptr<const SfzLibraryArchive> open (const juce::File& file, juce::String* error = nullptr);

    /** Opens the archive without consulting or filling the cache: for a file about to be renamed or
        deleted. Null on failure, with error set as open sets it. */
    static std::shared_ptr<const SfzLibraryArchive> openWithoutCache (const juce::File& file, juce::String& error);

    /** Exact but case-insensitive lookup; no trimming and no "\" conversion. Null when absent. */
    const Entry* findEntry (const juce::String& entryPath) const;

    /** Splits ".../Lib.sfzlib/dir/file.sfz" into the archive file and the entry path. True only when an
        archive candidate was chosen and the entry part is a valid entry path; the outs are written
        whenever a candidate was chosen. */
    static bool splitEntryPath (const juce::File& file, juce::File& archiveOut, juce::String& entryOut);

    const juce::File& getFile() const noexcept { return file; }
    const juce::String& getLibraryId() const noexcept { return libraryId; }
    const std::vector<Entry>& getEntries() const noexcept { return entries; }
    const std::vector<Patch>& getPatches() const noexcept { return patches; }

    /** A new stream over the entry's bytes (positioned at 0) on a file stream of its own, independent of
        this archive and of the cache; null when the archive file cannot be opened or seeked. */
    std::unique_ptr<juce::InputStream> openEntryStream (const Entry& entry) const;

    /** The largest entry size that text readers accept (64 MiB). */
    static constexpr juce::int64 maxTextEntryBytes = 67108864;

private:
    SfzLibraryArchive() = default;

    // The uncached part of open(); runs with the cache's lock held and must never call open().
    static std::shared_ptr<const SfzLibraryArchive> load (const juce::File& file, juce::String& error);

    juce::File file;
    juce::String libraryId;
    std::vector<Entry> entries;
    std::vector<Patch> patches;
    std::unordered_map<std::string, std::size_t> entryIndexByLowerPath;
};
} // namespace velmora::library
