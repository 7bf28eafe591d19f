/*
 * Decides whether the library offer appears, words its texts, finds the installed archive and
 * reads the version from that archive's header. LibraryOfferDecision touches no file: the caller
 * passes in the installed and available versions, and an empty string means the version is
 * unknown. Lookups that fail give back the expected path or an empty version rather than an error.
 * The state that outlives a call is the caller's offerFlags, changed atomically, and a static
 * version cache guarded by its own mutex.
 */
#include "library/download/LibraryOffer.h"

#include "library/FileStamp.h"
#include "library/LibraryLocation.h"
#include "library/StoredPaths.h"
#include "library/download/LibraryValidation.h"
#include "library/download/ReleaseManifest.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

namespace velmora::releases
{
namespace
{
constexpr int maxSearchDepth = 3; // folders below the configured one

// Searches depth first. With the configured folder at depth 0, a/b/c/x.sfzlib is found, but
// a/b/c/d/x.sfzlib is not, because the folder at depth 3 is listed without entering its
// subfolders.
void collectMatches (const juce::File& folder, const juce::String& name, int depth, std::set<juce::String>& visited,
                     juce::Array<juce::File>& found)
{
    const auto canonical = brevont::resources::canonicalFileForContainment (folder).getFullPathName();

    // The folder is recorded before its children are listed, so a link to one of its own parents
    // ends here instead of recursing.
    if (canonical.isEmpty() || ! visited.insert (canonical).second)
        return; // a link back into a folder already searched

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::yes))
    {
        if (child.isDirectory())
        {
            if (depth < maxSearchDepth)
                collectMatches (child, name, depth + 1, visited, found);
        }
        else if (child.getFileName().equalsIgnoreCase (name))
        {
            found.add (child);
        }
    }
}

// The lock covers the map alone. The file is read without it, so a slow disk does not hold up
// lookups of other files.
struct VersionCache
{
    std::mutex lock;
    std::map<juce::String, std::pair<juce::String, juce::String>> byPath; // path -> (stamp, version)
};

juce::String readReleaseVersion (const juce::File& file)
{
    juce::FileInputStream in (file);
    char head[16] = {};

    if (in.failedToOpen() || in.read (head, 16) != 16)
        return {};

    const auto length = brevont::library_download::readHeaderLength (head);

    // The JSON header starts after the 16 bytes of magic and length and must fit in what remains.
    // A wrong magic gives -1 and stops here too.
    if (length < 1 || length > in.getTotalLength() - 16)
        return {};

    const auto header = brevont::library_download::readJson (in, length);

    if (! header.isObject())
        return {};

    const auto version = header.getProperty ("version", {});

    // The type is tested first because a var converts strings and doubles to integers, so "1" or
    // 1.0 would otherwise pass as format version 1.
    if (! (version.isInt() || version.isInt64()) || (juce::int64) version != 1)
        return {};

    const auto release = header.getProperty ("releaseVersion", {});

    if (! release.isString())
        return {};

    std::array<int, 3> parsed{};
    return parseVersion (release.toString(), parsed) ? release.toString() : juce::String();
}
} // namespace

LibraryOfferStep LibraryOfferDecision (bool force, bool inQuillon, bool loadInProgress, bool dialogVisible,
                                       const juce::XmlElement* section, const juce::String& available,
                                       bool installedExists, const juce::String& installedVersion,
                                       std::atomic<std::uint8_t>& offerFlags)
{
    using Action = LibraryOfferStep::Action;

    if (! force)
    {
        if (inQuillon)
            return { Action::done, {} };
        if (loadInProgress || dialogVisible)
            return { Action::notYet, {} };
    }
    else
    {
        // A forced download ignores the stored "skipFull" choice, the installed version and the
        // offer flag. It waits only for an open dialog to close.
        return { dialogVisible ? Action::notYet : Action::beginDownload, {} };
    }

    // The refusal holds for one version: after skipping 1.2.0, an available 1.3.0 goes on to the
    // checks below. While the server's version is unknown, the refusal stands.
    if (section != nullptr && section->getBoolAttribute ("skipFull"))
        if (available.isEmpty() || section->getStringAttribute ("skipFullVersion") == available)
            return { Action::done, {} };

    // An installed library is offered an update only when both versions are known and the server's
    // is newer. A missing library is offered even without a server version.
    if (installedExists)
        if (available.isEmpty() || installedVersion.isEmpty() || ! isNewer (available, installedVersion))
            return { Action::done, {} };

    auto message = offerMessage (installedExists, installedVersion, available);

    // This comes last so that a "done" or "notYet" above does not use up the offer. fetch_or
    // returns the old flags: the first caller sees the bit clear and shows the dialog, a second
    // one sees it set and stops.
    if ((offerFlags.fetch_or (fullLibraryOfferBit) & fullLibraryOfferBit) != 0)
        return { Action::done, {} };

    return { Action::showOffer, std::move (message) };
}

juce::String offerMessage (bool installedExists, const juce::String& installedVersion, const juce::String& available)
{
    if (installedExists)
        return "New version of Library available.\n\nInstalled version: " + installedVersion
               + "\nAvailable version: " + available;

    juce::String message = "The Velmora Library is not installed yet. Download it now to get the factory instruments.";

    if (available.isNotEmpty())
        message << "\n\nVersion: " << available;

    return message;
}

juce::XmlElement doNotRemindSection (const juce::XmlElement* existing, const juce::String& available)
{
    // Starting from a copy keeps the other attributes and children already stored in the section.
    juce::XmlElement section = existing != nullptr ? juce::XmlElement (*existing) : juce::XmlElement (downloadSectionName);
    section.setAttribute ("skipFull", "1");
    section.setAttribute ("skipFullVersion", available);
    return section;
}

juce::String downloadProgressText (juce::int64 bytesReceived, juce::int64 totalBytes)
{
    if (totalBytes < 1)
        return "Connecting...";

    // Rounding down keeps 100% for a complete download: 1999 of 2000 bytes is 99.95 and shows as
    // 99%.
    const auto percent = std::floor ((double) bytesReceived * 100.0 / (double) totalBytes);
    return juce::String ((int) juce::jlimit (0.0, 100.0, percent)) + "%";
}

juce::File findInstalledLibraryFile (bool full, const juce::File& expected, const juce::File& configured)
{
    if (expected.existsAsFile() || configured == juce::File())
        return expected;

    if (! full)
    {
        const auto demo = brevont::library_location::defaultUserRoot().getChildFile ("Library/DEMO Library/DEMO Library.sfzlib");

        for (const auto& candidate : { demo, demo.getParentDirectory(), demo.getParentDirectory().getParentDirectory() })
            if (configured.getFullPathName().equalsIgnoreCase (candidate.getFullPathName()))
                return expected;
    }

    if (configured.existsAsFile())
        return configured.getFileName().equalsIgnoreCase (expected.getFileName()) ? configured : expected;

    if (! configured.isDirectory())
        return expected;

    std::set<juce::String> visited;
    juce::Array<juce::File> found;
    collectMatches (configured, expected.getFileName(), 0, visited, found);

    if (found.isEmpty())
        return expected;

    // The order in which a folder lists its children is not fixed, so sorting makes the same file
    // win on each call when several match.
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName() < b.getFullPathName(); });
    return found.getFirst();
}

juce::String installedLibraryVersion (const juce::File& file)
{
    static VersionCache cache;

    if (! file.existsAsFile())
        return {};

    // The stamp is taken before the header is read. If the file is replaced in between, the new
    // version is stored under the old stamp, and the next call sees a different stamp and reads
    // again.
    const auto stamp = library::statStamp (file);
    const auto key = juce::String (stamp.size) + ":" + juce::String (stamp.modificationTimeMs);
    const auto path = file.getFullPathName();
    {
        const std::lock_guard<std::mutex> guard (cache.lock);
        const auto hit = cache.byPath.find (path);

        if (stamp.ok && hit != cache.byPath.end() && hit->second.first == key)
            return hit->second.second;
    }

    auto version = readReleaseVersion (file);

    if (stamp.ok)
    {
        const std::lock_guard<std::mutex> guard (cache.lock);

        // Clearing the whole map keeps it to at most 17 paths. The cost is one more header read
        // for each file still in use.
        if (cache.byPath.size() > 16)
            cache.byPath.clear();

        cache.byPath[path] = { key, version };
    }

    return version;
}

juce::String installedLibraryVersionLabel (const juce::File& file)
{
    // installedLibraryVersion returns an empty string both for a missing file and for an
    // unversioned one, so the missing file is told apart first.
    if (! file.existsAsFile())
        return "Not installed";

    const auto version = installedLibraryVersion (file);
    return version.isNotEmpty() ? version : juce::String ("Unknown (unversioned library)");
}
} // namespace velmora::releases
