#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora::engine
{
/** The regions the voice manager started, as indices into the published playable instrument's region
    list, on their way to the editor, which highlights them. A bounded lock-free ring of 4096 cells with
    64-bit sequence numbers: any number of producers and consumers (the audio thread pushes, the
    message thread pops, a reset on either side drains by popping). A full queue drops what is pushed.
    Owned by the sampler engine; allocates nothing after construction. */
class TriggeredRegionQueue
{
public:
    static constexpr int capacity = 4096;

    /** An empty queue: cell i waits for position i. */
    TriggeredRegionQueue() noexcept;

    TriggeredRegionQueue (const TriggeredRegionQueue&) = delete;
    TriggeredRegionQueue& operator= (const TriggeredRegionQueue&) = delete;

    /** Stores the index; false when the queue is full (the index is lost). Any thread, lock-free. */
    bool push (int regionIndex) noexcept;

    /** Takes the oldest index; false when the queue is empty. Any thread, lock-free. */
    bool pop (int& regionIndex) noexcept;

    /** Pops and discards up to capacity entries. */
    void drain() noexcept;

private:
    struct Cell
    {
        std::atomic<std::uint64_t> sequence{ 0 };
        std::int32_t regionIndex = -1;
    };

    static constexpr std::uint64_t mask = capacity - 1;

    std::array<Cell, capacity> cells;
    alignas (64) std::atomic<std::uint64_t> enqueuePosition{ 0 };
    alignas (64) std::atomic<std::uint64_t> dequeuePosition{ 0 };
};
} // namespace velmora::engine
