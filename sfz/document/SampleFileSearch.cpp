#include "sfz/document/SampleFileSearch.h"

#include "library/PlatformPaths.h"
#include "sfz/document/SfzBuiltInSample.h"
#include "sfz/document/SfzValueParsers.h"

namespace velmora::sfz
{
namespace
{
// The folder a default path beginning with "/" names, when it exists on disk; empty otherwise.
juce::File absoluteDefaultFolder (const juce::String& defaultPath)
{
    const auto path = normaliseSfzPath (defaultPath);
    if (! path.startsWithChar ('/'))
        return {};

    const auto folder = library::platform_paths::fileOfFullPath (path);
    return folder.isDirectory() ? folder : juce::File();
}

juce::String withoutTrailingSeparators (const juce::String& path)
{
    return path.trimCharactersAtEnd ("/");
}
} // namespace

SampleFileSearch::SampleFileSearch (const juce::File& sfzFile, const juce::String& defaultPath)
    : sfzFolder (sfzFile.getParentDirectory()), absoluteFolder (absoluteDefaultFolder (defaultPath))
{
    // A default path that names an existing folder from the root is that folder, as other players read
    // it; any other is a folder beside the SFZ file, however many slashes it starts with.
    if (absoluteFolder == juce::File())
    {
        defaultRelative = withoutTrailingSeparators (trimLeadingPathSeparators (defaultPath));
        defaultFolderPrefix = defaultRelative + "/";

        // Two paths that each join as text give one path that does: the folder's path is then the
        // same prefix of every candidate in it.
        if (sfzFolder.getFullPathName().startsWithChar ('/') && library::platform_paths::joinsAsText (defaultRelative))
            defaultFolder = library::platform_paths::childFile (sfzFolder, defaultRelative);
    }
}

/** A path relative to the SFZ file's folder. "./" and "../" are resolved by getChildFile; for an SFZ
    file inside an archive the candidate is another entry of the same archive (or a file beside it
    when "../" climbs past the archive's root). */
juce::File SampleFileSearch::candidateBesideSfz (const juce::String& relative) const
{
    return library::platform_paths::childFile (sfzFolder, relative.trimCharactersAtStart ("/"));
}

juce::File SampleFileSearch::candidateInDefaultFolder (const juce::String& relative) const
{
    if (absoluteFolder != juce::File())
        return library::platform_paths::childFile (absoluteFolder, relative);

    // The two relative paths joined by one "/".
    const auto right = relative.trimCharactersAtStart ("/");
    if (defaultFolder != juce::File() && library::platform_paths::joinsAsText (right))
        return library::platform_paths::childFile (defaultFolder, right);

    if (defaultRelative.isEmpty() || right.isEmpty())
        return candidateBesideSfz (defaultRelative.isEmpty() ? right : defaultRelative);

    return candidateBesideSfz (defaultRelative + "/" + right);
}

juce::File SampleFileSearch::find (const juce::String& path, SampleFileCaseMatcher* matcher,
                                   library::LibraryFileAccess::FileStatus* status,
                                   library::LibraryFileAccess::FolderStatusReader* reader) const
{
    if (status != nullptr)
        *status = {};

    // A built-in wave names no file, and no file of its name is looked for.
    if (path.trim().isEmpty() || builtInSampleOf (path))
        return {};

    // A "~" that names no user would stay a relative path (whose parents never end): no file.
    if (path.startsWithChar ('/') || path.startsWithChar ('~'))
        return library::platform_paths::fileOfFullPath (path);

    const auto& rel = path; // normalised and not from the root: no leading "/"

    const auto hasDefaultFolder = absoluteFolder != juce::File() || defaultRelative.isNotEmpty();
    const auto isDefaultPathIncluded = defaultRelative.isNotEmpty() && (rel.equalsIgnoreCase (defaultRelative) ||
                                                                        rel.startsWithIgnoreCase (defaultFolderPrefix));
    const auto primary =
        hasDefaultFolder && ! isDefaultPathIncluded ? candidateInDefaultFolder (rel) : candidateBesideSfz (rel);

    if (auto found = findExistingAudioFileVariant (primary, matcher, status, reader); found != juce::File())
        return found;

    if (! hasDefaultFolder)
        return primary;

    // Libraries get reorganised: the sample may sit directly in the default folder, or the sample
    // path may already be complete without it.
    const auto fileName = rel.fromLastOccurrenceOf ("/", false, false);
    if (auto found = findExistingAudioFileVariant (candidateInDefaultFolder (fileName), matcher, status, reader);
        found != juce::File())
        return found;

    if (rel.containsChar ('/'))
        if (auto found = findExistingAudioFileVariant (candidateBesideSfz (rel), matcher, status, reader);
            found != juce::File())
            return found;

    return primary;
}
} // namespace velmora::sfz
