#include "settings/library/LibraryMetadata.h"

#include "library/LeadingInteger.h"
#include "library/LibraryFileAccess.h"
#include "library/PlatformPaths.h"
#include "library/SfzLibraryArchive.h"
#include "settings/library/LibraryMetadataElement.h"
#include "settings/library/LibraryPaths.h"
#include "settings/store/SettingsPaths.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>

namespace velmora::library_settings
{
namespace
{
using library::LibraryFileAccess;
using library::SfzLibraryArchive;
using library::platform_paths::samePath;

bool isArchiveFile (const juce::File& file)
{
    return file.existsAsFile() && file.hasFileExtension (".sfzlib");
}

/** The metadata files one load has parsed, by path: the user library's own file is needed by the root
    pass, the choice of the user file and the carry-over check, and is parsed once for all of them. */
class MetadataReads
{
public:
    const juce::XmlElement* read (const juce::File& file)
    {
        auto [it, isNew] = parsed.try_emplace (file.getFullPathName());

        if (isNew)
            it->second = readMetadataFile (file);

        return it->second.get();
    }

    /** The folder's in-folder file when it counts as its user metadata file, else an empty File. */
    juce::File portableFile (const juce::File& library)
    {
        if (library.getFullPathName().isEmpty() || ! library.isDirectory())
            return {};

        const auto file = library.getChildFile (metadataFileName);
        const auto* root = read (file);
        return root != nullptr && isPortableMetadataRoot (*root) ? file : juce::File();
    }

    juce::File metadataFile (const juce::File& library, const juce::String& libraryId)
    {
        if (const auto inFolder = portableFile (library); inFolder.getFullPathName().isNotEmpty())
            return inFolder;

        if (isArchiveFile (library))
        {
            const auto archive = SfzLibraryArchive::open (library);
            return overrideFileForKey (archive != nullptr ? archive->getLibraryId() : library.getFullPathName());
        }

        return overrideFileForKey (libraryId.isNotEmpty() ? "library-id:" + libraryId : library.getFullPathName());
    }

private:
    std::map<juce::String, std::unique_ptr<juce::XmlElement>> parsed;
};

/** The user file of the library's old location with its paths made to serve the new folder: relative
    paths apply as they are, paths into the factory folder become "@factory/" ones. */
void rewriteForMovedLibrary (juce::XmlElement& element, const LibrarySettings& settings,
                             const LibraryPathForms& oldForms, const LibraryPathForms& newForms)
{
    for (const auto* name : { "path", "startupPatch" })
    {
        const auto value = element.getStringAttribute (name);

        if (value.isEmpty())
            continue;

        const auto resolved = oldForms.resolve (value);

        if (settings.factoryPath.getFullPathName().isNotEmpty() && resolved.isAChildOf (settings.factoryPath))
            element.setAttribute (name, newForms.storedForm (resolved));
        else if (value.startsWithIgnoreCase ("Library.sfzlib/") || value.startsWithIgnoreCase ("DEMO Library.sfzlib/"))
            element.setAttribute (name, "@factory/" + value);
    }

    for (auto* child : element.getChildIterator())
        rewriteForMovedLibrary (*child, settings, oldForms, newForms);
}

const juce::XmlElement* firstChild (const juce::XmlElement& parent, const char* tag)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

/** Adds the names not yet in the list, comparing ignoring case; the first spelling stays. */
class CategoryNames
{
public:
    explicit CategoryNames (std::vector<juce::String>& namesToExtend) : names (namesToExtend)
    {
        for (const auto& name : names)
            seen.insert (name.toLowerCase());
    }

    void add (const juce::String& name)
    {
        if (seen.insert (name.toLowerCase()).second)
            names.push_back (name);
    }

private:
    std::vector<juce::String>& names;
    std::unordered_set<juce::String> seen;
};

/** The element as a user file's: without its factory entries. Copies only when there is a factory
    folder to strip. */
const juce::XmlElement& userPartOf (const LibrarySettings& settings, const juce::XmlElement& element,
                                    std::optional<juce::XmlElement>& storage)
{
    if (settings.factoryPath.getFullPathName().isEmpty())
        return element;

    return storage.emplace (userMetadata (settings, element));
}

/** Sets every entry of the source in the target, replacing entries of the same key. The source is in
    key order, so each insertion starts from where the last one went. */
template <typename Map>
void assignAll (Map& target, const Map& source)
{
    if (target.empty())
    {
        target = source;
        return;
    }

    auto hint = target.begin();

    for (const auto& [key, value] : source)
        hint = std::next (target.insert_or_assign (hint, key, value));
}

/** What the merge of the roots keeps of the user library's own file when it read it, so the user pass
    over the same file need not read it again. */
struct RootRead
{
    const juce::XmlElement* element = nullptr;
    LibrarySettings settings;
};

/** Step one of the merge: the metadata every library root carries, factory roots first. */
void mergeRootMetadata (LibrarySettings& settings, const juce::File& root, MetadataReads& reads,
                        std::unordered_set<juce::String>& orderKeys, CategoryNames& categoryNames,
                        std::optional<RootRead>& userLibraryRead)
{
    const auto* element = reads.read (root.getChildFile (metadataFileName));

    if (element == nullptr)
        return;

    const bool isUserLibrary = samePath (root.getFullPathName(), settings.path.getFullPathName());
    LibrarySettings rootSettings;
    rootSettings.path = root;

    if (isUserLibrary)
        rootSettings.factoryPath = settings.factoryPath;

    std::optional<juce::XmlElement> stripped;
    loadLibraryMetadataInto (rootSettings,
                             isFactoryPatch (settings, root) ? *element : userPartOf (settings, *element, stripped));

    assignAll (settings.categoryByFile, rootSettings.categoryByFile);
    assignAll (settings.programChanges, rootSettings.programChanges);

    for (const auto& name : rootSettings.categoryOrder)
        categoryNames.add (name);

    const LibraryPathForms rootForms (rootSettings.path, rootSettings.factoryPath);
    const LibraryPathForms forms (settings.path, settings.factoryPath);

    // In the user library folder itself, without a factory folder, a plain key names the same file in
    // both forms and comes back as it is; the round trip below is for every other case.
    const bool plainKeysStay = isUserLibrary && settings.factoryPath.getFullPathName().isEmpty() && root.isDirectory();

    for (const auto& key : rootSettings.manualOrder)
    {
        if (plainKeysStay && isPlainRelativePath (key.substring (1)))
        {
            if (orderKeys.insert (key).second)
                settings.manualOrder.push_back (key);

            continue;
        }

        const auto file = rootForms.resolve (rootForms.orderKey (key).trimCharactersAtStart ("/"));
        auto reformed = "/" + forms.storedForm (file);

        if (orderKeys.insert (reformed).second)
            settings.manualOrder.push_back (std::move (reformed));
    }

    if (rootSettings.startupPatch.getFullPathName().isNotEmpty() &&
        (settings.startupPatch.getFullPathName().isEmpty() || isUserLibrary))
        settings.startupPatch = rootSettings.startupPatch;

    if (isUserLibrary && ! isFactoryPatch (settings, root))
        userLibraryRead.emplace (RootRead{ element, std::move (rootSettings) });
}

/** The user's file over what the roots gave: its files (the override scope) take its categories,
    program changes and order. userSettings is the user element read against the record's folders. */
void mergeUserMetadata (LibrarySettings& settings, const juce::XmlElement& user, LibrarySettings userSettings,
                        bool startupIsFactory)
{
    const LibraryPathForms forms (settings.path, settings.factoryPath);

    // The files the user's file covers: its scope, or, for files written before it had one, every
    // file it gives a category or a program change.
    std::vector<juce::String> scope;

    if (const auto* scopeElement = firstChild (user, "OverrideScope"))
    {
        for (const auto* file : scopeElement->getChildIterator())
            if (file->getTagName().equalsIgnoreCase ("File"))
                scope.push_back (forms.resolve (file->getStringAttribute ("path")).getFullPathName());
    }
    else
    {
        for (const auto& [file, category] : userSettings.categoryByFile)
            scope.push_back (file);
        for (const auto& [file, address] : userSettings.programChanges)
            scope.push_back (file);
    }

    std::vector<juce::String> userOrder;
    std::unordered_set<juce::String> userOrderKeys;

    for (const auto& key : userSettings.manualOrder)
        if (userOrderKeys.insert (key).second)
            userOrder.push_back (key);

    // Older files (before version 5, or without an order) did not list their order, so every file
    // they cover takes the user's settings alone.
    const bool scopeReplacesAll = ! user.hasAttribute ("version") ||
                                  library::readLeadingInteger (user.getStringAttribute ("version")) < 5 ||
                                  firstChild (user, "Order") == nullptr;

    std::unordered_set<juce::String> inScope (settings.overrideScope.begin(), settings.overrideScope.end());

    for (const auto& path : scope)
    {
        if (path.isNotEmpty() && inScope.insert (path).second)
            settings.overrideScope.push_back (path);

        if (scopeReplacesAll || userOrderKeys.count (forms.orderKey (path)) > 0 ||
            userSettings.categoryByFile.count (path) > 0 || userSettings.programChanges.count (path) > 0)
        {
            settings.categoryByFile.erase (path);
            settings.programChanges.erase (path);
        }
    }

    assignAll (settings.categoryByFile, userSettings.categoryByFile);
    assignAll (settings.programChanges, userSettings.programChanges);

    // Keys both orders hold keep the earlier positions but take the user's sequence; keys only the user
    // has follow at the end.
    size_t nextUserKey = 0;

    for (auto& key : settings.manualOrder)
        if (nextUserKey < userOrder.size() && userOrderKeys.count (key) > 0)
            key = userOrder[nextUserKey++];

    settings.manualOrder.insert (settings.manualOrder.end(), userOrder.begin() + (std::ptrdiff_t) nextUserKey,
                                 userOrder.end());

    std::vector<juce::String> names;
    CategoryNames categoryNames (names);

    for (const auto& name : settings.categoryOrder)
        categoryNames.add (name);
    for (const auto& name : userSettings.categoryOrder)
        categoryNames.add (name);

    settings.categoryOrder = std::move (names);

    if (! startupIsFactory && (userSettings.startupPatch.getFullPathName().isNotEmpty() ||
                               ! isFactoryPatch (settings, settings.startupPatch)))
        settings.startupPatch = userSettings.startupPatch;
}
} // namespace

juce::File overrideFileForKey (const juce::String& key)
{
    juce::uint64 hash = 0;

    for (auto p = key.getCharPointer(); ! p.isEmpty();)
        hash = hash * 101u + (juce::uint64) p.getAndAdvance();

    const auto folder = settings_paths::getVelmoraDirectory();
    folder.createDirectory();
    return folder.getChildFile ("LibraryOverrides")
        .getChildFile (juce::String::toHexString ((juce::int64) hash) + ".xml");
}

juce::File getLibraryMetadataFile (const juce::File& library)
{
    return MetadataReads().metadataFile (library, {});
}

juce::File getLibraryMetadataFile (const LibrarySettings& settings)
{
    return MetadataReads().metadataFile (settings.path, settings.libraryId);
}

LibrarySettings loadMetadata (LibrarySettings settings)
{
    settings.startupPatch = juce::File();
    settings.categoryByFile.clear();
    settings.categoryOrder.clear();
    settings.programChanges.clear();
    settings.manualOrder.clear();
    settings.overrideScope.clear();
    settings.metadataLoaded = true;

    // Before this load's carry-over or any save writes a new one.
    settings.metadataNotice = setDamagedUserMetadataAside (settings.path);

    std::set<juce::String> archivePaths; // code-point order

    for (const auto& file : libraryFiles (settings, "*.sfz"))
    {
        settings.overrideScope.push_back (file.getFullPathName());
        juce::File archive;
        juce::String entry;

        if (SfzLibraryArchive::splitEntryPath (file, archive, entry))
            archivePaths.insert (archive.getFullPathName());
    }

    MetadataReads reads;
    std::unordered_set<juce::String> orderKeys;
    CategoryNames categoryNames (settings.categoryOrder);
    std::optional<RootRead> userLibraryRead;

    for (const auto& base : { settings.factoryPath, settings.path })
    {
        if (base.getFullPathName().isEmpty())
            continue;

        mergeRootMetadata (settings, base, reads, orderKeys, categoryNames, userLibraryRead);

        for (const auto& archive : archivePaths)
            if (const juce::File archiveFile (archive); archiveFile.isAChildOf (base))
                mergeRootMetadata (settings, archiveFile, reads, orderKeys, categoryNames, userLibraryRead);
    }

    const bool hadPortableFile = reads.portableFile (settings.path).getFullPathName().isNotEmpty();
    auto userFile = reads.metadataFile (settings.path, settings.libraryId);
    bool isCarriedOver = false;

    if (! userFile.existsAsFile())
    {
        if (settings.previousPath.getFullPathName().isNotEmpty())
        {
            auto previous = reads.metadataFile (settings.previousPath, settings.previousLibraryId);
            if (! previous.existsAsFile())
                previous = reads.metadataFile (settings.previousPath, {});

            if (previous.existsAsFile())
            {
                userFile = previous;
                isCarriedOver = true;
            }
        }

        if (! isCarriedOver)
            userFile = reads.metadataFile (settings.path, {});
    }

    settings.libraryFingerprint = computeLibraryFingerprint (settings.path);

    const auto* parsed = reads.read (userFile);

    if (parsed == nullptr)
        return settings;

    const juce::XmlElement* element = parsed;
    std::optional<juce::XmlElement> rewritten;
    const LibraryPathForms forms (settings.path, settings.factoryPath);

    if (isCarriedOver)
    {
        element = &rewritten.emplace (*parsed);
        rewriteForMovedLibrary (*rewritten, settings, LibraryPathForms (settings.previousPath, {}), forms);
    }

    const bool startupIsFactory =
        isFactoryPatch (settings, forms.resolve (element->getStringAttribute ("startupPatch")));
    std::optional<juce::XmlElement> stripped;
    const auto& user = userPartOf (settings, *element, stripped);

    // The library folder's own file was read as the folder's metadata already, the same way.
    LibrarySettings userSettings;

    if (userLibraryRead.has_value() && userLibraryRead->element == parsed && ! isCarriedOver)
    {
        userSettings = std::move (userLibraryRead->settings);
    }
    else
    {
        userSettings.path = settings.path;
        userSettings.factoryPath = settings.factoryPath;
        loadLibraryMetadataInto (userSettings, user);
    }

    if (firstChild (user, "OverrideScope") == nullptr && settings.factoryPath.getFullPathName().isEmpty())
    {
        settings.startupPatch = userSettings.startupPatch;
        settings.categoryByFile = std::move (userSettings.categoryByFile);
        settings.categoryOrder = std::move (userSettings.categoryOrder);
        settings.manualOrder = std::move (userSettings.manualOrder);
        settings.programChanges = std::move (userSettings.programChanges);
    }
    else
    {
        mergeUserMetadata (settings, user, std::move (userSettings), startupIsFactory);
    }

    if (! hadPortableFile && settings.path.isDirectory())
        writeUserMetadata (settings, makeMetadataXml (settings), UserMetadataWrite::onlyWithoutValidFile);

    return settings;
}
} // namespace velmora::library_settings
