/*
 * Turns stored path texts into files that lie below a chosen root, giving an empty File for a text
 * it refuses. resolveStoredPath picks the root from the text's scheme, joins the rest to it and
 * checks containment twice: first on the path as spelled, then through canonicalChildOf on paths
 * whose symbolic links canonicalFileForContainment has replaced. The functions share no state, but
 * their answers depend on the links found on disk at the time.
 */
#include "library/StoredPaths.h"
#include "library/Utf8Text.h"

#include "library/PlatformPaths.h"

#include <cstring>
#include <utility>

namespace brevont::resources
{
namespace
{
namespace platform_paths = velmora::library::platform_paths;

// Each pass replaces one link, so links that point at each other end in an empty File after 64
// passes.
constexpr int maxLinkPasses = 64;
constexpr int schemeLength = 10; // "factory://", "library://" and "sfzuser://" alike
} // namespace

juce::File resolveStoredPath (const juce::String& storedText, const juce::File& base, const juce::File& factoryRoot,
                              const juce::File& libraryRoot, const juce::File& userRoot)
{
    auto path = storedText.trim().replaceCharacter ('\\', '/');

    // A text that is no valid UTF-8 (the bytes of a host's state are not checked) makes JUCE's path
    // functions disagree on where its separators lie: File::isAChildOf then climbs for ever.
    const auto* bytes = path.toRawUTF8();

    if (path.isEmpty() || ! velmora::library::isWellFormedUtf8 (bytes, std::strlen (bytes)))
        return {};

    auto root = base;
    const std::pair<const char*, const juce::File*> schemes[] = { { "factory://", &factoryRoot },
                                                                  { "library://", &libraryRoot },
                                                                  { "sfzuser://", &userRoot } };

    for (const auto& [scheme, schemeRoot] : schemes)
    {
        if (path.startsWithIgnoreCase (scheme))
        {
            root = *schemeRoot;
            path = path.substring (schemeLength);
            break;
        }
    }

    // Absolute paths, home paths, further schemes and drive letters are never accepted.
    if (path.isEmpty() || path.startsWithChar ('/') || path.startsWithChar ('~') || path.containsChar (':'))
        return {};

    if (root.getFullPathName().isEmpty())
        return {};

    const auto candidate = platform_paths::childFile (root, path);

    if (candidate == juce::File() || ! candidate.isAChildOf (root))
        return {};

    juce::File canonical;

    if (! canonicalChildOf (candidate, root, &canonical))
        return {};

    return canonical;
}

juce::File canonicalFileForContainment (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

    auto current = file;

    for (int pass = 0; pass < maxLinkPasses; ++pass)
    {
        juce::StringArray namesBelowLink; // deepest first
        auto level = current;

        // For /a/link/b/c, with link pointing to /d, this collects c, then b, and stops at link.
        // The rebuilt path is /d/b/c, which the next pass climbs afresh, since /d may itself be a
        // link or lie below one.
        while (! level.isSymbolicLink())
        {
            const auto parent = level.getParentDirectory();

            // The topmost folder is its own parent: the climb met no link, so current is
            // canonical.
            if (platform_paths::samePath (parent.getFullPathName(), level.getFullPathName()))
                return current;

            namesBelowLink.add (level.getFileName());
            level = parent;
        }

        const auto target = level.getLinkedTarget();

        if (target.getFullPathName().isEmpty() ||
            platform_paths::samePath (target.getFullPathName(), level.getFullPathName()))
            return {};

        current = target;

        for (int i = namesBelowLink.size(); --i >= 0;)
            current = platform_paths::childFile (current, namesBelowLink[i]);
    }

    return {};
}

bool canonicalChildOf (const juce::File& child, const juce::File& parent, juce::File* canonicalChild)
{
    const auto canonicalChildFile = canonicalFileForContainment (child);
    // The parent is resolved too, because a root reached through a link would otherwise not match
    // the child's canonical path.
    const auto canonicalParent = canonicalFileForContainment (parent);

    if (canonicalChildFile.getFullPathName().isEmpty() || canonicalParent.getFullPathName().isEmpty())
        return false;

    if (! canonicalChildFile.isAChildOf (canonicalParent))
        return false;

    if (canonicalChild != nullptr)
        *canonicalChild = canonicalChildFile;

    return true;
}
} // namespace brevont::resources
