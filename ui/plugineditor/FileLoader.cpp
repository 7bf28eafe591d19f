#include "ui/plugineditor/FileLoader.h"

#include "plugin/processor/InstrumentFileOpener.h"
#include "plugin/processor/VelmoraAudioProcessor.h"

namespace velmora::ui
{
struct FileLoader::Prepared
{
    FileLoadOutcome outcome;
    std::shared_ptr<engine::PreparedSfzLoad> importLoad;      // an import, for the message thread
    std::shared_ptr<const engine::PlaybackInstrument> waiting; // an SFZ load left waiting for the swap
    bool superseded = false;                                  // a newer request came before it was stored
};

namespace
{
juce::StringArray linesOf (const juce::String& text)
{
    auto lines = juce::StringArray::fromLines (text);
    lines.trim();
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

FileLoader::FileLoader (plugin::VelmoraAudioProcessor& owner, Completion onCompletion)
    : processor (owner), completion (std::move (onCompletion))
{
}

FileLoader::~FileLoader()
{
    // A stale load makes no progress report and no completion; the threads only have to end.
    newestRequest.fetch_add (1);
    for (auto& loader : threads)
        if (loader->thread.joinable())
            loader->thread.join();
}

void FileLoader::load (const FileLoadRequest& request)
{
    joinFinishedThreads();

    // An older load that already plays is finished first, so what the editor shows matches what plays;
    // one whose swap still waits is withdrawn and never plays. No loader thread of this loader can
    // store a load meanwhile: the older ones are stale and the new one has not started.
    if (parked != nullptr && ! finishParkedLoad())
    {
        auto& engine = processor.getEngine();
        const auto pending = engine.pendingSfzLoad.load();
        if (pending != nullptr && pending->instrument == parked->waiting)
            engine.retirePreparedLoad (engine.pendingSfzLoad.exchange ({}));
        parked.reset();
    }

    // From here on no older request's load waits for the swap: the newest request wins.
    std::uint64_t id = 0;
    processor.supersedeWaitingLoad ([this, &id] { id = newestRequest.fetch_add (1) + 1; });
    loading = true;
    progress.reset (request.file.getFileNameWithoutExtension());

    auto loader = std::make_unique<LoaderThread>();
    auto* finished = &loader->finished;
    loader->thread = std::thread (
        [this, id, request, finished, owner = juce::WeakReference<FileLoader> (this)]
        {
            auto result = std::make_shared<Prepared>();
            prepareOnLoaderThread (id, request, *result);
            juce::MessageManager::callAsync (
                [owner, id, result]
                {
                    if (auto* loaderOwner = owner.get())
                        loaderOwner->completeOnMessageThread (id, result);
                });
            finished->store (true);
        });
    threads.push_back (std::move (loader));
}

void FileLoader::prepareOnLoaderThread (std::uint64_t id, const FileLoadRequest& request, Prepared& result)
{
    auto& outcome = result.outcome;
    outcome.request = request;
    outcome.format = request.format != engine::InstrumentFileFormat::unknown
                         ? request.format
                         : engine::instrumentFileFormatOf (request.file);

    const auto report = [this, id] (const engine::LoadProgress& step)
    {
        if (newestRequest.load() == id)
            progress.report (step);
    };

    juce::String error, warnings;
    auto& engine = processor.getEngine();
    switch (outcome.format)
    {
        case engine::InstrumentFileFormat::unknown:
            error = engine::unknownInstrumentFormatError (request.file);
            break;
        case engine::InstrumentFileFormat::sfz:
            outcome.success = processor.prepareSfzFileForDeferredActivation (
                request.file, request.mode, &error, &warnings, report, request.sampleFolder, request.documentText,
                [this, id, &result]
                {
                    result.superseded = newestRequest.load() != id;
                    return ! result.superseded;
                },
                &result.waiting);
            break;
        case engine::InstrumentFileFormat::korgMultisample:
            if (! request.korgFiles.isEmpty())
            {
                outcome.success = engine.loadKmpFiles (request.korgFiles, result.importLoad, &error, &warnings,
                                                       &outcome.instrumentName, report);
                break;
            }
            [[fallthrough]];
        case engine::InstrumentFileFormat::soundFont:
        case engine::InstrumentFileFormat::exs:
        case engine::InstrumentFileFormat::decentSamplerPreset:
        case engine::InstrumentFileFormat::decentSamplerLibrary:
        case engine::InstrumentFileFormat::kontakt:
        case engine::InstrumentFileFormat::yamaha:
            outcome.success = engine.loadForeignInstrumentFile (request.file, request.presetIndex, result.importLoad,
                                                                &error, &warnings, &outcome.instrumentName, report);
            break;
    }

    outcome.error = error.trim();
    outcome.warnings = linesOf (warnings);
}

void FileLoader::completeOnMessageThread (std::uint64_t id, std::shared_ptr<Prepared> result)
{
    joinFinishedThreads();
    auto& engine = processor.getEngine();

    if (id != newestRequest.load() || result->superseded)
    {
        engine.retirePreparedLoad (std::move (result->importLoad));
        return;
    }

    auto& outcome = result->outcome;
    if (! outcome.success)
    {
        if (outcome.error.isEmpty())
            outcome.error = "Could not load " + outcome.request.file.getFileName() + ".";
        engine.retirePreparedLoad (std::move (result->importLoad));
        finish (outcome);
        return;
    }

    if (outcome.isImport())
    {
        // An older SFZ load still waiting for its swap would replace the import once audio runs.
        engine.retirePreparedLoad (engine.pendingSfzLoad.exchange ({}));
        engine.activatePreparedSfzLoad (result->importLoad, true);
        processor.getFxEngine().setState (processor.makeInitialFxStateForLoadedDocument());
        engine.retirePreparedLoad (std::move (result->importLoad));
        const auto playing = engine.getInstrument();
        outcome.regionCount = playing != nullptr ? (int) playing->regions.size() : 0;
        finish (outcome);
        return;
    }

    parked = std::move (result);
    finishParkedLoad();
}

bool FileLoader::finishParkedLoad()
{
    if (parked == nullptr)
        return false;

    plugin::InstrumentFileOpener::Result activation;
    activation.success = true;
    activation.file = parked->outcome.request.file;
    activation.instrument = parked->waiting;
    if (! plugin::InstrumentFileOpener::finishActivation (processor, activation))
        return false; // the swap waits for the keys to be released

    auto outcome = std::move (parked->outcome);
    parked.reset();
    outcome.success = activation.success;
    outcome.regionCount = activation.regionCount;
    if (! activation.success && ! activation.failures.empty())
        outcome.error = "Could not load " + outcome.request.file.getFileName() + ": " + activation.failures.back().error
                        + ".";
    finish (std::move (outcome));
    return true;
}

void FileLoader::finish (FileLoadOutcome outcome)
{
    loading = false;
    if (completion)
        completion (outcome);
}

void FileLoader::joinFinishedThreads()
{
    for (auto it = threads.begin(); it != threads.end();)
    {
        if ((*it)->finished.load())
        {
            (*it)->thread.join();
            it = threads.erase (it);
        }
        else
        {
            ++it;
        }
    }
}
} // namespace velmora::ui
