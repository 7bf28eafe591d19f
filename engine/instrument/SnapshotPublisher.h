#pragma once

#include "engine/instrument/AtomicSharedPtr.h"

#include <memory>
#include <mutex>
#include <vector>

namespace velmora::engine
{
/** Keeps the snapshots an engine has replaced until nobody else holds them, so that the audio thread,
    which only ever drops block-local copies, never drops the last reference and never frees a snapshot
    (an instrument can free megabytes of regions and unmap files). Publishing and collecting run on the
    message and loader threads; retire() also accepts what the audio thread hands back through another
    owner. Takes its own lock (never on the audio thread); allocates. */
class SnapshotPublisher
{
public:
    SnapshotPublisher() = default;
    SnapshotPublisher (const SnapshotPublisher&) = delete;
    SnapshotPublisher& operator= (const SnapshotPublisher&) = delete;

    /** Stores the value into the slot and keeps the value it replaced; then frees what has become
        unused. */
    template <typename T>
    void publish (AtomicSharedPtr<T>& slot, std::shared_ptr<T> value)
    {
        retire (slot.exchange (std::move (value)));
    }

    /** Keeps an object until collect() finds it unused (an object already kept is kept once); a null
        pointer is ignored. */
    void retire (std::shared_ptr<const void> replaced);

    /** Frees, on the calling thread, every kept object that no one else holds any more. An object
        held elsewhere stays, to be looked at again by the next call. */
    void collect();

    /** How many replaced objects are still kept (for inspection). */
    size_t getNumRetained();

private:
    std::mutex lock;
    std::vector<std::shared_ptr<const void>> retained;
};
} // namespace velmora::engine
