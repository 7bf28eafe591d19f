#include "engine/instrument/SharedSamplePool.h"

#include "engine/instrument/PreparedSfzLoad.h"
#include "engine/samples/PreloadedSampleLoader.h"

#include "library/LibraryFileAccess.h"
#include "library/PlatformPaths.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>


namespace velmora::engine
{
namespace
{
constexpr const char* loaderFailedMessage = "Could not allocate or decode sample data.";

void appendDecimal (std::string& key, juce::int64 number)
{
    std::array<char, 24> digits{};
    const auto end = std::to_chars (digits.data(), digits.data() + digits.size(), number).ptr;
    key.append (digits.data(), end);
}

/** Makes the file identity's UTF-8 (path, line feed, version stamp) the pool key of the plan: the plan's
    kind and, for streamed plans, the head length that shapes the sample. Built straight onto the
    identity, as every sample of every load asks for one. */
void appendPlan (std::string& identity, const SampleLoadPlan& plan)
{
    const auto frames = plan.kind != SampleLoadPlan::wholeFile ? plan.profile.preloadFrames : 0;
    identity += ':';
    appendDecimal (identity, (int) plan.kind);
    identity += ':';
    appendDecimal (identity, frames);
}

std::string keyOf (std::string identity, const SampleLoadPlan& plan)
{
    appendPlan (identity, plan);
    return identity;
}

juce::String textOf (std::string_view bytes)
{
    return juce::String (juce::CharPointer_UTF8 (bytes.data()), juce::CharPointer_UTF8 (bytes.data() + bytes.size()));
}

std::string bytesOf (const juce::String& text)
{
    return std::string (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

juce::SingletonHolder<SharedSamplePool, juce::CriticalSection, false> SharedSamplePool::singletonHolder;

SharedSamplePool* SharedSamplePool::instance()
{
    return singletonHolder.get();
}

SharedSamplePool::SharedSamplePool (ThreadMode mode) : juce::Thread ("SFZ idle sample cache")
{
    if (mode == ThreadMode::runThread)
        startThread (juce::Thread::Priority::low);
}

SharedSamplePool::~SharedSamplePool()
{
    released.store (true, std::memory_order_relaxed);
    wakeSignal->post();

    if (isThreadRunning())
        drainedEvent.wait (shutdownTimeoutMs);

    signalThreadShouldExit();
    wakeSignal->post();
    stopThread (shutdownTimeoutMs);

    std::map<int, std::shared_ptr<SampleStreamingManager>> managers;
    EntryMap remaining;
    {
        const std::scoped_lock guard (lock);
        managers.swap (streamingManagers);
        remaining.swap (entries);
    }

    // Stores that outlive the pool may still hold a manager; its thread stops here all the same.
    for (auto& [mode, manager] : managers)
        manager->stopStreaming (shutdownTimeoutMs);

    managers.clear();
    remaining.clear();
    singletonHolder.clear (this);
}

juce::String SharedSamplePool::makeFileIdentity (const juce::File& file)
{
    return makeFileIdentity (file, library::LibraryFileAccess::status (file));
}

juce::String SharedSamplePool::makeFileIdentity (const juce::File& file,
                                                 const library::LibraryFileAccess::FileStatus& status)
{
    return textOf (makeFileIdentityBytes (file, status));
}

std::string SharedSamplePool::makeFileIdentityBytes (const juce::File& file,
                                                     const library::LibraryFileAccess::FileStatus& status)
{
    // A plain file that is no link is its own target, and the status read without following links gave
    // its version stamp: a load of hundreds of pooled samples would otherwise spend most of its time
    // reading each file's link and status again.
    if (status.isPlainFile)
    {
        // The path's UTF-8 and ASCII digits, with room for the plan the key adds to them.
        constexpr std::size_t stampAndPlanBytes = 3 * 24;
        const auto& path = file.getFullPathName();
        const auto pathBytes = path.getNumBytesAsUTF8();
        std::string identity;
        identity.reserve (pathBytes + stampAndPlanBytes);
        identity.append (path.toRawUTF8(), pathBytes);
        identity += '\n';
        appendDecimal (identity, status.stamp.size);
        identity += ':';
        appendDecimal (identity, status.stamp.modificationTimeMs);
        return identity;
    }

    const auto target = file.getLinkedTarget();
    return bytesOf (target.getFullPathName() + "\n" + library::LibraryFileAccess::versionStamp (target));
}

std::string SharedSamplePool::makeKey (const juce::File& file, const SampleLoadPlan& plan)
{
    return keyOf (bytesOf (makeFileIdentity (file)), plan);
}

std::shared_ptr<const SampleData> SharedSamplePool::getOrLoad (const juce::File& file, const SampleLoadPlan& plan,
                                                               const Loader& loader, juce::String& error,
                                                               std::string fileIdentity)
{
    const auto host = getHostPreloadState();

    if (! host.manifestConfigured || host.preloadMode != LibraryPreloadMode::fullLibrary ||
        plan.kind != SampleLoadPlan::stream)
        return getOrLoadInternal (file, plan, loader, error, false, std::move (fileIdentity));

    // The host's full-library preload holds every sample whole: a streamed request becomes a whole-file
    // one, so that every instance shares what the preload loaded.
    SampleLoadPlan whole;
    whole.kind = SampleLoadPlan::wholeFile;
    whole.profile = profileForMode (SampleLoadingMode::fullLoad);

    const auto wholeLoader = [file] (juce::String& loadError) -> std::shared_ptr<const SampleData>
    {
        PreloadedSampleLoader preloaded;
        preloaded.getFormatManager().registerBasicFormats();
        return preloaded.load (file, loadError);
    };

    return getOrLoadInternal (file, whole, wholeLoader, error, false, std::move (fileIdentity));
}

std::shared_ptr<const SampleData> SharedSamplePool::getOrLoadInternal (const juce::File& file,
                                                                       const SampleLoadPlan& plan, const Loader& loader,
                                                                       juce::String& error, bool background,
                                                                       std::string fileIdentity)
{
    error.clear();

    if (fileIdentity.empty())
        fileIdentity = bytesOf (makeFileIdentity (file));

    // The identity's text is made only for an entry added; a pooled sample needs the key alone.
    const auto identityBytes = fileIdentity.size();
    const auto key = keyOf (std::move (fileIdentity), plan);
    const auto identity = [&key, identityBytes] { return textOf (std::string_view (key).substr (0, identityBytes)); };

    std::shared_ptr<Entry> entry;
    bool isPrivate = false;
    {
        std::unique_lock guard (lock);

        if (const auto found = entries.find (key); found != entries.end())
        {
            auto existing = found->second;

            if (existing->loading && existing->backgroundLoad && ! background)
            {
                // The preload is still decoding this key: a plug-in load does not wait for it.
                entry = std::make_shared<Entry>();
                entry->fileIdentity = identity();
                entry->kind = plan.kind;
                isPrivate = true;
            }
            else
            {
                if (existing->loading && waitObserver)
                    waitObserver();

                loadFinished.wait (guard, [&existing] { return ! existing->loading; });
                existing->idleSequence = 0;
                error = existing->error;
                return lendLocked (*existing);
            }
        }
        else
        {
            if (plan.kind == SampleLoadPlan::stream)
            {
                // A whole-file copy of the same file version serves a streamed request too.
                const auto wholeKey = keyOf (key.substr (0, identityBytes), SampleLoadPlan{});

                if (const auto whole = entries.find (wholeKey);
                    whole != entries.end() && ! whole->second->loading && whole->second->data != nullptr)
                {
                    whole->second->idleSequence = 0;
                    return lendLocked (*whole->second);
                }
            }

            entry = std::make_shared<Entry>();
            entry->backgroundLoad = background;
            entry->fileIdentity = identity();
            entry->kind = plan.kind;
            entries.emplace (key, entry);
        }
    }

    std::shared_ptr<const SampleData> result;
    juce::String loadError;

    try
    {
        if (! loader)
            throw std::bad_function_call();

        result = loader (loadError);
    }
    catch (...)
    {
        result.reset();
        loadError = loaderFailedMessage;
    }

    {
        const std::scoped_lock guard (lock);
        entry->data = result;
        entry->error = loadError;
        entry->loading = false;

        if (! isPrivate && result == nullptr)
            if (const auto found = entries.find (key); found != entries.end() && found->second == entry)
                entries.erase (found);

        if (! isPrivate)
            result = lendLocked (*entry);
    }

    loadFinished.notify_all();
    wakeSignal->post();
    error = loadError;
    return result;
}

std::shared_ptr<const SampleData> SharedSamplePool::lendLocked (Entry& entry)
{
    if (entry.data == nullptr)
        return {};

    if (auto lent = entry.lent.lock())
        return lent;

    // The lease holds the entry's data for its holders; when the last of them lets go, the data is down
    // to the entry's own reference and the thread is told to look at it.
    struct Lease
    {
        std::shared_ptr<const SampleData> data;
        std::shared_ptr<library::WakeSignal> wake;

        ~Lease()
        {
            data.reset();
            wake->post();
        }
    };

    auto lease = std::make_shared<Lease> (Lease{ entry.data, wakeSignal });
    const auto* data = lease->data.get();
    std::shared_ptr<const SampleData> lent (std::move (lease), data);
    entry.lent = lent;
    return lent;
}

std::shared_ptr<SampleStreamingManager> SharedSamplePool::getStreamingManager (const SampleLoadingProfile& profile)
{
    if (profile.mode == SampleLoadingMode::fullLoad)
        return {};

    const std::scoped_lock guard (lock);
    auto& manager = streamingManagers[static_cast<int> (profile.mode)];

    if (manager == nullptr)
    {
        manager = std::make_shared<SampleStreamingManager>();
        manager->startThread (juce::Thread::Priority::normal);
        manager->getPageCache().setBudgetBytes (profile.cacheBudgetBytes);
    }

    return manager;
}

void SharedSamplePool::registerUser()
{
    const auto before = userCount.fetch_add (1);
    drainedEvent.reset();
    released.store (false, std::memory_order_relaxed);

    if (before == 0)
    {
        const std::scoped_lock guard (lock);
        ++preloadGeneration;
    }

    wakeSignal->post();
}

void SharedSamplePool::unregisterUser()
{
    if (userCount.fetch_sub (1) <= 1)
    {
        userCount.store (0);
        released.store (true, std::memory_order_relaxed);
        wakeSignal->post();
    }
}

void SharedSamplePool::initialiseSampleCache (bool enabled)
{
    const std::scoped_lock guard (lock);

    if (! sampleCacheConfigured)
    {
        sampleCacheConfigured = true;
        sampleCacheEnabled.store (enabled, std::memory_order_relaxed);
    }
}

void SharedSamplePool::setSampleCacheEnabled (bool enabled)
{
    {
        const std::scoped_lock guard (lock);
        sampleCacheConfigured = true;
        sampleCacheEnabled.store (enabled, std::memory_order_relaxed);
    }

    wakeSignal->post();
}

std::uint64_t SharedSamplePool::getPreloadGeneration()
{
    const std::scoped_lock guard (lock);
    return preloadGeneration;
}

SharedSamplePool::HostPreloadState SharedSamplePool::getHostPreloadState()
{
    const std::scoped_lock guard (lock);
    return hostPreload;
}

juce::String SharedSamplePool::makePreparedProgramKey (const juce::String& text, const juce::File& file,
                                                       InstrumentPlaybackMode mode)
{
    return juce::String (static_cast<int> (mode)) + "\n" + file.getFullPathName() + "\n" + text;
}

std::shared_ptr<const PreparedSfzLoad> SharedSamplePool::findPreparedProgram (const juce::String& key)
{
    const std::scoped_lock guard (lock);
    const auto found = preparedPrograms.find (key);
    return found != preparedPrograms.end() ? found->second : nullptr;
}

void SharedSamplePool::storePreparedQuillonProgram (const juce::String& text, const juce::File& file,
                                                    InstrumentPlaybackMode mode, const PreparedSfzLoad& prepared,
                                                    std::uint64_t generation)
{
    if (text.isEmpty())
        return;

    // Copied and keyed before the lock: every sample lookup waits on it.
    auto copy = std::make_shared<const PreparedSfzLoad> (prepared);
    auto key = makePreparedProgramKey (text, file, mode);
    std::shared_ptr<const PreparedSfzLoad> replaced; // freed after the lock

    {
        const std::scoped_lock guard (lock);

        if (quillonManifestFile == juce::File() || hostPreload.preloadMode == LibraryPreloadMode::off ||
            generation != preloadGeneration || released.load (std::memory_order_relaxed) || userCount.load() <= 0)
            return;

        // Only programs of the current manifest: each edit of a restored program has a text of its own,
        // and keeping every one would pin an instrument and its samples per edit.
        if (programSnapshotKeys.count (key) == 0)
            return;

        auto& slot = preparedPrograms[std::move (key)];
        replaced = std::exchange (slot, std::move (copy));
    }
}

size_t SharedSamplePool::getNumPreparedPrograms()
{
    const std::scoped_lock guard (lock);
    return preparedPrograms.size();
}

SharedSamplePool::LibraryPreloadRequest SharedSamplePool::getLibraryPreloadRequest()
{
    const std::scoped_lock guard (lock);
    return { hostPreload.preloadMode, libraryFolder, factoryLibraryFolder, preloadProfile };
}

void SharedSamplePool::configureQuillonHostPreload (const juce::File& manifest, const SampleLoadingProfile& profile)
{
    {
        const std::scoped_lock guard (lock);

        if (library::platform_paths::samePath (manifest.getFullPathName(), quillonManifestFile.getFullPathName()) &&
            profile.mode == quillonPreloadProfile.mode && profile.preloadFrames == quillonPreloadProfile.preloadFrames)
            return;

        // The roots of another manifest's reading do not hold for this one.
        if (! library::platform_paths::samePath (manifest.getFullPathName(), quillonManifestFile.getFullPathName()))
            hostResourceRoots.reset();

        quillonManifestFile = manifest;
        quillonPreloadProfile = profile;
        hostPreload.manifestConfigured = manifest != juce::File();
        manifestSignature.clear();
        lastManifestCheckMs = 0;
    }

    wakeSignal->post();
}

juce::File SharedSamplePool::getQuillonHostManifest()
{
    const std::scoped_lock guard (lock);
    return quillonManifestFile;
}

bool SharedSamplePool::pinEntry (const std::string& key)
{
    const std::scoped_lock guard (lock);
    const auto found = entries.find (key);

    if (found == entries.end() || found->second->loading || found->second->data == nullptr)
        return false;

    found->second->pinned = true;
    return true;
}

size_t SharedSamplePool::getNumEntries()
{
    const std::scoped_lock guard (lock);
    return entries.size();
}

bool SharedSamplePool::containsKey (const std::string& key)
{
    const std::scoped_lock guard (lock);
    return entries.count (key) != 0;
}

void SharedSamplePool::run()
{
    while (! threadShouldExit())
    {
        wakeSignal->wait (getIdleWaitMs());

        if (threadShouldExit())
            return;

        runIdlePass();
    }
}

int SharedSamplePool::getIdleWaitMs()
{
    // Nothing else has a time: a sample becomes idle when its lease ends, which wakes the thread.
    const std::scoped_lock guard (lock);
    return quillonManifestFile != juce::File() ? manifestCheckIntervalMs : -1;
}

void SharedSamplePool::runIdlePass()
{
    struct Idle
    {
        EntryMap::iterator position;
        std::uint64_t bytes = 0;
        std::uint64_t sequence = 0;
    };

    std::vector<std::shared_ptr<Entry>> releaseList;
    const auto isReleased = released.load (std::memory_order_relaxed);

    if (isReleased)
    {
        // The last user has gone: the prepared programs let go of their instruments, and so of their
        // samples, which this same pass then frees. They are destroyed outside the lock.
        std::map<juce::String, std::shared_ptr<const PreparedSfzLoad>> droppedPrograms;
        std::vector<QuillonProgramSnapshot> droppedSnapshots;
        const std::scoped_lock guard (lock);
        droppedPrograms.swap (preparedPrograms);
        droppedSnapshots.swap (programSnapshots);
        programSnapshotKeys.clear();
    }

    {
        const std::scoped_lock guard (lock);
        std::vector<Idle> idle;
        std::uint64_t idleBytes = 0;

        for (auto position = entries.begin(); position != entries.end(); ++position)
        {
            auto& entry = *position->second;
            const auto isIdle = ! entry.loading && entry.data != nullptr && entry.data.use_count() == 1 &&
                                position->second.use_count() == 1;

            if (! isIdle || (entry.pinned && ! isReleased))
            {
                entry.idleSequence = 0;
                continue;
            }

            const auto bytes = entry.data->getRetainedMemoryBytes();
            idle.push_back ({ position, bytes, entry.idleSequence });
            idleBytes += bytes;
        }

        // Samples that became idle together queue up in the order of their keys.
        std::sort (idle.begin(), idle.end(),
                   [] (const Idle& a, const Idle& b)
                   {
                       if (a.sequence != b.sequence)
                           return a.sequence < b.sequence;
                       return a.position->first < b.position->first;
                   });
        for (auto& record : idle)
            if (record.sequence == 0)
                record.sequence = record.position->second->idleSequence = ++idleCounter;
        std::stable_sort (idle.begin(), idle.end(),
                          [] (const Idle& a, const Idle& b) { return a.sequence < b.sequence; });

        const auto keepWithinBudget = ! isReleased && sampleCacheEnabled.load (std::memory_order_relaxed);

        for (const auto& record : idle)
        {
            if (keepWithinBudget && idleBytes <= idleCacheBudgetBytes)
                break;

            if (record.position->second->data.use_count() != 1)
                continue;

            releaseList.push_back (std::move (record.position->second));
            entries.erase (record.position);
            idleBytes -= record.bytes;
        }
    }

    // Sample memory is freed here, outside the lock.
    releaseList.clear();

    if (isReleased)
    {
        const std::scoped_lock guard (lock);

        if (entries.empty())
            drainedEvent.signal();
    }

    refreshQuillonHostManifest();
    runPreloadStep();
}

} // namespace velmora::engine
