/*
 * Turns a preload configuration into pinned entries of the pool. configureLibraryPreload stores
 * the configuration under the lock, raises preloadGeneration and posts the wake signal.
 * runPreloadStep copies that state once per generation, prepares the program snapshots, then gives
 * preloadFiles the host's file list or, without one, the scanned library; mode off loads nothing.
 * The generation number ties the sides together: a pass working for an older number stops at its
 * next check and can pin nothing more. Scanning and loading start without the lock held.
 */
#include "engine/instrument/PreparedSfzLoad.h"
#include "engine/instrument/SharedSamplePool.h"
#include "engine/samples/LoadTiming.h"
#include "engine/samples/PreloadedSampleLoader.h"
#include "engine/samples/StreamingSampleLoader.h"
#include "library/LibraryFileAccess.h"
#include "library/PlatformPaths.h"
#include "settings/library/LibraryPaths.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <vector>

// The library preload: one pass of the pool's thread per configuration generation, loading the library's
// samples ahead of any instrument and pinning them against idle eviction.

namespace velmora::engine
{
namespace
{
using Timing = brevont::load_timing::Span<brevont::load_timing::Lane::sfz>;

constexpr std::uint64_t fallbackPreloadBudgetBytes = 2147483648ull;
constexpr std::uint64_t bytesPerMiB = 1048576ull;
// With 640 files, the status at i = 64 reports 0.9 + 0.1 * 64 / 640 = 0.91.
constexpr int statusEveryFiles = 64;

bool samePath (const juce::File& a, const juce::File& b)
{
    return library::platform_paths::samePath (a.getFullPathName(), b.getFullPathName());
}

/** The audio files of both library folders, the factory folder first, each file once. */
juce::Array<juce::File> librarySampleFiles (const juce::File& factoryFolder, const juce::File& libraryFolder)
{
    library_settings::LibrarySettings folders;
    folders.path = libraryFolder;
    folders.factoryPath = factoryFolder;

    juce::Array<juce::File> files;

    for (const auto& file : library_settings::libraryFiles (folders, "*"))
        if (sfz::isSupportedAudioSampleFile (file))
            files.add (file);

    return files;
}
} // namespace

std::uint64_t SharedSamplePool::defaultLibraryPreloadBudgetBytes()
{
    const auto megabytes = juce::SystemStats::getMemorySizeInMegabytes();
    // Half the physical memory: 16384 MB gives 16384 * 1048576 / 2 = 8589934592 bytes. The cast
    // comes before the multiplication because the product would overflow an int. A reading of zero
    // or less takes the fixed fallback.
    return megabytes > 0 ? (std::uint64_t) megabytes * bytesPerMiB / 2 : fallbackPreloadBudgetBytes;
}

// Neither raises the generation nor wakes the thread: preloadFiles copies the budget when it
// starts, so a running pass keeps the old value and the new one counts from the next pass.
void SharedSamplePool::setLibraryPreloadBudgetBytes (std::uint64_t bytes)
{
    const std::scoped_lock guard (lock);
    libraryPreloadBudgetBytes = bytes;
}

// The caller holds the lock. Entries stay in the pool with their data and only lose their
// protection against idle eviction.
void SharedSamplePool::clearPinsLocked()
{
    for (auto& [key, entry] : entries)
        entry->pinned = false;
}

void SharedSamplePool::configureLibraryPreload (LibraryPreloadMode mode, const juce::File& newLibraryFolder,
                                                const juce::File& newFactoryFolder, const SampleLoadingProfile& profile)
{
    std::map<juce::String, std::shared_ptr<const PreparedSfzLoad>> dropped; // freed after the lock
    std::vector<QuillonProgramSnapshot> droppedSnapshots;
    {
        const std::scoped_lock guard (lock);

        // Repeating the current configuration must change nothing here; otherwise it would drop
        // the prepared programs and pins and start the whole pass again. Of the profile, only the
        // mode and the number of preload frames are compared.
        if (mode == hostPreload.preloadMode && samePath (newLibraryFolder, libraryFolder) &&
            samePath (newFactoryFolder, factoryLibraryFolder) && profile.mode == preloadProfile.mode &&
            profile.preloadFrames == preloadProfile.preloadFrames)
            return;

        hostPreload.preloadMode = mode;
        libraryFolder = newLibraryFolder;
        factoryLibraryFolder = newFactoryFolder;
        // The file list and snapshots belong to the old configuration. With the list empty, the
        // next pass scans the library folders unless a new list is set before it starts.
        filesToPreload.clear();
        droppedSnapshots.swap (programSnapshots);
        programSnapshotKeys.clear();
        dropped.swap (preparedPrograms);
        preloadProfile = profile;
        // Makes isPreloadCurrent false for a running pass and lets runPreloadStep start another.
        // The pins go under the same lock, and preloadFiles checks the generation under it before
        // pinning, so an old pass cannot set a pin after they were cleared.
        ++preloadGeneration;
        clearPinsLocked();
    }

    wakeSignal->post();
}

void SharedSamplePool::configureLibraryPreload (LibraryPreloadMode mode,
                                                const library_settings::LibrarySettings& settings,
                                                const SampleLoadingProfile& profile)
{
    configureLibraryPreload (mode, settings.path, settings.factoryPath, profile);
}

// Asked between files, so that a long pass ends soon after the pool is released, its last user
// leaves or the configuration changes.
bool SharedSamplePool::isPreloadCurrent (std::uint64_t generation, LibraryPreloadMode mode)
{
    const std::scoped_lock guard (lock);
    return ! released.load (std::memory_order_relaxed) && userCount.load() >= 1 && preloadGeneration == generation &&
           hostPreload.preloadMode == mode;
}

void SharedSamplePool::runPreloadStep()
{
    std::uint64_t generation = 0;
    LibraryPreloadMode mode = LibraryPreloadMode::off;
    juce::File library, factory;
    juce::Array<juce::File> hostFiles;
    std::vector<QuillonProgramSnapshot> snapshots;
    SampleLoadingProfile profile;
    {
        const std::scoped_lock guard (lock);

        // Returning before the generation is recorded keeps a pass pending while the pool has no
        // user; a later call with a user present still runs it.
        if (preloadGeneration == lastPreloadGeneration || released.load (std::memory_order_relaxed) ||
            userCount.load() < 1)
            return;

        // Recorded before the work starts, so a pass that stops early is not repeated for the same
        // generation, while a change made during it is seen by the next call.
        lastPreloadGeneration = generation = preloadGeneration;
        mode = hostPreload.preloadMode;
        library = libraryFolder;
        factory = factoryLibraryFolder;
        hostFiles = filesToPreload;
        snapshots = programSnapshots;
        profile = preloadProfile;
    }

    Timing timing ("preload.library_total",
                   mode == LibraryPreloadMode::fullLibrary ? "fullLibrary" : "sampleStart/off");

    if (mode != LibraryPreloadMode::off && ! snapshots.empty())
        prepareQuillonPrograms (generation, mode, snapshots, profile);

    timing.mark ("preload.programs", juce::String ((int) snapshots.size()));

    // A host list replaces the library scan rather than adding to it. With mode off, preloadFiles
    // returns at once.
    if (! hostFiles.isEmpty())
        preloadFiles (generation, mode, hostFiles, profile);
    else if (mode != LibraryPreloadMode::off)
        preloadFiles (generation, mode, librarySampleFiles (factory, library), profile);

    timing.mark ("preload.sample_pinning", juce::String (hostFiles.size()));

    int ready = 0;
    {
        const std::scoped_lock guard (lock);
        ready = countPreparedProgramsLocked (snapshots);
    }

    // Written also when a step stopped early: the host sees what was prepared until then.
    publishQuillonPreloadStatus (generation, ready, (int) snapshots.size(), true, -1.0);
}

void SharedSamplePool::preloadFiles (std::uint64_t generation, LibraryPreloadMode mode,
                                     const juce::Array<juce::File>& files, const SampleLoadingProfile& profile)
{
    if (mode == LibraryPreloadMode::off)
        return;

    // The streaming loader needs a streaming profile, so full load is replaced by the fast disk
    // one.
    const auto headProfile =
        profile.mode == SampleLoadingMode::fullLoad ? profileForMode (SampleLoadingMode::fastDisk) : profile;
    auto manager = getStreamingManager (headProfile);

    StreamingSampleLoader streamingLoader;
    streamingLoader.getFormatManager().registerBasicFormats();
    streamingLoader.setManager (manager);
    PreloadedSampleLoader preloadedLoader;
    preloadedLoader.getFormatManager().registerBasicFormats();

    SampleLoadPlan plan;
    // The full library mode loads whole files whatever the configured profile says; the other mode
    // goes through the streaming loader with headProfile. The same plan later forms the key, so
    // loading and pinning address the same entry.
    plan.kind = mode == LibraryPreloadMode::fullLibrary ? SampleLoadPlan::wholeFile : SampleLoadPlan::stream;
    plan.profile = mode == LibraryPreloadMode::fullLibrary ? profileForMode (SampleLoadingMode::fullLoad) : headProfile;

    std::uint64_t budget = 0;
    int ready = 0, total = 0;
    {
        const std::scoped_lock guard (lock);
        budget = libraryPreloadBudgetBytes;
        ready = countPreparedProgramsLocked (programSnapshots);
        total = (int) programSnapshots.size();
    }

    std::uint64_t pinnedBytes = 0;

    for (int i = 0; i < files.size(); ++i)
    {
        const auto& file = files.getReference (i);

        // The samples fill the last tenth of the host's progress, after the programs.
        if (i % statusEveryFiles == 0)
            publishQuillonPreloadStatus (generation, ready, total, false, 0.9 + 0.1 * i / files.size());

        if (preloadFileObserver)
            preloadFileObserver (file);

        refreshQuillonHostManifest();

        // Checked before each load, so a stale pass finishes at most the file in hand.
        if (! isPreloadCurrent (generation, mode))
            return;

        const auto loader = [&] (juce::String& error) -> std::shared_ptr<const SampleData>
        {
            if (plan.kind == SampleLoadPlan::wholeFile)
                return preloadedLoader.load (file, error);

            return streamingLoader.load (file, plan.profile, manager, error);
        };

        juce::String error;
        const auto sample = getOrLoadInternal (file, plan, loader, error, true);

        // A file that fails to load is passed over without using any budget.
        if (sample == nullptr)
            continue;

        // A sample that would take the pinned total past the budget stays unpinned, so idle eviction
        // frees it, and the preload ends there.
        const auto bytes = sample->getRetainedMemoryBytes();

        // Reaching the budget exactly is allowed: with 90 MiB pinned of 100, a sample of 10 MiB is
        // still pinned and one of 11 MiB ends the pass, even if smaller files follow.
        if (pinnedBytes + bytes > budget)
        {
            juce::StringArray skipped;
            for (int j = i; j < files.size(); ++j)
                skipped.add (files.getReference (j).getFullPathName());

            juce::Logger::writeToLog ("Velmora library preload stopped at its memory budget of " +
                                      juce::String ((juce::int64) (budget / bytesPerMiB)) + " MiB; skipped " +
                                      juce::String (skipped.size()) + " files: " + skipped.joinIntoString ("; "));
            return;
        }

        const auto key = makeKey (file, plan);
        const std::scoped_lock guard (lock);

        // Checked again because the configuration may have changed during the load. The guard
        // lasts to the end of this iteration, so the next load starts without it.
        if (preloadGeneration != generation || hostPreload.preloadMode != mode)
            return;

        // The entry may have gone or hold other data by now. Only the very sample just measured is
        // pinned and counted, which keeps pinnedBytes in step with the pins set.
        if (const auto found = entries.find (key); found != entries.end() && found->second->data == sample)
        {
            found->second->pinned = true;
            pinnedBytes += bytes;
        }
    }
}
} // namespace velmora::engine
