/*
 * Scans the library on a background thread and brings the result back into the table. refresh
 * raises a generation number and queues a job with a copy of the settings; the job leaves its
 * result in the shared ScanState under a mutex, and publishCompletedScan takes it from there. Work
 * whose generation is no longer current is dropped, so the latest refresh wins.
 * publishCompletedScan changes the table's own fields without a lock, so it belongs on the same
 * thread as refresh.
 */
#include "ui/library/LibraryBrowserTable.h"

#include "library/PlatformPaths.h"
#include "settings/library/LibraryMetadata.h"

#include <algorithm>
#include <map>
#include <utility>

namespace velmora::ui
{
namespace
{
/** The one thread every library table scans on, so two scans never read a library at once. Deleted at
    JUCE's shutdown, after waiting for the job that runs; created again by the next refresh. */
class LibraryScanPool : public juce::DeletedAtShutdown
{
public:
    LibraryScanPool() = default;

    ~LibraryScanPool() override
    {
        // Asks the running job to stop, which scanShouldStop sees through shouldExit, and waits
        // for it without a time limit.
        pool.removeAllJobs (true, -1);
        clearSingletonInstance();
    }

    juce::ThreadPool pool{ 1 };

    JUCE_DECLARE_SINGLETON (LibraryScanPool, false)
};

JUCE_IMPLEMENT_SINGLETON (LibraryScanPool)

using ScanState = LibraryBrowserTable::ScanState;
using LibrarySettings = library_settings::LibrarySettings;

/** True once a newer refresh superseded the job, or the pool is being shut down. */
bool scanShouldStop (const ScanState& state, std::uint64_t generation)
{
    if (state.generation.load() != generation || juce::Thread::currentThreadShouldExit())
        return true;
    const auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
    return job != nullptr && job->shouldExit();
}

// Checks the generation before each costly step and writes to the shared state just once, at the
// end. A failed scan is stored too, with no rows and an error text, so the table can leave its
// scanning state.
void runScanJob (const std::shared_ptr<ScanState>& state, std::uint64_t generation, const LibrarySettings& captured,
                 bool reloadMetadata, const LibraryBrowserTable::ScanFunction& scan)
{
    if (state->generation.load() != generation)
        return;

    std::vector<LibraryPatchRow> rows;
    std::optional<LibrarySettings> loaded;
    juce::String errorText;

    const auto fail = [&errorText] (const juce::String& what)
    {
        errorText = "Could not read library.";
        juce::Logger::writeToLog ("Could not read library. " + what);
    };

    // An exception must not escape into the pool's thread.
    try
    {
        if (reloadMetadata)
            loaded = library_settings::loadMetadata (captured);

        if (state->generation.load() != generation)
            return;

        const auto cancelled = [state, generation] { return scanShouldStop (*state, generation); };
        rows = scan (loaded ? *loaded : captured, true, cancelled);
    }
    catch (const std::exception& e)
    {
        fail (e.what());
    }
    catch (...)
    {
        fail ("unknown error");
    }

    if (state->generation.load() != generation)
        return;

    const std::lock_guard lock (state->mutex);
    // Checked again because refresh raises the number without taking the mutex, so it can change
    // while this job waits for the lock.
    if (state->generation.load() != generation)
        return;
    state->rows = std::move (rows);
    state->loadedSettings = std::move (loaded);
    // Lets publishCompletedScan tell which values the user changed while the scan ran.
    state->startupPatchAtStart = captured.startupPatch.getFullPathName();
    state->orderAtStart = captured.manualOrder;
    state->errorText = errorText;
    state->completedGeneration = generation;
}

/** Stable-sorts rows into the stored manual order: listed keys first by their first position, the rest
    after them in their present order; a row's key is its order key, else its full path. */
void sortIntoManualOrder (std::vector<LibraryPatchRow>& rows, const std::vector<juce::String>& order)
{
    std::map<juce::String, size_t, library_settings::CodePointLess> positions;
    for (size_t i = 0; i < order.size(); ++i)
        positions.emplace (order[i], i); // keeps the first position of a repeated key

    const auto position = [&positions] (const LibraryPatchRow& row) -> std::optional<size_t>
    {
        const auto key = row.orderKey.isNotEmpty() ? row.orderKey : row.file.getFullPathName();
        const auto found = positions.find (key);
        return found != positions.end() ? std::optional (found->second) : std::nullopt;
    };

    // With the order C, A the rows A B C D become C A B D: unlisted rows compare as equal and the
    // stable sort keeps their sequence.
    std::stable_sort (rows.begin(), rows.end(), [&position] (const LibraryPatchRow& a, const LibraryPatchRow& b)
                      {
                          const auto pa = position (a);
                          if (! pa)
                              return false;
                          const auto pb = position (b);
                          return ! pb || *pa < *pb;
                      });
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].index = (std::int32_t) i + 1;
}
} // namespace

void LibraryBrowserTable::refresh (bool reloadMetadata)
{
    // A drag refers to rows by index, and those indices lose their meaning when the rows are
    // replaced.
    reorder.reset();
    reorderSourceRow = -1;
    reorder.startAnimation ({}, {}, -ModifierReorder::animationMs); // drops a running drop animation
    updateCursor();

    lastScanSucceeded = false;
    scanning = true;
    scanMessage = {};
    // Stays set until reloaded settings are adopted. A refresh without reload that overtakes one
    // with reload therefore still loads the metadata.
    reloadMetadataPending = reloadMetadataPending || reloadMetadata;

    const auto generation = ++scanState->generation;
    // The job owns copies of the settings and the scan function and shares ownership of the state,
    // so it does not touch the table, which may be deleted meanwhile.
    LibraryScanPool::getInstance()->pool.addJob (
        [state = scanState, generation, captured = settings, reload = reloadMetadataPending, scan = scanFunction]
        { runScanJob (state, generation, captured, reload, scan); });

    updateLoadingIndicator();
    updateTimer();
    if (onScanStateChanged)
        onScanStateChanged();
    repaint();
}

void LibraryBrowserTable::publishCompletedScan()
{
    juce::String notice;
    {
        const std::lock_guard lock (scanState->mutex);
        if (scanState->completedGeneration != scanState->generation.load())
            return;

        // The rows are moved out, so a finished scan can be published once.
        rows = std::move (scanState->rows);
        scanState->rows.clear();
        std::swap (scanMessage, scanState->errorText);

        if (scanMessage.isEmpty() && scanState->loadedSettings)
        {
            auto adopted = std::move (*scanState->loadedSettings);
            notice = std::exchange (adopted.metadataNotice, {});
            adopted.singleClickLoad = settings.singleClickLoad;
            adopted.closeOnSelect = settings.closeOnSelect;
            // chooseOpenOnStartup and moveFilesToPosition change the settings without a new scan.
            // A startup patch or manual order that differs from the value at the start is
            // therefore newer than the loaded one and is kept.
            if (! library::platform_paths::samePath (settings.startupPatch.getFullPathName(),
                                                     scanState->startupPatchAtStart))
                adopted.startupPatch = settings.startupPatch;
            if (settings.manualOrder != scanState->orderAtStart)
                adopted.manualOrder = settings.manualOrder;
            settings = std::move (adopted);
            reloadMetadataPending = false;
        }

        // The scan did not know this order, so its rows are sorted again.
        if (settings.manualOrder != scanState->orderAtStart)
            sortIntoManualOrder (rows, settings.manualOrder);

        scanState->loadedSettings.reset();
    }

    scanning = false;
    lastScanSucceeded = scanMessage.isEmpty();
    if (notice.isNotEmpty() && onNotice)
        onNotice (notice);

    // Drops a filter whose category no longer exists, before the visible rows are rebuilt; it
    // would otherwise leave the list empty.
    if (! uncategorisedOnly && categoryFilter.isNotEmpty()
        && ! LibraryBrowserModel::getOrderedCategoryNames (settings, rows).contains (categoryFilter, true))
        categoryFilter = {};

    rebuildVisibleRows();
    if (onCategoriesChanged)
        onCategoriesChanged();
    if (onScanStateChanged)
        onScanStateChanged();
}
} // namespace velmora::ui
