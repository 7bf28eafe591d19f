/*
 * Checks the byte accounting, eviction order and sample lifetimes of the page cache on the test's
 * own thread, with no streaming thread or real sample data. Each test registers pages of made-up
 * sizes, and a registration or budget change that leaves the total above the budget evicts before
 * the call returns. The cache then asks live samples for their current page uses and calls back
 * into the one that loses a page, which logs it. For a sample that has gone, the use recorded at
 * registration decides instead. The order of evictions is covered by a table of cases, the rest by
 * single tests.
 */
#include "engine/samples/StreamingPageCache.h"
#include "tests/support/TestCaseName.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace velmora::engine
{
namespace
{
constexpr std::uint64_t mebibyte = 1024 * 1024;
// Equals 256 * mebibyte, so two 100 MiB pages fit and a third, making 300, forces an eviction.
constexpr std::uint64_t fastDiskBudget = 268435456;

/** A paged sample reduced to what the cache sees: a use clock per page and a record of evictions. */
class FakeSample : public StreamingSamplePageClient
{
public:
    // The cache is not owned, so one passed here must outlive the sample, whose destructor calls
    // into it. With the default null the sample leaves its entries behind when it dies.
    explicit FakeSample (StreamingPageCache* cacheToLeave = nullptr) : cache (cacheToLeave) {}

    // As the paged samples do: a dying sample takes its entries out of the cache.
    ~FakeSample() override
    {
        if (cache != nullptr)
            cache->releaseSample (this);
    }

    void loadPageOnBackgroundThread (int) const override {}

    // Const because the cache holds its clients as pointers to const, hence the mutable log. Being
    // noexcept, it would end the program if onEvict threw.
    void evictStreamingPageFromBackground (int pageIndex) const noexcept override
    {
        evicted.push_back (pageIndex);

        if (onEvict)
            onEvict (pageIndex);
    }

    // A page without a use reports 0, the lowest value, so it counts as older than any page with a
    // positive use.
    std::uint64_t getStreamingPageLastUse (int pageIndex) const noexcept override
    {
        const auto found = lastUse.find (pageIndex);
        return found != lastUse.end() ? found->second : 0;
    }

    std::map<int, std::uint64_t> lastUse;
    mutable std::vector<int> evicted;
    std::function<void (int)> onEvict;

private:
    StreamingPageCache* cache = nullptr;
};

// Writes the use to the sample first, because the registration may evict at once and would then
// read it back. Sample and cache agree afterwards until a test changes lastUse itself.
void registerPage (StreamingPageCache& cache, const std::shared_ptr<FakeSample>& sample, int page, std::uint64_t bytes,
                   std::uint64_t lastUse)
{
    sample->lastUse[page] = lastUse;
    cache.registerLoadedPage (sample, sample.get(), page, bytes, lastUse);
}

//==============================================================================
TEST (StreamingPageCache, ReRegisteringAPageReplacesItsBytes)
{
    StreamingPageCache cache;
    cache.setBudgetBytes (fastDiskBudget);
    auto sample = std::make_shared<FakeSample>();

    registerPage (cache, sample, 0, 100, 1);
    registerPage (cache, sample, 1, 50, 2);
    EXPECT_EQ (cache.getUsedBytes(), 150u);

    registerPage (cache, sample, 0, 30, 3);
    // Page 0 now counts 30 instead of 100, so the total is 30 + 50 = 80; adding without replacing
    // would give 180.
    EXPECT_EQ (cache.getUsedBytes(), 80u);
    EXPECT_EQ (cache.getNumEntries(), 2u);
    EXPECT_TRUE (sample->evicted.empty());
}

TEST (StreamingPageCache, DegenerateRegistrationsAreIgnored)
{
    struct Case
    {
        const char* name;
        bool hasIdentity;
        int page;
        std::uint64_t bytes;
    };

    const Case cases[] = { { "no bytes", true, 0, 0 },
                           { "no identity", false, 0, 100 },
                           { "negative page", true, -1, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StreamingPageCache cache;
        cache.setBudgetBytes (fastDiskBudget);
        auto sample = std::make_shared<FakeSample>();

        cache.registerLoadedPage (sample, c.hasIdentity ? sample.get() : nullptr, c.page, c.bytes, 1);

        EXPECT_EQ (cache.getNumEntries(), 0u);
        EXPECT_EQ (cache.getUsedBytes(), 0u);
        // An ignored registration must not leave the cache sharing ownership of the sample; weak
        // pointers do not show in this count.
        EXPECT_EQ (sample.use_count(), 1);
    }
}

//==============================================================================
struct PageRef
{
    // Index into the three samples the eviction test creates, so it must be 0, 1 or 2.
    int sample;
    int page;

    bool operator== (const PageRef&) const = default;
};

struct Registration
{
    PageRef ref;
    std::uint64_t mebibytes;
    std::uint64_t lastUse;
};

// A use that changes in the sample alone, as when a page is played after it was registered.
struct Touch
{
    PageRef ref;
    std::uint64_t lastUse;
};

struct EvictionCase
{
    const char* name;
    std::vector<Registration> registrations;
    std::vector<Touch> touchesBeforeLastRegistration;
    std::vector<PageRef> expectedEvictions; // in eviction order
    std::uint64_t expectedUsedMebibytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EvictionCase. Failures then show the case name instead of raw bytes.
void PrintTo (const EvictionCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreamingPageCacheEviction : public testing::TestWithParam<EvictionCase>
{
};

TEST_P (StreamingPageCacheEviction, EvictsLeastRecentlyUsedUntilWithinBudget)
{
    const auto& c = GetParam();
    StreamingPageCache cache;
    cache.setBudgetBytes (fastDiskBudget);

    std::vector<std::shared_ptr<FakeSample>> samples;
    std::vector<PageRef> evictions;

    for (int i = 0; i < 3; ++i)
    {
        samples.push_back (std::make_shared<FakeSample>());
        // The index is captured by value, since the loop variable is gone by the time an eviction
        // calls this. All samples append to one list, which gives the order across samples.
        samples.back()->onEvict = [&evictions, i] (int page) { evictions.push_back ({ i, page }); };
    }

    for (size_t r = 0; r < c.registrations.size(); ++r)
    {
        // Touches wait until just before the last registration, the one that goes over the budget,
        // so the cache has already recorded the older uses and the two differ.
        if (r + 1 == c.registrations.size())
            for (const auto& touch : c.touchesBeforeLastRegistration)
                samples[(size_t) touch.ref.sample]->lastUse[touch.ref.page] = touch.lastUse;

        const auto& reg = c.registrations[r];
        registerPage (cache, samples[(size_t) reg.ref.sample], reg.ref.page, reg.mebibytes * mebibyte, reg.lastUse);
    }

    EXPECT_EQ (evictions, c.expectedEvictions);
    EXPECT_EQ (cache.getUsedBytes(), c.expectedUsedMebibytes * mebibyte);
    EXPECT_LE (cache.getUsedBytes(), fastDiskBudget);

    for (const auto& evicted : c.expectedEvictions)
        EXPECT_FALSE (cache.containsPage (samples[(size_t) evicted.sample].get(), evicted.page));

    // Holds only while each case registers distinct pages, since registering a page again would
    // replace its entry rather than add one.
    EXPECT_EQ (cache.getNumEntries(), c.registrations.size() - c.expectedEvictions.size());
}

// Sizes are in MiB against a budget of 256. In the case where several pages go, 100 + 100 + 250 =
// 450; dropping use 20 leaves 350, still too much, and dropping use 30 leaves 250. In the touched
// case the uses become 50, 20 and 30, so page 1 of sample 0 goes although page 0 was recorded as
// older.
const EvictionCase evictionCases[] = {
    { "exactly at the budget keeps everything", { { { 0, 0 }, 128, 1 }, { { 1, 0 }, 128, 2 } }, {}, {}, 256 },
    { "oldest recorded use goes first",
      { { { 0, 0 }, 100, 10 }, { { 0, 1 }, 100, 20 }, { { 1, 0 }, 100, 30 } },
      {},
      { { 0, 0 } },
      200 },
    { "the sample's current use wins over the recorded one",
      { { { 0, 0 }, 100, 10 }, { { 0, 1 }, 100, 20 }, { { 1, 0 }, 100, 30 } },
      { { { 0, 0 }, 50 } },
      { { 0, 1 } },
      200 },
    { "the page just registered goes when it is the oldest",
      { { { 0, 0 }, 100, 40 }, { { 0, 1 }, 100, 50 }, { { 1, 0 }, 100, 5 } },
      {},
      { { 1, 0 } },
      200 },
    { "several pages go until the total fits",
      { { { 0, 0 }, 100, 30 }, { { 0, 1 }, 100, 20 }, { { 1, 0 }, 250, 40 } },
      {},
      { { 0, 1 }, { 0, 0 } },
      250 },
    { "a tie goes to the first registered",
      { { { 0, 0 }, 100, 7 }, { { 1, 0 }, 100, 7 }, { { 2, 0 }, 100, 9 } },
      {},
      { { 0, 0 } },
      200 },
};

// GoogleTest needs unique test names without spaces or punctuation, so the readable case names
// cannot be used as they stand.
INSTANTIATE_TEST_SUITE_P (Budget, StreamingPageCacheEviction, testing::ValuesIn (evictionCases),
                          [] (const testing::TestParamInfo<EvictionCase>& paramInfo)
                          { return test::makeTestCaseName (paramInfo.param.name); });

//==============================================================================
TEST (StreamingPageCache, BudgetOfZeroEvictsEveryPageAtOnce)
{
    // No budget is set, so this relies on a new cache starting at zero.
    StreamingPageCache cache;
    auto sample = std::make_shared<FakeSample>();

    registerPage (cache, sample, 3, 4096, 1);
    registerPage (cache, sample, 4, 4096, 2);

    EXPECT_EQ (sample->evicted, (std::vector<int>{ 3, 4 }));
    EXPECT_EQ (cache.getNumEntries(), 0u);
    EXPECT_EQ (cache.getUsedBytes(), 0u);
}

TEST (StreamingPageCache, SettingTheBudgetEvictsDownToIt)
{
    StreamingPageCache cache;
    cache.setBudgetBytes (fastDiskBudget);
    auto sample = std::make_shared<FakeSample>();
    registerPage (cache, sample, 0, 100 * mebibyte, 2);
    registerPage (cache, sample, 1, 100 * mebibyte, 1);

    // Lowering the budget evicts without waiting for another registration: 200 MiB exceeds 150,
    // and page 1 with use 1 is older than page 0 with use 2.
    cache.setBudgetBytes (150 * mebibyte);

    EXPECT_EQ (cache.getBudgetBytes(), 150 * mebibyte);
    EXPECT_EQ (sample->evicted, (std::vector<int>{ 1 }));
    EXPECT_EQ (cache.getUsedBytes(), 100 * mebibyte);
}

TEST (StreamingPageCache, EntryOfAGoneSampleIsDroppedWithoutCallingIt)
{
    StreamingPageCache cache;
    cache.setBudgetBytes (fastDiskBudget);
    auto kept = std::make_shared<FakeSample>();
    auto gone = std::make_shared<FakeSample>(); // leaves its entry behind: it never calls releaseSample
    // Kept only as a key for containsPage; after the reset it points to no object and must not be
    // dereferenced.
    const auto* goneIdentity = gone.get();

    registerPage (cache, kept, 0, 100 * mebibyte, 50);
    registerPage (cache, gone, 0, 100 * mebibyte, 60);
    gone->lastUse[0] = 70; // newer than what the cache recorded, but no longer readable
    gone.reset();
    registerPage (cache, kept, 1, 100 * mebibyte, 80);

    // The gone entry keeps its recorded 60, which is newer than the kept page 0 at 50.
    EXPECT_EQ (kept->evicted, (std::vector<int>{ 0 }));
    EXPECT_TRUE (cache.containsPage (goneIdentity, 0));

    // The total is 300 MiB again, with uses 60, 80 and 90, so this time the gone sample's entry is
    // the oldest and leaves 200.
    registerPage (cache, kept, 2, 100 * mebibyte, 90);
    EXPECT_FALSE (cache.containsPage (goneIdentity, 0));
    EXPECT_EQ (kept->evicted, (std::vector<int>{ 0 }));
    EXPECT_EQ (cache.getUsedBytes(), 200 * mebibyte);
}

TEST (StreamingPageCache, ReleaseSampleForgetsOnlyThatSample)
{
    StreamingPageCache cache;
    cache.setBudgetBytes (fastDiskBudget);
    auto released = std::make_shared<FakeSample>();
    auto other = std::make_shared<FakeSample>();
    registerPage (cache, released, 0, 100, 1);
    registerPage (cache, other, 0, 30, 2);
    registerPage (cache, released, 5, 200, 3);

    // A null identity matches no entry and changes nothing.
    cache.releaseSample (nullptr);
    EXPECT_EQ (cache.getNumEntries(), 3u);

    cache.releaseSample (released.get());

    EXPECT_EQ (cache.getNumEntries(), 1u);
    EXPECT_TRUE (cache.containsPage (other.get(), 0));
    EXPECT_EQ (cache.getUsedBytes(), 30u);
    // Releasing forgets the entries without calling the sample back, unlike an eviction.
    EXPECT_TRUE (released->evicted.empty());
}

TEST (StreamingPageCache, SampleDroppedWhileEvictingIsDestroyedAfterTheEviction)
{
    // Declared before the samples so that it is destroyed after them, as their destructors call
    // releaseSample on it.
    StreamingPageCache cache;
    cache.setBudgetBytes (fastDiskBudget);
    auto dropped = std::make_shared<FakeSample> (&cache);
    const std::weak_ptr<FakeSample> watch = dropped;
    auto other = std::make_shared<FakeSample> (&cache);

    // Evicting page 0 lets go of the last outside reference: the sample must outlive the eviction
    // loop, and its destructor's releaseSample then removes its remaining page 1.
    dropped->onEvict = [&dropped] (int) { dropped.reset(); };
    registerPage (cache, dropped, 0, 100 * mebibyte, 1);
    registerPage (cache, dropped, 1, 100 * mebibyte, 2);
    // The total reaches 300 MiB and page 0 with use 1 goes, leaving 200, which fits. Page 1 is
    // therefore not evicted; it leaves through the destructor, which brings the total to 100.
    registerPage (cache, other, 0, 100 * mebibyte, 3);

    EXPECT_TRUE (watch.expired());
    EXPECT_EQ (cache.getNumEntries(), 1u);
    EXPECT_TRUE (cache.containsPage (other.get(), 0));
    EXPECT_EQ (cache.getUsedBytes(), 100 * mebibyte);
}
} // namespace
} // namespace velmora::engine
