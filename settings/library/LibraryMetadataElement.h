#pragma once

#include "settings/library/LibrarySettings.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The per-library metadata element, root "VelmoraLibrary": its children "OverrideScope", "Categories"
    (or, in older files, "Banks"), "Order" and "ProgramChanges", read into a record, built from one,
    stripped of factory entries, and written as a user library's ".velmora-library.xml". Element names
    compare ignoring case, attribute names exactly; the first child of each name counts. Paths are held
    in the stored forms of LibraryPaths.h. Stateless; any thread. */
namespace velmora::library_settings
{
constexpr const char* metadataFileName = ".velmora-library.xml";
constexpr juce::int64 maxMetadataFileBytes = 64 * 1024 * 1024;

/** The metadata root of the text, or null when it does not parse safely (no DTD, no entities, bounded
    nesting) or its root has another name. */
std::unique_ptr<juce::XmlElement> parseMetadataText (const juce::String& text);

/** The metadata root of a plain file or an archive entry; null when missing, over 64 MiB or not metadata. */
std::unique_ptr<juce::XmlElement> readMetadataFile (const juce::File& file);

/** True when a metadata root may serve as a library's user metadata file: its "version" is 6 or more. */
bool isPortableMetadataRoot (const juce::XmlElement& root);

/** The library folder's ".velmora-library.xml" when it counts as its user metadata file (an existing
    folder, a file of at most 64 MiB whose root "VelmoraLibrary" has a version of 6 or more), else an
    empty File. Parses the file. */
juce::File portableUserMetadataFile (const juce::File& library);

/** Replaces the record's startup patch, categories, category order, manual order and program changes
    with the element's, paths resolved against the record's path and factoryPath. Empty names, paths
    that resolve to nothing and invalid program changes are skipped. */
void loadLibraryMetadataInto (LibrarySettings& settings, const juce::XmlElement& element);

/** A copy of the element without "File" entries and a startup patch that resolve into the record's
    factory folder; a "Category" emptied by that goes too. An unchanged copy without a factory folder. */
juce::XmlElement userMetadata (const LibrarySettings& settings, const juce::XmlElement& element);

/** The metadata element of the record, children in the file's order, paths in their stored forms. */
juce::XmlElement makeMetadataXml (const LibrarySettings& settings);

enum class UserMetadataWrite
{
    replace,             // a save: the record's metadata replaces the file
    onlyWithoutValidFile // a carry-over: written only while the folder still has no valid file
};

/** Writes the user part of the element (version "6", the record's identity, paths re-stored) as the
    record's library folder's ".velmora-library.xml", whole or not at all, under the settings lock.
    False for an empty path, one that is no folder or lies in the factory folder, a failed write, or a
    carry-over that found a valid file already there. */
bool writeUserMetadata (const LibrarySettings& settings, const juce::XmlElement& element,
                        UserMetadataWrite mode = UserMetadataWrite::replace);

/** Moves the library folder's ".velmora-library.xml" aside as the settings files are ("<name>.corrupt",
    the newest five copies kept) when something is there that does not read as metadata, under the
    settings lock. The text to tell the user when it did; empty when there was nothing to move, and a
    text saying it could not be moved aside when that failed. */
juce::String setDamagedUserMetadataAside (const juce::File& library);
} // namespace velmora::library_settings
