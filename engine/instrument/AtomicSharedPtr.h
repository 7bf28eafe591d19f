#pragma once

#include <atomic>
#include <memory>

namespace velmora::engine
{
/** A shared-pointer slot that several threads load and replace: every access is one atomic
    shared-pointer operation, which in libstdc++ takes a mutex from a small global pool for a few
    instructions (also on the audio thread, as the published snapshots need). Whoever replaces a value
    gets the old one back and decides on which thread it is freed; see SnapshotPublisher. */
template <typename T>
class AtomicSharedPtr
{
public:
    AtomicSharedPtr() = default;

    AtomicSharedPtr (const AtomicSharedPtr&) = delete;
    AtomicSharedPtr& operator= (const AtomicSharedPtr&) = delete;

    std::shared_ptr<T> load() const noexcept { return std::atomic_load (&value); }

    /** Stores the new value and returns the previous one, which the caller now holds. */
    [[nodiscard]] std::shared_ptr<T> exchange (std::shared_ptr<T> newValue) noexcept
    {
        return std::atomic_exchange (&value, std::move (newValue));
    }

private:
    std::shared_ptr<T> value;
};
} // namespace velmora::engine
