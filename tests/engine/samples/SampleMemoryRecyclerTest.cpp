#include "engine/samples/SampleMemoryRecycler.h"
#include "engine/samples/SampleData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace velmora::engine
{
namespace
{
using namespace std::chrono_literals;
using Clock = SampleMemoryRecycler::Clock;

const std::size_t page = (std::size_t) sysconf (_SC_PAGESIZE);

/** A recycler on a clock the test moves, with no thread of its own: blocks expire only when the test
    says releaseExpired(). */
class SampleMemoryRecyclerTest : public ::testing::Test
{
protected:
    std::unique_ptr<SampleMemoryRecycler> makeRecycler (std::size_t maxKeptBytes = std::size_t{ 1 } << 30)
    {
        SampleMemoryRecycler::Options options;
        options.keepFor = 10s;
        options.maxKeptBytes = maxKeptBytes;
        options.now = [this] { return time; };
        options.releaseInBackground = false;
        return std::make_unique<SampleMemoryRecycler> (std::move (options));
    }

    /** A block of the pages filled with the byte. */
    static SampleMemoryBlock filled (SampleMemoryRecycler& recycler, std::size_t pages, unsigned char value)
    {
        auto block = recycler.acquire (pages * page);
        if (block)
            std::memset (block.data(), value, pages * page);
        return block;
    }

    static bool holds (const SampleMemoryBlock& block, std::size_t bytes, unsigned char value)
    {
        const auto* bytesOfBlock = static_cast<const unsigned char*> (block.data());
        return std::all_of (bytesOfBlock, bytesOfBlock + bytes, [value] (unsigned char b) { return b == value; });
    }

    /** Whether any page of the range is mapped in the process (mincore fails on unmapped memory). */
    static bool isMapped (const void* address, std::size_t bytes)
    {
        std::vector<unsigned char> residency ((bytes + page - 1) / page);
        return mincore (const_cast<void*> (address), bytes, residency.data()) == 0;
    }

    Clock::time_point time{ std::chrono::hours (1) };
};

TEST_F (SampleMemoryRecyclerTest, AGivenBackBlockIsHandedOutAgainWithItsPagesAsTheyWere)
{
    auto recycler = makeRecycler();
    auto block = filled (*recycler, 3, 0x5a);
    ASSERT_TRUE (block);
    const auto* address = block.data();
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (address) % page, 0u);

    block.reset();
    EXPECT_EQ (recycler->getKeptBytes(), 3 * page);
    EXPECT_TRUE (isMapped (address, 3 * page));

    auto again = recycler->acquire (3 * page - 100);
    EXPECT_EQ (again.data(), address);
    EXPECT_EQ (again.size(), 3 * page - 100);
    EXPECT_TRUE (holds (again, 3 * page - 100, 0x5a)); // the same pages, not fresh zeroed ones
    EXPECT_EQ (recycler->getKeptBytes(), 0u);
}

TEST_F (SampleMemoryRecyclerTest, ARequestTakesTheBestFittingKeptBlock)
{
    struct Case
    {
        const char* name;
        std::size_t requestBytes;
        unsigned char takenFrom; // the fill of the kept block it must take
        std::size_t keptPagesAfter;
    };

    // Kept: 2 pages of 0x02, 5 of 0x05, 9 of 0x09 (16 pages).
    const Case cases[] = {
        { "an exact fit", 5 * page, 0x05, 11 },
        { "the smallest larger one, its tail unmapped", 3 * page, 0x05, 11 },
        { "one byte from the smallest", 1, 0x02, 14 },
        { "none large enough: the largest grown", 12 * page, 0x09, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto recycler = makeRecycler();
        std::vector<SampleMemoryBlock> given; // all out at once, so none is taken for the next
        for (const auto pages : { 2, 5, 9 })
            given.push_back (filled (*recycler, (std::size_t) pages, (unsigned char) pages));
        given.clear();
        ASSERT_EQ (recycler->getKeptBytes(), 16 * page);

        auto block = recycler->acquire (c.requestBytes);
        ASSERT_TRUE (block);
        const auto mappedBytes = (c.requestBytes + page - 1) / page * page;
        const auto sourceBytes = (std::size_t) c.takenFrom * page;

        EXPECT_TRUE (holds (block, std::min (c.requestBytes, sourceBytes), c.takenFrom));
        EXPECT_EQ (recycler->getKeptBytes(), c.keptPagesAfter * page);

        if (sourceBytes > mappedBytes) // trimmed: the excess pages went back to the system at once
            EXPECT_FALSE (isMapped (static_cast<char*> (block.data()) + mappedBytes, sourceBytes - mappedBytes));

        // Every byte asked for is writable, a grown block's new pages included.
        std::memset (block.data(), 0x77, c.requestBytes);
        EXPECT_TRUE (holds (block, c.requestBytes, 0x77));
    }
}

TEST_F (SampleMemoryRecyclerTest, KeptBlocksGoBackToTheSystemOnceTheirDelayHasPassed)
{
    auto recycler = makeRecycler();
    auto first = filled (*recycler, 4, 1);
    auto second = filled (*recycler, 2, 2);
    const auto* firstAddress = first.data();

    first.reset();
    time += 4s;
    second.reset();
    EXPECT_EQ (recycler->getNumKeptBlocks(), 2u);

    time += 6s - 1ms;
    recycler->releaseExpired();
    EXPECT_EQ (recycler->getKeptBytes(), 6 * page); // nothing is due yet

    time += 1ms;
    recycler->releaseExpired();
    EXPECT_EQ (recycler->getKeptBytes(), 2 * page); // the first, 10 s after it came back
    EXPECT_FALSE (isMapped (firstAddress, 4 * page));

    // Taken and given back again: its delay starts anew.
    auto taken = recycler->acquire (2 * page);
    time += 3s;
    taken.reset();
    time += 9s;
    recycler->releaseExpired();
    EXPECT_EQ (recycler->getKeptBytes(), 2 * page);
    time += 1s;
    recycler->releaseExpired();
    EXPECT_EQ (recycler->getKeptBytes(), 0u);
}

TEST_F (SampleMemoryRecyclerTest, PastTheCapTheOldestKeptBlocksGoAtOnce)
{
    auto recycler = makeRecycler (8 * page);

    std::vector<SampleMemoryBlock> given;
    for (unsigned char fill = 1; fill <= 3; ++fill)
        given.push_back (filled (*recycler, 3, fill));
    for (auto& block : given)
    {
        block.reset();
        time += 1s;
    }

    // 9 pages would pass the cap of 8: the oldest went, the two newest are kept.
    EXPECT_EQ (recycler->getKeptBytes(), 6 * page);
    auto a = recycler->acquire (3 * page);
    auto b = recycler->acquire (3 * page);
    EXPECT_TRUE ((holds (a, 3 * page, 2) && holds (b, 3 * page, 3)) ||
                 (holds (a, 3 * page, 3) && holds (b, 3 * page, 2)));

    // A block larger than the cap is never kept.
    auto large = filled (*recycler, 9, 9);
    const auto* largeAddress = large.data();
    large.reset();
    EXPECT_EQ (recycler->getKeptBytes(), 0u);
    EXPECT_FALSE (isMapped (largeAddress, 9 * page));
}

TEST_F (SampleMemoryRecyclerTest, BlocksOutstandingAtOnceNeverShareMemory)
{
    auto recycler = makeRecycler();
    std::mt19937 random (47);
    std::vector<SampleMemoryBlock> blocks;

    for (int round = 0; round < 200; ++round)
    {
        if (! blocks.empty() && random() % 3 == 0)
            blocks.erase (blocks.begin() + (std::ptrdiff_t) (random() % blocks.size()));
        else
            blocks.push_back (recycler->acquire (1 + random() % (6 * page)));
    }

    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    for (const auto& block : blocks)
    {
        ASSERT_TRUE (block);
        const auto start = reinterpret_cast<std::uintptr_t> (block.data());
        ranges.emplace_back (start, start + block.size());
    }
    std::sort (ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE (ranges[i - 1].second, ranges[i].first);
}

TEST_F (SampleMemoryRecyclerTest, ARequestTheSystemCannotMapGivesAnEmptyBlock)
{
    auto recycler = makeRecycler();
    for (const auto bytes : { std::numeric_limits<std::size_t>::max(), std::size_t{ 1 } << 62 })
    {
        const auto block = recycler->acquire (bytes);
        EXPECT_FALSE (block);
        EXPECT_EQ (block.data(), nullptr);
    }
}

TEST_F (SampleMemoryRecyclerTest, ABlockOutlivingItsRecyclerIsUnmappedWhenItGoes)
{
    auto recycler = makeRecycler();
    auto kept = filled (*recycler, 2, 1);
    const auto* keptAddress = kept.data();
    kept.reset();
    auto outstanding = filled (*recycler, 5, 2);
    const auto* outstandingAddress = outstanding.data();

    recycler.reset();
    EXPECT_FALSE (isMapped (keptAddress, 2 * page));
    EXPECT_TRUE (holds (outstanding, 5 * page, 2));

    outstanding.reset();
    EXPECT_FALSE (isMapped (outstandingAddress, 5 * page));
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer does not watch mappings by itself: the recycler marks kept memory, and the bytes
// past the size asked for, so that a write there is reported as it would be for heap memory.
TEST_F (SampleMemoryRecyclerTest, WritingAGivenBackBlockOrPastItsSizeIsReportedByTheAddressSanitizer)
{
    auto recycler = makeRecycler();
    EXPECT_DEATH (
        {
            auto block = recycler->acquire (page);
            auto* bytes = static_cast<volatile char*> (block.data());
            block.reset();
            bytes[10] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH (
        {
            auto block = recycler->acquire (100);
            static_cast<volatile char*> (block.data())[100] = 1;
        },
        "use-after-poison");
}
#endif

TEST (SampleMemoryRecycler, ItsThreadGivesKeptBlocksBackAfterTheDelay)
{
    SampleMemoryRecycler::Options options;
    options.keepFor = 20ms;
    SampleMemoryRecycler recycler (options);

    recycler.acquire (3 * page).reset();
    EXPECT_EQ (recycler.getNumKeptBlocks(), 1u);

    const auto deadline = Clock::now() + 5s;
    while (recycler.getNumKeptBlocks() > 0 && Clock::now() < deadline)
        std::this_thread::sleep_for (5ms);
    EXPECT_EQ (recycler.getKeptBytes(), 0u);
}

TEST (SampleAudio, TwoChannelsLieLeftThenRightInOneBlockHeldByTheSample)
{
    auto audio = SampleAudio::allocate (2, 1000);
    ASSERT_EQ (audio.buffer.getNumChannels(), 2);
    ASSERT_EQ (audio.buffer.getNumSamples(), 1000);
    EXPECT_EQ (audio.buffer.getReadPointer (0), static_cast<const float*> (audio.memory.data()));
    EXPECT_EQ (audio.buffer.getReadPointer (1), audio.buffer.getReadPointer (0) + 1000);
    EXPECT_GE (audio.memory.size(), 2000 * sizeof (float));

    for (int frame = 0; frame < 1000; ++frame)
    {
        audio.buffer.setSample (0, frame, (float) frame);
        audio.buffer.setSample (1, frame, (float) -frame);
    }

    const SampleData sample (juce::File(), std::move (audio), 48000.0);
    EXPECT_EQ (sample.getLengthInFrames(), 1000);
    EXPECT_EQ (sample.getSampleValue (0, 999), 999.0f);
    EXPECT_EQ (sample.getSampleValue (1, 999), -999.0f);

    EXPECT_EQ (SampleAudio::allocate (0, 10).buffer.getNumChannels(), 0);
    EXPECT_EQ (SampleAudio::allocate (1, 0).buffer.getNumSamples(), 0);
}

// Several threads take and give back blocks of many sizes while the recycler's thread unmaps the
// expired ones and the cap evicts others: no block is ever handed to two owners at once.
TEST (SampleMemoryRecyclerThreaded, BlocksTakenAndGivenBackOnManyThreadsAreNeverShared)
{
    SampleMemoryRecycler::Options options;
    options.keepFor = 1ms;
    options.maxKeptBytes = 64 * page;
    SampleMemoryRecycler recycler (options);

    constexpr int numThreads = 4;
    std::atomic<int> conflicts{ 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back (
            [&, t]
            {
                std::mt19937 random ((unsigned) t);
                const auto fill = (unsigned char) (t + 1);

                for (int round = 0; round < 400; ++round)
                {
                    const auto bytes = 1 + random() % (12 * page);
                    auto block = recycler.acquire (bytes);
                    if (! block)
                    {
                        conflicts.fetch_add (1);
                        continue;
                    }

                    auto* data = static_cast<unsigned char*> (block.data());
                    std::memset (data, fill, bytes);
                    if (round % 16 == 0)
                        std::this_thread::sleep_for (1ms); // let expiries pass meanwhile
                    else
                        std::this_thread::yield();
                    if (! std::all_of (data, data + bytes, [fill] (unsigned char b) { return b == fill; }))
                        conflicts.fetch_add (1);
                }
            });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (conflicts.load(), 0);
    EXPECT_LE (recycler.getKeptBytes(), 64 * page);
}
} // namespace
} // namespace velmora::engine
