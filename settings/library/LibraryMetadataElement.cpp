/*
 * Turns metadata XML into a LibrarySettings record and back, and looks after the file that holds
 * it in the library folder. On the way in, file text becomes an element only if it parses under
 * the expected root tag, and the element's paths are then resolved against the record's library
 * and factory folders, which must be set beforehand. On the way out, a record becomes an element,
 * loses its factory entries, is stamped with the record's identity and goes to disk under a lock.
 * The same read test decides on both ways whether an existing file counts as damaged, in which
 * case it is moved aside.
 */
#include "settings/library/LibraryMetadataElement.h"

#include "library/LeadingInteger.h"
#include "library/LibraryFileAccess.h"
#include "library/PlatformPaths.h"
#include "library/SafeXml.h"
#include "settings/library/LibraryPaths.h"
#include "settings/store/SettingsFile.h"

#include <unordered_set>
#include <vector>

namespace velmora::library_settings
{
namespace
{
using library::platform_paths::fileOfFullPath;

constexpr const char* rootTag = "VelmoraLibrary";
// Serves both as the version stamped on written files and as the lowest one accepted as a user
// metadata file. Raising it would make existing version 6 files stop counting as valid, so a
// carry-over would write over them.
constexpr int portableVersion = 6;

const juce::XmlElement* firstChild (const juce::XmlElement& parent, const char* tag)
{
    for (const auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;

    return nullptr;
}

bool isTag (const juce::XmlElement& element, const char* tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

/** Appends many children in linear time: XmlElement::addChildElement walks the whole list each time. */
class ChildAppender
{
public:
    // Keeps only a reference, so the parent must outlive the appender. The parent does not show
    // the added children until the appender is destroyed.
    explicit ChildAppender (juce::XmlElement& parentElement) : parent (parentElement) {}

    ~ChildAppender()
    {
        // Prepending from last to first restores the order of adding: for a, b, c it puts in c,
        // then b, then a. Children the parent already had end up behind the new ones.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            parent.prependChildElement (*it);
    }

    // A copy would attach the same raw pointers to the parent a second time.
    ChildAppender (const ChildAppender&) = delete;
    ChildAppender& operator= (const ChildAppender&) = delete;

    // The reference stays valid while more children are added, since the vector moves only
    // pointers when it grows.
    juce::XmlElement& add (const char* tag)
    {
        children.push_back (new juce::XmlElement (tag));
        return *children.back();
    }

    // Takes ownership: the parent deletes the child once it is attached.
    void add (juce::XmlElement* child) { children.push_back (child); }

private:
    juce::XmlElement& parent;
    std::vector<juce::XmlElement*> children;
};

/** Takes every child out of the element, in order, leaving it childless (owned by the caller). */
std::vector<std::unique_ptr<juce::XmlElement>> detachChildren (juce::XmlElement& element)
{
    std::vector<std::unique_ptr<juce::XmlElement>> children;

    while (auto* first = element.getFirstChildElement())
    {
        // Passing false leaves the element undeleted, so the unique_ptr on the next line becomes
        // its only owner.
        element.removeChildElement (first, false); // the head: found at once
        children.emplace_back (first);
    }

    return children;
}

// Works depth first by emptying the element and putting back only what stays. Entries that are not
// released into the appender are freed with the local vector.
void removeFactoryEntries (juce::XmlElement& element, const LibrarySettings& settings, const LibraryPathForms& forms)
{
    auto children = detachChildren (element);
    ChildAppender kept (element);

    for (auto& child : children)
    {
        if (isTag (*child, "File"))
        {
            if (! isFactoryPatch (settings, forms.resolve (child->getStringAttribute ("path"))))
                kept.add (child.release());

            continue;
        }

        // Remembered before the recursion so that only a category emptied by the stripping is
        // dropped. One that held a single factory file goes, while one that was already empty
        // stays.
        const bool hadChildren = child->getFirstChildElement() != nullptr;
        // The nested appender is destroyed when this call returns, so the child already holds its
        // final children for the test below.
        removeFactoryEntries (*child, settings, forms);

        if (! (isTag (*child, "Category") && hadChildren && child->getFirstChildElement() == nullptr))
            kept.add (child.release());
    }
}

// Covers the element and its descendants at every depth. The hasAttribute test keeps elements
// without these attributes from gaining them.
void restorePaths (juce::XmlElement& element, const LibraryPathForms& forms)
{
    for (const auto* name : { "path", "startupPatch" })
        if (element.hasAttribute (name))
            element.setAttribute (name, forms.storedForm (forms.resolve (element.getStringAttribute (name))));

    for (auto* child : element.getChildIterator())
        restorePaths (*child, forms);
}

} // namespace

std::unique_ptr<juce::XmlElement> parseMetadataText (const juce::String& text)
{
    return settings_file::parse (text, rootTag);
}

std::unique_ptr<juce::XmlElement> readMetadataFile (const juce::File& file)
{
    juce::String text;

    // An entry's path leads into an archive rather than to a file on disk, so it must be told
    // apart before the existsAsFile test, which would reject it.
    if (library::LibraryFileAccess::isArchiveEntry (file))
        text = library::LibraryFileAccess::readText (file); // entries are capped at 64 MiB there
    else if (! file.existsAsFile() || ! library::SafeXml::readFileText (file, text, maxMetadataFileBytes))
        return nullptr;

    return parseMetadataText (text);
}

juce::File portableUserMetadataFile (const juce::File& library)
{
    if (library.getFullPathName().isEmpty() || ! library.isDirectory())
        return {};

    const auto file = library.getChildFile (metadataFileName);
    const auto root = readMetadataFile (file);
    return root != nullptr && isPortableMetadataRoot (*root) ? file : juce::File();
}

bool isPortableMetadataRoot (const juce::XmlElement& root)
{
    return root.hasAttribute ("version") &&
           library::readLeadingInteger (root.getStringAttribute ("version")) >= portableVersion;
}

// Leaves the record's overrideScope alone; the merge of the user's file reads that section from
// the element itself.
void loadLibraryMetadataInto (LibrarySettings& settings, const juce::XmlElement& element)
{
    const LibraryPathForms forms (settings.path, settings.factoryPath);

    settings.startupPatch = forms.resolve (element.getStringAttribute ("startupPatch"));

    settings.categoryByFile.clear();
    settings.categoryOrder.clear();
    const auto* categories = firstChild (element, "Categories");
    const char* categoryTag = "Category";

    // The older section is used only when there is no "Categories" at all; an empty "Categories"
    // still hides "Banks". The child tag switches along with it, so a "Category" inside "Banks" is
    // ignored.
    if (categories == nullptr && (categories = firstChild (element, "Banks")) != nullptr)
        categoryTag = "Bank";

    if (categories != nullptr)
    {
        for (const auto* category : categories->getChildIterator())
        {
            const auto name = category->getStringAttribute ("name").trim();

            if (! isTag (*category, categoryTag) || name.isEmpty())
                continue;

            // Added before its files are read, so a category without files keeps its place. A name
            // that occurs twice is listed twice.
            settings.categoryOrder.push_back (name);

            // The last mention wins: a file listed under "Bass" and later under "Pads" ends up in
            // "Pads".
            for (const auto* file : category->getChildIterator())
                if (isTag (*file, "File"))
                    if (const auto resolved = forms.resolve (file->getStringAttribute ("path"));
                        resolved.getFullPathName().isNotEmpty())
                        settings.categoryByFile[resolved.getFullPathName()] = name;
        }
    }

    settings.manualOrder.clear();

    // Repeated keys are kept here; the merge of the user's file drops them.
    if (const auto* order = firstChild (element, "Order"))
        for (const auto* file : order->getChildIterator())
            if (isTag (*file, "File"))
                if (auto key = forms.orderKey (file->getStringAttribute ("path")); key.isNotEmpty())
                    settings.manualOrder.push_back (std::move (key));

    settings.programChanges.clear();

    if (const auto* changes = firstChild (element, "ProgramChanges"))
    {
        for (const auto* file : changes->getChildIterator())
        {
            // Only "program" is required. Missing bank attributes are read as empty text, and
            // isValid decides on the resulting address.
            if (! isTag (*file, "File") || ! file->hasAttribute ("program"))
                continue;

            const ProgramChangeAddress address{ library::readLeadingInteger (file->getStringAttribute ("bankMsb")),
                                                library::readLeadingInteger (file->getStringAttribute ("bankLsb")),
                                                library::readLeadingInteger (file->getStringAttribute ("program")) };

            if (! address.isValid())
                continue;

            if (const auto resolved = forms.resolve (file->getStringAttribute ("path"));
                resolved.getFullPathName().isNotEmpty())
                settings.programChanges[resolved.getFullPathName()] = address;
        }
    }
}

juce::XmlElement userMetadata (const LibrarySettings& settings, const juce::XmlElement& element)
{
    juce::XmlElement copy (element);

    if (settings.factoryPath.getFullPathName().isEmpty())
        return copy;

    const LibraryPathForms forms (settings.path, settings.factoryPath);
    removeFactoryEntries (copy, settings, forms);

    // The pass above looks only at "File" elements, so the root's startup patch needs its own
    // test.
    if (copy.hasAttribute ("startupPatch") &&
        isFactoryPatch (settings, forms.resolve (copy.getStringAttribute ("startupPatch"))))
        copy.removeAttribute ("startupPatch");

    return copy;
}

juce::XmlElement makeMetadataXml (const LibrarySettings& settings)
{
    const LibraryPathForms forms (settings.path, settings.factoryPath);
    juce::XmlElement root (rootTag);
    root.setAttribute ("version", juce::String (portableVersion));

    if (settings.libraryId.isNotEmpty())
        root.setAttribute ("libraryId", settings.libraryId);

    if (settings.libraryFingerprint.isNotEmpty())
        root.setAttribute ("libraryFingerprint", settings.libraryFingerprint);

    if (settings.startupPatch.getFullPathName().isNotEmpty())
        root.setAttribute ("startupPatch", forms.storedForm (settings.startupPatch));

    {
        // The block closes before the return so that root already has its sections when it is
        // handed back.
        ChildAppender sections (root); // attaches the sections when it goes
        {
            // Each of the four sections is written even when it is empty. The merge takes a file
            // without "OverrideScope" or "Order" for an older one and lets it replace more of the
            // other metadata.
            ChildAppender files (sections.add ("OverrideScope"));

            for (const auto& path : settings.overrideScope)
                files.add ("File").setAttribute ("path", forms.storedForm (fileOfFullPath (path)));
        }
        {
            ChildAppender categories (sections.add ("Categories"));

            for (const auto& group : groupFilesByOrderedCategory (settings))
            {
                auto& category = categories.add ("Category");
                category.setAttribute ("name", group.name);
                ChildAppender files (category);

                for (const auto& path : group.files)
                    files.add ("File").setAttribute ("path", forms.storedForm (fileOfFullPath (path)));
            }
        }
        {
            ChildAppender files (sections.add ("Order"));

            // Written without the leading slash that order keys carry: a key that orderKey gives
            // as "/Bass/Sub.sfz" is stored as "Bass/Sub.sfz". Loading passes it through orderKey
            // again.
            for (const auto& key : settings.manualOrder)
                if (key.isNotEmpty())
                    files.add ("File").setAttribute ("path", forms.orderKey (key).trimCharactersAtStart ("/"));
        }
        {
            ChildAppender files (sections.add ("ProgramChanges"));

            for (const auto& [path, address] : settings.programChanges)
            {
                // Loading would skip such an entry anyway.
                if (path.isEmpty() || ! address.isValid())
                    continue;

                auto& file = files.add ("File");
                file.setAttribute ("path", forms.storedForm (fileOfFullPath (path)));
                file.setAttribute ("bankMsb", address.bankMsb);
                file.setAttribute ("bankLsb", address.bankLsb);
                file.setAttribute ("program", address.program);
            }
        }
    }

    return root;
}

bool writeUserMetadata (const LibrarySettings& settings, const juce::XmlElement& element, UserMetadataWrite mode)
{
    const auto& folder = settings.path;

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory() || isFactoryPatch (settings, folder))
        return false;

    auto user = userMetadata (settings, element);
    user.setAttribute ("version", juce::String (portableVersion));
    // Overwrites whatever identity the element came with, even by an empty one, so the file
    // describes the library it is written into.
    user.setAttribute ("libraryId", settings.libraryId);
    user.setAttribute ("libraryFingerprint", settings.libraryFingerprint);
    restorePaths (user, LibraryPathForms (folder, settings.factoryPath));

    // The browser's carry-over runs on its scan thread; checking again under the lock keeps it from
    // replacing what a save (here or in another instance) wrote since the scan began.
    const auto file = folder.getChildFile (metadataFileName);
    // Held until the function returns, so the validity check, the moving aside and the write form
    // one step for others that take this lock.
    const settings_file::ScopedLock lock (file);

    // A file that parses but has a version below 6 does not stop a carry-over, and it is replaced
    // without being moved aside.
    if (mode == UserMetadataWrite::onlyWithoutValidFile &&
        portableUserMetadataFile (folder).getFullPathName().isNotEmpty())
        return false;

    // What cannot be read is kept, never written over.
    if (file.exists() && readMetadataFile (file) == nullptr && ! settings_file::moveAside (file))
        return false;

    return settings_file::write (file, user);
}

juce::String setDamagedUserMetadataAside (const juce::File& library)
{
    if (library.getFullPathName().isEmpty() || ! library.isDirectory())
        return {};

    const auto file = library.getChildFile (metadataFileName);
    // This first look takes no lock, so a missing or readable file costs none. Using exists rather
    // than existsAsFile means a folder of this name also counts as damaged, while a readable file
    // of an older version does not.
    if (! file.exists() || readMetadataFile (file) != nullptr)
        return {};

    const settings_file::ScopedLock lock (file);
    // Tested again because another holder of the lock may have written or moved the file since the
    // first look; without this a good new file could be moved aside.
    if (! file.exists() || readMetadataFile (file) != nullptr)
        return {};

    if (! settings_file::moveAside (file))
        return "The library's metadata file " + file.getFullPathName()
               + " cannot be read and could not be moved aside: categories and order are not saved.";

    return "The library's metadata file " + file.getFullPathName()
           + " could not be read: it was kept as a \".corrupt\" copy beside it, and the library's categories "
             "and order start empty.";
}
} // namespace velmora::library_settings
