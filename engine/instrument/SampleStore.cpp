#include "engine/instrument/SampleStore.h"

#include "engine/samples/BuiltInSampleData.h"
#include "engine/samples/DeferredSampleData.h"
#include "engine/samples/ImportedSampleData.h"
#include "engine/samples/SampleFileLoop.h"
#include "library/LibraryFileAccess.h"
#include "settings/store/SettingsPaths.h"
#include "sfz/document/SfzBuiltInSample.h"
#include "sfz/document/SfzOpcodeIndex.h"
#include "sfz/document/SfzTextBytes.h"
#include "sfz/document/SfzValueParsers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora::engine
{
namespace
{
constexpr const char* skippedWarning = "Some samples could not be loaded and were skipped";
constexpr int maxSkippedNamed = 10;
constexpr const char* notFoundMessage = "Samples not found.";
constexpr const char* unreadableMessage = "The samples could not be read.";
constexpr const char* noRegionsMessage = "No playable SFZ regions were found.";

/** File::operator== without its case folding where the platform compares paths exactly: the texts
    compared in one walk that stops at the first difference. */
bool isSameFile (const juce::File& a, const juce::File& b) noexcept
{
    return juce::File::areFileNamesCaseSensitive() ? a.getFullPathName() == b.getFullPathName() : a == b;
}

// Paths compared and hashed as their UTF-8 bytes, a word at a time (the keys compare as exact byte
// strings of the full path). The views point into the path texts, which outlive the table.
struct PathHash
{
    std::size_t operator() (std::string_view path) const noexcept { return sfz::hashOfText (path); }
};

struct PathEqual
{
    bool operator() (std::string_view a, std::string_view b) const noexcept { return sfz::sameText (a, b); }
};

/** What one load knows about each sample path its regions name: the data (reused, or loaded once),
    whether the path or the data's file lies in a library archive, and the loop stored in the file.
    Keyed by the path's text; the regions of a large instrument share a few sample files and their
    paths share one text, so most regions are found by the text's address without hashing it. */
class SamplePaths
{
public:
    struct Path
    {
        std::shared_ptr<const SampleData> data;
        bool isResolved = false;
        bool sampleIsArchiveEntry = false;
        bool dataIsArchiveEntry = false;
    };

    /** Data for the path that later regions reuse; the first offer of a path wins. The text must
        outlive the table. */
    void offer (const juce::String& path, std::shared_ptr<const SampleData> data)
    {
        auto& entry = byText[sfz::utf8BytesOf (path)];

        if (entry.data == nullptr)
            entry.data = std::move (data);
    }

    void reserve (std::size_t numPaths)
    {
        byText.reserve (numPaths);
        byAddress.reserve (numPaths);
    }

    /** The entry of the path, added unresolved when new. The text must outlive the table. */
    Path& find (const juce::String& path)
    {
        const auto* address = path.getCharPointer().getAddress();

        if (const auto found = byAddress.find (address); found != byAddress.end())
            return *found->second;

        auto& entry = byText[sfz::utf8BytesOf (path)]; // a node: its address holds while the table lives
        byAddress.emplace (address, &entry);
        return entry;
    }

private:
    // Both tables live as long as one load and grow by a node per path: their memory comes in a few
    // blocks and goes all at once with the table.
    std::pmr::monotonic_buffer_resource memory;
    std::pmr::unordered_map<std::string_view, Path, PathHash, PathEqual> byText{ &memory };
    std::pmr::unordered_map<const void*, Path*> byAddress{ &memory };
};

/** Whether the region leaves its loop, or a bound of it, to the loop its sample file stores. */
bool takesLoopFromSampleFile (const sfz::EffectiveRegion& region) noexcept
{
    return region.loopStartFromSample || region.loopEndFromSample || region.loopModeFromSample;
}

/** Takes the bounds the region left to its sample file from the loop stored there, and turns the loop on
    for a region whose loop mode the file decides; without a stored loop the loop stays off. The
    compiler's rule for given bounds holds: the loop keeps at least one frame. */
void applyLoopFromSampleFile (sfz::EffectiveRegion& region, const std::optional<SampleFileLoop>& stored)
{
    const auto clearRequest = [&region]
    {
        region.loopStartFromSample = false;
        region.loopEndFromSample = false;
        region.loopModeFromSample = false;
    };

    if (! stored)
    {
        region.loopEnabled = false;
        clearRequest();
        return;
    }

    const auto start = region.loopStartFromSample ? stored->start : region.loopStart;
    const auto end = region.loopEndFromSample ? stored->end : region.loopEnd;
    region.loopStart = std::max<std::int64_t> (start, 0);
    region.loopEnd = std::max (end, region.loopStart + 1);
    region.loopEnabled = true;
    clearRequest();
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

/** The samples a load skipped, each path once in the order the regions name them. */
class SkippedSamples
{
public:
    void add (const sfz::EffectiveRegion& region)
    {
        // Present but not loaded: the file is there and its audio is what failed.
        const auto found = library::LibraryFileAccess::exists (region.sampleFile);
        const auto& path = region.samplePath.isNotEmpty() ? region.samplePath : region.sampleFile.getFullPathName();
        entries.push_back ({ path, found });
    }

    bool isEmpty() const noexcept { return entries.empty(); }

    /** True when every skipped sample is there but could not be read: each is named as such already. */
    bool areAllPresent() const noexcept
    {
        return ! entries.empty() && std::all_of (entries.begin(), entries.end(), [] (const Entry& e) { return e.found; });
    }

    /** "Some samples could not be loaded and were skipped: a.wav (not found), b.wav (could not be read)
        and 2 more." with the first ten paths as the file writes them. */
    juce::String describe() const
    {
        juce::StringArray named;
        for (size_t i = 0; i < entries.size() && (int) i < maxSkippedNamed; ++i)
            named.add (entries[i].path + (entries[i].found ? " (could not be read)" : " (not found)"));

        juce::String text (skippedWarning);
        text << ": " << named.joinIntoString (", ");
        if ((int) entries.size() > maxSkippedNamed)
            text << " and " << juce::String ((int) entries.size() - maxSkippedNamed) << " more";

        return text + ".\n";
    }

private:
    struct Entry
    {
        juce::String path;
        bool found;
    };

    std::vector<Entry> entries;
};

juce::String withThousands (int number)
{
    auto digits = juce::String (number);
    for (auto i = digits.length() - 3; i > 0; i -= 3)
        digits = digits.substring (0, i) + "," + digits.substring (i);
    return digits;
}

/** "kick.flac: 12,000 of 48,000 frames could be read" for a sample whose file holds less audio than
    its header states, which loads as far as it decodes; "kick.ogg: 12,000 frames could be read, the rest
    of the file is missing" for one cut off where nothing states its length; "kick.wav: 12,000 frames
    could be read past the end its RIFF size gives" for a WAV file whose RIFF size ends before its audio;
    empty for every other. */
juce::String shortenedWarning (const sfz::EffectiveRegion& region, const SampleData& data)
{
    if (! data.isCutShort() && ! data.isAudioPastContainerEnd())
        return {};

    const auto& path = region.samplePath.isNotEmpty() ? region.samplePath : region.sampleFile.getFileName();
    const auto decoded = withThousands (data.getLengthInFrames());

    if (data.isAudioPastContainerEnd())
        return path + ": " + decoded + " frames could be read past the end its RIFF size gives\n";

    if (data.getDeclaredLengthInFrames() <= data.getLengthInFrames())
        return path + ": " + decoded + " frames could be read, the rest of the file is missing\n";

    return path + ": " + decoded + " of " + withThousands (data.getDeclaredLengthInFrames()) +
           " frames could be read\n";
}

/** The built-in waves one load plays, each made once per band limit and shared by the regions that
    play it alike. */
class BuiltInWaves
{
public:
    /** The wave for the region, whose loop becomes the wave's whole length: a generated wave plays for
        as long as its note is held. A one-shot region plays it once through. */
    std::shared_ptr<const SampleData> playOn (sfz::EffectiveRegion& region, sfz::BuiltInSample wave)
    {
        const auto harmonics = wave == sfz::BuiltInSample::saw || wave == sfz::BuiltInSample::square ||
                                       wave == sfz::BuiltInSample::triangle
                                   ? BuiltInSampleData::harmonicsBelowAudibleLimit (highestFundamentalHz (region))
                                   : 0;
        auto& data = made[{ wave, harmonics }];
        if (data == nullptr)
            data = std::make_shared<const BuiltInSampleData> (wave, highestFundamentalHz (region));

        region.loopStartFromSample = false;
        region.loopEndFromSample = false;
        region.loopModeFromSample = false;
        region.loopEnabled = ! region.oneShot;
        region.loopStart = 0;
        region.loopEnd = data->getLengthInFrames();
        return data;
    }

private:
    /** The fundamental the wave is kept clean up to: the region's highest key, or an octave above its
        pitch_keycenter where it reaches higher. A wide region then keeps the harmonics of a full wave
        in the octaves around its centre, and only its topmost notes fold a few back. */
    static double highestFundamentalHz (const sfz::EffectiveRegion& region) noexcept
    {
        const auto topKey = std::min (region.keyHigh, region.pitchKeycenter + 12);
        const auto semitones = (topKey - region.pitchKeycenter) + region.transpose + region.tuneCents / 100.0;
        return BuiltInSampleData::cycleHz * std::exp2 (semitones / 12.0);
    }

    std::map<std::pair<sfz::BuiltInSample, int>, std::shared_ptr<const SampleData>> made;
};

void addGroupName (juce::StringArray& names, const juce::String& name)
{
    // A group's regions come one after the other, so the last name added is nearly always the one.
    if (names.isEmpty() || names[names.size() - 1] != name)
        if (! names.contains (name, false))
            names.add (name);
}
} // namespace

SampleStore::SampleStore() : SampleStore (*SharedSamplePool::instance()) {}

SampleStore::SampleStore (SharedSamplePool& poolToUse)
    : pool (poolToUse), preloadedLoader (std::make_shared<PreloadedSampleLoader>())
{
    preloadedLoader->getFormatManager().registerBasicFormats();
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

void SampleStore::setWholeSamplesDeferred (bool deferred)
{
    const std::scoped_lock guard (settingsLock);
    settings.wholeSamplesDeferred = deferred;
}

SampleLoadingProfile SampleStore::getLoadingProfile() const
{
    const std::scoped_lock guard (settingsLock);
    return settings.profile;
}

std::shared_ptr<SampleStreamingManager> SampleStore::getStreamingManager() const
{
    const std::scoped_lock guard (settingsLock);
    return settings.manager;
}

bool SampleStore::LoadResult::hasUnavailableSamples() const noexcept
{
    if (instrument == nullptr)
        return true;

    return std::any_of (instrument->regions.begin(), instrument->regions.end(),
                        [] (const PlaybackRegion& region) { return region.sampleData == nullptr; });
}

std::shared_ptr<const SampleData> SampleStore::loadSample (const juce::File& file,
                                                           const library::LibraryFileAccess::FileStatus& knownStatus,
                                                           const juce::String& temporaryPrefix,
                                                           const LoadSettings& loadSettings)
{
    const auto& profile = loadSettings.profile;

    juce::String error; // a failed sample is reported once for the whole load, not by its reason

    // A prefix test: the path is whole and normalised, and walking its parents costs a string each.
    const auto& path = file.getFullPathName();
    if (juce::File::areFileNamesCaseSensitive() ? path.startsWith (temporaryPrefix)
                                                : path.startsWithIgnoreCase (temporaryPrefix))
    {
        // Transient files (edits in progress) never enter the pool's cache.
        try
        {
            return preloadedLoader->load (file, error);
        }
        catch (...)
        {
            return {};
        }
    }

    // The compile looked at the file when it resolved it; what it found names the file in the pool and
    // tells the loader that it exists and its size, so a pooled sample costs the load no read at all.
    // Only a file it did not find plainly (a link, an archive entry, a variant) is looked at here.
    const auto status = knownStatus.isPlainFile ? knownStatus : library::LibraryFileAccess::status (file);
    auto identity = SharedSamplePool::makeFileIdentityBytes (file, status);
    const auto facts =
        status.isPlainFile ? SampleFileFacts::ofPlainFile (file, status.stamp.size) : SampleFileFacts::of (file);

    // Ogg Vorbis streams too (a compressed sample keeps only its head decoded), though it is no file the
    // relocation of missing samples looks for.
    const auto streams = sfz::isSupportedAudioSampleFile (file) || file.hasFileExtension ("ogg");
    SampleLoadPlan plan;
    plan.profile = profile;
    plan.kind = profile.mode != SampleLoadingMode::fullLoad && streams && facts.exists ? SampleLoadPlan::stream
                                                                                       : SampleLoadPlan::wholeFile;

    if (plan.kind == SampleLoadPlan::wholeFile && loadSettings.wholeSamplesDeferred)
    {
        // Only the header is read now, so a sample that is missing or unreadable is known at the load
        // as it is for a whole one; the player decodes the rest when it will reach it.
        const auto shape = preloadedLoader->probe (facts, error);
        if (! shape)
            return {};

        return std::make_shared<DeferredSampleData> (facts, *shape, preloadedLoader);
    }

    // What the loader needs, reached through one reference: a function object that small is held
    // without an allocation of its own, and a pooled sample never calls it.
    struct LoadRequest
    {
        SampleStore& store;
        const juce::File& file;
        const SampleFileFacts& facts;
        const SampleLoadPlan& plan;
        const LoadSettings& settings;
    };
    const LoadRequest request{ *this, file, facts, plan, loadSettings };

    const auto loader = [&request] (juce::String& loadError) -> std::shared_ptr<const SampleData>
    {
        if (request.plan.kind != SampleLoadPlan::wholeFile)
            return request.store.streamingLoader.load (request.file, request.plan.profile, request.settings.manager,
                                                       loadError);

        return request.store.preloadedLoader->load (request.facts, loadError);
    };

    return pool.getOrLoad (file, plan, loader, error, std::move (identity));
}

SampleStore::LoadResult SampleStore::loadInstrument (const sfz::CompiledInstrument& compiled,
                                                     const LoadProgressCallback& progress,
                                                     std::shared_ptr<const PlaybackInstrument> previous,
                                                     bool allowEmptyInstrument, std::vector<MemorySample> memorySamples)
{
    auto copy = compiled;
    return loadInstrument (std::move (copy), progress, std::move (previous), allowEmptyInstrument,
                           std::move (memorySamples));
}

SampleStore::LoadResult SampleStore::loadInstrument (sfz::CompiledInstrument&& compiled,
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
    instrument->controllerStartValues = compiled.controllerStartValues;
    instrument->structure = std::move (compiled.structure);
    instrument->usesLibraryArchive = library::LibraryFileAccess::isArchiveEntry (compiled.sourceFile);

    // Memory samples go in first, so they win over the previous instrument's data for the same path.
    SamplePaths paths;
    paths.reserve (memorySamples.size() + (previous != nullptr ? previous->regions.size() : 0) + compiled.regions.size());

    for (auto& memory : memorySamples)
    {
        if (memory.file.getFullPathName().isEmpty() || memory.buffer.getNumSamples() < 2)
            continue;

        paths.offer (memory.file.getFullPathName(), std::make_shared<const ImportedSampleData> (
                                                        memory.file, std::move (memory.buffer), memory.sampleRate));
    }

    if (previous != nullptr)
        for (const auto& region : previous->regions)
            if (region.sampleData != nullptr && region.sampleData->getFile().getFullPathName().isNotEmpty())
                paths.offer (region.sampleData->getFile().getFullPathName(), region.sampleData);

    previous.reset(); // what it held that this load reuses is in the table now

    auto& regions = compiled.regions;
    const auto total = std::max<size_t> (regions.size(), 1);
    const auto temporaryPrefix =
        settings_paths::getVelmoraDirectory().getChildFile ("Temp").getFullPathName() + juce::File::getSeparatorString();
    size_t numLoaded = 0;
    SkippedSamples skipped;

    instrument->regions.reserve (regions.size());

    BuiltInWaves builtInWaves;
    SamplePaths::Path builtInPath; // what a region playing a built-in wave shares with the file regions

    for (size_t i = 0; i < regions.size(); ++i)
    {
        auto& region = regions[i];
        const auto builtInWave = sfz::builtInSampleOf (region.samplePath);
        if (builtInWave)
            builtInPath.data = builtInWaves.playOn (region, *builtInWave);

        auto& path = builtInWave ? builtInPath : paths.find (region.sampleFile.getFullPathName());

        if (! path.isResolved && ! builtInWave)
        {
            path.isResolved = true;
            // A plain file on disk is no entry of an archive.
            path.sampleIsArchiveEntry =
                ! region.sampleFileStatus.isPlainFile && library::LibraryFileAccess::isArchiveEntry (region.sampleFile);

            // Data offered before the regions came from elsewhere (the previous instrument, an importer's
            // memory) and may name another file. Data loaded here names the region's file, or for a plain
            // file on disk one that is no archive entry either (a link to it shares its pool entry).
            const auto isOffered = path.data != nullptr;
            if (! isOffered)
                path.data = loadSample (region.sampleFile, region.sampleFileStatus, temporaryPrefix, loadSettings);

            if (path.data == nullptr)
                skipped.add (region);
            else
                result.warnings << shortenedWarning (region, *path.data);

            if (path.data == nullptr)
                path.dataIsArchiveEntry = false;
            else if (! isOffered && region.sampleFileStatus.isPlainFile)
                path.dataIsArchiveEntry = false;
            else
                path.dataIsArchiveEntry = isSameFile (path.data->getFile(), region.sampleFile)
                                              ? path.sampleIsArchiveEntry
                                              : library::LibraryFileAccess::isArchiveEntry (path.data->getFile());
        }

        instrument->usesLibraryArchive = instrument->usesLibraryArchive || path.sampleIsArchiveEntry;

        if (progress)
            progress ({ static_cast<double> (i + 1) / static_cast<double> (total),
                        "Loading samples: " + juce::String (i + 1) + " / " + juce::String (total) });

        if (path.data != nullptr)
        {
            if (takesLoopFromSampleFile (region))
            {
                applyLoopFromSampleFile (region,
                                         path.data->getStoredLoop (preloadedLoader->getFormatManager(), region.sampleFile));
            }

            fitLoop (region, path.data->getLengthInFrames());

            if (region.groupId.isEmpty())
                region.groupId = "Group 1";

            addGroupName (instrument->groupNames, region.groupId);
            instrument->usesLibraryArchive = instrument->usesLibraryArchive || path.dataIsArchiveEntry;
            ++numLoaded;
        }
        else
        {
            if (i < instrument->structure.regions.size())
                instrument->structure.regions[i].sampleMissing = true;

            addGroupName (instrument->groupNames, region.groupId);
        }

        // Built in place, the record is large (member by member: an aggregate's parenthesised
        // initialisation is not in every compiler the fuzz build may use).
        auto& playback = instrument->regions.emplace_back();
        playback.region = std::move (region);
        playback.sampleData = path.data;
    }

    if (! skipped.isEmpty())
        result.warnings << skipped.describe();

    if (numLoaded == 0)
    {
        if (! regions.empty())
        {
            // Samples that are there but do not decode were named as such; they are not "not found".
            if (! allowEmptyInstrument)
            {
                result.error = skipped.areAllPresent() ? unreadableMessage : notFoundMessage;
                return result;
            }

            if (! skipped.areAllPresent())
                result.warnings << notFoundMessage;
        }
        else if (! allowEmptyInstrument)
        {
            result.error = noRegionsMessage;
        }
    }

    instrument->indexRegions();
    result.instrument = std::move (instrument);
    return result;
}
} // namespace velmora::engine
