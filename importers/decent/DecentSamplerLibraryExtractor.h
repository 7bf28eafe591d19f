#pragma once

#include <juce_core/juce_core.h>

namespace velmora::decent
{
/** Unpacks a DecentSampler library (".dslibrary", a ZIP archive with one ".dspreset" and its sample
    folders) into the folder that holds it, through a hidden working folder beside it. Re-importing
    the same library refreshes only the items its earlier import placed (listed in the hidden source
    marker beside the library); any other namesake refuses the extraction. Archives with symbolic
    links, entries that would land outside the working folder, or more bytes than the limit or the
    free space are refused before anything is written. After a failure the working folder is gone and
    the library's folder holds what it held. Stateless; runs on the import thread; writes files. */
class DecentSamplerLibraryExtractor
{
public:
    struct Result
    {
        juce::File presetFile; // the extracted preset beside the library
        juce::String error;    // empty on success
    };

    /** Archives whose entries unpack to more bytes than this are refused. */
    static constexpr juce::int64 maxUnpackedBytes = (juce::int64) 16 * 1024 * 1024 * 1024;

    /** Archives with more entries than this are refused. */
    static constexpr int maxEntries = 100000;

    Result extract (const juce::File& library) const;

    /** The source marker beside the library: "." + its file name + ".velmora-import". Its first line
        is the library's full path; each further line names a top-level item the import placed. */
    static juce::File getSourceMarkerFile (const juce::File& folder, const juce::File& library);
};
} // namespace velmora::decent
