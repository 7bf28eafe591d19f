#pragma once

#include "tests/support/AllocationProbe.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace velmora::bench
{
/** Bytes the process holds on the heap right now: the sanitizer's count in sanitizer builds, glibc's
    in-use total otherwise. Only differences between two readings on one thread mean anything. */
std::size_t liveHeapBytes() noexcept;

/** Heap allocations (malloc family and operator new) that one run of the step makes on this thread. */
template <typename Step>
std::int64_t allocationsOf (Step&& step)
{
    const velmora::test::AllocationProbe probe;
    std::forward<Step> (step)();
    return probe.getAllocationCount();
}
} // namespace velmora::bench
