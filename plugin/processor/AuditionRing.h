#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace velmora::plugin
{
/** What the editor asks the audio thread to play: a note on or off on the engine's voices, or a region
    audition started or stopped. */
struct AuditionCommand
{
    enum class Kind : std::uint8_t
    {
        noteOn,
        noteOff,
        startRegionPreview,
        stopRegionPreview
    };

    Kind kind = Kind::noteOn;
    int value = 0;    // the note, or the region index
    int velocity = 0; // 1..127 for a start
};

/** A fixed ring of audition commands from one producer thread (the editor's message thread) to the
    audio thread, which drains it at the start of each block. Neither side allocates, locks or waits:
    a full ring refuses the command. Commands left in it while no audio runs are dropped with discard(). */
class AuditionRing
{
public:
    static constexpr std::uint32_t capacity = 256; // a power of two

    /** Producer thread. False when the ring is full. */
    bool push (const AuditionCommand& command) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_relaxed);
        if (write - readIndex.load (std::memory_order_acquire) >= capacity)
            return false;

        commands[write & (capacity - 1)] = command;
        writeIndex.store (write + 1, std::memory_order_release);
        return true;
    }

    /** Consumer thread: hands every waiting command to the function, oldest first; returns how many. */
    template <typename Function>
    int drain (Function&& function) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_acquire);
        auto read = readIndex.load (std::memory_order_relaxed);
        const auto count = static_cast<int> (write - read);

        for (; read != write; ++read)
            function (commands[read & (capacity - 1)]);

        readIndex.store (read, std::memory_order_release);
        return count;
    }

    /** Consumer side, while no audio thread drains (preparation): forgets what waits. */
    void discard() noexcept { readIndex.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release); }

    /** Whether commands wait; any thread (a hint for the consumer). */
    bool isEmpty() const noexcept
    {
        return readIndex.load (std::memory_order_acquire) == writeIndex.load (std::memory_order_acquire);
    }

private:
    std::array<AuditionCommand, capacity> commands{};
    std::atomic<std::uint32_t> writeIndex{ 0 }, readIndex{ 0 };
};
} // namespace velmora::plugin
