#pragma once

#include "settings/library/LibrarySettings.h"

/** The library preferences of this installation: the section "LibrarySettings" of the application
    settings file (version "6"; "path", "factoryPath", "libraryId", "libraryFingerprint" when set;
    "singleClickLoad" and "closeOnSelect" as "1" or "0"), the library roots of the maker's location
    files and the identity in the user library's own metadata file. Nothing is cached. Message thread
    (the editor, the main view, the processor's preload set-up). */
namespace velmora::library_settings
{
/** The preference half of the record: path and factoryPath are the configured roots; a stored path
    that names another folder drops its identity (and becomes previousPath when no user location file
    configures the root); the library folder's own file's identity wins; with none, a new random
    identity (32 lowercase hex digits) that the next save stores. The metadata half stays empty. */
LibrarySettings loadPreferences();

/** Rewrites the section whole and, for a record whose metadata was loaded and whose path is a library,
    the library's user metadata file. False when the section could not be written, or when that file
    was refused (an archive file, a folder inside the factory library) or could not be written. */
bool save (const LibrarySettings& settings);
} // namespace velmora::library_settings
