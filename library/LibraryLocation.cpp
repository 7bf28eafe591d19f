#include "library/LibraryLocation.h"

#include "library/FileStamp.h"
#include "library/LeadingInteger.h"
#include "library/PlatformPaths.h"
#include "library/SafeXml.h"

namespace brevont::library_location
{
namespace
{
namespace platform_paths = velmora::library::platform_paths;

constexpr const char* factoryElement = "BrevontLibraryLocation";
constexpr const char* userElement = "BrevontUserLibraryLocation";

// Location files written by older installers pointed the factory library at the user's folders;
// from version 3 on such a path is meant as written.
constexpr int lastMigratingVersion = 2;

// A location file is one short element; anything far larger is not one.
constexpr juce::int64 maxLocationFileBytes = 64 * 1024;

juce::File baseOrMakerFolder (const juce::File& base)
{
    return base.getFullPathName().isEmpty() ? platform_paths::makerFolder() : base;
}

bool isOldUserDefault (const juce::File& root)
{
    const auto userRoot = defaultUserRoot();
    const auto path = root.getFullPathName();

    for (const auto& old : { userRoot, userRoot.getSiblingFile ("Library"), userRoot.getChildFile ("Library") })
        if (platform_paths::samePath (path, old.getFullPathName()))
            return true;

    return false;
}
} // namespace

juce::File locationFile (juce::File base)
{
    return baseOrMakerFolder (base).getChildFile ("Library/location.xml");
}

juce::File userLocationFile (juce::File base)
{
    return baseOrMakerFolder (base).getChildFile ("Library/user-location.xml");
}

juce::File defaultRoot()
{
    return platform_paths::makerFolder().getChildFile ("Velmora");
}

juce::File defaultUserRoot()
{
    return platform_paths::documentsFolder().getChildFile ("Brevont Audio/Velmora");
}

juce::File configuredRoot (const juce::File& file, bool isFactory, LocationCache& cache)
{
    const juce::ScopedLock scopedLock (cache.lock);

    const auto stamp = velmora::library::statStamp (file);
    const auto revision = locationRevision().load (std::memory_order_acquire);

    // The cache key follows the platform's case rule: exact on Linux.
    if (platform_paths::samePath (cache.file.getFullPathName(), file.getFullPathName()) &&
        cache.modificationTimeMs == stamp.modificationTimeMs && cache.sizeBytes == stamp.size &&
        cache.revision == revision)
        return cache.root;

    cache.file = file;
    cache.modificationTimeMs = stamp.modificationTimeMs;
    cache.sizeBytes = stamp.size;
    cache.revision = revision;
    cache.root = isFactory ? defaultRoot() : defaultUserRoot();

    // The file is outside input read at every start: through the guarded parser, from its text alone.
    juce::String text;
    const auto element = velmora::library::SafeXml::readFileText (file, text, maxLocationFileBytes)
                             ? velmora::library::SafeXml::parse (text)
                             : nullptr;

    if (element == nullptr || ! element->getTagName().equalsIgnoreCase (isFactory ? factoryElement : userElement))
        return cache.root;

    const auto path = element->getStringAttribute ("path").trim();

    if (! path.startsWithChar ('~') && ! path.startsWithChar ('/'))
        return cache.root;

    // A "~" that names no user would leave the root relative: the default stays.
    const auto root = platform_paths::fileOfFullPath (path);

    if (root == juce::File())
        return cache.root;

    cache.root = root;

    if (! isFactory)
        return cache.root;

    if (element->hasAttribute ("version") &&
        velmora::library::readLeadingInteger (element->getStringAttribute ("version")) > lastMigratingVersion)
        return cache.root;

    if (isOldUserDefault (cache.root))
        cache.root = defaultRoot();

    return cache.root;
}

juce::File getRoot (juce::File base)
{
    static LocationCache cache;
    return configuredRoot (locationFile (base), true, cache);
}

juce::File getUserRoot (juce::File base)
{
    static LocationCache cache;
    return configuredRoot (userLocationFile (base), false, cache);
}

std::atomic<juce::uint32>& locationRevision()
{
    static std::atomic<juce::uint32> revision{ 0 };
    return revision;
}
} // namespace brevont::library_location
