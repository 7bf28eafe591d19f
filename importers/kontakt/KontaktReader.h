#pragma once

#include "importers/kontakt/KontaktSampleMap.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::kontakt
{
/** Reads a Kontakt instrument (".nki") into a neutral sample map: legacy files hold a zlib stream of
    "NiSS_Program" XML somewhere inside, modern ones a chunked container whose preset data the modern
    preset reader reads. Bounded work: each zlib candidate is first inflated only far enough to test
    for XML, a full inflation is capped, and a file gets a limited number of full attempts. Stateless;
    runs on the import thread; loads the file whole. */
class KontaktReader
{
public:
    using Result = SampleMapRead;

    /** Files larger than this are not loaded. */
    static constexpr juce::int64 maxFileBytes = 512 * 1024 * 1024;

    /** A candidate stream that inflates to more than this is not a legacy map. */
    static constexpr int maxInflatedBytes = 64 * 1024 * 1024;

    /** Candidates that pass the XML test and are inflated in full, at most, per file. */
    static constexpr int maxFullInflations = 64;

    /** Candidate positions tested, at most, per file (a legacy file's stream lies near its start). */
    static constexpr int maxProbes = 1 << 18;

    Result read (const juce::File& file) const;

    /** The same read over a file's bytes already in memory (fallbackName: the file's name without
        its extension). */
    static Result readBytes (const juce::MemoryBlock& bytes, const juce::String& fallbackName);
};
} // namespace velmora::kontakt
