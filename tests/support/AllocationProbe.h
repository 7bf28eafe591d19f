#pragma once

#include <cstdint>

namespace velmora::test
{
/** Counts the heap allocations and frees made on the constructing thread while it lives: the malloc
    family (malloc, calloc, realloc, aligned_alloc, posix_memalign, memalign) and everything built on
    it, so operator new and delete, juce::HeapBlock and juce::AudioBuffer are all seen. Sanitizer
    builds count through the sanitizer's allocation hooks; other builds replace the functions in the
    test executables and forward them to the C library's allocator. Not copyable; use it on one thread. */
class AllocationProbe
{
public:
    AllocationProbe() noexcept;

    AllocationProbe (const AllocationProbe&) = delete;
    AllocationProbe& operator= (const AllocationProbe&) = delete;

    /** Allocations on this thread since construction (a realloc counts as one). */
    std::int64_t getAllocationCount() const noexcept;

    /** Frees of non-null blocks on this thread since construction (a realloc that moves or frees its
        block counts as one too). */
    std::int64_t getFreeCount() const noexcept;

private:
    std::int64_t startAllocations = 0;
    std::int64_t startFrees = 0;
};
} // namespace velmora::test
