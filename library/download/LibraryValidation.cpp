/*
 * Checks that a library archive is well formed before anything relies on its contents. An archive
 * is 16 bytes of magic and length, a JSON header of that length, then the data that the entries'
 * offsets count from. validateFile reads these in order, checks the entries' ranges and paths, and
 * passes the collected lower-case paths to validCatalog, which requires each patch to be among
 * them. estimateArchiveSize uses the same header readers but computes the size from the entries
 * alone. The functions share no changing state.
 */
#include "library/download/LibraryValidation.h"

#include "library/SafeJson.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brevont::library_download
{
namespace
{
struct HeaderKeys
{
    const juce::Identifier entries{ "entries" }, patches{ "patches" }, path{ "path" }, offset{ "offset" },
        size{ "size" }, version{ "version" }, libraryId{ "libraryId" };
};

// Built on first use, which C++ makes thread-safe, and then reused so that the loops over entries
// don't create Identifiers again for each one.
const HeaderKeys& keys()
{
    static const HeaderKeys k;
    return k;
}

// Keeps out doubles, booleans and numeric strings, which a var would otherwise convert to an
// integer without complaint.
bool isJsonInteger (const juce::var& value)
{
    return value.isInt() || value.isInt64();
}

/** True when the JSON text escapes U+0000: JUCE's strings end at a zero character, so such a path
    would silently lose its tail and could collide with another. */
bool escapesNul (const char* text, size_t numBytes)
{
    for (size_t i = 0; i + 5 < numBytes; ++i)
    {
        if (text[i] != '\\')
            continue;

        if (text[i + 1] == 'u' && std::memcmp (text + i + 2, "0000", 4) == 0)
            return true;

        ++i; // the escaped character is not the start of another escape
    }

    return false;
}

/** Where the entry ranges and paths of one header are checked. */
struct EntryCheck
{
    std::set<juce::String> paths;
    std::vector<std::pair<juce::int64, juce::int64>> ranges;
};

// Fills check while testing, so its paths are complete only when this returns true. Paths are
// lower-cased first, so A.wav and a.wav count as duplicates and are refused.
bool checkEntries (const juce::Array<juce::var>& entries, juce::int64 dataSize, EntryCheck& check,
                   const std::function<bool()>& shouldStop)
{
    const auto& k = keys();
    int counter = 0;

    for (const auto& entry : entries)
    {
        // Polls on every 1024th entry, so an archive with fewer entries is checked without asking.
        // A stop returns false, just like a bad entry.
        if (shouldStop && (++counter & 1023) == 0 && shouldStop())
            return false;

        if (! entry.isObject())
            return false;

        const auto path = entry.getProperty (k.path, {}).toString().toLowerCase();

        if (! validPath (path) || ! check.paths.insert (path).second)
            return false;

        const auto offsetValue = entry.getProperty (k.offset, {});
        const auto sizeValue = entry.getProperty (k.size, {});

        if (! isJsonInteger (offsetValue) || ! isJsonInteger (sizeValue))
            return false;

        const auto offset = (juce::int64) offsetValue;
        const auto size = (juce::int64) sizeValue;

        // Subtracting avoids the overflow that offset + size could cause. With dataSize 100 and
        // offset 60, a size of 40 passes and 41 is refused.
        if (offset < 0 || size < 0 || offset > dataSize || size > dataSize - offset)
            return false;

        // Empty entries occupy no bytes, so they are left out and cannot count as overlapping
        // another entry.
        if (size > 0)
            check.ranges.emplace_back (offset, offset + size);
    }

    // A path that is also another path's folder cannot be both a file and a folder once extracted.
    for (const auto& path : check.paths)
        for (int slash = path.indexOfChar ('/'); slash >= 0; slash = path.indexOfChar (slash + 1, '/'))
            if (check.paths.count (path.substring (0, slash)) != 0)
                return false;

    std::sort (check.ranges.begin(), check.ranges.end());

    // Ranges are sorted by start and exclude their end, so comparing neighbours is enough: 0-10
    // followed by 10-20 passes, 0-10 followed by 9-20 does not.
    for (size_t i = 1; i < check.ranges.size(); ++i)
        if (check.ranges[i].first < check.ranges[i - 1].second)
            return false;

    return true;
}
} // namespace

juce::int64 readHeaderLength (const void* first16Bytes)
{
    const auto* bytes = static_cast<const char*> (first16Bytes);

    if (std::memcmp (bytes, "SFZLIB01", 8) != 0)
        return -1;

    // The length is returned unchecked. A value with the top bit set turns negative, and readJson
    // refuses it along with zero and oversized ones.
    return (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes + 8);
}

juce::var readJson (juce::InputStream& stream, juce::int64 length)
{
    // Both limits are tested before the allocation, so a corrupt length cannot request a huge
    // block. maxHeaderBytes must stay within the range of int, because the read below casts the
    // length to it.
    if (length < 1 || length > maxHeaderBytes)
        return {};

    const auto total = stream.getTotalLength();

    if (total < 0 || total - stream.getPosition() < length)
        return {};

    juce::MemoryBlock bytes ((size_t) length);

    if (stream.read (bytes.getData(), (int) length) != (int) length)
        return {};

    if (escapesNul (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return {};

    juce::var result;

    if (! velmora::library::SafeJson::parse (bytes.getData(), bytes.getSize(), result))
        return {};

    return result;
}

// Accepts only relative paths with forward slashes. Backslash and colon are refused because
// Windows reads them as a separator and a drive mark.
bool validPath (const juce::String& path)
{
    if (path.isEmpty() || path.length() > maxPathCharacters)
        return false;

    if (path.startsWithChar ('/') || path.endsWithChar ('/') || path.contains ("//"))
        return false;

    for (auto p = path.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < 0x20 || c == 0x7f || c == '\\' || c == ':')
            return false;
    }

    // Whole components are compared, so a/../b is refused while a/..b is allowed.
    for (const auto& component : juce::StringArray::fromTokens (path, "/", {}))
        if (component.isEmpty() || component == "." || component == "..")
            return false;

    return true;
}

// entryPaths must hold lower-case paths, since each patch is looked up in lower case. With null,
// the catalogue is checked on its own, without asking whether its patches exist in an archive.
bool validCatalog (const juce::var& catalogue, const std::set<juce::String>* entryPaths)
{
    const auto& k = keys();

    if (! catalogue.isObject())
        return false;

    const auto version = catalogue.getProperty (k.version, {});

    if (! isJsonInteger (version) || (juce::int64) version != 1)
        return false;

    if (catalogue.getProperty (k.libraryId, {}).toString().length() > maxLibraryIdCharacters)
        return false;

    const auto* patches = catalogue.getProperty (k.patches, {}).getArray();

    if (patches == nullptr || patches->isEmpty() || patches->size() > maxArchivePatches)
        return false;

    std::set<juce::String> seen;

    for (const auto& patch : *patches)
    {
        if (! patch.isObject())
            return false;

        const auto path = patch.getProperty (k.path, {}).toString();
        const auto lower = path.toLowerCase();

        if (! validPath (path) || ! lower.endsWith (".sfz") || ! seen.insert (lower).second)
            return false;

        if (entryPaths != nullptr && entryPaths->count (lower) == 0)
            return false;
    }

    return true;
}

bool validateFile (const juce::File& file, bool, juce::String& error, const std::function<bool()>& shouldStop)
{
    // The message is set up front and cleared only on success, so each early return reports it,
    // including one caused by shouldStop. A caller that cancels has to tell that case apart
    // itself.
    error = invalidLibraryMessage;
    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return false;

    char head[16] = {};

    if (in.read (head, 8) != 8 || std::memcmp (head, "SFZLIB01", 8) != 0)
        return false;

    if (in.read (head + 8, 8) != 8)
        std::memset (head + 8, 0, 8); // a short read counts as length 0, which readJson refuses

    const auto header = readJson (in, readHeaderLength (head));

    if (! header.isObject())
        return false;

    // The pointer refers to an array owned by header, so header must outlive its use.
    const auto* entries = header.getProperty (keys().entries, {}).getArray();

    if (entries == nullptr || entries->isEmpty() || entries->size() > maxArchiveEntries)
        return false;

    // The stream now stands just past the header, so the rest of the file is the data region that
    // the offsets are measured in.
    const auto dataSize = juce::jmax ((juce::int64) 0, file.getSize() - in.getPosition());
    EntryCheck check;

    if (! checkEntries (*entries, dataSize, check, shouldStop))
        return false;

    if (! validCatalog (header, &check.paths))
        return false;

    error.clear();
    return true;
}

// Does not compare the entries with the file's real size, so the header alone is enough to compute
// a result. Returns -1 when the header or an entry cannot be used.
juce::int64 estimateArchiveSize (const juce::File& file)
{
    // Caps each entry's end at 2^44 bytes, which keeps the final sum far from overflowing.
    constexpr juce::int64 maxEntryEnd = (juce::int64) 1 << 44;
    juce::FileInputStream in (file);
    char head[16] = {};

    if (in.failedToOpen() || in.read (head, 16) != 16)
        return -1;

    const auto length = readHeaderLength (head);
    const auto header = readJson (in, length);
    const auto* entries = header.getProperty (keys().entries, {}).getArray();

    if (entries == nullptr)
        return -1;

    juce::int64 largestEnd = 0;

    for (const auto& entry : *entries)
    {
        if (! entry.isObject())
            return -1;

        const auto offsetValue = entry.getProperty (keys().offset, {});
        const auto sizeValue = entry.getProperty (keys().size, {});

        if (! isJsonInteger (offsetValue) || ! isJsonInteger (sizeValue))
            return -1;

        const auto offset = (juce::int64) offsetValue;
        const auto size = (juce::int64) sizeValue;

        if (offset < 0 || size < 0 || offset > maxEntryEnd || size > maxEntryEnd - offset)
            return -1;

        largestEnd = juce::jmax (largestEnd, offset + size);
    }

    // A header of 200 bytes with entries at 0 (size 1000) and 1000 (size 500) gives 16 + 200 +
    // 1500 = 1716.
    return 16 + length + largestEnd;
}
} // namespace brevont::library_download
