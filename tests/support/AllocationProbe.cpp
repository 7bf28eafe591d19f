#include "tests/support/AllocationProbe.h"

#include <cerrno>
#include <cstddef>

namespace
{
// Per thread, so that a probe on the test thread ignores what JUCE's or the test runner's other
// threads allocate meanwhile. Initial-exec TLS needs no allocation of its own on first access,
// which matters inside malloc.
__attribute__ ((tls_model ("initial-exec"))) thread_local std::int64_t allocationsOnThisThread = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local std::int64_t freesOnThisThread = 0;
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_PROBE_USES_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_PROBE_USES_SANITIZER_HOOKS 1
#endif
#endif

#if VELMORA_PROBE_USES_SANITIZER_HOOKS

// The sanitizers own malloc, so the functions cannot be replaced; their runtime calls these hooks on
// every allocation and free instead, operator new and delete included.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
void countAllocation (const volatile void*, std::size_t) noexcept
{
    ++allocationsOnThisThread;
}

void countFree (const volatile void* memory) noexcept
{
    if (memory != nullptr)
        ++freesOnThisThread;
}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, countFree);
} // namespace

#else

// glibc lets a program replace its allocator, and every call inside the C and C++ runtimes then comes
// here too; the replacements count and forward to glibc's own allocator under its internal names.
// malloc_usable_size and the rest stay glibc's, which is consistent because the blocks are glibc's.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        ++allocationsOnThisThread;
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        ++allocationsOnThisThread;
        return __libc_calloc (count, size);
    }

    void* realloc (void* memory, std::size_t size)
    {
        ++allocationsOnThisThread;

        if (memory != nullptr)
            ++freesOnThisThread;

        return __libc_realloc (memory, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        ++allocationsOnThisThread;
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        ++allocationsOnThisThread;
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        ++allocationsOnThisThread;

        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        auto* memory = __libc_memalign (alignment, size);

        if (memory == nullptr)
            return ENOMEM;

        *result = memory;
        return 0;
    }

    void free (void* memory)
    {
        if (memory != nullptr)
            ++freesOnThisThread;

        __libc_free (memory);
    }
}

#endif

namespace velmora::test
{
AllocationProbe::AllocationProbe() noexcept : startAllocations (allocationsOnThisThread), startFrees (freesOnThisThread)
{
}

std::int64_t AllocationProbe::getAllocationCount() const noexcept
{
    return allocationsOnThisThread - startAllocations;
}

std::int64_t AllocationProbe::getFreeCount() const noexcept
{
    return freesOnThisThread - startFrees;
}
} // namespace velmora::test
