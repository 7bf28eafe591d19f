#include "engine/voice/TriggeredRegionQueue.h"

namespace velmora::engine
{
TriggeredRegionQueue::TriggeredRegionQueue() noexcept
{
    for (std::uint64_t i = 0; i < (std::uint64_t) capacity; ++i)
        cells[(size_t) i].sequence.store (i, std::memory_order_relaxed);
}

bool TriggeredRegionQueue::push (int regionIndex) noexcept
{
    auto position = enqueuePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& cell = cells[(size_t) (position & mask)];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        const auto difference = (std::int64_t) (sequence - position);

        if (difference == 0)
        {
            // The cell is free for this position: claim the position, then fill the cell and publish it.
            if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.regionIndex = (std::int32_t) regionIndex;
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false; // the cell still holds the entry of one lap earlier: full
        }
        else
        {
            position = enqueuePosition.load (std::memory_order_relaxed);
        }
    }
}

bool TriggeredRegionQueue::pop (int& regionIndex) noexcept
{
    auto position = dequeuePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        auto& cell = cells[(size_t) (position & mask)];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        const auto difference = (std::int64_t) (sequence - (position + 1));

        if (difference == 0)
        {
            if (dequeuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                regionIndex = cell.regionIndex;
                cell.sequence.store (position + capacity, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false;
        }
        else
        {
            position = dequeuePosition.load (std::memory_order_relaxed);
        }
    }
}

void TriggeredRegionQueue::drain() noexcept
{
    int ignored = 0;
    for (int i = 0; i < capacity && pop (ignored); ++i)
    {
    }
}
} // namespace velmora::engine
