#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <set>

/** The structural test of a downloaded ".sfzlib" archive, run on the finished part file before it may
    replace the installed library: the container's header, its entry table and its patch catalogue
    must agree with each other and with the file's length. Only the first 16 + header-length bytes are
    read; entry data never is. Pure functions of the file; any thread. */
namespace brevont::library_download
{
inline constexpr const char* invalidLibraryMessage = "The Factory Library is incomplete or is not a valid SFZ library.";
/** No https download server is set: nothing is fetched. */
inline constexpr const char* noServerMessage = "No download server is set, so the library cannot be downloaded.";
/** The server's release list named no checksum for the library: nothing is fetched, since nothing
    could prove where the bytes came from. */
inline constexpr const char* noChecksumMessage =
    "The download server's release list names no checksum for the library, so it was not downloaded.";
inline constexpr juce::int64 maxHeaderBytes = 16777216;
inline constexpr int maxArchiveEntries = 200000;
inline constexpr int maxArchivePatches = 200000;
inline constexpr int maxPathCharacters = 4096;
inline constexpr int maxLibraryIdCharacters = 256;

/** True when the file passes; error is set to invalidLibraryMessage on entry and emptied on success.
    shouldStop, when given, is polled between entries: a true ends the test as a failure. */
bool validateFile (const juce::File& file, bool full, juce::String& error,
                   const std::function<bool()>& shouldStop = {});

/** The header JSON at the stream's position: void when length is outside 1..16 MiB, the stream holds
    fewer bytes, the text escapes a U+0000 or fails the guarded parse (library::SafeJson). */
juce::var readJson (juce::InputStream& stream, juce::int64 length);

/** An archive entry or patch path: 1..4096 characters, no leading or trailing "/", no "//", no
    backslash, ":", control character (U+0000..U+001F, U+007F), and no "." or ".." component. */
bool validPath (const juce::String& path);

/** The header's catalogue: "version" 1, "libraryId" of at most 256 characters, 1..200000 patches
    whose paths are valid, end in ".sfz" (any case), are unique ignoring case and, when entryPaths is
    given, are among those (lower-case) entry paths. */
bool validCatalog (const juce::var& catalogue, const std::set<juce::String>* entryPaths);

/** The container's header length, or -1 when the first 16 bytes are not "SFZLIB01" and a length. */
juce::int64 readHeaderLength (const void* first16Bytes);

/** The archive's full size as its header describes it: 16 + L + the largest entry end. -1 when the
    header does not parse, an entry is not an object or an offset or size is negative or their sum
    passes 2^44 bytes. The file must hold at least 16 + L bytes. */
juce::int64 estimateArchiveSize (const juce::File& file);
} // namespace brevont::library_download
