#include "engine/instrument/SnapshotPublisher.h"

#include <algorithm>

namespace velmora::engine
{
void SnapshotPublisher::retire (std::shared_ptr<const void> replaced)
{
    if (replaced != nullptr)
    {
        // One entry per object: two entries would each see the other as a holder and keep it forever.
        const std::scoped_lock guard (lock);
        const auto already = std::any_of (retained.begin(), retained.end(),
                                          [&] (const auto& kept) { return kept.get() == replaced.get(); });
        if (! already)
            retained.push_back (std::move (replaced));
    }
    replaced.reset(); // a second reference only: the kept entry holds the object

    collect();
}

void SnapshotPublisher::collect()
{
    std::vector<std::shared_ptr<const void>> unused;

    {
        const std::scoped_lock guard (lock);

        // A kept object no one else holds can gain no new holder: it is in no slot any more.
        const auto firstUnused = std::stable_partition (retained.begin(), retained.end(),
                                                        [] (const auto& kept) { return kept.use_count() > 1; });
        std::move (firstUnused, retained.end(), std::back_inserter (unused));
        retained.erase (firstUnused, retained.end());
    }

    // Freed outside the lock: an instrument's destruction can take a while.
    unused.clear();
}

size_t SnapshotPublisher::getNumRetained()
{
    const std::scoped_lock guard (lock);
    return retained.size();
}
} // namespace velmora::engine
