#pragma once

#include "engine/sampler/SamplerEngine.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace velmora::engine
{
/** Removing regions together with their sample files: the regions go first, through the engine's
    removal, and only once that succeeded are their samples moved to the desktop's Trash (never
    deleted), each only when

    - the row still describes the instrument the removal worked on: the instrument's row at the row's
      regionIndex names the same sample (a row left over from an earlier instrument could name another
      file);
    - no region left in the instrument plays the file;
    - the file is no entry of a library archive and lies in no read-only destination.

    UI-free: the editor asks for the confirmation first and shows what comes back. Message thread. */
struct RemovedSampleTrash
{
    using MoveToTrash = std::function<juce::Result (const juce::File&)>;

    /** What the rule decided for the files of the rows. */
    struct Plan
    {
        juce::Array<juce::File> toTrash;
        juce::StringArray kept; // one line per sample kept, with the reason
    };

    struct Outcome
    {
        bool removed = false;
        juce::String error; // the removal's failure; nothing was trashed
        juce::Array<juce::File> trashed;
        juce::StringArray kept;     // samples the rule keeps, with the reason
        juce::StringArray failures; // samples that could not be moved to the Trash (they stay where they were)
    };

    /** The rule alone: which files of the removed rows go to the Trash, given the instrument's structure
        before the removal and the instrument that plays after it (null when none). */
    static Plan plan (const InstrumentStructure& before, const std::vector<RegionEditState>& removedRows,
                      const PlaybackInstrument* remaining);

    /** Removes the rows' regions so that the document matches structure (SamplerEngine::removeRegions,
        samples not reused), then trashes what the plan names through moveToTrash (the desktop's Trash
        when empty). */
    static Outcome removeRegionsWithSamples (SamplerEngine& engine, const InstrumentStructure& structure,
                                             const std::vector<RegionEditState>& removedRows,
                                             const MoveToTrash& moveToTrash = {});
};
} // namespace velmora::engine
