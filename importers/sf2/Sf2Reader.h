#pragma once

#include "importers/sf2/Sf2File.h"

#include <juce_core/juce_core.h>

namespace velmora::sf2
{
/** Reads a SoundFont 2 file (RIFF form "sfbk") into a File, checking every table against the record
    sizes the format fixes. Listing callers skip the sample pool; importing callers read it whole, with
    one read into one array. Stateless; runs on the caller's thread. Allocates the tables and, when asked,
    the pool, never more than the file holds. Bad input never throws: it ends in an error text. */
class Reader
{
public:
    struct Result
    {
        File file;
        juce::String error;    // empty on success
        juce::String warnings; // empty, or the one version warning ending in a line feed
    };

    /** What a read keeps. */
    enum class Contents
    {
        everything,    // the seven tables and the sample pool: an import
        tables,        // the seven tables without the pool
        presetHeaders, // a listing: only the preset headers are kept. The other tables are checked as the
                       // other reads check them (record sizes, bytes present, completeness), so a listing
                       // fails exactly where they fail, but are skipped unread: their vectors stay empty.
    };

    Result read (const juce::File& file, Contents contents) const;

    /** The same walk over any stream that knows its total length (a file's or a memory block's);
        path is only recorded. */
    Result readStream (juce::InputStream& stream, const juce::String& path, Contents contents) const;

    /** read with everything when loadSamples is set, else with the tables. */
    Result readInternal (const juce::File& file, bool loadSamples) const;
    Result readStream (juce::InputStream& stream, const juce::String& path, bool loadSamples) const;
};
} // namespace velmora::sf2
