#pragma once

#include <cstdint>

namespace velmora::test
{
/** Counts the global operator new and delete calls made on the constructing thread while it lives. The test
    executables that link it replace the global allocation functions with counting ones that forward
    to malloc and free. Not copyable; use it on one thread. */
class AllocationProbe
{
public:
    AllocationProbe() noexcept;

    AllocationProbe (const AllocationProbe&) = delete;
    AllocationProbe& operator= (const AllocationProbe&) = delete;

    /** Allocations on this thread since construction. */
    std::int64_t getAllocationCount() const noexcept;

    /** Releases of non-null memory on this thread since construction. */
    std::int64_t getFreeCount() const noexcept;

private:
    std::int64_t startCount = 0;
    std::int64_t startFreeCount = 0;
};
} // namespace velmora::test
