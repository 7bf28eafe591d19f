#include "engine/samples/SampleMemoryRecycler.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_SAMPLE_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_SAMPLE_MEMORY_ASAN 1
#endif
#endif

#if defined(VELMORA_SAMPLE_MEMORY_ASAN)
#include <sanitizer/asan_interface.h>
#endif

// Checked builds look for a block given back twice (which would let two owners share its memory).
#if defined(VELMORA_SAMPLE_MEMORY_ASAN) || ! defined(NDEBUG)
#define VELMORA_SAMPLE_MEMORY_CHECKS 1
#endif

namespace velmora::engine
{
namespace
{
using Clock = SampleMemoryRecycler::Clock;

// Kept memory reads as poisoned to the address sanitizer, which does not see mappings on its own: a use
// after the block was given back, or of a block handed out twice, is then reported.
void markUnusable ([[maybe_unused]] void* address, [[maybe_unused]] std::size_t bytes) noexcept
{
#if defined(VELMORA_SAMPLE_MEMORY_ASAN)
    ASAN_POISON_MEMORY_REGION (address, bytes);
#endif
}

void markUsable ([[maybe_unused]] void* address, [[maybe_unused]] std::size_t bytes) noexcept
{
#if defined(VELMORA_SAMPLE_MEMORY_ASAN)
    ASAN_UNPOISON_MEMORY_REGION (address, bytes);
#endif
}

std::byte* at (void* address, std::size_t offset) noexcept
{
    return static_cast<std::byte*> (address) + offset;
}

#if defined(__linux__)
constexpr bool canKeep = true;

std::size_t pageBytes() noexcept
{
    static const auto bytes = (std::size_t) sysconf (_SC_PAGESIZE);
    return bytes > 0 ? bytes : 4096;
}

void* mapFresh (std::size_t bytes) noexcept
{
    auto* address = mmap (nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return address == MAP_FAILED ? nullptr : address;
}

void unmap (void* address, std::size_t bytes) noexcept
{
    markUsable (address, bytes);
    munmap (address, bytes);
}

/** The block moved or extended to bytes with its pages, or null (the block unchanged) when it cannot be. */
void* grow (void* address, std::size_t oldBytes, std::size_t bytes) noexcept
{
    auto* moved = mremap (address, oldBytes, bytes, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
}
#else
constexpr bool canKeep = false;
constexpr std::size_t alignment = 4096;

std::size_t pageBytes() noexcept
{
    return alignment;
}

void* mapFresh (std::size_t bytes) noexcept
{
    return ::operator new (bytes, std::align_val_t (alignment), std::nothrow);
}

void unmap (void* address, std::size_t) noexcept
{
    ::operator delete (address, std::align_val_t (alignment));
}

void* grow (void*, std::size_t, std::size_t) noexcept
{
    return nullptr;
}
#endif

/** A plain allocation where no more can be mapped, or null. Not asked for more than the machine's memory,
    which no allocator could give either. */
void* allocateOnHeap (std::size_t bytes) noexcept
{
#if defined(__linux__)
    const auto pages = sysconf (_SC_PHYS_PAGES);
    if (pages <= 0 || bytes / pageBytes() >= (std::size_t) pages)
        return nullptr;
#endif
    return ::operator new (bytes, std::align_val_t (pageBytes()), std::nothrow);
}

void freeOnHeap (void* address) noexcept
{
    ::operator delete (address, std::align_val_t (pageBytes()));
}

struct Kept
{
    void* address = nullptr;
    Clock::time_point expiry;
    std::uint64_t order = 0; // blocks kept with the same expiry go in the order they came back
};
} // namespace

namespace detail
{
struct SampleMemoryState
{
    using BySize = std::multimap<std::size_t, Kept>;

    explicit SampleMemoryState (SampleMemoryRecycler::Options opts) : options (std::move (opts)) {}

    Clock::time_point now() const { return options.now != nullptr ? options.now() : Clock::now(); }

    /** Takes the kept block that fits best out of the kept ones; a null address when none is kept. */
    std::pair<void*, std::size_t> takeBestFit (std::size_t bytes)
    {
        const std::scoped_lock guard (lock);
        auto best = kept.lower_bound (bytes);
        if (best == kept.end() && ! kept.empty())
            best = std::prev (kept.end());
        if (best == kept.end())
            return { nullptr, 0 };

        return takeLocked (best);
    }

    /** The kept block kept longest, taken out when due (its time is up, or the kept bytes are past the
        cap); a null address when none is. Called with the lock held. */
    std::pair<void*, std::size_t> takeDueLocked (Clock::time_point time)
    {
        if (byExpiry.empty())
            return { nullptr, 0 };

        const auto oldest = byExpiry.begin()->second;
        if (oldest->second.expiry > time && keptBytes <= options.maxKeptBytes)
            return { nullptr, 0 };

        return takeLocked (oldest);
    }

    /** When the first kept block is due; max() when none is kept. Called with the lock held. */
    Clock::time_point nextExpiryLocked() const
    {
        return byExpiry.empty() ? Clock::time_point::max() : byExpiry.begin()->first.first;
    }

    /** Takes the block out of both indexes. Called with the lock held. */
    std::pair<void*, std::size_t> takeLocked (BySize::iterator block)
    {
        const std::pair<void*, std::size_t> taken{ block->second.address, block->first };
        byExpiry.erase ({ block->second.expiry, block->second.order });
        keptBytes -= block->first;
        kept.erase (block);
        return taken;
    }

    /** Unmaps every block that is due, outside the lock. */
    void releaseDue()
    {
        for (;;)
        {
            std::pair<void*, std::size_t> due;
            {
                const std::scoped_lock guard (lock);
                due = takeDueLocked (now());
            }
            if (due.first == nullptr)
                return;
            unmap (due.first, due.second);
        }
    }

    void giveBack (void* address, std::size_t bytes) noexcept
    {
        markUnusable (address, bytes);

        if (! keep (address, bytes))
        {
            unmap (address, bytes);
            return;
        }

        try
        {
            releaseDue(); // past the cap, the oldest go at once
        }
        catch (...)
        {
        }
    }

    bool keep (void* address, std::size_t bytes) noexcept
    {
        if (! canKeep || bytes > options.maxKeptBytes)
            return false;

        try
        {
            const std::scoped_lock guard (lock);
            if (closed)
                return false;

#if defined(VELMORA_SAMPLE_MEMORY_CHECKS)
            for (const auto& [keptBytesOfBlock, block] : kept)
                if (at (address, 0) < at (block.address, keptBytesOfBlock) &&
                    at (block.address, 0) < at (address, bytes))
                {
                    std::fprintf (stderr, "SampleMemoryRecycler: a block was given back twice\n");
                    std::abort();
                }
#endif

            const auto wasEmpty = kept.empty();
            const Kept block{ address, now() + options.keepFor, nextOrder++ };
            const auto entry = kept.emplace (bytes, block);
            try
            {
                byExpiry.emplace (std::make_pair (block.expiry, block.order), entry);
            }
            catch (...)
            {
                kept.erase (entry);
                throw;
            }
            keptBytes += bytes;

            if (options.releaseInBackground && ! releaser.joinable())
                releaser = std::thread ([this] { runReleaser(); });
            else if (wasEmpty)
                wake.notify_one();

            return true;
        }
        catch (...)
        {
            // No memory for the bookkeeping, or no thread: the block goes back to the system now.
            return false;
        }
    }

    void runReleaser()
    {
        std::unique_lock guard (lock);

        while (! stopping)
        {
            if (kept.empty())
            {
                wake.wait (guard);
                continue;
            }

            const auto time = now();
            const auto due = takeDueLocked (time);

            if (due.first != nullptr)
            {
                guard.unlock();
                unmap (due.first, due.second);
                guard.lock();
                continue;
            }

            wake.wait_until (guard, Clock::now() + (nextExpiryLocked() - time));
        }
    }

    /** Stops the thread and unmaps what is kept; blocks given back later are unmapped at once. */
    void close()
    {
        {
            const std::scoped_lock guard (lock);
            closed = true;
            stopping = true;
        }
        wake.notify_all();
        if (releaser.joinable())
            releaser.join();

        BySize left;
        {
            const std::scoped_lock guard (lock);
            left.swap (kept);
            byExpiry.clear();
            keptBytes = 0;
        }
        for (const auto& [bytes, block] : left)
            unmap (block.address, bytes);
    }

    const SampleMemoryRecycler::Options options;
    mutable std::mutex lock;
    std::condition_variable wake;
    BySize kept; // by size in bytes, whole pages
    std::map<std::pair<Clock::time_point, std::uint64_t>, BySize::iterator>
        byExpiry; // the same blocks, the first due first
    std::uint64_t nextOrder = 0;
    std::size_t keptBytes = 0;
    bool closed = false;
    bool stopping = false;
    std::thread releaser;
};
} // namespace detail

SampleMemoryBlock::SampleMemoryBlock (std::shared_ptr<detail::SampleMemoryState> blockOwner, void* blockAddress,
                                      std::size_t blockMappedBytes, std::size_t blockRequestedBytes,
                                      bool blockOnHeap) noexcept
    : owner (std::move (blockOwner)), address (blockAddress), mappedBytes (blockMappedBytes),
      requestedBytes (blockRequestedBytes), onHeap (blockOnHeap)
{
}

SampleMemoryBlock::~SampleMemoryBlock()
{
    reset();
}

SampleMemoryBlock::SampleMemoryBlock (SampleMemoryBlock&& other) noexcept
    : owner (std::move (other.owner)), address (std::exchange (other.address, nullptr)),
      mappedBytes (std::exchange (other.mappedBytes, 0)), requestedBytes (std::exchange (other.requestedBytes, 0)),
      onHeap (std::exchange (other.onHeap, false))
{
}

SampleMemoryBlock& SampleMemoryBlock::operator= (SampleMemoryBlock&& other) noexcept
{
    if (this != &other)
    {
        reset();
        owner = std::move (other.owner);
        address = std::exchange (other.address, nullptr);
        mappedBytes = std::exchange (other.mappedBytes, 0);
        requestedBytes = std::exchange (other.requestedBytes, 0);
        onHeap = std::exchange (other.onHeap, false);
    }
    return *this;
}

void SampleMemoryBlock::reset() noexcept
{
    if (address != nullptr && onHeap)
        freeOnHeap (address);
    else if (address != nullptr && owner != nullptr)
        owner->giveBack (address, mappedBytes);

    owner.reset();
    address = nullptr;
    mappedBytes = 0;
    requestedBytes = 0;
    onHeap = false;
}

SampleMemoryRecycler::SampleMemoryRecycler() : SampleMemoryRecycler (Options{}) {}

SampleMemoryRecycler::SampleMemoryRecycler (Options options)
    : state (std::make_shared<detail::SampleMemoryState> (std::move (options)))
{
}

SampleMemoryRecycler::~SampleMemoryRecycler()
{
    state->close();
}

SampleMemoryRecycler& SampleMemoryRecycler::shared()
{
    static SampleMemoryRecycler recycler;
    return recycler;
}

SampleMemoryBlock SampleMemoryRecycler::acquire (std::size_t bytes) noexcept
{
    const auto page = pageBytes();
    bytes = bytes > 0 ? bytes : 1;
    if (bytes > std::numeric_limits<std::size_t>::max() - page)
        return {};

    const auto mappedBytes = (bytes + page - 1) / page * page;
    auto [address, keptBytes] = state->takeBestFit (mappedBytes);

    if (address != nullptr)
    {
        markUsable (address, keptBytes);

        if (keptBytes > mappedBytes)
            unmap (at (address, mappedBytes), keptBytes - mappedBytes);
        else if (keptBytes < mappedBytes)
        {
            if (auto* grown = grow (address, keptBytes, mappedBytes))
                address = grown;
            else
            {
                unmap (address, keptBytes);
                address = nullptr;
            }
        }
    }

    if (address == nullptr)
        address = mapFresh (mappedBytes);
    if (address == nullptr)
    {
        if (auto* allocated = allocateOnHeap (mappedBytes))
            return SampleMemoryBlock (state, allocated, mappedBytes, bytes, true);
        return {};
    }

    markUnusable (at (address, bytes), mappedBytes - bytes);
    return SampleMemoryBlock (state, address, mappedBytes, bytes, false);
}

void SampleMemoryRecycler::releaseExpired() noexcept
{
    try
    {
        state->releaseDue();
    }
    catch (...)
    {
    }
}

std::size_t SampleMemoryRecycler::getKeptBytes() const noexcept
{
    const std::scoped_lock guard (state->lock);
    return state->keptBytes;
}

std::size_t SampleMemoryRecycler::getNumKeptBlocks() const noexcept
{
    const std::scoped_lock guard (state->lock);
    return state->kept.size();
}
} // namespace velmora::engine
