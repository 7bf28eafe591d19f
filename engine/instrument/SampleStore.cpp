#include "engine/instrument/SampleStore.h"

#include "engine/samples/ImportedSampleData.h"
#include "engine/samples/SampleFileLoop.h"
#include "library/LibraryFileAccess.h"
#include "settings/store/SettingsPaths.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

namespace velmora::engine
{
namespace
{
constexpr const char* skippedWarning = "Some samples could not be loaded and were skipped.\n";
constexpr const char* notFoundMessage = "Samples not found.";
constexpr const char* noRegionsMessage = "No playable SFZ regions were found.";

struct PathHash
{
    std::size_t operator() (const juce::String& path) const noexcept
    {
        return static_cast<std::size_t> (path.hashCode64());
    }
};

// Keyed by the full path as juce::String: the regions of a large instrument share a few sample files, and
// their paths share one text, so a key is a reference count rather than a copy.
using ReuseTable = std::unordered_map<juce::String, std::shared_ptr<const SampleData>, PathHash>;

juce::String pathKey (const juce::File& file)
{
    return file.getFullPathName();
}

/** Takes the bounds the region left to its sample file from the loop stored there; without one the
    loop stays off. The compiler's rule for given bounds holds: the loop keeps at least one frame. */
void applyLoopFromSampleFile (sfz::EffectiveRegion& region, const std::optional<SampleFileLoop>& stored)
{
    if (! stored)
        return;

    const auto start = region.loopStartFromSample ? stored->start : region.loopStart;
    const auto end = region.loopEndFromSample ? stored->end : region.loopEnd;
    region.loopStart = std::max<std::int64_t> (start, 0);
    region.loopEnd = std::max (end, region.loopStart + 1);
    region.loopEnabled = true;
    region.loopStartFromSample = false;
    region.loopEndFromSample = false;
}

/** Keeps the loop inside the sample: at least two frames, ending at the sample's end at the latest. */
void fitLoop (sfz::EffectiveRegion& region, int lengthInFrames)
{
    if (! region.loopEnabled)
        return;

    const std::int64_t length = lengthInFrames;
    const auto start = std::clamp<std::int64_t> (region.loopStart, 0, std::max<std::int64_t> (length, 2) - 2);
    const auto end = region.loopEnd < start + 2 ? start + 2 : std::min (region.loopEnd, length);
    region.loopStart = start;
    region.loopEnd = end;

    if (end <= start + 1)
        region.loopEnabled = false;
}

void addGroupName (juce::StringArray& names, const juce::String& name)
{
    // A group's regions come one after the other, so the last name added is nearly always the one.
    if (names.isEmpty() || names[names.size() - 1] != name)
        if (! names.contains (name, false))
            names.add (name);
}
} // namespace

SampleStore::SampleStore() : SampleStore (*SharedSamplePool::instance()) {}

SampleStore::SampleStore (SharedSamplePool& poolToUse) : pool (poolToUse)
{
    preloadedLoader.getFormatManager().registerBasicFormats();
    streamingLoader.getFormatManager().registerBasicFormats();
    settings.manager = pool.getStreamingManager (settings.profile);
}

void SampleStore::setLoadingProfile (SampleLoadingProfile newProfile)
{
    auto manager = pool.getStreamingManager (newProfile);
    const std::scoped_lock guard (settingsLock);
    settings.profile = newProfile;
    std::swap (settings.manager, manager); // the previous manager is released after the lock
}

SampleLoadingProfile SampleStore::getLoadingProfile() const
{
    const std::scoped_lock guard (settingsLock);
    return settings.profile;
}

bool SampleStore::LoadResult::hasUnavailableSamples() const noexcept
{
    if (instrument == nullptr)
        return true;

    return std::any_of (instrument->regions.begin(), instrument->regions.end(),
                        [] (const PlaybackRegion& region) { return region.sampleData == nullptr; });
}

std::shared_ptr<const SampleData> SampleStore::loadSample (const juce::File& file, const juce::File& temporaryFolder,
                                                           const LoadSettings& loadSettings)
{
    const auto& profile = loadSettings.profile;

    juce::String error; // a failed sample is reported once for the whole load, not by its reason

    if (file.isAChildOf (temporaryFolder))
    {
        // Transient files (edits in progress) never enter the pool's cache.
        try
        {
            return preloadedLoader.load (file, error);
        }
        catch (...)
        {
            return {};
        }
    }

    SampleLoadPlan plan;
    plan.profile = profile;
    plan.kind = profile.mode != SampleLoadingMode::fullLoad && library::LibraryFileAccess::exists (file) &&
                        sfz::isSupportedAudioSampleFile (file)
                    ? SampleLoadPlan::stream
                    : SampleLoadPlan::wholeFile;

    const auto loader = [this, &file, &plan,
                         &loadSettings] (juce::String& loadError) -> std::shared_ptr<const SampleData>
    {
        if (plan.kind != SampleLoadPlan::wholeFile)
            return streamingLoader.load (file, plan.profile, loadSettings.manager, loadError);

        return preloadedLoader.load (file, loadError);
    };

    return pool.getOrLoad (file, plan, loader, error);
}

SampleStore::LoadResult SampleStore::loadInstrument (const sfz::CompiledInstrument& compiled,
                                                     const LoadProgressCallback& progress,
                                                     std::shared_ptr<const PlaybackInstrument> previous,
                                                     bool allowEmptyInstrument, std::vector<MemorySample> memorySamples)
{
    LoadResult result;
    LoadSettings loadSettings;

    {
        const std::scoped_lock guard (settingsLock);
        loadSettings = settings;
    }

    auto instrument = std::make_shared<PlaybackInstrument>();
    instrument->sourceFile = compiled.sourceFile;
    instrument->structure = compiled.structure;
    instrument->usesLibraryArchive = library::LibraryFileAccess::isArchiveEntry (compiled.sourceFile);

    // Memory samples go in first, so they win over the previous instrument's data for the same path.
    ReuseTable reuse;

    for (auto& memory : memorySamples)
    {
        if (memory.file.getFullPathName().isEmpty() || memory.buffer.getNumSamples() < 2)
            continue;

        auto key = pathKey (memory.file);
        reuse.try_emplace (std::move (key), std::make_shared<const ImportedSampleData> (
                                                memory.file, std::move (memory.buffer), memory.sampleRate));
    }

    if (previous != nullptr)
        for (const auto& region : previous->regions)
            if (region.sampleData != nullptr && region.sampleData->getFile().getFullPathName().isNotEmpty())
                reuse.try_emplace (pathKey (region.sampleData->getFile()), region.sampleData);

    const auto total = std::max<size_t> (compiled.regions.size(), 1);
    const auto temporaryFolder = settings_paths::getVelmoraDirectory().getChildFile ("Temp");
    std::unordered_map<juce::String, std::optional<SampleFileLoop>, PathHash> storedLoops;
    size_t numLoaded = 0;
    bool hasSkipped = false;

    instrument->regions.reserve (compiled.regions.size());

    for (size_t i = 0; i < compiled.regions.size(); ++i)
    {
        const auto& compiledRegion = compiled.regions[i];
        const auto& sampleFile = compiledRegion.sampleFile;

        if (! instrument->usesLibraryArchive)
            instrument->usesLibraryArchive = library::LibraryFileAccess::isArchiveEntry (sampleFile);

        auto key = pathKey (sampleFile);
        std::shared_ptr<const SampleData> data;

        if (const auto found = reuse.find (key); found != reuse.end())
        {
            data = found->second;
        }
        else
        {
            data = loadSample (sampleFile, temporaryFolder, loadSettings);

            if (data != nullptr)
                reuse.emplace (key, data);
        }

        if (progress)
            progress ({ static_cast<double> (i + 1) / static_cast<double> (total),
                        "Loading samples: " + juce::String (i + 1) + " / " + juce::String (total) });

        PlaybackRegion playable{ compiledRegion, data };

        if (data != nullptr)
        {
            auto& region = playable.region;

            if (region.loopStartFromSample || region.loopEndFromSample)
            {
                auto stored = storedLoops.find (key);

                if (stored == storedLoops.end())
                    stored =
                        storedLoops.emplace (key, SampleFileLoop::read (preloadedLoader.getFormatManager(), sampleFile))
                            .first;

                applyLoopFromSampleFile (region, stored->second);
            }

            fitLoop (region, data->getLengthInFrames());

            if (region.groupId.isEmpty())
                region.groupId = "Group 1";

            addGroupName (instrument->groupNames, region.groupId);

            if (! instrument->usesLibraryArchive)
                instrument->usesLibraryArchive = library::LibraryFileAccess::isArchiveEntry (data->getFile());

            ++numLoaded;
        }
        else
        {
            if (! hasSkipped)
                result.warnings << skippedWarning;

            hasSkipped = true;

            if (i < instrument->structure.regions.size())
                instrument->structure.regions[i].sampleMissing = true;

            addGroupName (instrument->groupNames, playable.region.groupId);
        }

        instrument->regions.push_back (std::move (playable));
    }

    if (numLoaded == 0)
    {
        if (! compiled.regions.empty())
        {
            if (! allowEmptyInstrument)
            {
                result.error = notFoundMessage;
                return result;
            }

            result.warnings << notFoundMessage;
        }
        else if (! allowEmptyInstrument)
        {
            result.error = noRegionsMessage;
        }
    }

    result.instrument = std::move (instrument);
    return result;
}
} // namespace velmora::engine
