/*
 * Reads the preload manifest into plain values and writes the status text that answers it. parse
 * starts from withDefaultRoots, replaces the roots the manifest speaks for, then takes the mode
 * and session, and collects programs only when a preload is wanted. In the other direction,
 * formatStatus builds its text from modeName and statusProgress. No state is shared between the
 * two directions.
 */
#include "engine/instrument/QuillonPreloadManifest.h"

#include "library/LibraryFileAccess.h"
#include "library/PlatformPaths.h"
#include "library/SafeJson.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
constexpr int versionWithBothRoots = 3;

/** A root the manifest names: only a path from the root or the home folder counts. */
juce::File rootFromText (const juce::String& text)
{
    return library::platform_paths::fileOfFullPath (text);
}

// JSON::toString adds the surrounding quotes and escapes quotes, backslashes and control
// characters, so any session text stays one valid JSON string.
juce::String quoted (const juce::String& text)
{
    return juce::JSON::toString (juce::var (text));
}
} // namespace

QuillonPreloadManifest QuillonPreloadManifest::withDefaultRoots (const juce::File& manifestFile)
{
    QuillonPreloadManifest manifest;
    manifest.userResourceRoot =
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Brevont Audio/QUILLON");
    // Two steps up from the file: for /data/Preload/manifest.json the first parent is
    // /data/Preload and the root becomes /data.
    manifest.factoryResourceRoot = manifestFile.getParentDirectory().getParentDirectory();
    return manifest;
}

std::optional<QuillonPreloadManifest> QuillonPreloadManifest::parse (const juce::String& text,
                                                                     const juce::File& manifestFile)
{
    juce::var json;

    if (! library::SafeJson::parse (text.toRawUTF8(), text.getNumBytesAsUTF8(), json))
        return std::nullopt;

    const auto* object = json.getDynamicObject();

    // The type must be a JSON string and match with case, unlike the mode below, which is compared
    // without case.
    if (object == nullptr || ! object->hasProperty ("type") || ! object->getProperty ("type").isString() ||
        object->getProperty ("type").toString() != manifestType)
        return std::nullopt;

    auto manifest = withDefaultRoots (manifestFile);

    // A manifest without a version counts as 0, so it keeps a default root unless it names that
    // root itself.
    const auto version =
        object->hasProperty ("version") ? library::SafeJson::toInt (object->getProperty ("version")) : 0;

    // From version 3 on a missing key is read as empty text and still replaces the default; below
    // that, only a key that is present does.
    if (version >= versionWithBothRoots || object->hasProperty ("userResourceRoot"))
        manifest.userResourceRoot = rootFromText (object->getProperty ("userResourceRoot").toString());

    if (version >= versionWithBothRoots || object->hasProperty ("factoryResourceRoot"))
        manifest.factoryResourceRoot = rootFromText (object->getProperty ("factoryResourceRoot").toString());

    const auto mode = object->getProperty ("mode").toString();
    // A missing or unknown mode ends up as off, so a new mode name needs its own case here and in
    // modeName.
    manifest.mode = mode.equalsIgnoreCase ("sampleStart")   ? LibraryPreloadMode::sampleStarts
                    : mode.equalsIgnoreCase ("fullLibrary") ? LibraryPreloadMode::fullLibrary
                                                            : LibraryPreloadMode::off;
    manifest.session = object->getProperty ("session").toString();

    // With the mode off the file system is not asked about any program, but the roots and the
    // session are already filled in.
    if (manifest.mode == LibraryPreloadMode::off)
        return manifest;

    if (const auto* files = object->getProperty ("programFiles").getArray())
    {
        for (const auto& entry : *files)
        {
            const auto path = entry.toString();

            const auto file = library::platform_paths::fileOfFullPath (path);

            if (file == juce::File())
                continue;

            // Two spellings that samePath treats as equal count as one program, and the first one
            // listed is kept.
            const auto isListed = std::any_of (
                manifest.programFiles.begin(), manifest.programFiles.end(),
                [&file] (const juce::File& listed)
                { return library::platform_paths::samePath (listed.getFullPathName(), file.getFullPathName()); });

            // The list is checked first, so a repeated entry costs no second look at the disk.
            if (! isListed && library::LibraryFileAccess::exists (file))
                manifest.programFiles.add (file);
        }
    }

    return manifest;
}

const char* QuillonPreloadManifest::modeName (LibraryPreloadMode mode) noexcept
{
    switch (mode)
    {
        case LibraryPreloadMode::sampleStarts:
            return "sampleStart";
        case LibraryPreloadMode::fullLibrary:
            return "fullLibrary";
        case LibraryPreloadMode::off:
            break;
    }

    return "off";
}

double QuillonPreloadManifest::statusProgress (int ready, int total, bool complete, double progress) noexcept
{
    double value = 0.0;

    // A negative progress means none is known. With 3 of 4 ready and progress -1 the value is 0.9
    // * 3 / 4 = 0.675, and even 4 of 4 gives only 0.9 until complete is set. NaN fails the
    // comparison too and falls through to the count.
    if (complete)
        value = 1.0;
    else if (progress >= 0.0)
        value = progress;
    else if (total > 0)
        value = 0.9 * (double) ready / (double) total;

    // An infinite progress gets past the branches above and becomes 0 here, so the JSON always
    // holds a finite number.
    return std::isfinite (value) ? std::clamp (value, 0.0, 1.0) : 0.0;
}

juce::String QuillonPreloadManifest::formatStatus (const juce::String& session, LibraryPreloadMode mode, int ready,
                                                   int total, bool complete, double progress)
{
    const auto value = statusProgress (ready, total, complete, progress);
    return juce::String ("{\r\n") + "  \"session\": " + quoted (session) + ",\r\n" + "  \"mode\": \"" +
           modeName (mode) + "\",\r\n" + "  \"ready\": " + juce::String (ready) + ",\r\n" +
           "  \"total\": " + juce::String (total) + ",\r\n" + "  \"complete\": " + (complete ? "true" : "false") +
           ",\r\n" + "  \"progress\": " + juce::JSON::toString (juce::var (value)) + "\r\n}\r\n";
}
} // namespace velmora::engine
