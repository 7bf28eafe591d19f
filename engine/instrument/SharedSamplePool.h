#pragma once

#include "engine/instrument/QuillonSamplePathRewriter.h"
#include "engine/samples/SampleData.h"
#include "engine/samples/SampleLoadPlan.h"
#include "engine/samples/SampleStreamingManager.h"
#include "library/LibraryFileAccess.h"
#include "library/WakeSignal.h"
#include "settings/library/LibrarySettings.h"
#include "sfz/settings/EngineModes.h"
#include "sfz/settings/InstrumentPlaybackMode.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::engine
{
struct PreparedSfzLoad;

/** The process-wide cache of loaded sample data: every sample store of every plug-in instance loads
    through it, so that two loads of one file with one plan and file version share one SampleData.
    It also owns one streaming manager per streaming loading mode, the count of registered users
    (audio processors) and the idle-cache setting, and runs the thread "SFZ idle sample cache", which
    frees samples nobody holds any more and drains the cache once the last user has gone.

    One lock guards the pool; it is never held while a sample loads or while sample memory is freed.
    Any thread but the audio thread may call in. The instance lives from the first instance() call to
    JUCE's shutdown. The thread sleeps until there is something to do: every change of the pool wakes
    it, and so does the last holder of a sample letting go of it (what the pool hands out shares one
    lease per entry, whose end wakes the thread); it keeps a timed wait only for the host manifest's
    check interval. */
class SharedSamplePool : public juce::Thread, public juce::DeletedAtShutdown
{
public:
    /** Makes the sample of a request; sets the error text and returns null when it fails. */
    using Loader = std::function<std::shared_ptr<const SampleData> (juce::String& error)>;

    /** Idle samples are kept while their retained bytes add up to at most this, with the cache on. */
    static constexpr std::uint64_t idleCacheBudgetBytes = 2147483648ull;

    /** Longest the destructor waits for the thread to drain the cache, and then for each thread to stop. */
    static constexpr int shutdownTimeoutMs = 1500;

    /** How often the thread looks at a configured host manifest for changes. */
    static constexpr int manifestCheckIntervalMs = 500;

    /** Whether the constructor starts the pool's thread. A pool made with steppedByCaller has no thread:
        its owner (a test) runs the passes itself with runIdlePass(). */
    enum class ThreadMode
    {
        runThread,
        steppedByCaller
    };

    /** The process's pool, created (and its thread started at low priority) on first use; null when
        called from inside the pool's own construction. After the pool was deleted at shutdown, a later
        call makes a new one. */
    static SharedSamplePool* instance();

    /** A pool of its own. The process-wide one comes from instance(); tests make private ones. */
    explicit SharedSamplePool (ThreadMode mode = ThreadMode::runThread);

    /** Releases the pool, waits at most 1500 ms for the thread to free every idle sample, stops the
        thread and every streaming manager's thread (at most 1500 ms each) and drops the cache. */
    ~SharedSamplePool() override;

    /** The sample of the file for the plan: from the cache, from another thread's load of the same key
        (waiting for it), or from the loader, called outside the lock. A streamed request may be served
        by a cached whole-file sample of the same file version. A failed load (null, or a loader that
        throws: "Could not allocate or decode sample data.") sets error and caches nothing. A caller
        that made the file's identity (makeFileIdentityBytes) just before passes it, so the file is not
        read twice; empty, the pool makes it. */
    std::shared_ptr<const SampleData> getOrLoad (const juce::File& file, const SampleLoadPlan& plan,
                                                 const Loader& loader, juce::String& error,
                                                 std::string fileIdentity = {});

    /** The lookup behind getOrLoad. A background load is the pool's own preload: a foreground request
        that finds the key still loading in the background loads a private copy, which never enters
        the cache, instead of waiting. */
    std::shared_ptr<const SampleData> getOrLoadInternal (const juce::File& file, const SampleLoadPlan& plan,
                                                         const Loader& loader, juce::String& error, bool background,
                                                         std::string fileIdentity = {});

    /** The cache key: the linked target's full path, "\n", its version stamp, ":", the plan's kind and
        ":" and the preloaded frames for a streamed plan (else "0"), as UTF-8 bytes. A symbolic link and
        its target share a key; a file changed on disk gets a new one. */
    static std::string makeKey (const juce::File& file, const SampleLoadPlan& plan);

    /** The first three parts of the key: what names one version of one file. */
    static juce::String makeFileIdentity (const juce::File& file);

    /** The same from what a look at the file found (LibraryFileAccess::status): a plain file is its own
        target, so its identity needs no further read. */
    static juce::String makeFileIdentity (const juce::File& file, const library::LibraryFileAccess::FileStatus& status);

    /** The same as UTF-8 bytes, as getOrLoad takes it (with room reserved for the rest of the key). */
    static std::string makeFileIdentityBytes (const juce::File& file,
                                              const library::LibraryFileAccess::FileStatus& status);

    /** The streaming manager of the profile's mode, made and started on first demand with the profile's
        page budget (a later profile of the same mode keeps the first budget); null for fullLoad. */
    std::shared_ptr<SampleStreamingManager> getStreamingManager (const SampleLoadingProfile& profile);

    /** An audio processor comes (its constructor) or goes (its destructor, after it has dropped its
        instrument). The last one to go releases the pool: its thread then frees every idle sample,
        pinned ones too. The first one after a release starts the preload again. */
    void registerUser();
    void unregisterUser();
    int getUserCount() const noexcept { return userCount.load(); }

    /** The first call in the process sets the idle-cache setting; later ones change nothing, nor after
        setSampleCacheEnabled. */
    void initialiseSampleCache (bool enabled);

    /** The editor's toggle: keep idle samples (up to 2 GiB in all) instead of freeing them at once. */
    void setSampleCacheEnabled (bool enabled);
    bool isSampleCacheEnabled() const noexcept { return sampleCacheEnabled.load (std::memory_order_relaxed); }

    /** One state of this plug-in found in a program file of the host application: what the pool
        prepares ahead of the host restoring it. Plain copyable record. */
    struct QuillonProgramSnapshot
    {
        juce::String documentText; // the SFZ text with its stored sample paths resolved; never empty
        juce::File sfzFile;        // the state's SFZ file, its stored path resolved; may be empty
        InstrumentPlaybackMode playbackMode = InstrumentPlaybackMode::tone;
        juce::String errorText; // why the program cannot be prepared; empty when it can
    };

    /** Bumped whenever the preload configuration changes; the engine reads it before preparing a load. */
    std::uint64_t getPreloadGeneration();

    /** What a load asks of the host's program preload, read under the lock in one go. */
    struct HostPreloadState
    {
        bool manifestConfigured = false; // a host preload manifest is set
        LibraryPreloadMode preloadMode = LibraryPreloadMode::off;
    };

    HostPreloadState getHostPreloadState();

    /** The key of a prepared host program: the mode number, "\n", the file's full path, "\n", the text. */
    static juce::String makePreparedProgramKey (const juce::String& text, const juce::File& file,
                                                InstrumentPlaybackMode mode);

    /** The prepared program kept under the key, or null. */
    std::shared_ptr<const PreparedSfzLoad> findPreparedProgram (const juce::String& key);

    /** Keeps a copy of a load the engine prepared on demand, made before the lock is taken, but only for
        a program of the host's current manifest (its key is one of the current snapshots'), while a
        manifest is configured, the preload mode is not off, the generation is still the pool's and the
        pool has users; otherwise does nothing. So the map never holds more than one load per snapshot. */
    void storePreparedQuillonProgram (const juce::String& text, const juce::File& file, InstrumentPlaybackMode mode,
                                      const PreparedSfzLoad& prepared, std::uint64_t generation);

    size_t getNumPreparedPrograms();

    /** The most bytes the library preload pins: half the machine's memory (2 GiB when it cannot be
        told). A full-library preload that reaches it stops, and says which files it left out. */
    static std::uint64_t defaultLibraryPreloadBudgetBytes();

    /** Sets what the library preload loads: nothing, the head of every sample, or every sample whole,
        from the factory folder and then the user's library folder, with the profile. Changes nothing
        when the mode, both folders (by platform_paths::samePath) and the profile's mode and head frames
        are unchanged (the page budget is not compared). Otherwise empties the host's files, snapshots
        and prepared programs, starts a new generation, unpins every entry and wakes the thread. Any
        thread but the audio thread; takes the lock briefly. */
    void configureLibraryPreload (LibraryPreloadMode mode, const juce::File& libraryFolder,
                                  const juce::File& factoryLibraryFolder, const SampleLoadingProfile& profile);

    /** The same with the user's library folder and the factory folder of the library preferences. */
    void configureLibraryPreload (LibraryPreloadMode mode, const library_settings::LibrarySettings& settings,
                                  const SampleLoadingProfile& profile);

    /** Loads the files through the pool in the background and pins what loaded: heads for sampleStarts
        (a fullLoad profile becoming fastDisk), whole samples for fullLibrary. Stops before the next file
        once the pool is released, has no users, or the generation or mode moved on, and at the byte
        budget, which no pinned sample takes it past; the files left out are named in one log line.
        Files that fail to load are passed over. Writes the host's status file every 64 files and reads
        the manifest again (when due) before each. The pool's thread runs it; it loads without the lock. */
    void preloadFiles (std::uint64_t generation, LibraryPreloadMode mode, const juce::Array<juce::File>& files,
                       const SampleLoadingProfile& profile);

    /** Replaces the byte budget of later preloads (tests lower it). */
    void setLibraryPreloadBudgetBytes (std::uint64_t bytes);

    /** Called on the preloading thread before each file's checks; lets a test change the configuration
        between two files. Set it before the preload runs. */
    void setPreloadFileObserver (std::function<void (const juce::File&)> observer)
    {
        preloadFileObserver = std::move (observer);
    }

    /** Called on the preloading thread before each host program is prepared (before its manifest check).
        Set it before the preload runs. */
    void setProgramPreparationObserver (std::function<void (const QuillonProgramSnapshot&)> observer)
    {
        programPreparationObserver = std::move (observer);
    }

    /** The wall clock of the manifest's 500 ms check interval, in ms since 1970 (tests step it). Set it
        before the thread reads the manifest. */
    void setWallClock (std::function<juce::int64()> clock) { wallClock = std::move (clock); }

    /** What the library preload was last asked for outside the host application (for inspection). */
    struct LibraryPreloadRequest
    {
        LibraryPreloadMode mode = LibraryPreloadMode::off;
        juce::File libraryFolder;
        juce::File factoryLibraryFolder;
        SampleLoadingProfile profile;
    };
    LibraryPreloadRequest getLibraryPreloadRequest();

    /** The host application's preload manifest (an empty file switches the host preload off) and the
        profile its samples load with. Changes nothing for the same path (by platform_paths::samePath)
        and a profile with the same mode and head frames; otherwise the thread reads the manifest at its
        next pass, whatever its age. Any thread but the audio thread. */
    void configureQuillonHostPreload (const juce::File& manifest, const SampleLoadingProfile& profile);
    juce::File getQuillonHostManifest();

    /** The roots the host's stored paths resolve under (its resource roots, the library roots), so that a
        state the host restores reads as the pool read it: those of the manifest reading last published
        while that manifest stays configured or, before its first reading, those the manifest names now.
        Empty when no manifest is configured or the file is no manifest. Any thread but the audio thread;
        reads the manifest file only before its first reading, outside the lock. */
    std::optional<QuillonSamplePathRewriter::Roots> getHostResourceRoots();

    /** Reads the host's manifest when one is configured, 500 ms have passed since the last check and
        its signature (modification time, size, the configured library root) changed; publishes its
        mode, session, program snapshots and their sample files as a new preload generation, and wakes
        the thread. A manifest that is no JSON or of another "type" publishes nothing. Writes one
        "QUILLON sample preload" line to standard error per reading. The pool's thread only. */
    void refreshQuillonHostManifest();

    /** The snapshots of this plug-in's states in the program files, in file and slot order, and the
        unique existing sample files their instruments play. An empty library root or user library root
        is the configured one. Reads no pool member and takes no lock; reads files. */
    juce::Array<juce::File> collectQuillonProgramSamples (const juce::Array<juce::File>& programFiles,
                                                          std::vector<QuillonProgramSnapshot>& snapshots,
                                                          const juce::File& userResourceRoot,
                                                          const juce::File& factoryResourceRoot,
                                                          const juce::File& libraryRoot,
                                                          const juce::File& userLibraryRoot) const;

    /** Writes "SFZPreloadStatus.json" beside the manifest (through a temporary file that replaces it
        only when complete), but only while a manifest is configured, the generation is current, the
        pool has users and is not released. A negative progress asks for 0.9 of the share of programs
        ready. The pool's thread. */
    void publishQuillonPreloadStatus (std::uint64_t generation, int ready, int total, bool complete, double progress);

    /** What the last manifest reading published (for inspection). */
    struct HostPreloadPublication
    {
        juce::String session;
        LibraryPreloadMode mode = LibraryPreloadMode::off;
        std::vector<QuillonProgramSnapshot> snapshots;
        juce::Array<juce::File> files;
    };
    HostPreloadPublication getHostPreloadPublication();

    /** Keeps the loaded entry of the key while users exist, even when nothing holds its sample (the
        preload pins what it loaded). False when the key has no loaded entry. */
    bool pinEntry (const std::string& key);

    /** One pass of the thread's work without its wait: frees the idle samples that the cache setting
        lets go (all of them once released), signals the drained state and runs the preload step. The
        thread calls it when woken (a change of the pool, a sample nobody holds any more) and every
        500 ms while a host manifest is configured; call it directly only on a pool without a thread. */
    void runIdlePass();

    /** How long the thread sleeps before its next pass unless woken: until woken (-1) unless a host
        manifest is configured. */
    int getIdleWaitMs();

    /** Waits until the thread of a released pool has freed every sample; false after the timeout. */
    bool waitUntilDrained (int timeoutMs) { return drainedEvent.wait (timeoutMs); }

    /** What the cache holds, for inspection: the number of entries, whether a key is present. */
    size_t getNumEntries();
    bool containsKey (const std::string& key);

    /** Called with the lock held just before a request starts waiting for another thread's load of the
        same key; lets a test release that load only once the waiter is in place. Set it before loads run. */
    void setWaitObserver (std::function<void()> observer) { waitObserver = std::move (observer); }

private:
    struct Entry
    {
        std::shared_ptr<const SampleData> data;
        juce::String error;
        bool loading = true;
        bool backgroundLoad = false;
        bool pinned = false;
        juce::String fileIdentity;
        int kind = SampleLoadPlan::wholeFile;
        std::uint64_t idleSequence = 0;
        std::weak_ptr<const SampleData> lent; // the lease every holder outside the pool shares
    };

    /** The entry's data as the pool hands it out: sharing the entry's one lease, made when there is
        none, whose end (the last holder letting go) wakes the thread. Needs the lock. */
    std::shared_ptr<const SampleData> lendLocked (Entry& entry);

    void run() override;
    void runPreloadStep();
    bool isPreloadCurrent (std::uint64_t generation, LibraryPreloadMode mode); // takes the lock
    void clearPinsLocked();

    /** Prepares each snapshot as a load the engine takes at once and keeps it while the generation
        lasts; stops when the preload moves on. The pool's thread, in its preload pass. */
    void prepareQuillonPrograms (std::uint64_t generation, LibraryPreloadMode mode,
                                 const std::vector<QuillonProgramSnapshot>& snapshots,
                                 const SampleLoadingProfile& profile);

    /** The snapshots without an error whose program is prepared. Needs the lock. */
    int countPreparedProgramsLocked (const std::vector<QuillonProgramSnapshot>& snapshots) const;

    juce::int64 currentWallClockMs() const;

    std::mutex lock;
    std::condition_variable loadFinished;
    // Hashed: a lookup hashes the key once instead of comparing long paths that share their folder
    // down a tree.
    using EntryMap = std::unordered_map<std::string, std::shared_ptr<Entry>>;
    EntryMap entries;
    std::map<int, std::shared_ptr<SampleStreamingManager>> streamingManagers;
    std::map<juce::String, std::shared_ptr<const PreparedSfzLoad>> preparedPrograms;
    HostPreloadState hostPreload; // its preloadMode is the preload's mode, host or library
    juce::File libraryFolder, factoryLibraryFolder;
    juce::Array<juce::File> filesToPreload; // the host's sample files; empty for the library preload
    std::vector<QuillonProgramSnapshot> programSnapshots;
    std::set<juce::String> programSnapshotKeys; // the prepared-program keys of programSnapshots
    SampleLoadingProfile preloadProfile;
    std::uint64_t libraryPreloadBudgetBytes = defaultLibraryPreloadBudgetBytes();
    std::function<void (const juce::File&)> preloadFileObserver;
    std::function<void (const QuillonProgramSnapshot&)> programPreparationObserver;
    std::function<juce::int64()> wallClock;
    std::atomic<bool> sampleCacheEnabled{ false }; // written under lock, read without it by the editor
    std::atomic<int> userCount{ 0 };
    std::atomic<bool> released{ false }; // read without lock by the thread to choose its wait
    bool sampleCacheConfigured = false;
    std::uint64_t preloadGeneration = 0;
    juce::File quillonManifestFile;
    SampleLoadingProfile quillonPreloadProfile;
    juce::String manifestSignature; // of the manifest state last published; "" after each configuration
    std::optional<QuillonSamplePathRewriter::Roots> hostResourceRoots; // of that reading; reset for another file
    juce::int64 lastManifestCheckMs = 0;
    juce::String quillonSession;             // "session" of the last published manifest
    std::uint64_t lastPreloadGeneration = 0; // the thread's own: the generation its last preload step ran
    std::uint64_t idleCounter = 0;
    // Shared with the leases, which may outlive the pool.
    const std::shared_ptr<library::WakeSignal> wakeSignal = std::make_shared<library::WakeSignal>();
    juce::WaitableEvent drainedEvent;
    std::function<void()> waitObserver;

    static juce::SingletonHolder<SharedSamplePool, juce::CriticalSection, false> singletonHolder;
    friend struct juce::SingletonHolder<SharedSamplePool, juce::CriticalSection, false>;
};
} // namespace velmora::engine
