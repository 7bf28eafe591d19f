#pragma once

#include "engine/instrument/LoadProgress.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "engine/instrument/SharedSamplePool.h"
#include "engine/samples/PreloadedSampleLoader.h"
#include "engine/samples/SampleLoadingProfile.h"
#include "engine/samples/StreamingSampleLoader.h"
#include "sfz/compiler/CompiledInstrument.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace velmora::engine
{
/** Turns a compiled instrument into the playable instrument: per region it reuses sample data the
    previous instrument or the caller holds, or gets it through the shared sample pool, decoded whole
    or streamed as the loading profile says. One per sampler engine (the host-program preload makes
    private ones). Not locked: setLoadingProfile and loadInstrument must not overlap on one store, while
    different stores load in parallel. loadInstrument blocks its thread (a loader thread, the message
    thread for rebuilds), allocates and does file I/O; never the audio thread. */
class SampleStore
{
public:
    /** Audio that exists only in memory (an importer's), played by the regions whose sample file is file. */
    struct MemorySample
    {
        juce::File file;
        juce::AudioBuffer<float> buffer; // moved out by loadInstrument
        double sampleRate = 44100.0;
    };

    /** A load succeeded when instrument is set and error is empty. */
    struct LoadResult
    {
        std::shared_ptr<const PlaybackInstrument> instrument;
        juce::String error;    // one message for the user; empty on success
        juce::String warnings; // run together in the order they arose
    };

    /** Loads through the process-wide pool, in the fast-disk profile. */
    SampleStore();

    /** Loads through the given pool, which must outlive the store (tests give a private one). */
    explicit SampleStore (SharedSamplePool& pool);

    SampleStore (const SampleStore&) = delete;
    SampleStore& operator= (const SampleStore&) = delete;

    /** Later loads use the profile and its mode's streaming manager (none for fullLoad). Reloads
        nothing: samples already made keep the manager they were made with. */
    void setLoadingProfile (SampleLoadingProfile newProfile);
    const SampleLoadingProfile& getLoadingProfile() const noexcept { return profile; }

    /** The playable instrument of the compiled one; progress is reported once per region. A sample that
        fails to load leaves its region without data, flags its structure row and adds the warning
        "Some samples could not be loaded and were skipped.\n" once. Nothing playable gives "Samples
        not found." (a warning with allowEmptyInstrument, else the error and no instrument); no regions
        at all give the error "No playable SFZ regions were found." unless allowEmptyInstrument. */
    LoadResult loadInstrument (const sfz::CompiledInstrument& compiled, const LoadProgressCallback& progress,
                               std::shared_ptr<const PlaybackInstrument> previous, bool allowEmptyInstrument,
                               std::vector<MemorySample> memorySamples = {});

private:
    std::shared_ptr<const SampleData> loadSample (const juce::File& file, const juce::File& temporaryFolder);

    SharedSamplePool& pool;
    SampleLoadingProfile profile;
    PreloadedSampleLoader preloadedLoader;
    StreamingSampleLoader streamingLoader;
};
} // namespace velmora::engine
