#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>

namespace velmora::importers
{
/** Finds sample files by their bare name anywhere below an instrument's folder, for importers whose
    stored sample paths no longer match the folders on disk. The names are compared literally ("*" and
    "?" are plain characters), ignoring letter case only where the platform's file names do. The tree
    is walked once, on the first lookup, without following symbolic links to folders; later lookups
    answer from that walk. One index per import, on the import thread; it allocates as it walks. */
class SampleFileIndex
{
public:
    explicit SampleFileIndex (juce::File rootFolder);

    /** The first file of that name the walk met (in the file system's listing order), or an empty
        File when there is none. */
    juce::File find (const juce::String& bareName);

    /** The text after the last "/" or "\\" of a stored path (the whole text when it has neither). */
    static juce::String bareFileName (const juce::String& storedPath);

private:
    std::string keyFor (const juce::String& name) const;

    juce::File root;
    bool isBuilt = false;
    std::unordered_map<std::string, juce::File> filesByName;
};
} // namespace velmora::importers
