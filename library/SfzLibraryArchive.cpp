/*
 * Reads ".sfzlib" archives: open, under the cache's lock, looks for a record whose size and
 * modification time still match the file, and otherwise has load parse the header and index and
 * check them completely before an archive object is handed out. Entry offsets become absolute file
 * positions in load, so openEntryStream can open the file anew, seek there and wrap it in a stream
 * confined to that entry's bytes. Lookups, duplicate checks and patches share one lower-case key
 * per path. splitEntryPath works apart from these and finds where a path crosses from the file
 * system into an archive.
 */
#include "library/SfzLibraryArchive.h"

#include "library/FileStamp.h"
#include "library/RegularFile.h"
#include "library/SafeJson.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_set>

namespace velmora::library
{
namespace
{
constexpr const char* readFailure = "Could not read SFZ library.";
constexpr const char* invalidFailure = "Invalid or unsupported SFZ library.";

// Eight bytes of magic and eight of index length.
constexpr juce::int64 headerBytes = 16;
// This bound also keeps the index length within an int, which load's read call needs.
constexpr juce::int64 maxIndexBytes = 16777216;
constexpr int maxEntries = 200000;
constexpr int maxLibraryIdChars = 256;
constexpr int maxEntryPathChars = 4096;
constexpr size_t maxCachedArchives = 8;
const char magic[] = "SFZLIB01";

/** The index's keys, made once: building an Identifier from text takes a global lock. */
struct IndexKeys
{
    const juce::Identifier version{ "version" }, libraryId{ "libraryId" }, entries{ "entries" }, patches{ "patches" },
        path{ "path" }, offset{ "offset" }, size{ "size" }, bank{ "bank" }, mode{ "mode" }, regions{ "regions" },
        samples{ "samples" }, sizeMb{ "sizeMb" };
};

/** Whether a 'b' or 'B' stands before a separator anywhere in the path: a scan of its UTF-8 bytes. */
bool mayHoldArchiveFolder (const juce::String& path) noexcept
{
    char previous = 0;

    // Comparing single bytes is enough: in UTF-8 every byte of a character beyond ASCII is 0x80 or
    // higher, so none can pass for a separator or a 'b'.
    for (const auto* c = path.toRawUTF8(); *c != 0; previous = *c++)
        if ((*c == '/' || *c == '\\') && (previous == 'b' || previous == 'B'))
            return true;

    return false;
}

// Accepts relative paths with "/" between segments. "a/../b" fails because its middle segment has
// 2 characters, both dots; "a/.../b" passes, as three dots are an ordinary name.
bool validPath (const juce::String& path)
{
    if (path.isEmpty() || path.length() > maxEntryPathChars)
        return false;

    if (path.containsChar ('\\') || path.containsChar (':'))
        return false;

    // Refusing empty segments also refuses a leading or trailing "/" and "//".
    int segmentLength = 0;
    int dots = 0; // how many of the segment's characters are "."

    for (auto p = path.getCharPointer();; ++p)
    {
        const auto c = *p;

        if (c == 0 || c == '/')
        {
            if (segmentLength == 0 || (dots == segmentLength && segmentLength <= 2))
                return false;

            if (c == 0)
                return true;

            segmentLength = 0;
            dots = 0;
            continue;
        }

        ++segmentLength;

        if (c == '.')
            ++dots;
    }
}

// The index map, findEntry and the patch duplicate check must all use this same key, so that
// "Kick.WAV" and "kick.wav" mean one entry everywhere.
std::string lowerKey (const juce::String& path)
{
    return path.toLowerCase().toStdString();
}

// A number written as 16.0 arrives as a double and is refused, so offsets and sizes never pass
// through a rounding conversion.
bool isJsonInteger (const juce::var& value)
{
    return value.isInt() || value.isInt64();
}

/** The process-wide cache of recently opened archives, oldest first; it also provides the lock under
    which every open runs. Created on first use, deleted at JUCE shutdown. */
class ArchiveCache : public juce::DeletedAtShutdown
{
public:
    ~ArchiveCache() override { clearSingletonInstance(); }

    // Public because open holds it across lookup, load and insert, not just within one call.
    std::mutex lock;

    /** Needs the lock. A hit leaves the record where it is; stale records of the file are dropped. */
    std::shared_ptr<const SfzLibraryArchive> lookup (const juce::File& file, const FileStamp& stamp)
    {
        for (auto it = records.begin(); it != records.end();)
        {
            // juce::File compares by the platform's case rule: exactly on Linux, whose file systems
            // are case-sensitive, so "/L/A.sfzlib" and "/L/a.SFZLIB" are two archives there.
            if (it->file != file)
            {
                ++it;
                continue;
            }

            // A file without the extension never hits, even with a matching stamp: its record is
            // erased below and open loads it again.
            if (it->size == stamp.size && it->modificationTimeMs == stamp.modificationTimeMs && file.existsAsFile() &&
                file.hasFileExtension (".sfzlib"))
                return it->archive;

            it = records.erase (it);
        }

        return {};
    }

    /** Needs the lock. First in, first out. */
    void insert (const juce::File& file, const FileStamp& stamp, std::shared_ptr<const SfzLibraryArchive> archive)
    {
        // Dropping a record does not end the archive's life while a caller still holds its
        // shared_ptr.
        if (records.size() >= maxCachedArchives)
            records.pop_front();

        records.push_back ({ file, stamp.size, stamp.modificationTimeMs, std::move (archive) });
    }

    // False lets getInstance create a new cache after the old one was deleted.
    JUCE_DECLARE_SINGLETON (ArchiveCache, false)

private:
    struct Cached
    {
        juce::File file;
        juce::int64 size = 0;
        juce::int64 modificationTimeMs = 0;
        std::shared_ptr<const SfzLibraryArchive> archive;
    };

    std::deque<Cached> records;
};

JUCE_IMPLEMENT_SINGLETON (ArchiveCache)

/** One entry's byte range of the archive file as a stream of its own, starting at position 0. */
class ArchiveEntryStream : public juce::InputStream
{
public:
    // The source must already be positioned at start.
    ArchiveEntryStream (std::unique_ptr<juce::InputStream> sourceStream, juce::int64 startInSource,
                        juce::int64 lengthInBytes)
        : source (std::move (sourceStream)), start (startInSource), length (lengthInBytes)
    {
    }

    juce::int64 getTotalLength() override { return length; }

    // The source can end before the entry does if the file has become shorter; reporting that too
    // keeps a reader from waiting for the missing bytes.
    bool isExhausted() override { return position >= length || source->isExhausted(); }

    int read (void* destBuffer, int maxBytesToRead) override
    {
        if (maxBytesToRead < 1 || position >= length)
            return 0;

        // The minimum is taken in 64 bits and never exceeds maxBytesToRead, so the cast to int
        // loses nothing.
        const auto wanted = (int) juce::jmin ((juce::int64) maxBytesToRead, length - position);
        // A negative result from the source counts as nothing read, so position cannot move
        // backwards.
        const auto got = juce::jmax (0, source->read (destBuffer, wanted));
        position += got;
        return got;
    }

    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        // In an entry of 100 bytes, a seek to 150 moves to 100 and returns false.
        const auto clamped = juce::jlimit ((juce::int64) 0, length, newPosition);

        if (! source->setPosition (start + clamped))
            return false;

        // Set after the source has moved, so a failed seek leaves position as it was.
        position = clamped;
        return clamped == newPosition;
    }

private:
    std::unique_ptr<juce::InputStream> source;
    juce::int64 start = 0;
    juce::int64 length = 0;
    juce::int64 position = 0;
};
} // namespace

std::shared_ptr<const SfzLibraryArchive> SfzLibraryArchive::open (const juce::File& file, juce::String* error)
{
    auto& cache = *ArchiveCache::getInstance();
    // Held while loading too: a second thread asking for the same file waits and then finds the
    // first one's record.
    const std::lock_guard<std::mutex> guard (cache.lock);

    if (error != nullptr)
        error->clear();

    // The stamp is taken before loading. If the file is changed meanwhile, the record carries the
    // older stamp and the next open misses instead of trusting outdated contents.
    const auto stamp = statStamp (file);

    if (auto cached = cache.lookup (file, stamp))
        return cached;

    juce::String failure;
    auto archive = load (file, failure);

    if (archive == nullptr)
    {
        if (error != nullptr)
            *error = failure;

        // Failures are not cached, so the next open reads the file again.
        return {};
    }

    cache.insert (file, stamp, archive);
    return archive;
}

std::shared_ptr<const SfzLibraryArchive> SfzLibraryArchive::openWithoutCache (const juce::File& file,
                                                                             juce::String& error)
{
    error.clear();
    auto archive = load (file, error);

    if (archive != nullptr)
        error.clear();

    return archive;
}

// Works through header, index, entries and patches in file order, since each step relies on bounds
// set by the one before. A half-filled archive is dropped at whichever check fails.
std::shared_ptr<const SfzLibraryArchive> SfzLibraryArchive::load (const juce::File& file, juce::String& error)
{
    const auto opened = RegularFile::openStream (file);
    char header[8] = {};

    // A file shorter than 8 bytes ends here and so counts as unreadable, not as invalid.
    if (opened == nullptr || opened->read (header, 8) != 8)
    {
        error = readFailure;
        return {};
    }

    // Set in advance, so that every bare return below reports this message; the end of the
    // function clears it.
    error = invalidFailure;
    const auto totalLength = opened->getTotalLength();

    if (totalLength < headerBytes || std::memcmp (header, magic, 8) != 0)
        return {};

    char lengthBytes[8] = {};

    if (opened->read (lengthBytes, 8) != 8)
        return {};

    const auto indexLength = (juce::int64) juce::ByteOrder::littleEndianInt64 (lengthBytes);

    // In a file of 100 bytes the index may take at most 84. The length is signed, so a negative
    // one fails the first test. All of this comes before the allocation, which is thereby bounded
    // by the file's real size.
    if (indexLength < 1 || indexLength > maxIndexBytes || indexLength > totalLength - headerBytes)
        return {};

    juce::MemoryBlock indexBytes ((size_t) indexLength);

    if (opened->read (indexBytes.getData(), (int) indexLength) != (int) indexLength)
        return {};

    static const IndexKeys ids;
    juce::var index;

    if (! SafeJson::parse (indexBytes.getData(), indexBytes.getSize(), index) || ! index.isObject())
        return {};

    if (SafeJson::toInt (index.getProperty (ids.version, {})) != 1)
        return {};

    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<SfzLibraryArchive> archive (new SfzLibraryArchive());
    archive->file = file;
    archive->libraryId = index.getProperty (ids.libraryId, {}).toString();

    const auto idLength = archive->libraryId.length();

    if (idLength < 1 || idLength > maxLibraryIdChars)
        return {};

    const auto entryList = index.getProperty (ids.entries, {});
    const auto patchList = index.getProperty (ids.patches, {});
    // getArray gives null for anything that is not an array; the pointers lead into the vars
    // above, which stay alive to the end.
    const auto* entries = entryList.getArray();
    const auto* patches = patchList.getArray();

    // An empty entry list passes here but fails later, because there is at least one patch and
    // each needs an entry.
    if (entries == nullptr || patches == nullptr || entries->size() > maxEntries || patches->isEmpty())
        return {};

    const auto dataSize = totalLength - headerBytes - indexLength;
    std::vector<std::pair<juce::int64, juce::int64>> ranges;
    archive->entries.reserve ((size_t) entries->size());
    archive->entryIndexByLowerPath.reserve ((size_t) entries->size());

    for (const auto& element : *entries)
    {
        if (! element.isObject())
            return {};

        const auto path = element.getProperty (ids.path, {}).toString();
        const auto offsetValue = element.getProperty (ids.offset, {});
        const auto sizeValue = element.getProperty (ids.size, {});

        if (! isJsonInteger (offsetValue) || ! isJsonInteger (sizeValue))
            return {};

        const auto offset = (juce::int64) offsetValue;
        const auto size = (juce::int64) sizeValue;

        // With 100 data bytes, offset 90 and size 10 pass and size 11 fails. Testing the offset
        // first keeps the subtraction from going negative, and offset + size below cannot
        // overflow.
        if (! validPath (path) || offset < 0 || size < 0 || offset > dataSize || size > dataSize - offset)
            return {};

        // The stored number is the index the entry will get from push_back below, so nothing may
        // be added to entries in between.
        if (! archive->entryIndexByLowerPath.emplace (lowerKey (path), archive->entries.size()).second)
            return {};

        // Empty entries occupy no bytes and may share an offset with another entry.
        if (size > 0)
            ranges.emplace_back (offset, offset + size);

        archive->entries.push_back ({ path, headerBytes + indexLength + offset, size });
    }

    std::sort (ranges.begin(), ranges.end());

    // Once sorted by start, comparing neighbours is enough to find any overlap: 0-10 and 10-20
    // pass, 0-10 and 9-12 do not.
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first < ranges[i - 1].second)
            return {};

    std::unordered_set<std::string> patchKeys;
    archive->patches.reserve ((size_t) patches->size());

    for (const auto& element : *patches)
    {
        if (! element.isObject())
            return {};

        const auto path = element.getProperty (ids.path, {}).toString();
        // The pointer stays valid because entries no longer grows.
        const auto* entry = archive->findEntry (path);

        if (! path.endsWithIgnoreCase (".sfz") || entry == nullptr || entry->size > maxTextEntryBytes)
            return {};

        // With duplicates refused, patches can never outnumber entries.
        if (! patchKeys.insert (lowerKey (path)).second)
            return {};

        Patch patch;
        patch.path = entry->path;
        patch.bank = element.getProperty (ids.bank, {}).toString();
        patch.mode = element.getProperty (ids.mode, {}).toString();
        patch.regions = juce::jmax (0, SafeJson::toInt (element.getProperty (ids.regions, {})));
        patch.samples = juce::jmax (0, SafeJson::toInt (element.getProperty (ids.samples, {})));

        const auto sizeMb = SafeJson::toDouble (element.getProperty (ids.sizeMb, {}));
        // Written as a "greater than" test so that NaN also becomes 0.
        patch.sizeMb = sizeMb > 0.0 ? sizeMb : 0.0;

        archive->patches.push_back (std::move (patch));
    }

    error.clear();
    return archive;
}

// The returned pointer leads into this archive and lasts only as long as it does.
const SfzLibraryArchive::Entry* SfzLibraryArchive::findEntry (const juce::String& entryPath) const
{
    const auto found = entryIndexByLowerPath.find (lowerKey (entryPath));
    return found == entryIndexByLowerPath.end() ? nullptr : &entries[found->second];
}

std::unique_ptr<juce::InputStream> SfzLibraryArchive::openEntryStream (const Entry& entry) const
{
    auto source = RegularFile::openStream (file);

    if (source == nullptr || ! source->setPosition (entry.offset))
        return {};

    return std::make_unique<ArchiveEntryStream> (std::move (source), entry.offset, entry.size);
}

bool SfzLibraryArchive::splitEntryPath (const juce::File& file, juce::File& archiveOut, juce::String& entryOut)
{
    // Most paths name plain files: without a 'b' before a separator no ".sfzlib/" can follow (no other
    // character lowers to 'b'), and the answer comes without copying the path.
    if (! mayHoldArchiveFolder (file.getFullPathName()))
        return false;

    const auto path = file.getFullPathName().replaceCharacter ('\\', '/');
    // The search runs on the lower-case copy, while the pieces are cut from path to keep their
    // spelling.
    const auto lower = path.toLowerCase();
    constexpr int suffixLength = 8; // ".sfzlib/"

    int chosen = -1;
    int fallback = -1;

    // Goes from left to right: folders named like archives are passed over and the first existing
    // file wins. Failing that, the first candidate that does not exist is taken, so a path into a
    // missing archive can still be split.
    for (auto i = lower.indexOf (".sfzlib/"); i >= 0; i = lower.indexOf (i + suffixLength, ".sfzlib/"))
    {
        const juce::File candidate (path.substring (0, i + suffixLength - 1));

        if (candidate.isDirectory())
            continue;

        if (candidate.existsAsFile())
        {
            chosen = i;
            break;
        }

        if (fallback < 0 && ! candidate.exists())
            fallback = i;
    }

    if (chosen < 0)
        chosen = fallback;

    if (chosen < 0)
        return false;

    // For "/x/a.sfzlib/b.sfz" chosen is 4: characters 0 to 10 give "/x/a.sfzlib" and the entry
    // starts at 12 with "b.sfz".
    archiveOut = juce::File (path.substring (0, chosen + suffixLength - 1));
    entryOut = path.substring (chosen + suffixLength);
    return validPath (entryOut);
}
} // namespace velmora::library
