#pragma once

#include "engine/sampler/InstrumentFileFormat.h"
#include "sfz/settings/InstrumentPlaybackMode.h"
#include "ui/plugineditor/FileLoadProgress.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace velmora::plugin
{
class VelmoraAudioProcessor;
}

namespace velmora::ui
{
/** One file to load: an SFZ file in a mode, or an instrument of another sampler to import. */
struct FileLoadRequest
{
    juce::File file;
    /** The format; unknown: taken from the file's extension. */
    engine::InstrumentFileFormat format = engine::InstrumentFileFormat::unknown;
    InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone; // SFZ only
    juce::File sampleFolder;                                    // SFZ only: searched for missing samples
    juce::String documentText;                                  // SFZ only: read as the file's content when set
    int presetIndex = 0;                                        // SoundFont only
    juce::Array<juce::File> korgFiles;                          // Korg only: every ".kmp" of one import
};

/** What a load ended with, handed to the completion on the message thread. */
struct FileLoadOutcome
{
    FileLoadRequest request;
    engine::InstrumentFileFormat format = engine::InstrumentFileFormat::unknown; // as loaded
    bool success = false;
    juce::String error;          // failure: why (the instrument that played before still plays)
    juce::StringArray warnings;  // the load's warnings, one a line
    juce::String instrumentName; // an import's instrument name
    int regionCount = 0;

    bool isImport() const noexcept { return format != engine::InstrumentFileFormat::sfz; }
};

/** Loads instrument files in the background for the editor: one loader thread per load, progress that
    the editor's timer reads, and a completion on the message thread once the new instrument plays.

    An SFZ file is prepared on its thread and left waiting for the audio thread's click-free swap; the
    completion follows once it is swapped in (or, with no audio device calling back, activated at once).
    If the swap has not happened when the preparation's completion arrives, the load is parked and
    finishParkedLoad, which the editor's timer calls, finishes it. An import is prepared on its thread and
    activated on the message thread, its effects those a loaded document starts with.

    The newest request wins: the result of a load asked for before it is dropped without a completion
    (an import's prepared load handed to the engine's retired snapshots, never freed on the audio
    thread; an SFZ load never left waiting), and only the newest load reports progress. Completions are
    posted with juce::MessageManager::callAsync and reach no loader that was destroyed. Created, used
    and destroyed on the message thread; destruction waits for the loader threads. */
class FileLoader
{
public:
    using Completion = std::function<void (const FileLoadOutcome&)>;

    FileLoader (plugin::VelmoraAudioProcessor& processor, Completion completion);
    ~FileLoader();

    FileLoader (const FileLoader&) = delete;
    FileLoader& operator= (const FileLoader&) = delete;

    /** Starts loading on a thread of its own; a load still running becomes stale. */
    void load (const FileLoadRequest& request);

    /** From a start until the newest load's completion ran. */
    bool isLoading() const noexcept { return loading; }

    const FileLoadProgress& getProgress() const noexcept { return progress; }

    /** The editor's timer: finishes a parked SFZ load once the audio thread swapped it in, or at once
        when no audio callback runs (the processor's activatePendingSfzLoadDirectly); true when a load
        finished (its completion ran). */
    bool finishParkedLoad();

private:
    struct Prepared; // a loader thread's result
    struct LoaderThread
    {
        std::thread thread;
        std::atomic<bool> finished{ false };
    };

    void prepareOnLoaderThread (std::uint64_t id, const FileLoadRequest& request, Prepared& result);
    void completeOnMessageThread (std::uint64_t id, std::shared_ptr<Prepared> result);
    void finish (FileLoadOutcome outcome);
    void joinFinishedThreads();

    plugin::VelmoraAudioProcessor& processor;
    Completion completion;
    FileLoadProgress progress;
    std::atomic<std::uint64_t> newestRequest{ 0 };
    bool loading = false;
    std::shared_ptr<Prepared> parked;
    std::vector<std::unique_ptr<LoaderThread>> threads;
    JUCE_DECLARE_WEAK_REFERENCEABLE (FileLoader)
};
} // namespace velmora::ui
