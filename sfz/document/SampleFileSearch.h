#pragma once

#include "library/LibraryFileAccess.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
class SampleFileCaseMatcher;

/** The sample search of one SFZ file under one "default_path" value (resolveSampleFile's rules): what
    the file and the default path give is worked out once, so that a load naming many samples under one
    default path does it once, not once per sample. A plain value, usable from any thread; it looks at
    the file system once when made (whether a default path from the root names a folder) and at each
    find. */
class SampleFileSearch
{
public:
    SampleFileSearch (const juce::File& sfzFile, const juce::String& defaultPath);

    /** resolveSampleFile for a "sample" value that normaliseSfzPath has already normalised. A load that
        resolves many samples passes its one reader for the look at each (findExistingAudioFileVariant). */
    juce::File find (const juce::String& normalisedSample, SampleFileCaseMatcher* matcher = nullptr,
                     library::LibraryFileAccess::FileStatus* status = nullptr,
                     library::LibraryFileAccess::FolderStatusReader* reader = nullptr) const;

private:
    juce::File candidateBesideSfz (const juce::String& relative) const;
    juce::File candidateInDefaultFolder (const juce::String& relative) const;

    juce::File sfzFolder;
    juce::File absoluteFolder;        // the default path's folder when it names an existing one from the root
    juce::String defaultRelative;     // otherwise the default path below sfzFolder, no "/" at either end
    juce::String defaultFolderPrefix; // defaultRelative + "/"
    juce::File defaultFolder;         // sfzFolder's child at defaultRelative, when that joins as text
};
} // namespace velmora::sfz
