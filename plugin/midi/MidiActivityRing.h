#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace velmora::plugin
{
/** A fixed ring of small events from the audio thread (one producer) to the message thread (one
    consumer) that never blocks the producer: when the consumer falls behind, the ring keeps the newest
    Size - 1 events and the oldest are dropped. Each slot is one atomic 64-bit word, the event's 32-bit
    packed form above the sequence number of its push (the index's low 32 bits), so a drain that races
    an overwrite recognises the overwritten slot by its sequence and skips it instead of reading a torn
    entry; only the producer writes the slots and the write count, only the consumer writes the read
    count.

    Event needs static `std::uint32_t pack (const Event&)` and `Event unpack (std::uint32_t)` through
    Codec. Nothing here allocates except drain(), which builds its vector on the message thread. */
template <typename Event, typename Codec, int Size>
class MidiActivityRing
{
public:
    static_assert (Size >= 2 && (Size & (Size - 1)) == 0, "the ring size is a power of two");
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);

    static constexpr int capacity = Size - 1;

    MidiActivityRing() noexcept = default;

    /** A ring whose counts start at firstCount instead of 0, as if that many events had been pushed and
        drained: lets a test reach the wrap of the 32-bit sequence. */
    explicit MidiActivityRing (std::uint64_t firstCount) noexcept : written (firstCount), read (firstCount) {}

    /** Audio thread: no allocation, locks or I/O. */
    void push (const Event& event) noexcept
    {
        const auto count = written.load (std::memory_order_relaxed);
        const auto word = (static_cast<std::uint64_t> (Codec::pack (event)) << 32) | sequenceOf (count);
        slots[static_cast<size_t> (count & mask)].store (word, std::memory_order_relaxed);
        written.store (count + 1, std::memory_order_release);
    }

    /** Message thread: hands every event pushed since the last drain, oldest first, to the visitor
        (at most capacity of them: the newest ones) and returns how many it handed over. */
    template <typename Visitor>
    int drainInto (Visitor&& visitor)
    {
        const auto end = written.load (std::memory_order_acquire);
        auto begin = read.load (std::memory_order_relaxed);

        if (end - begin > static_cast<std::uint64_t> (capacity))
            begin = end - static_cast<std::uint64_t> (capacity);

        int skipped = 0;

        for (auto index = begin; index != end; ++index)
        {
            const auto word = slots[static_cast<size_t> (index & mask)].load (std::memory_order_relaxed);

            // A newer push has taken the slot since the write count was read: that event is gone.
            if (static_cast<std::uint32_t> (word) != sequenceOf (index)) [[unlikely]]
            {
                ++skipped;
                continue;
            }

            visitor (Codec::unpack (static_cast<std::uint32_t> (word >> 32)));
        }

        const int handed = static_cast<int> (end - begin) - skipped;
        read.store (end, std::memory_order_relaxed);
        return handed;
    }

    /** Message thread: the waiting events, oldest first, and an empty ring. */
    std::vector<Event> drain()
    {
        std::vector<Event> events;
        events.reserve (static_cast<size_t> (pendingCount()));
        drainInto ([&events] (const Event& event) { events.push_back (event); });
        return events;
    }

    /** Message thread: how many events a drain would return now, at most. */
    int pendingCount() const noexcept
    {
        const auto waiting = written.load (std::memory_order_acquire) - read.load (std::memory_order_relaxed);
        return waiting > static_cast<std::uint64_t> (capacity) ? capacity : static_cast<int> (waiting);
    }

private:
    static constexpr std::uint64_t mask = static_cast<std::uint64_t> (Size) - 1u;

    // The low 32 bits of the push's index. No value needs reserving for slots never written: a drain
    // reads only the slots of pushes its acquire of the write count has made visible, so it finds
    // that push's word or a newer one there, never the initial 0.
    static std::uint32_t sequenceOf (std::uint64_t index) noexcept { return static_cast<std::uint32_t> (index); }

    std::array<std::atomic<std::uint64_t>, static_cast<size_t> (Size)> slots{};
    std::atomic<std::uint64_t> written{ 0 }; // pushes ever made; the producer's
    std::atomic<std::uint64_t> read{ 0 };    // pushes drained or dropped; the consumer's
};
} // namespace velmora::plugin
