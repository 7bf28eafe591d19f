/*
 * Tests a ring that packs events into 32-bit words, where pushing into a full ring overwrites the
 * oldest entries and a drain returns what is left in push order. The values pushed count up from
 * 1, so a lost, repeated or misplaced event shows in the numbers themselves. Single-threaded
 * tables cover overflow and the wrap of the 32-bit sequence, and a last test lets a producer
 * thread race the drains.
 */
#include "plugin/midi/MidiActivityRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velmora::plugin
{
namespace
{
// Packs a value as itself, so a damaged slot would come out as a visibly wrong number.
struct CounterCodec
{
    static std::uint32_t pack (const std::uint32_t& value) noexcept { return value; }
    static std::uint32_t unpack (std::uint32_t word) noexcept { return word; }
};

using SmallRing = MidiActivityRing<std::uint32_t, CounterCodec, 8>;

// Both ends are included. The last value must be below 2^32 - 1, as v <= last would otherwise hold
// for every v and the loop would not end.
std::vector<std::uint32_t> range (std::uint32_t first, std::uint32_t last)
{
    std::vector<std::uint32_t> values;
    for (auto v = first; v <= last; ++v)
        values.push_back (v);
    return values;
}
} // namespace

TEST (MidiActivityRing, KeepsTheNewestSizeMinusOneOldestFirst)
{
    struct Case
    {
        const char* name;
        std::uint32_t pushes;
        std::vector<std::uint32_t> expected;
    };

    // A ring of 8 slots keeps 7 events: after 8 pushes value 1 is gone, and after 300 the values
    // 294 to 300 remain.
    const Case cases[] = {
        { "empty", 0, {} },
        { "one", 1, { 1 } },
        { "full", 7, range (1, 7) },
        { "one over", 8, range (2, 8) },
        { "many over", 300, range (294, 300) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SmallRing ring;
        for (std::uint32_t v = 1; v <= c.pushes; ++v)
            ring.push (v);

        EXPECT_EQ (ring.pendingCount(), static_cast<int> (c.expected.size()));
        EXPECT_EQ (ring.drain(), c.expected);
        EXPECT_TRUE (ring.drain().empty());
    }
}

TEST (MidiActivityRing, DrainsOnlyWhatCameSinceTheLastDrain)
{
    SmallRing ring;
    for (std::uint32_t v = 1; v <= 5; ++v)
        ring.push (v);
    EXPECT_EQ (ring.drain(), range (1, 5));

    for (std::uint32_t v = 6; v <= 20; ++v)
        ring.push (v);
    // 15 values came after the first drain, of which the newest 7 are 14 to 20.
    EXPECT_EQ (ring.drain(), range (14, 20));

    ring.push (21);
    EXPECT_EQ (ring.drain(), range (21, 21));
}

// Near 2^32 pushes the sequence (the index's low 32 bits) wraps to 0 while the index goes on; the slots
// written before and after the wrap must still drain in order.
TEST (MidiActivityRing, KeepsOrderAcrossTheSequenceWrap)
{
    // Three pushes from here bring the low 32 bits to 0, so even a short case crosses the wrap.
    constexpr std::uint64_t nearWrap = (std::uint64_t { 1 } << 32) - 3;

    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> pushesPerDrain;
        std::vector<std::uint32_t> lastDrain;
    };

    // In the third case the first drain takes 1 and 2 before the wrap, and 3 to 7 then lie across
    // it. In the last, 9 pushes follow a drain of 6, which leaves 9 to 15.
    const Case cases[] = {
        { "full across the wrap", { 7 }, range (1, 7) },
        { "over full across the wrap", { 20 }, range (14, 20) },
        { "drained before, then across", { 2, 5 }, range (3, 7) },
        { "a second lap after the wrap", { 6, 9 }, range (9, 15) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SmallRing ring (nearWrap);
        std::uint32_t next = 1;
        std::vector<std::uint32_t> drained;

        for (const auto pushes : c.pushesPerDrain)
        {
            for (std::uint32_t i = 0; i < pushes; ++i)
                ring.push (next++);
            drained = ring.drain();
        }

        EXPECT_EQ (drained, c.lastDrain);
        EXPECT_TRUE (ring.drain().empty());
    }
}

// The producer overruns the consumer constantly; every event the consumer sees must be one that was
// pushed (no torn or stale slot), in push order.
// From a fresh ring, and from counts that cross the sequence wrap halfway.
TEST (MidiActivityRingThreaded, ADrainRacingOverflowsSeesOnlyWholeEventsInOrder)
{
    constexpr std::uint32_t total = 200000;

    // The second start count lies 100000 pushes before the wrap, half of the total.
    for (const std::uint64_t firstCount : { std::uint64_t { 0 }, (std::uint64_t { 1 } << 32) - total / 2 })
    {
        SCOPED_TRACE (firstCount);
        SmallRing ring (firstCount);
        std::atomic<bool> done{ false };

        std::thread producer (
            [&]
            {
                for (std::uint32_t v = 1; v <= total; ++v)
                    ring.push (v);
                done.store (true);
            });

        std::uint32_t last = 0;
        std::uint64_t seen = 0;
        bool ordered = true;

        auto drainOnce = [&]
        {
            ring.drainInto (
                [&] (std::uint32_t v)
                {
                    // Gaps are allowed because overflow drops events. Strictly rising values rule
                    // out repeats and reordering, and the upper bound catches words that were
                    // never pushed.
                    ordered = ordered && v > last && v <= total;
                    last = v;
                    ++seen;
                });
        };

        while (! done.load())
            drainOnce();

        producer.join();
        // The loop can end with events still in the ring. After the join nothing more is pushed,
        // so this drain must reach the last value.
        drainOnce();

        EXPECT_TRUE (ordered);
        EXPECT_EQ (last, total);
        EXPECT_GT (seen, 0u);
    }
}
} // namespace velmora::plugin
