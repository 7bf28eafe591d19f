#include "engine/instrument/SnapshotPublisher.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
struct Counted
{
    explicit Counted (int& destroyedCount) : destroyed (destroyedCount) {}
    ~Counted() { ++destroyed; }
    int& destroyed;
};

// The audio thread's block-local copy stands in as "held elsewhere": while it lives, the replaced
// snapshot stays with the publisher, and the copy's release is never the last one.
TEST (SnapshotPublisher, KeepsAReplacedSnapshotUntilNoOneElseHoldsIt)
{
    int destroyed = 0;
    SnapshotPublisher publisher;
    AtomicSharedPtr<const Counted> slot;

    publisher.publish (slot, std::make_shared<const Counted> (destroyed));
    auto blockCopy = slot.load();

    publisher.publish (slot, std::make_shared<const Counted> (destroyed));
    EXPECT_EQ (destroyed, 0);
    EXPECT_EQ (publisher.getNumRetained(), 1u);

    blockCopy.reset(); // not the last reference: nothing is freed here
    EXPECT_EQ (destroyed, 0);

    publisher.collect();
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (publisher.getNumRetained(), 0u);

    publisher.publish (slot, {}); // unused at once: freed by the publish itself
    EXPECT_EQ (destroyed, 2);
    EXPECT_EQ (slot.load(), nullptr);
}

TEST (SnapshotPublisher, RetiredObjectsAreKeptInOrderAndNullIsIgnored)
{
    int destroyed = 0;
    SnapshotPublisher publisher;
    auto a = std::make_shared<const Counted> (destroyed);
    auto b = std::make_shared<const Counted> (destroyed);
    const std::weak_ptr<const Counted> watchA = a;

    publisher.retire (a);
    publisher.retire (b);
    publisher.retire (nullptr);
    EXPECT_EQ (publisher.getNumRetained(), 2u);

    a.reset();
    publisher.collect();
    EXPECT_TRUE (watchA.expired());
    EXPECT_EQ (publisher.getNumRetained(), 1u);
    EXPECT_EQ (destroyed, 1);
}
} // namespace
} // namespace velmora::engine
