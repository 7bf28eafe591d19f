#include "sfz/document/SampleFileCaseMatcher.h"

#include "library/LibraryFileAccess.h"
#include "library/SfzLibraryArchive.h"

namespace velmora::sfz
{
namespace
{
std::string lowerKey (const juce::String& name)
{
    return name.toLowerCase().toStdString();
}
} // namespace

juce::File SampleFileCaseMatcher::findIgnoringCase (const juce::File& file)
{
    juce::File archive;
    juce::String entry;

    if (library::SfzLibraryArchive::splitEntryPath (file, archive, entry))
    {
        // An archive never holds two entries that differ only in case, and finds entries ignoring case.
        const auto archiveOnDisk = archive.existsAsFile() ? archive : findOnDisk (archive);
        if (archiveOnDisk == juce::File())
            return {};

        const juce::File candidate (archiveOnDisk.getFullPathName() + "/" + entry);
        return library::LibraryFileAccess::exists (candidate) ? candidate : juce::File();
    }

    return findOnDisk (file);
}

juce::File SampleFileCaseMatcher::findOnDisk (const juce::File& file)
{
    // The components below the deepest folder that exists as spelled are matched one by one.
    juce::StringArray unmatched{ file.getFileName() };
    auto folder = file.getParentDirectory();

    while (! isFolder (folder))
    {
        const auto parent = folder.getParentDirectory();
        if (parent == folder)
            return {};

        unmatched.insert (0, folder.getFileName());
        folder = parent;
    }

    for (const auto& component : unmatched)
    {
        const auto& listing = listingOf (folder);
        const auto found = listing.find (lowerKey (component));
        if (found == listing.end() || found->second.isEmpty())
            return {};

        folder = folder.getChildFile (found->second);
    }

    return folder.existsAsFile() ? folder : juce::File();
}

bool SampleFileCaseMatcher::isFolder (const juce::File& folder)
{
    const auto key = folder.getFullPathName().toStdString();
    if (const auto known = folderExists.find (key); known != folderExists.end())
        return known->second;

    return folderExists.emplace (key, folder.isDirectory()).first->second;
}

const SampleFileCaseMatcher::Listing& SampleFileCaseMatcher::listingOf (const juce::File& folder)
{
    const auto key = folder.getFullPathName().toStdString();
    if (const auto known = listings.find (key); known != listings.end())
        return known->second;

    Listing listing;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto name = entry.getFile().getFileName();
        const auto [position, isNew] = listing.emplace (lowerKey (name), name);
        if (! isNew)
            position->second = {};
    }

    return listings.emplace (key, std::move (listing)).first->second;
}
} // namespace velmora::sfz
