#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace velmora::engine
{
class SampleMemoryRecycler;

namespace detail
{
struct SampleMemoryState;
}

/** One page-aligned block of memory from a SampleMemoryRecycler, given back to it when destroyed or
    reset. Move-only; an empty block has no memory. Its recycler may be destroyed first: the block is
    then unmapped when it goes. */
class SampleMemoryBlock
{
public:
    SampleMemoryBlock() = default;
    ~SampleMemoryBlock();

    SampleMemoryBlock (SampleMemoryBlock&& other) noexcept;
    SampleMemoryBlock& operator= (SampleMemoryBlock&& other) noexcept;
    SampleMemoryBlock (const SampleMemoryBlock&) = delete;
    SampleMemoryBlock& operator= (const SampleMemoryBlock&) = delete;

    void* data() const noexcept { return address; }
    /** The bytes asked for; the block itself is this rounded up to whole pages. */
    std::size_t size() const noexcept { return requestedBytes; }
    explicit operator bool() const noexcept { return address != nullptr; }

    /** Gives the memory back now; the block is empty afterwards. */
    void reset() noexcept;

private:
    friend class SampleMemoryRecycler;
    SampleMemoryBlock (std::shared_ptr<detail::SampleMemoryState> owner, void* address, std::size_t mappedBytes,
                       std::size_t requestedBytes, bool onHeap) noexcept;

    std::shared_ptr<detail::SampleMemoryState> owner;
    void* address = nullptr;
    std::size_t mappedBytes = 0;
    std::size_t requestedBytes = 0;
    bool onHeap = false; // a plain allocation, made when the system would map no more; never kept
};

/** Memory for decoded whole-sample audio: anonymous page-aligned mappings, kept for a while after they
    are given back so that the next load (reloading an instrument, switching to another) writes into
    pages the process has already touched instead of taking fresh ones from the kernel one fault at a
    time. A request takes the kept block that fits best: the smallest at least as large (its excess
    whole pages unmapped at once), else the largest smaller one grown in place or moved by the kernel
    (its pages kept), else a fresh mapping. A kept block is unmapped once it has been kept for the delay
    without a request taking it, and at once when keeping it would pass the cap of kept bytes, the
    oldest first: memory falls again after an instrument is unloaded.
    Thread-safe; takes a lock and makes system calls, so never call it (nor drop a block) on the audio
    thread. Where anonymous mappings are not available, blocks are plain allocations kept for nobody. */
class SampleMemoryRecycler
{
public:
    using Clock = std::chrono::steady_clock;

    struct Options
    {
        Clock::duration keepFor = std::chrono::seconds (10);
        std::size_t maxKeptBytes = std::size_t{ 1 } << 30;
        /** Where the time comes from (null: the steady clock). */
        std::function<Clock::time_point()> now;
        /** A thread of the recycler, started with the first block kept, unmaps the blocks whose time is
            up; without it only releaseExpired() does. */
        bool releaseInBackground = true;
    };

    SampleMemoryRecycler();
    explicit SampleMemoryRecycler (Options options);
    /** Stops and joins the thread and unmaps every kept block. */
    ~SampleMemoryRecycler();

    SampleMemoryRecycler (const SampleMemoryRecycler&) = delete;
    SampleMemoryRecycler& operator= (const SampleMemoryRecycler&) = delete;

    /** The process's recycler for sample audio, destroyed (its thread joined) with the module's statics. */
    static SampleMemoryRecycler& shared();

    /** A block of at least bytes (1 or more), or an empty block when the system has no memory for it.
        Where the system maps no more (a process has a limit on its mappings), the block is a plain
        page-aligned allocation instead, freed when it goes rather than kept. */
    SampleMemoryBlock acquire (std::size_t bytes) noexcept;

    /** Unmaps every kept block whose time is up. */
    void releaseExpired() noexcept;

    /** What is kept for reuse now. */
    std::size_t getKeptBytes() const noexcept;
    std::size_t getNumKeptBlocks() const noexcept;

private:
    std::shared_ptr<detail::SampleMemoryState> state;
};
} // namespace velmora::engine
