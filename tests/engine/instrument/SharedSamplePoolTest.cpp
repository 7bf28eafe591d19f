/*
 * Exercises the pool's cache: how keys are built, how a decoded sample is shared, what a failed
 * load leaves behind, when idle and pinned entries go, and how users, settings and streaming
 * managers affect it. WeighedSample and CountingLoader replace real audio with samples of a stated
 * size and a count of decodes. Most tests step the pool with runIdlePass, so eviction happens at
 * known points. The SharedSamplePoolThreaded tests instead run requests on helper threads or let
 * the pool's own thread work, and they meet through events or waits with a time limit. A sample
 * counts as held as long as someone outside the pool keeps its shared_ptr.
 */
#include "engine/instrument/SharedSamplePool.h"
#include "engine/instrument/PreparedSfzLoad.h"
#include "library/LibraryFileAccess.h"
#include "tests/support/TestWav.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace velmora::engine
{
namespace
{
using test::TempFolder;
using test::TestWavSpec;
using test::writeTestWav;

constexpr std::uint64_t gib = 1073741824ull;
constexpr int eventTimeoutMs = 10000; // only a broken hand-over waits this long

/** Sample data that weighs what the test says, so the 2 GiB budget is reached without the memory. */
class WeighedSample : public SampleData
{
public:
    // The length of 64 frames is read back by the destruction test; the stated bytes have no
    // relation to it.
    WeighedSample (juce::File file, std::uint64_t bytesIn)
        : SampleData (std::move (file), 44100.0, 64, 1), bytes (bytesIn)
    {
    }

    // The idle budget goes by this figure, which lets three samples of one GiB each pass the limit
    // without using that memory.
    std::uint64_t getRetainedMemoryBytes() const noexcept override { return bytes; }

private:
    std::uint64_t bytes;
};

const SampleLoadPlan wholePlan{};

// Sets the two values that end a streamed key: the kind, written as 1, and the head length, so the
// default gives ":1:4096".
SampleLoadPlan streamPlan (int preloadFrames = 4096)
{
    SampleLoadPlan plan;
    plan.kind = SampleLoadPlan::stream;
    plan.profile.preloadFrames = preloadFrames;
    return plan;
}

/** A loader that makes a weighed sample of the file and counts its calls. */
struct CountingLoader
{
    juce::File file;
    std::uint64_t bytes = 1024;
    // Shared with the loaders that get returns, so the test can read the count after the pool has
    // run a copy of them.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>> (0);

    SharedSamplePool::Loader get() const
    {
        // Captures copies of the members and not this, because loadWeighed calls get on a
        // temporary that is gone after the statement.
        return [file = file, bytes = bytes, calls = calls] (juce::String&) -> std::shared_ptr<const SampleData>
        {
            ++*calls;
            return std::make_shared<WeighedSample> (file, bytes);
        };
    }
};

/** Loads a weighed sample of the name into the pool and returns it (the caller holds it). */
std::shared_ptr<const SampleData> loadWeighed (SharedSamplePool& pool, const TempFolder& folder, const char* name,
                                               std::uint64_t bytes)
{
    // The file must exist before the key is made, since the key holds its version stamp. A second
    // call with the same name rewrites the file and may change that stamp, so tests that want a
    // cache hit call getOrLoad themselves.
    const auto file = folder.writeText (name, name);
    juce::String error;
    return pool.getOrLoad (file, wholePlan, CountingLoader{ file, bytes }.get(), error);
}

// Builds the key from the file as it is now. An entry loaded before the file was rewritten would
// be reported as not cached.
bool isCached (SharedSamplePool& pool, const TempFolder& folder, const char* name)
{
    return pool.containsKey (SharedSamplePool::makeKey (folder.getFolder().getChildFile (name), wholePlan));
}
} // namespace

TEST (SharedSamplePool, KeysNameOneVersionOfOneFileForOnePlan)
{
    const TempFolder folder;
    const auto file = folder.writeText ("a.wav", "first");
    const auto link = folder.getFolder().getChildFile ("link.wav");
    // The link must exist for the key comparison below to mean anything, so a failure ends the
    // test here.
    ASSERT_EQ (::symlink (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const auto identity = file.getFullPathName() + "\n" + library::LibraryFileAccess::versionStamp (file);
    EXPECT_EQ (SharedSamplePool::makeFileIdentity (file), identity);
    // The key is made from the link's target, so one file reached by two paths is decoded once.
    EXPECT_EQ (SharedSamplePool::makeKey (link, wholePlan), SharedSamplePool::makeKey (file, wholePlan));

    struct Case
    {
        const char* name;
        SampleLoadPlan plan;
        const char* suffix;
    };
    // Differs from wholePlan in the head length alone. The key writes 0 in that place for a whole
    // file, so both plans share one entry.
    auto wholeWithHead = wholePlan;
    wholeWithHead.profile.preloadFrames = 16384;
    const Case cases[] = {
        { "whole file", wholePlan, ":0:0" },
        { "a whole file ignores the head length", wholeWithHead, ":0:0" },
        { "streamed", streamPlan(), ":1:4096" },
        { "streamed with a longer head", streamPlan (16384), ":1:16384" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SharedSamplePool::makeKey (file, c.plan), (identity + c.suffix).toStdString());
    }

    // Taken before the rewrite, as makeKey reads the file's state at the time of the call.
    const auto before = SharedSamplePool::makeKey (file, wholePlan);
    // The new text has 17 characters against 5, so the two versions differ in size as well as in
    // time.
    folder.writeText ("a.wav", "rewritten, longer");
    EXPECT_NE (SharedSamplePool::makeKey (file, wholePlan), before) << "a rewritten file is a new version";
}

// Until a host preload manifest is configured the prepared-program cache answers "none" and keeps
// nothing offered to it.
TEST (SharedSamplePool, PreparedProgramsAreKeptOnlyForAConfiguredHostPreload)
{
    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    pool.registerUser();
    const juce::File file ("/library/piano.sfz");

    // The key is the mode as a number, the path and the SFZ text, parted by newlines. Changed text
    // or another mode therefore gives another key, even for the same path.
    EXPECT_EQ (SharedSamplePool::makePreparedProgramKey ("<region>", file, InstrumentPlaybackMode::drums),
               "1\n/library/piano.sfz\n<region>");

    PreparedSfzLoad prepared;
    // Passes the current generation, so an outdated one cannot be the reason why nothing is kept.
    pool.storePreparedQuillonProgram ("<region>", file, InstrumentPlaybackMode::tone, prepared,
                                      pool.getPreloadGeneration());

    EXPECT_FALSE (pool.getHostPreloadState().manifestConfigured);
    EXPECT_EQ (pool.getNumPreparedPrograms(), 0u);
    EXPECT_EQ (pool.findPreparedProgram (
                   SharedSamplePool::makePreparedProgramKey ("<region>", file, InstrumentPlaybackMode::tone)),
               nullptr);
    pool.unregisterUser();
}

TEST (SharedSamplePool, LoadedSampleIsSharedAndServesStreamedRequests)
{
    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    const TempFolder folder;
    const auto file = folder.writeText ("a.wav", "a");
    const CountingLoader loader{ file };
    // Starts with old text in it to show that a successful load clears the error.
    juce::String error = "stale";

    const auto first = pool.getOrLoad (file, wholePlan, loader.get(), error);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (error.isEmpty());
    // The same loader is offered again, and the count of 1 further down shows that neither this
    // request nor the streamed one ran it.
    EXPECT_EQ (pool.getOrLoad (file, wholePlan, loader.get(), error), first);
    EXPECT_EQ (pool.getOrLoad (file, streamPlan(), loader.get(), error), first)
        << "a whole-file copy serves a streamed request of the same version";
    EXPECT_EQ (*loader.calls, 1);
    EXPECT_EQ (pool.getNumEntries(), 1u);

    const auto other = folder.writeText ("b.wav", "b");
    const CountingLoader otherLoader{ other };
    // The opposite order to the case above: the streamed sample comes first, and the whole-file
    // request has to decode again. Since streamed is still held, the second sample cannot reuse
    // its address and pass as the same one.
    const auto streamed = pool.getOrLoad (other, streamPlan(), otherLoader.get(), error);
    EXPECT_NE (pool.getOrLoad (other, wholePlan, otherLoader.get(), error), streamed)
        << "a streamed sample never serves a whole-file request";
    EXPECT_EQ (*otherLoader.calls, 2);
}

TEST (SharedSamplePool, FailedLoadsLeaveNoEntryAndLoadAgain)
{
    struct Case
    {
        const char* name;
        SharedSamplePool::Loader loader;
        const char* error;
    };
    // A message set by the loader reaches the caller unchanged. A loader that throws, or an empty
    // one, ends in the pool's own general message, and no exception leaves getOrLoad.
    const Case cases[] = {
        { "loader reports failure",
          [] (juce::String& error) -> std::shared_ptr<const SampleData>
          {
              error = "unsupported audio file";
              return {};
          },
          "unsupported audio file" },
        { "loader throws",
          [] (juce::String&) -> std::shared_ptr<const SampleData> { throw std::runtime_error ("decoder"); },
          "Could not allocate or decode sample data." },
        { "loader throws bad_alloc",
          [] (juce::String&) -> std::shared_ptr<const SampleData> { throw std::bad_alloc(); },
          "Could not allocate or decode sample data." },
        { "no loader", {}, "Could not allocate or decode sample data." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh pool for each case, so the entry count and the retry cannot be affected by an
        // earlier failure.
        SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
        const TempFolder folder;
        const auto file = folder.writeText ("a.wav", "a");
        juce::String error;

        EXPECT_EQ (pool.getOrLoad (file, wholePlan, c.loader, error), nullptr);
        EXPECT_EQ (error, c.error);
        EXPECT_EQ (pool.getNumEntries(), 0u);

        // Uses the same file and plan, hence the same key, to show that a failure is not
        // remembered.
        const CountingLoader retry{ file };
        EXPECT_NE (pool.getOrLoad (file, wholePlan, retry.get(), error), nullptr);
        EXPECT_EQ (*retry.calls, 1) << "the next request loads again";
        EXPECT_TRUE (error.isEmpty());
    }
}

// Goes through the idle rules in order: cache off, cache on below and above the limit, a hit that
// renews an entry, and cache off again. The steps build on each other, so moving one changes which
// sample is due to go next.
TEST (SharedSamplePool, IdleSamplesAreFreedUnlessTheCacheKeepsThemWithinTwoGib)
{
    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    const TempFolder folder;
    pool.registerUser();

    // Cache off: held samples stay, an idle one goes at the next pass.
    {
        auto held = loadWeighed (pool, folder, "off.wav", 1024);
        pool.runIdlePass();
        EXPECT_TRUE (isCached (pool, folder, "off.wav")) << "still held by an instrument";
    }
    pool.runIdlePass();
    EXPECT_FALSE (isCached (pool, folder, "off.wav"));

    // Cache on: idle samples stay while their total is at most 2 GiB; the one idle longest goes first.
    pool.setSampleCacheEnabled (true);
    // All three are held at first, so their 3 GiB are not idle and none of them can be evicted
    // yet.
    auto a = loadWeighed (pool, folder, "a.wav", gib);
    auto b = loadWeighed (pool, folder, "b.wav", gib);
    auto c = loadWeighed (pool, folder, "c.wav", gib);

    // c is let go, and a pass is run, before a is let go. That makes c the one idle longest,
    // although it was loaded last.
    c.reset();
    pool.runIdlePass();
    a.reset();
    pool.runIdlePass();
    EXPECT_TRUE (isCached (pool, folder, "a.wav") && isCached (pool, folder, "c.wav")) << "2 GiB idle in all";

    // Now 3 GiB are idle. Evicting c brings the total to exactly 2 GiB, which is still allowed, so
    // a and b stay.
    b.reset();
    pool.runIdlePass();
    EXPECT_FALSE (isCached (pool, folder, "c.wav")) << "idle longest, so evicted first";
    EXPECT_TRUE (isCached (pool, folder, "a.wav"));
    EXPECT_TRUE (isCached (pool, folder, "b.wav"));

    // A cache hit makes an entry fresh again: a is now the newest, so b goes next.
    juce::String error;
    const auto aFile = folder.getFolder().getChildFile ("a.wav");
    auto again = pool.getOrLoad (aFile, wholePlan, CountingLoader{ aFile }.get(), error);
    // The result is dropped, so d is idle at once. With a released below, a, b and d make 3 GiB
    // and one of them has to go.
    loadWeighed (pool, folder, "d.wav", gib);
    again.reset();
    pool.runIdlePass();
    EXPECT_FALSE (isCached (pool, folder, "b.wav"));
    EXPECT_TRUE (isCached (pool, folder, "a.wav"));

    // Turning the cache off also applies to samples that were kept while it was on: the next pass
    // frees them all, as none is held any more.
    pool.setSampleCacheEnabled (false);
    pool.runIdlePass();
    EXPECT_EQ (pool.getNumEntries(), 0u);
    pool.unregisterUser();
}

TEST (SharedSamplePool, PinnedSamplesStayUntilTheLastUserLeaves)
{
    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    const TempFolder folder;
    pool.registerUser();
    pool.registerUser();

    const auto file = folder.getFolder().getChildFile ("pinned.wav");
    // Pinning needs an existing entry: for a key that the pool does not hold, pinEntry returns
    // false and leaves nothing behind for later.
    EXPECT_FALSE (pool.pinEntry (SharedSamplePool::makeKey (file, wholePlan))) << "nothing loaded yet";
    loadWeighed (pool, folder, "pinned.wav", 1024);
    // The key is built again because the file did not exist at the first attempt, and its version
    // stamp is part of the key.
    EXPECT_TRUE (pool.pinEntry (SharedSamplePool::makeKey (file, wholePlan)));
    // Serves as the control: equally idle but not pinned, it goes at the next pass because the
    // cache is off.
    loadWeighed (pool, folder, "plain.wav", 1024);

    pool.runIdlePass();
    EXPECT_TRUE (isCached (pool, folder, "pinned.wav"));
    EXPECT_FALSE (isCached (pool, folder, "plain.wav"));

    pool.unregisterUser();
    pool.runIdlePass();
    EXPECT_TRUE (isCached (pool, folder, "pinned.wav")) << "one user is still there";

    // The second unregister brings the user count to 0, and from then on a pin no longer protects
    // an entry.
    pool.unregisterUser();
    pool.runIdlePass();
    EXPECT_EQ (pool.getNumEntries(), 0u) << "the release drains pinned samples too";
}

TEST (SharedSamplePool, ReleaseDrainsEvenWithTheCacheOnAndTheNextUserRestartsThePreload)
{
    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    const TempFolder folder;
    pool.initialiseSampleCache (true);

    // Read before any user registers, so the first registration shows as one step and the return
    // after the release as a second.
    const auto generation = pool.getPreloadGeneration();
    pool.registerUser();
    EXPECT_EQ (pool.getPreloadGeneration(), generation + 1);
    pool.registerUser();
    EXPECT_EQ (pool.getPreloadGeneration(), generation + 1) << "only the first user restarts it";

    loadWeighed (pool, folder, "a.wav", 1024);
    pool.unregisterUser();
    pool.runIdlePass();
    EXPECT_TRUE (isCached (pool, folder, "a.wav")) << "kept by the idle cache while a user remains";

    // With no user left, the release outranks the idle cache, which is still on and would
    // otherwise keep this small sample.
    pool.unregisterUser();
    pool.unregisterUser(); // one too many: the count stays at 0
    EXPECT_EQ (pool.getUserCount(), 0);
    pool.runIdlePass();
    EXPECT_EQ (pool.getNumEntries(), 0u);

    // This is a first user again only because the count stopped at 0. From -1 it would merely have
    // come back to 0.
    pool.registerUser();
    EXPECT_EQ (pool.getPreloadGeneration(), generation + 2);
    loadWeighed (pool, folder, "b.wav", 1024);
    pool.runIdlePass();
    EXPECT_TRUE (isCached (pool, folder, "b.wav")) << "no longer released";
}

TEST (SharedSamplePool, TheFirstProcessorDecidesTheCacheSettingAndTheToggleOverrides)
{
    struct Case
    {
        const char* name;
        // Replayed in order. For example { true, true }, { false, false } switches the cache on by
        // the toggle and then offers an initial value of off, which is ignored, so the cache stays
        // on.
        std::vector<std::pair<bool, bool>> calls; // {is the toggle, value}
        bool enabled;
    };
    const Case cases[] = {
        { "first initialisation wins", { { false, true }, { false, false } }, true },
        { "the toggle overrides it", { { false, true }, { true, false } }, false },
        { "an initialisation after the toggle changes nothing", { { true, true }, { false, false } }, true },
        { "default is off", {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);

        // The flag picks the method: setSampleCacheEnabled always takes effect, while
        // initialiseSampleCache counts only if nothing has set the value before.
        for (const auto& [isToggle, value] : c.calls)
            isToggle ? pool.setSampleCacheEnabled (value) : pool.initialiseSampleCache (value);

        EXPECT_EQ (pool.isSampleCacheEnabled(), c.enabled);
    }
}

TEST (SharedSamplePool, TheHostManifestIsConfiguredUntilAnEmptyFileSwitchesItOff)
{
    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    const TempFolder folder;
    const auto fast = profileForMode (SampleLoadingMode::fastDisk);

    // No such file is written in this test: configuring records the path, and the state says
    // "configured" whether or not the manifest exists.
    pool.configureQuillonHostPreload (folder.getFolder().getChildFile ("SFZPreloadManifest.json"), fast);
    EXPECT_EQ (pool.getQuillonHostManifest().getFileName(), "SFZPreloadManifest.json");
    EXPECT_TRUE (pool.getHostPreloadState().manifestConfigured);

    pool.configureQuillonHostPreload ({}, fast);
    EXPECT_EQ (pool.getQuillonHostManifest(), juce::File());
    EXPECT_FALSE (pool.getHostPreloadState().manifestConfigured);
}

TEST (SharedSamplePool, OneStreamingManagerPerStreamingModeStoppedWithThePool)
{
    // Declared outside the block so that it outlives the pool and can be asked about its thread
    // afterwards.
    std::shared_ptr<SampleStreamingManager> keptByAStore;
    {
        SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
        // Samples that are loaded in full need no streaming, so there is no manager for this mode
        // and callers must expect a null pointer.
        EXPECT_EQ (pool.getStreamingManager (profileForMode (SampleLoadingMode::fullLoad)), nullptr);

        auto fast = pool.getStreamingManager (profileForMode (SampleLoadingMode::fastDisk));
        auto slow = pool.getStreamingManager (profileForMode (SampleLoadingMode::slowDisk));
        ASSERT_NE (fast, nullptr);
        ASSERT_NE (slow, nullptr);
        EXPECT_NE (fast, slow);
        EXPECT_TRUE (fast->isThreadRunning());
        EXPECT_EQ (fast->getThreadName(), "Velmora sample streaming");
        // The budgets are 256 MiB for fastDisk and 1 GiB for slowDisk.
        EXPECT_EQ (fast->getPageCache().getBudgetBytes(), 268435456u);
        EXPECT_EQ (slow->getPageCache().getBudgetBytes(), 1073741824u);

        // The manager is chosen by mode and not by budget: a request with four times the bytes
        // gets the existing one, still at 256 MiB.
        auto bigger = profileForMode (SampleLoadingMode::fastDisk);
        bigger.cacheBudgetBytes *= 4;
        EXPECT_EQ (pool.getStreamingManager (bigger), fast);
        EXPECT_EQ (fast->getPageCache().getBudgetBytes(), 268435456u) << "the first budget stays";
        keptByAStore = fast;
    }
    // Destroying the pool stops the thread even though this pointer keeps the manager itself
    // alive.
    EXPECT_FALSE (keptByAStore->isThreadRunning());
}

// The pool's thread and concurrent requests, stepped through events.
TEST (SharedSamplePoolThreaded, TwoThreadsLoadingOneKeyDecodeOnce)
{
    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    const TempFolder folder;
    const auto file = folder.writeText ("a.wav", "a");
    // They fix the order: the first thread is inside its loader, the second is about to wait for
    // it, and then the loader may finish.
    juce::WaitableEvent loaderEntered, releaseLoader, waiterReady;
    std::atomic<int> calls{ 0 };
    pool.setWaitObserver ([&waiterReady] { waiterReady.signal(); });

    // Both threads pass this loader, so a second decode would raise the count to 2. It captures
    // locals by reference, which works because both threads are joined before those locals go.
    const SharedSamplePool::Loader blockingLoader = [&] (juce::String&) -> std::shared_ptr<const SampleData>
    {
        ++calls;
        loaderEntered.signal();
        releaseLoader.wait (eventTimeoutMs);
        return std::make_shared<WeighedSample> (file, 1024);
    };

    std::shared_ptr<const SampleData> first, second;
    std::thread loading (
        [&]
        {
            juce::String error;
            first = pool.getOrLoad (file, wholePlan, blockingLoader, error);
        });
    // The second request must not start before the first one owns the load, or either thread could
    // become the loader.
    ASSERT_TRUE (loaderEntered.wait (eventTimeoutMs));

    std::thread waiting (
        [&]
        {
            juce::String error;
            second = pool.getOrLoad (file, wholePlan, blockingLoader, error);
        });
    // Without this wait the loader might finish first, and the second request would be a plain
    // cache hit that proves nothing about waiting.
    EXPECT_TRUE (waiterReady.wait (eventTimeoutMs));
    releaseLoader.signal();
    loading.join();
    waiting.join();

    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first, second);
    EXPECT_EQ (calls.load(), 1);
}

TEST (SharedSamplePoolThreaded, RequestBesideABackgroundLoadGetsAPrivateCopy)
{
    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    const TempFolder folder;
    const auto file = folder.writeText ("a.wav", "a");
    juce::WaitableEvent loaderEntered, releaseLoader;

    std::shared_ptr<const SampleData> preloaded;
    std::thread preload (
        [&]
        {
            juce::String error;
            // The last argument, true, marks the load as a background one. An ordinary request for
            // the same key does not wait for such a load, unlike in the test above.
            preloaded = pool.getOrLoadInternal (
                file, wholePlan,
                [&] (juce::String&) -> std::shared_ptr<const SampleData>
                {
                    loaderEntered.signal();
                    releaseLoader.wait (eventTimeoutMs);
                    return std::make_shared<WeighedSample> (file, 1024);
                },
                error, true);
        });
    ASSERT_TRUE (loaderEntered.wait (eventTimeoutMs));

    const CountingLoader foreground{ file };
    juce::String error;
    // The preload is still blocked at this point and is released further down, so a request that
    // waited for it would hang until the event's time limit.
    const auto privateCopy = pool.getOrLoad (file, wholePlan, foreground.get(), error);
    EXPECT_NE (privateCopy, nullptr);
    EXPECT_EQ (*foreground.calls, 1) << "loaded at once, without waiting for the preload";
    // The private copy adds no entry. The one counted here belongs to the preload, which has not
    // finished yet.
    EXPECT_EQ (pool.getNumEntries(), 1u);

    releaseLoader.signal();
    preload.join();

    ASSERT_NE (preloaded, nullptr);
    EXPECT_NE (preloaded, privateCopy);
    EXPECT_EQ (pool.getOrLoad (file, wholePlan, foreground.get(), error), preloaded)
        << "the map kept the preload's sample, not the private copy";
}

TEST (SharedSamplePoolThreaded, ThreadDrainsTheCacheAfterTheLastUserLeaves)
{
    // The default constructor gives the pool its own thread, so no runIdlePass call is needed
    // here.
    SharedSamplePool pool;
    const TempFolder folder;
    pool.registerUser();
    // With the cache on, two small idle samples would stay, so their removal has to come from the
    // last user leaving.
    pool.setSampleCacheEnabled (true);
    loadWeighed (pool, folder, "a.wav", 1024);
    loadWeighed (pool, folder, "b.wav", 1024);

    pool.unregisterUser();
    EXPECT_TRUE (pool.waitUntilDrained (eventTimeoutMs));
    EXPECT_EQ (pool.getNumEntries(), 0u);
}

// The pool's thread sleeps until something happens; the last holder of a sample letting go is such a
// thing, so with the cache off the sample is freed soon after, however long the pool slept before.
TEST (SharedSamplePoolThreaded, ASampleIsFreedSoonAfterItsLastHolderLetsGo)
{
    SharedSamplePool pool;
    const TempFolder folder;
    pool.registerUser();
    auto first = loadWeighed (pool, folder, "a.wav", 1024);
    juce::String error;
    const auto file = folder.getFolder().getChildFile ("a.wav");
    // Served from the cache, so first and second own the same sample and both must let go before
    // it can be freed.
    auto second = pool.getOrLoad (file, wholePlan, CountingLoader{ file }.get(), error);
    ASSERT_EQ (first, second) << "one sample for both holders";
    // Gives the pool's thread time to run out of work and sleep, so that the later release has to
    // wake it.
    std::this_thread::sleep_for (std::chrono::milliseconds (150));
    EXPECT_TRUE (isCached (pool, folder, "a.wav"));

    first.reset();
    // Leaves time for a wrong eviction to show, as letting go of one of two holders must not free
    // the sample.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_TRUE (isCached (pool, folder, "a.wav")) << "the other holder keeps it";

    second.reset();
    bool freed = false;
    // Asks about once a millisecond and stops as soon as the sample is gone. The limit of 10000
    // turns, at least ten seconds, is reached only on failure.
    for (int turn = 0; turn < eventTimeoutMs && ! freed; ++turn)
    {
        freed = ! isCached (pool, folder, "a.wav");
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_TRUE (freed);
    pool.unregisterUser();
}

TEST (SharedSamplePoolThreaded, DestructionGivesUpWaitingWhileASampleIsStillHeld)
{
    const TempFolder folder;
    // Lives longer than the pool, so the sample is finally released when no pool exists. A sample
    // must not need its pool for that.
    std::shared_ptr<const SampleData> held;
    {
        auto pool = std::make_unique<SharedSamplePool>();
        pool->registerUser();
        held = loadWeighed (*pool, folder, "held.wav", 1024);
        pool->unregisterUser();
        pool.reset(); // waits at most 1500 ms for a drain that cannot happen, then goes on
    }
    ASSERT_NE (held, nullptr);
    // A count of 1 means this pointer is the sole owner, so the pool's map gave up its reference
    // even though the drain never completed.
    EXPECT_EQ (held.use_count(), 1) << "the pool let go of the sample";
    EXPECT_EQ (held->getLengthInFrames(), 64);
}

TEST (SharedSamplePoolThreaded, InstanceIsOneRunningPoolAndComesBackAfterDeletion)
{
    auto* pool = SharedSamplePool::instance();
    ASSERT_NE (pool, nullptr);
    EXPECT_EQ (SharedSamplePool::instance(), pool);
    EXPECT_TRUE (pool->isThreadRunning());
    EXPECT_EQ (pool->getThreadName(), "SFZ idle sample cache");

    // Deleting the pool must also clear what instance remembers, or the next call would return a
    // dangling pointer. The addresses are not compared, because the new pool may be placed where
    // the old one was.
    delete pool;
    auto* again = SharedSamplePool::instance();
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->isThreadRunning());
}
} // namespace velmora::engine
