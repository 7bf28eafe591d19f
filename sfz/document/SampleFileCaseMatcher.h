#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>

namespace velmora::sfz
{
/** Finds the file a path means when letter case is ignored, as on the platform most SFZ instruments
    are made on, where "Piano_C4.WAV" opens "piano_c4.wav". Each path component must match exactly one
    name in its folder ignoring case; two names that differ only in case make the path ambiguous, and
    an ambiguous path counts as missing. Inside a ".sfzlib" archive entries are already looked up
    without regard to case, so only the path to the archive file is matched here.

    Keeps every folder listing it makes for its lifetime, so one load lists each folder once however
    many regions it resolves: make one per load (the compiler makes one per compile). Not thread-safe:
    used by one loader thread at a time. Never on the audio thread (it lists folders). */
class SampleFileCaseMatcher
{
public:
    /** The one existing file whose path equals the file's path ignoring the case of each component
        below the deepest folder that exists as spelled, or an empty File when there is none or the
        match is ambiguous. */
    juce::File findIgnoringCase (const juce::File& file);

private:
    // Lower-cased name to the name as spelled on disk; an empty spelling marks two or more names that
    // differ only in case.
    using Listing = std::unordered_map<std::string, juce::String>;

    juce::File findOnDisk (const juce::File& file);
    bool isFolder (const juce::File& folder);
    const Listing& listingOf (const juce::File& folder);

    std::unordered_map<std::string, Listing> listings;  // by the folder's full path
    std::unordered_map<std::string, bool> folderExists; // by the folder's full path
};
} // namespace velmora::sfz
