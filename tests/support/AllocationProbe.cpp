#include "tests/support/AllocationProbe.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so that a probe on the test thread ignores what JUCE's or the test runner's other
// threads allocate meanwhile.
thread_local std::int64_t allocationsOnThisThread = 0;
thread_local std::int64_t freesOnThisThread = 0;

void countedFree (void* memory) noexcept
{
    if (memory != nullptr)
        ++freesOnThisThread;

    std::free (memory);
}

void* countedAllocate (std::size_t size)
{
    ++allocationsOnThisThread;

    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* countedAllocateNoThrow (std::size_t size) noexcept
{
    ++allocationsOnThisThread;
    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

// Every unaligned form is replaced, deletes included, so that allocation and release always pair up
// (the sanitizers check that they do). The aligned forms keep the library's own pair.
void* operator new (std::size_t size)
{
    return countedAllocate (size);
}

void* operator new[] (std::size_t size)
{
    return countedAllocate (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocateNoThrow (size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return countedAllocateNoThrow (size);
}

void operator delete (void* memory) noexcept
{
    countedFree (memory);
}

void operator delete[] (void* memory) noexcept
{
    countedFree (memory);
}

void operator delete (void* memory, std::size_t) noexcept
{
    countedFree (memory);
}

void operator delete[] (void* memory, std::size_t) noexcept
{
    countedFree (memory);
}

void operator delete (void* memory, const std::nothrow_t&) noexcept
{
    countedFree (memory);
}

void operator delete[] (void* memory, const std::nothrow_t&) noexcept
{
    countedFree (memory);
}

namespace velmora::test
{
AllocationProbe::AllocationProbe() noexcept : startCount (allocationsOnThisThread), startFreeCount (freesOnThisThread)
{
}

std::int64_t AllocationProbe::getAllocationCount() const noexcept
{
    return allocationsOnThisThread - startCount;
}

std::int64_t AllocationProbe::getFreeCount() const noexcept
{
    return freesOnThisThread - startFreeCount;
}
} // namespace velmora::test
