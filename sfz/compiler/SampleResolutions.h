#pragma once

#include "library/LibraryFileAccess.h"
#include "sfz/document/SampleFileCaseMatcher.h"
#include "sfz/document/SampleFileSearch.h"
#include "sfz/document/SfzOpcodeIndex.h"
#include "sfz/document/SfzTextBytes.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <unordered_map>

namespace velmora::sfz::compiler_detail
{
/** What the "sample" values of one compile resolve to, each distinct value worked out once: the sample
    search asks the file system, and large instruments name a few samples many times over. The answers
    are those of the moment of the compile; the table lives only as long as the compile. */
class SampleResolutions
{
public:
    struct Resolved
    {
        juce::String samplePath; // normalised
        juce::File sampleFile;
        library::LibraryFileAccess::FileStatus sampleFileStatus;
        juce::String fileNameWithoutExtension;
    };

    SampleResolutions (const juce::File& sfzFile) : sourceFile (sfzFile) {}

    const Resolved& resolve (const juce::String& sampleValue, const juce::String& defaultPath);

private:
    // The values hashed and compared as their bytes, a word at a time.
    struct Hash
    {
        std::size_t operator() (const juce::String& text) const noexcept { return hashOfText (utf8BytesOf (text)); }
    };

    struct Equal
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept
        {
            return sameText (utf8BytesOf (a), utf8BytesOf (b));
        }
    };

    const juce::File sourceFile;
    SampleFileCaseMatcher caseMatcher; // one listing per folder for the whole document
    library::LibraryFileAccess::FolderStatusReader statusReader;
    juce::String resolvedDefaultPath;
    std::optional<SampleFileSearch> search; // for resolvedDefaultPath
    std::unordered_map<juce::String, Resolved, Hash, Equal> byValue;
};
} // namespace velmora::sfz::compiler_detail
