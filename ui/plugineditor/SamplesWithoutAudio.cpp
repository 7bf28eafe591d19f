#include "ui/plugineditor/SamplesWithoutAudio.h"

#include "library/LibraryFileAccess.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
constexpr int namesShown = 3;

/** "a.wav, b.wav, c.wav and 2 more". */
juce::String listOf (const juce::StringArray& paths)
{
    juce::StringArray names;
    for (int i = 0; i < std::min (paths.size(), namesShown); ++i)
        names.add (paths[i].replaceCharacter ('\\', '/'));
    auto text = names.joinIntoString (", ");
    if (paths.size() > namesShown)
        text << " and " << (paths.size() - namesShown) << " more";
    return text;
}

juce::String countOf (int count)
{
    return count == 1 ? juce::String ("1 sample") : juce::String (count) + " samples";
}
} // namespace

SamplesWithoutAudio SamplesWithoutAudio::of (const engine::PlaybackInstrument& instrument)
{
    SamplesWithoutAudio samples;
    juce::StringArray seen;
    for (const auto& region : instrument.regions)
    {
        const auto& path = region.region.samplePath;
        if (region.sampleData != nullptr || path.isEmpty() || seen.contains (path))
            continue;
        seen.add (path);

        // There, and so not found by its name: its audio is what failed.
        if (library::LibraryFileAccess::exists (region.region.sampleFile))
            samples.unreadable.add (path);
        else
            samples.missing.add (path);
    }
    return samples;
}

juce::String SamplesWithoutAudio::describe() const
{
    juce::StringArray sentences;
    if (! unreadable.isEmpty())
        sentences.add (countOf (unreadable.size()) + " could not be read: " + listOf (unreadable) + ".");

    if (! missing.isEmpty())
    {
        const auto one = missing.size() == 1;
        sentences.add (countOf (missing.size()) + (one ? " was" : " were") + " not found: " + listOf (missing) + ".");
        sentences.add (one ? "Locate the folder that holds it?" : "Locate the folder that holds them?");
    }
    return sentences.joinIntoString (" ");
}
} // namespace velmora::ui
