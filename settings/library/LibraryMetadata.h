#pragma once

#include "settings/library/LibrarySettings.h"

#include <juce_core/juce_core.h>

/** Where a library's metadata lives and how the metadata of the factory library, of the archives and
    of the user merge into one record. The user's file is the library folder's ".velmora-library.xml";
    an override file in the product folder's "LibraryOverrides", and the file of a library's old
    location, are read when the folder has none, and carried into the folder. Stateless: every call
    reads the files again. Any thread (the browser's scan thread calls loadMetadata). */
namespace velmora::library_settings
{
/** The library's valid in-folder metadata file, else its override file, keyed by the archive's index
    identity for a ".sfzlib" file that opens, else by its full path. The file need not exist. */
juce::File getLibraryMetadataFile (const juce::File& library);

/** As above for the record's path, keyed "library-id:" + libraryId when the path is no archive file
    and the identity is set. */
juce::File getLibraryMetadataFile (const LibrarySettings& settings);

/** "LibraryOverrides/<hash>.xml" of the product folder for a key: the hash is h = h * 101 + c over
    the key's code points in wrapping 64 bits, in lowercase hex without leading zeros ("" gives "0"). */
juce::File overrideFileForKey (const juce::String& key);

/** The record with its metadata half read from the factory library, the library's archives and the
    user's file, merged (the user's order and categories win for the files it covers), its fingerprint
    recomputed and metadataLoaded set. User metadata found outside the library folder is written into
    it when the folder still has no valid file. Reports nothing; a file that cannot be read is left out. */
LibrarySettings loadMetadata (LibrarySettings settings);
} // namespace velmora::library_settings
