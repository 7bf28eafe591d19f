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
#include <mutex>
#include <vector>

namespace velmora::engine
{
/** Turns a compiled instrument into the playable instrument: per region it reuses sample data the
    previous instrument or the caller holds, or gets it through the shared sample pool, decoded whole
    or streamed as the loading profile says. One per sampler engine (the host-program preload makes
    private ones). Loads may run on several threads at once while the message thread changes the
    profile: each load takes the profile and its streaming manager once, under a short lock, when it
    starts. loadInstrument blocks its thread (a loader thread, the message thread for rebuilds),
    allocates and does file I/O; never the audio thread. */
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

        /** Some region has no sample data: a sample was missing or failed, or nothing was built. */
        bool hasUnavailableSamples() const noexcept;
    };

    /** Loads through the process-wide pool, in the fast-disk profile. */
    SampleStore();

    /** Loads through the given pool, which must outlive the store (tests give a private one). */
    explicit SampleStore (SharedSamplePool& pool);

    SampleStore (const SampleStore&) = delete;
    SampleStore& operator= (const SampleStore&) = delete;

    /** Loads that start later use the profile and its mode's streaming manager (none for fullLoad).
        Reloads nothing: samples already made keep the manager they were made with. */
    void setLoadingProfile (SampleLoadingProfile newProfile);
    SampleLoadingProfile getLoadingProfile() const;

    /** The streaming manager of the profile loads starting now use; null for fullLoad. */
    std::shared_ptr<SampleStreamingManager> getStreamingManager() const;

    /** Whether loads that start later, where the profile loads a sample whole, read only its header and
        leave the decode to the player (a DeferredSampleData, outside the pool). Off by default: only an
        offline render, which knows every note before it plays, turns it on. */
    void setWholeSamplesDeferred (bool deferred);

    /** The playable instrument of the compiled one; progress is reported once per region. A sample that
        fails to load leaves its region without data and flags its structure row; the one warning line
        "Some samples could not be loaded and were skipped: " names the first ten such sample paths as
        the file writes them, each with "(not found)" or "(could not be read)", then "and N more".
        Nothing playable gives "Samples not found." (a warning with allowEmptyInstrument, else the error
        and no instrument); no regions at all give the error "No playable SFZ regions were found."
        unless allowEmptyInstrument. */
    LoadResult loadInstrument (const sfz::CompiledInstrument& compiled, const LoadProgressCallback& progress,
                               std::shared_ptr<const PlaybackInstrument> previous, bool allowEmptyInstrument,
                               std::vector<MemorySample> memorySamples = {});

    /** The same, taking the compiled regions and structure over instead of copying them: for a caller
        that has no further use for the compiled instrument (a load of ten thousand regions otherwise
        copies every one of them). */
    LoadResult loadInstrument (sfz::CompiledInstrument&& compiled, const LoadProgressCallback& progress,
                               std::shared_ptr<const PlaybackInstrument> previous, bool allowEmptyInstrument,
                               std::vector<MemorySample> memorySamples = {});

private:
    /** What one load uses throughout, whatever the profile becomes meanwhile. */
    struct LoadSettings
    {
        SampleLoadingProfile profile;
        std::shared_ptr<SampleStreamingManager> manager;
        bool wholeSamplesDeferred = false;
    };

    /** knownStatus: what the compile found of the file (LibraryFileAccess::status), read again only when
        it found no plain file; temporaryPrefix: the temporary folder's path with a trailing separator. */
    std::shared_ptr<const SampleData> loadSample (const juce::File& file,
                                                  const library::LibraryFileAccess::FileStatus& knownStatus,
                                                  const juce::String& temporaryPrefix, const LoadSettings& settings);

    SharedSamplePool& pool;
    mutable std::mutex settingsLock;
    LoadSettings settings; // guarded by settingsLock
    std::shared_ptr<PreloadedSampleLoader> preloadedLoader; // shared with the deferred samples it makes
    StreamingSampleLoader streamingLoader;
};
} // namespace velmora::engine
