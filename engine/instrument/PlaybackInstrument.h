#pragma once

#include "engine/samples/SampleData.h"
#include "sfz/compiler/ControllerStartValues.h"
#include "sfz/compiler/EffectiveRegion.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::engine
{
/** One compiled region ready to play: its settings and its audio. */
struct PlaybackRegion
{
    /** The compiled region, copied; with sample data its loop range is fitted to the sample and an empty
        group id reads "Group 1". Voices read every playback parameter from here. */
    sfz::EffectiveRegion region;
    /** The region's audio; empty when the sample failed to load (region matching then skips it). */
    std::shared_ptr<const SampleData> sampleData;
};

/** The playable instrument the audio thread plays: the compiled regions, each with its sample data, and
    the structure the interface shows. The sample store builds it on a loader thread; once published it
    is never changed (an edit builds a new one) and is shared as std::shared_ptr<const PlaybackInstrument>,
    read by voices, the editor, the saver and the exporter. Copying it allocates; the audio thread only
    reads through the pointer. */
struct PlaybackInstrument
{
    juce::File sourceFile;
    /** One entry per compiled region, in compiled order, also for regions whose sample is missing:
        index i is compiled region i and structure row i. */
    std::vector<PlaybackRegion> regions;
    /** The distinct group ids of the regions, in order of first appearance, compared case-sensitively. */
    juce::StringArray groupNames;
    /** The compiled structure, with the missing-sample flag set on the rows whose sample did not load. */
    InstrumentStructure structure;
    /** The values the MIDI controllers start from and return to on a reset of the controllers. */
    sfz::ControllerStartValues controllerStartValues;
    /** The source file, a region's sample file or a loaded sample's file lies inside a ".sfzlib"
        archive: handing the instrument to another program needs an exchange copy of it. */
    bool usesLibraryArchive = false;

    /** What a note event's scan reads of each region before it knows the region may play: its key
        range and the run of regions sharing its group id, packed so that the scan of an instrument of
        thousands of regions reads a few cache lines of them rather than a line or more of each region. */
    struct RegionScanEntry
    {
        int keyLow = 1; // above keyHigh: the region has no sample and never plays
        int keyHigh = 0;
        /** Regions with a sample, in order, take the run of the one before them while their group ids
            are the same text; a different text starts the next run. Run 0 is the leading regions
            whose group id is empty. */
        std::uint32_t groupRun = 0;
        /** The index of the region's group id in groupNames, or groupNames' size when it is not there. */
        std::uint32_t groupIndex = 0;
    };
    std::vector<RegionScanEntry> regionScan;
    /** The regions with a keyswitch of any kind, in order. */
    std::vector<std::uint32_t> keyswitchRegions;
    /** A region answers only some MIDI programs ("loprog", "hiprog"): program changes select among the
        instrument's programs instead of the library's patches. Set by indexRegions(). */
    bool statesPrograms = false;

    /** The regions of each run (regionScan's runs, in order) on each key, so that a note event reads
        only the regions that may take its key: run u's regions whose key range holds key k are
        regions[offsets[u * 129 + k]] up to regions[offsets[u * 129 + k + 1]], in order. A run's group
        settings may transpose the note, so the key is the transposed one. Built by indexRegions()
        where it stays within about 64 bytes a region; empty otherwise, and the scans then pass over
        every entry of regionScan. */
    struct KeyRuns
    {
        static constexpr int keys = 128;
        std::vector<std::uint32_t> firstRegion; // of each run with a region, else the regions' count
        std::vector<std::uint32_t> offsets;     // keys + 1 a run
        std::vector<std::uint32_t> regions;

        int runCount() const noexcept { return (int) firstRegion.size(); }
        const std::uint32_t* begin (int run, int key) const noexcept
        {
            return regions.data() + offsets[(size_t) run * (keys + 1) + (size_t) key];
        }
        const std::uint32_t* end (int run, int key) const noexcept
        {
            return regions.data() + offsets[(size_t) run * (keys + 1) + (size_t) key + 1];
        }
    };
    KeyRuns keyRuns;

    /** Builds regionScan and keyswitchRegions from the regions, once they are final. Not on the audio
        thread (it allocates). */
    void indexRegions();

    /** regionScan when it was built for these regions, else null (an instrument built without
        indexRegions(), or changed after it: the scans then read the regions themselves). */
    const RegionScanEntry* scanEntries() const noexcept
    {
        return ! regions.empty() && regionScan.size() == regions.size() && indexedRegions == regions.data()
                   ? regionScan.data()
                   : nullptr;
    }

    /** keyRuns when they were built for these regions (with scanEntries()), else null. */
    const KeyRuns* keyRunsIndex() const noexcept
    {
        return scanEntries() != nullptr && ! keyRuns.firstRegion.empty() ? &keyRuns : nullptr;
    }

    /** The regions' storage when they were indexed: a copy of the instrument has its own. */
    const PlaybackRegion* indexedRegions = nullptr;
};
} // namespace velmora::engine
