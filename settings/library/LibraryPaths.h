#pragma once

#include "settings/library/LibrarySettings.h"

#include <juce_core/juce_core.h>

#include <vector>

/** How library metadata names patch files so the names survive moving the library, and what the
    browser needs besides: the factory-patch test, the library's file list, the grouping by category,
    program-change texts and the content fingerprint. Stateless; any thread (archive access serialises
    on the archive cache's lock). None of them reports an error: missing files give empty results.

    Stored path forms, for a library (folder or ".sfzlib" file) and an optional factory folder:
    - "@factory/<path>": inside the factory folder;
    - "<path>" without a leading "./" or "/": relative to the library (an entry path for an archive);
    - a full path, written when the library is no library. Read back as full whenever the text starts
      with "/" or contains ":" anywhere (older files wrote other platforms' paths), so a Linux name with
      a colon does not read as relative; such a text that is not an absolute path here reads as none;
    - "Library.sfzlib/..." and "DEMO Library.sfzlib/..." (any case), read only: the factory archives.
    Resolved paths may lead out of the library ("../"): what comes from a library's metadata only names
    patches for the category and order maps and is never written to or deleted. */
namespace velmora::library_settings
{
/** A category and the full paths of its files, in the order they are written. */
struct OrderedCategoryFiles
{
    juce::String name;
    std::vector<juce::String> files;
};

/** The stored form of the file. */
juce::String makeLibraryRelativePath (const juce::File& libraryRoot, const juce::File& file,
                                      const juce::File& factoryRoot);

/** The file a stored text names; empty for an empty text. */
juce::File resolveStoredPath (const juce::File& libraryRoot, const juce::String& storedText,
                              const juce::File& factoryRoot);

/** The manual-order key of an order key, a stored path or a full path: "/" + the library-relative
    path, "/@factory/" + the factory-relative path, or empty. */
juce::String normaliseOrderKey (const juce::File& libraryRoot, juce::String text, const juce::File& factoryRoot);

/** True when the file is the record's factory folder or lies inside it (exact path comparison). */
bool isFactoryPatch (const LibrarySettings& settings, const juce::File& file);

/** The matching files of the factory library, then those of the user library, each once. In the
    product folder only archive contents count as factory files; factory-named archives in the user
    library are left to the factory library while one is set. Archives that do not open go to
    unreadableArchives when it is given. */
juce::Array<juce::File> libraryFiles (const LibrarySettings& settings, const juce::String& pattern,
                                      juce::Array<juce::File>* unreadableArchives = nullptr);

/** The categories in display order (categoryOrder first, then first use), each with its files in key
    order; categories without files are left out. Names compare ignoring case. */
std::vector<OrderedCategoryFiles> groupFilesByOrderedCategory (const LibrarySettings& settings);

/** "MSB.LSB.PROGRAM", each three digits ("001.032.127"); empty when a part is outside 0..127. */
juce::String formatProgramChangeAddress (const ProgramChangeAddress& address);

/** The SHA-256 (64 lowercase hex digits) over the library's ".sfz" files, sorted by relative path
    ignoring case (then exactly, so case-only twins keep one order), each as its path and its content's
    digest, or its size when it does not open. Samples do not count. Empty for no library. Reads every
    ".sfz" file whole. */
juce::String computeLibraryFingerprint (const juce::File& library);

/** True for a relative path that names the same file under any folder once joined with "/": no
    leading ".", "~" or "/", no trailing "/", no "./", "//", backslash or colon. */
bool isPlainRelativePath (const juce::String& text);

/** True for "Library.sfzlib" and "DEMO Library.sfzlib", in any letter case. */
bool isFactoryArchiveName (const juce::String& fileName);

/** The stored forms of one library and factory folder, with what they need from the file system
    looked up once: what the free functions above do, for loops over many paths. */
class LibraryPathForms
{
public:
    LibraryPathForms (const juce::File& libraryRoot, const juce::File& factoryRoot);

    juce::String storedForm (const juce::File& file) const;
    juce::File resolve (const juce::String& storedText) const;
    juce::String orderKey (juce::String text) const;

private:
    juce::File library;
    juce::File factory;
    bool libraryIsLibrary = false;
    bool libraryIsArchive = false;
    juce::String libraryPrefix; // full path, "/" separated, no trailing "/"
    juce::String factoryPrefix;
};
} // namespace velmora::library_settings
