#include "engine/instrument/QuillonProgramReader.h"
#include "engine/samples/LoadTiming.h"
#include "library/LibraryFileAccess.h"
#include "library/PlatformPaths.h"
#include "plugin/processor/InstrumentFileOpener.h"
#include "plugin/processor/VelmoraAudioProcessor.h"

#include <iostream>

namespace velmora::plugin
{
namespace
{
using Lane = brevont::load_timing::Lane;
using TimingSpan = brevont::load_timing::Span<Lane::sfz>;
using Snapshot = engine::PluginStateSerializer::Snapshot;

// How long a restore called off the message thread waits for the message thread to install what it
// prepared, and a save for the message thread to bring the captured instrument text up to date. Past
// it the call returns: a posted install still runs once the message thread gets to it, a save serves
// the text captured last. Bounded so that a host whose message thread waits for the calling thread
// is not dead-locked.
constexpr int restoreInstallTimeoutMs = 10000;
constexpr int saveRefreshTimeoutMs = 2000;

double nowMs() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** Records a phase from startMs to now and makes now the next phase's start. */
void recordPhase (const char* phase, double& startMs, const juce::String& detail)
{
    brevont::load_timing::record<Lane::sfz> (phase, startMs, detail);
    startMs = nowMs();
}

/** True on the message thread, and where there is none (tests, tools, a fuzz run): then the caller
    is the only thread that works on the engine. */
bool isMessageThreadOrNone()
{
    const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

void writeLineToStandardError (const juce::String& line)
{
    std::cerr << line << std::endl; // std::endl flushes
}

/** The state as the processor restores it. Inside the host its stored paths ("sfzPath" and, when the
    state says so, its sample paths) first resolve under the roots of the host's manifest, as they did
    when the pool prepared the host's programs, so that the restore meets the prepared program and a
    load from the text finds its samples. A state with full paths, and any state outside the host, is
    read as it stands. */
std::optional<Snapshot> readSavedState (engine::SharedSamplePool& pool, const void* data, int sizeInBytes)
{
    const auto roots = pool.getHostResourceRoots();

    if (! roots.has_value() || data == nullptr || sizeInBytes <= 0)
        return engine::PluginStateSerializer::readFromData (data, sizeInBytes);

    auto read =
        engine::QuillonProgramReader::readResolvedState (juce::MemoryBlock (data, (size_t) sizeInBytes), *roots);

    // The text keeps its stored paths and loads without the samples they name.
    if (read.samplePathError.isNotEmpty())
        writeLineToStandardError (read.samplePathError);

    return std::move (read.snapshot);
}

// A restored session is an open like any other: the program that prints its opens (the standalone)
// prints this one's summary and warnings too; elsewhere the warnings go to the log. Message thread.
void reportRestoredLoad (const engine::SamplerEngine& engine, const juce::File& file, const juce::String& warnings)
{
    if (! InstrumentFileOpener::openReporter())
    {
        if (warnings.isNotEmpty())
            juce::Logger::writeToLog (warnings);
        return;
    }
    InstrumentFileOpener::Result opened;
    opened.success = true;
    opened.file = file;
    opened.warnings = juce::StringArray::fromLines (warnings);
    opened.warnings.removeEmptyStrings();
    if (const auto instrument = engine.getInstrument())
    {
        opened.regionCount = (int) instrument->regions.size();
        opened.instrument = instrument;
    }
    InstrumentFileOpener::reportOpen (opened);
}

bool sameInstrumentSource (const std::shared_ptr<const engine::PlaybackInstrument>& instrument, const juce::File& file)
{
    return instrument != nullptr &&
           library::platform_paths::samePath (instrument->sourceFile.getFullPathName(), file.getFullPathName());
}

template <typename T>
bool sameOwner (const std::weak_ptr<T>& cached, const std::shared_ptr<T>& current) noexcept
{
    // Owner comparison: a weak pointer keeps its control block, so a snapshot allocated later at the
    // address of a freed one is never taken for it.
    return ! cached.owner_before (current) && ! current.owner_before (cached);
}
} // namespace

//==================================================================================================
bool VelmoraAudioProcessor::runOnMessageThread (std::function<void()> work, int timeoutMs)
{
    if (isMessageThreadOrNone())
    {
        work();
        return true;
    }

    auto done = std::make_shared<juce::WaitableEvent> (true);
    const std::weak_ptr<int> alive = messageThreadToken;
    auto posted = [work, alive, done]
    {
        // The processor is destroyed on the message thread too, so it cannot go while this runs.
        if (alive.lock() != nullptr)
            work();
        done->signal();
    };

    if (! juce::MessageManager::callAsync (std::move (posted)))
    {
        // The message loop is gone (the program is quitting): nothing else works on the engine now.
        work();
        return true;
    }

    return done->wait (timeoutMs);
}

void VelmoraAudioProcessor::refreshPluginStateCache()
{
    const auto instrument = samplerEngine.getInstrument();
    const auto state = samplerEngine.getPlaybackState();
    const auto fx = fxEngine.getState();

    {
        const std::lock_guard<std::mutex> lock (pluginStateCache.lock);
        if (pluginStateCache.valid && sameOwner (pluginStateCache.instrument, instrument) &&
            sameOwner (pluginStateCache.playbackState, state) && pluginStateCache.fx == fx)
            return;
    }

    // With nothing loaded there is no instrument to bring back: the state carries no text rather than
    // the empty document's, which would only fail to load.
    const auto text =
        instrument != nullptr
            ? samplerEngine.capturePluginDocument (fx, engine::SfzSaveFeaturePolicy{ true, true }, nullptr)
            : juce::String();

    const std::lock_guard<std::mutex> lock (pluginStateCache.lock);
    pluginStateCache.valid = true;
    pluginStateCache.instrument = instrument;
    pluginStateCache.playbackState = state;
    pluginStateCache.fx = fx;
    pluginStateCache.documentText = text;
}

juce::String VelmoraAudioProcessor::getCachedPluginDocument()
{
    // The document belongs to the message thread: only it captures; other threads ask it to and wait
    // a bounded time (a refresh that finds the cache current costs a few comparisons).
    runOnMessageThread ([this] { refreshPluginStateCache(); }, saveRefreshTimeoutMs);

    const std::lock_guard<std::mutex> lock (pluginStateCache.lock);
    return pluginStateCache.documentText;
}

void VelmoraAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    Snapshot snapshot;
    snapshot.sfzFile = getLoadedSfzFile();
    snapshot.playbackMode = samplerEngine.getPlaybackMode();
    snapshot.outputTrimVolumeDb = getOutputTrimVolumeDb();
    snapshot.outputTrimPan = getOutputTrimPan();
    snapshot.fxState = fxEngine.getState();
    snapshot.groupFxStates = fxEngine.getGroupStates();
    snapshot.sfzDocumentText = getCachedPluginDocument();
    engine::PluginStateSerializer::writeToMemoryBlock (snapshot, destination);
}

//==================================================================================================
void VelmoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    TimingSpan span ("sfz.set_state", "bytes=" + juce::String (sizeInBytes));
    auto phaseStartMs = nowMs();

    const auto saved = readSavedState (pool, data, sizeInBytes);
    recordPhase ("sfz.deserialize_state", phaseStartMs, {});

    if (! saved.has_value())
        return;

    pluginStateRestored.store (true, std::memory_order_release);
    outputTrimVolumeDb.store (static_cast<float> (juce::jlimit ((double) minOutputTrimDb, (double) maxOutputTrimDb,
                                                                saved->outputTrimVolumeDb)),
                              std::memory_order_release);
    outputTrimPan.store (
        static_cast<float> (juce::jlimit ((double) -maxOutputTrimPan, (double) maxOutputTrimPan, saved->outputTrimPan)),
        std::memory_order_release);

    restorePluginState (*saved, phaseStartMs);
}

void VelmoraAudioProcessor::restorePluginState (const Snapshot& saved, double phaseStartMs)
{
    const auto finished = [this] { stateRestoreGeneration.fetch_add (1); };
    const auto& file = saved.sfzFile;
    const auto mode = saved.playbackMode;

    // What the branches install runs on the message thread, which owns the engine's document; voices
    // stop through the engine's reset request, so no audio block is held off meanwhile.
    const auto install = [this] (std::function<void()> work)
    { runOnMessageThread (std::move (work), restoreInstallTimeoutMs); };

    const auto applySavedFx = [this, saved]
    {
        if (saved.fxState.has_value())
            fxEngine.setState (*saved.fxState);
        fxEngine.setGroupStates (saved.groupFxStates);
        fxEngine.requestReset();
    };

    if (saved.sfzDocumentText.isNotEmpty())
    {
        juce::String error, warnings;
        std::shared_ptr<engine::PreparedSfzLoad> prepared;
        {
            const std::lock_guard<std::mutex> lock (stateRestorePrepareLock);
            prepared = samplerEngine.prepareSfzLoad (file, mode, &error, &warnings, {}, {}, saved.sfzDocumentText);
        }

        if (prepared == nullptr)
        {
            writeLineToStandardError ("Velmora Program restore failed: " + error);
            finished();
            return;
        }

        install (
            [this, prepared, saved, warnings, phaseStartMs, finished]() mutable
            {
                const auto detail = saved.sfzFile.getFileName();
                samplerEngine.retirePreparedLoad (
                    samplerEngine.pendingSfzLoad.exchange ({})); // never freed where audio runs
                samplerEngine.activatePreparedSfzLoad (prepared, true);
                recordPhase ("sfz.restore_document", phaseStartMs, detail);

                fxEngine.applyPreparedInstrumentState (
                    saved.fxState.has_value() ? *saved.fxState : makeInitialFxStateForLoadedDocument(), {});
                fxEngine.setGroupStates (saved.groupFxStates);
                fxEngine.requestReset();
                recordPhase ("sfz.apply_fx", phaseStartMs, detail);
                reportRestoredLoad (samplerEngine, saved.sfzFile, warnings);
                finished();
            });
        return;
    }

    if (file == juce::File() && saved.refusedSfzPath.isEmpty())
    {
        install (
            [applySavedFx, finished]
            {
                applySavedFx();
                finished();
            });
        return;
    }

    // A factory path that led out of the settings folder, or a stored path that resolves under none of
    // the host's roots, is reported like a file that is not there.
    if (file == juce::File() || ! library::LibraryFileAccess::exists (file))
    {
        writeLineToStandardError ("Velmora state restore skipped missing file: " +
                                  (file == juce::File() ? saved.refusedSfzPath : file.getFullPathName()));
        finished();
        return;
    }

    // The same instrument means the same path exactly: on a case-sensitive file system two names that
    // differ in case are two files.
    if (sameInstrumentSource (samplerEngine.getInstrument(), file) && samplerEngine.getPlaybackMode() == mode)
    {
        install (
            [applySavedFx, finished]
            {
                applySavedFx();
                finished();
            });
        return;
    }

    samplerEngine.retirePreparedLoad (samplerEngine.pendingSfzLoad.exchange ({})); // never freed where audio runs

    juce::String error, warnings;
    std::shared_ptr<engine::PreparedSfzLoad> prepared;
    {
        const std::lock_guard<std::mutex> lock (stateRestorePrepareLock);
        prepared = samplerEngine.prepareSfzLoad (file, mode, &error, &warnings, {}, {}, {});
    }

    if (prepared == nullptr)
    {
        juce::Logger::writeToLog ("Velmora state restore failed: " +
                                  (error.isNotEmpty() ? error : file.getFullPathName()));
        finished();
        return;
    }

    install (
        [this, prepared, mode, file, warnings, applySavedFx, finished]() mutable
        {
            samplerEngine.activatePreparedSfzLoad (prepared, true);

            // First the effects the document itself implies, then the saved ones on top: a saved state
            // without effects keeps the document's, and its group map (even an empty one) replaces the
            // document's group effects.
            fxEngine.applyPreparedInstrumentState (makeInitialFxStateForLoadedDocument(), {});
            fxEngine.setGroupStates (samplerEngine.getLoadedGroupFxStates());
            fxEngine.requestReset();
            samplerEngine.setPlaybackMode (mode);
            applySavedFx();

            reportRestoredLoad (samplerEngine, file, warnings);

            finished();
        });
}
} // namespace velmora::plugin
