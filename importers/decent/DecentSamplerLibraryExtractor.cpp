#include "importers/decent/DecentSamplerLibraryExtractor.h"

#include "library/FileReplacement.h"
#include "library/PlatformPaths.h"
#include "library/RegularFile.h"
#include "library/Utf8Text.h"

#include <cstring>
#include <set>
#include <vector>

namespace velmora::decent
{
namespace
{
using library::platform_paths::samePath;

const juce::String extractPrefix{ "Could not extract the Decent Sampler library: " };

bool existsOrIsLink (const juce::File& file)
{
    return file.exists() || file.isSymbolicLink();
}

void removeFolder (const juce::File& folder)
{
    folder.deleteRecursively (false);
}

// Lists a folder's own items, hidden ones included, without looking through links.
juce::Array<juce::File> listItems (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
}

/** The reason an entry must not be unpacked, or empty. */
juce::String checkEntry (const juce::ZipFile::ZipEntry& entry)
{
    // JUCE takes entry names as UTF-8 without checking them; a file written under an invalid name
    // later makes its directory listing read past the name's end.
    const auto* rawName = entry.filename.toRawUTF8();
    if (! library::isWellFormedUtf8 (rawName, std::strlen (rawName)))
        return "An entry name is not valid UTF-8";

    const auto name = entry.filename.replaceCharacter ('\\', '/');

    if (entry.isSymbolicLink)
        return "Entry " + name + " is a symbolic link";

    const auto hasDrive = name.length() >= 2 && name[1] == ':' && juce::CharacterFunctions::isLetter (name[0]);

    const auto parts = juce::StringArray::fromTokens (name, "/", "");

    if (name.startsWithChar ('/') || name.startsWithChar ('~') || hasDrive || parts.contains (".."))
        return "Entry " + name + " is outside the target directory";

    // JUCE's directory listing passes over every name made only of dots ("...", "...."), so such a
    // file would outlive the working folder's removal.
    for (const auto& part : parts)
        if (part.length() > 1 && part.containsOnly ("."))
            return "Entry " + name + " has a name made only of dots";

    return {};
}

/** Checks every entry and the unpacked size before anything is written; empty when all is well. */
juce::String checkArchive (const juce::ZipFile& zip, const juce::File& folder)
{
    if (zip.getNumEntries() > DecentSamplerLibraryExtractor::maxEntries)
        return "The archive holds more than " + juce::String (DecentSamplerLibraryExtractor::maxEntries) + " entries";

    juce::int64 totalBytes = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& entry = *zip.getEntry (i);

        if (auto reason = checkEntry (entry); reason.isNotEmpty())
            return reason;

        totalBytes += std::max ((juce::int64) 0, entry.uncompressedSize);
    }

    if (totalBytes > DecentSamplerLibraryExtractor::maxUnpackedBytes)
        return "The archive unpacks to more than 16 GiB";

    if (totalBytes > folder.getBytesFreeOnVolume())
        return "The archive unpacks to " + juce::String (totalBytes) + " bytes, more than the free space beside it";

    return {};
}

/** Writes one checked entry below the target folder. A file entry yields at most the size its
    directory record states, so the checked total bounds what lands on disk. */
juce::Result unpackEntry (juce::ZipFile& zip, int index, const juce::File& target)
{
    const auto& entry = *zip.getEntry (index);
    const auto name = entry.filename.replaceCharacter ('\\', '/');

    if (name.isEmpty())
        return juce::Result::ok();

    const auto file = target.getChildFile (name);

    if (! file.isAChildOf (target))
        return juce::Result::fail ("Entry " + name + " is outside the target directory");

    if (name.endsWithChar ('/'))
        return file.createDirectory();

    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("Failed to create target folder: " + file.getParentDirectory().getFullPathName());

    if (file.existsAsFile() && ! file.deleteFile())
        return juce::Result::fail ("Failed to write to target file: " + file.getFullPathName());

    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return juce::Result::fail ("Failed to open the zip file for reading");

    // Unbuffered, so every write reports its own failure and no flush is needed: JUCE's flush
    // also syncs the file to disk, which costs milliseconds per sample file.
    juce::FileOutputStream out (file, 0);
    if (out.failedToOpen())
        return juce::Result::fail ("Failed to write to target file: " + file.getFullPathName());

    juce::HeapBlock<char> buffer (65536);
    juce::int64 written = 0;

    for (;;)
    {
        const auto numRead = in->read (buffer, 65536);
        if (numRead <= 0)
            break;

        written += numRead;
        if (written > entry.uncompressedSize)
            return juce::Result::fail ("Entry " + name + " holds more than its stated size");

        if (! out.write (buffer, (size_t) numRead))
            return juce::Result::fail ("Failed to write to target file: " + file.getFullPathName());
    }

    file.setLastModificationTime (entry.fileTime);
    return juce::Result::ok();
}

struct SourceMarker
{
    bool matchesLibrary = false;
    std::set<juce::String> placedNames;
};

SourceMarker readSourceMarker (const juce::File& marker, const juce::File& library)
{
    SourceMarker result;

    juce::String text;
    if (! library::RegularFile::readText (marker, text))
        return result;

    juce::StringArray lines;
    lines.addLines (text.trim());

    if (lines.isEmpty() || lines[0].trim() != library.getFullPathName())
        return result;

    result.matchesLibrary = true;

    for (int i = 1; i < lines.size(); ++i)
        if (lines[i].isNotEmpty())
            result.placedNames.insert (lines[i]);

    return result;
}

bool textFileMatchesLibrary (const juce::File& file, const juce::File& library)
{
    juce::String text;
    return library::RegularFile::readText (file, text) && text.trim() == library.getFullPathName();
}

/** Moves the items a failed placement already moved back into the working folder and the namesakes
    it set aside back into the library's folder, so that folder holds what it held. */
struct Placement
{
    juce::File folder, working, setAside;
    std::vector<juce::String> placed, replaced;

    void undo() const
    {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it)
            folder.getChildFile (*it).moveFileTo (working.getChildFile (*it));

        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it)
            setAside.getChildFile (*it).moveFileTo (folder.getChildFile (*it));
    }
};

juce::String uniqueNameAmong (const juce::Array<juce::File>& items, juce::String name)
{
    auto isTaken = [&items] (const juce::String& candidate)
    {
        for (const auto& item : items)
            if (item.getFileName() == candidate)
                return true;
        return false;
    };

    for (int suffix = 2; isTaken (name); ++suffix)
        name = ".velmora-replaced-" + juce::String (suffix);

    return name;
}
} // namespace

juce::File DecentSamplerLibraryExtractor::getSourceMarkerFile (const juce::File& folder, const juce::File& library)
{
    return folder.getChildFile ("." + library.getFileName() + ".velmora-import");
}

DecentSamplerLibraryExtractor::Result DecentSamplerLibraryExtractor::extract (const juce::File& library) const
{
    Result result;

    if (library == juce::File() || ! library.existsAsFile())
    {
        result.error = "Decent Sampler library was not found.";
        return result;
    }

    juce::ZipFile zip (library);

    if (zip.getNumEntries() <= 0)
    {
        result.error = "The selected .dslibrary file is not a readable Decent Sampler library archive.";
        return result;
    }

    const auto folder = library.getParentDirectory();
    const auto baseName = library.getFileNameWithoutExtension();

    if (auto reason = checkArchive (zip, folder); reason.isNotEmpty())
    {
        result.error = extractPrefix + reason;
        return result;
    }

    // A folder an older layout of this import made, recognised by the marker inside it.
    const auto legacyFolder = folder.getChildFile (baseName);
    if (legacyFolder.isDirectory() && ! legacyFolder.isSymbolicLink() &&
        textFileMatchesLibrary (legacyFolder.getChildFile (".velmora-dslibrary-source"), library))
        removeFolder (legacyFolder);

    const auto working = folder.getChildFile ("." + baseName + ".importing");
    removeFolder (working);

    if (! working.createDirectory())
    {
        result.error = "Could not create the Decent Sampler library folder.";
        return result;
    }

    auto fail = [&working, &result] (const juce::String& error)
    {
        removeFolder (working);
        result.error = error;
        return result;
    };

    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto unpacked = unpackEntry (zip, i, working); unpacked.failed())
            return fail (extractPrefix + unpacked.getErrorMessage());

    const auto presets =
        working.findChildFiles (juce::File::findFiles, true, "*.dspreset", juce::File::FollowSymlinks::no);

    if (presets.size() != 1)
        return fail ("A Decent Sampler library must contain exactly one .dspreset file.");

    auto preset = presets.getFirst();
    const auto presetFolder = preset.getParentDirectory();

    if (! samePath (presetFolder.getFullPathName(), working.getFullPathName()))
    {
        for (const auto& item : listItems (presetFolder))
        {
            const auto destination = working.getChildFile (item.getFileName());

            if (existsOrIsLink (destination) || ! item.moveFileTo (destination))
                return fail ("Could not arrange the Decent Sampler library files.");
        }

        removeFolder (presetFolder);
        preset = working.getChildFile (preset.getFileName());

        if (! preset.existsAsFile())
            return fail ("Could not arrange the Decent Sampler library files.");
    }

    const auto items = listItems (working);
    const auto markerFile = getSourceMarkerFile (folder, library);
    const auto marker = readSourceMarker (markerFile, library);

    for (const auto& item : items)
    {
        const auto name = item.getFileName();

        if (existsOrIsLink (folder.getChildFile (name)) && marker.placedNames.count (name) == 0)
            return fail ("Cannot extract this .dslibrary because " + name + " already exists beside it.");
    }

    Placement placement{ folder, working, working.getChildFile (uniqueNameAmong (items, ".velmora-replaced")), {}, {} };

    auto failPlacement = [&placement, &fail] (const juce::String& error)
    {
        placement.undo();
        return fail (error);
    };

    for (const auto& item : items)
    {
        const auto name = item.getFileName();
        const auto destination = folder.getChildFile (name);

        if (existsOrIsLink (destination))
        {
            // Set aside rather than deleted, so a later failure can put it back.
            if (! placement.setAside.createDirectory() ||
                ! destination.moveFileTo (placement.setAside.getChildFile (name)))
                return failPlacement ("Could not refresh " + name + " from the Decent Sampler library.");

            placement.replaced.push_back (name);
        }

        if (! item.moveFileTo (destination))
            return failPlacement ("Could not place the extracted Decent Sampler library files.");

        placement.placed.push_back (name);
    }

    // Earlier items that this archive no longer holds stay where they are, and stay on the list.
    juce::StringArray markerLines{ library.getFullPathName() };
    for (const auto& name : placement.placed)
        if (! name.containsAnyOf ("\r\n"))
            markerLines.add (name);
    for (const auto& name : marker.placedNames)
        if (! markerLines.contains (name) && existsOrIsLink (folder.getChildFile (name)))
            markerLines.add (name);

    if (! library::FileReplacement::replaceWithText (markerFile, markerLines.joinIntoString ("\n"), "\n"))
        return failPlacement ("Could not record the Decent Sampler library extraction.");

    removeFolder (working);

    result.presetFile = folder.getChildFile (preset.getFileName());
    if (! result.presetFile.existsAsFile())
        result.error = "The extracted Decent Sampler library does not contain a readable preset.";

    return result;
}
} // namespace velmora::decent
