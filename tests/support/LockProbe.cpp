#include "tests/support/LockProbe.h"

#include <atomic>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
__attribute__ ((tls_model ("initial-exec"))) thread_local std::int64_t locksOnThisThread = 0;

using MutexFunction = int (*) (pthread_mutex_t*);

// The next definition after the executable's: the C library's, or ThreadSanitizer's interceptor,
// which must still see every lock. Looked up on first use, as locks are taken before main.
MutexFunction nextDefinition (std::atomic<MutexFunction>& cached, const char* name) noexcept
{
    auto function = cached.load (std::memory_order_acquire);

    if (function == nullptr)
    {
        function = reinterpret_cast<MutexFunction> (dlsym (RTLD_NEXT, name));
        cached.store (function, std::memory_order_release);
    }

    return function;
}

std::atomic<MutexFunction> nextLock{ nullptr };
std::atomic<MutexFunction> nextTryLock{ nullptr };
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    ++locksOnThisThread;
    return nextDefinition (nextLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    ++locksOnThisThread;
    return nextDefinition (nextTryLock, "pthread_mutex_trylock") (mutex);
}

namespace velmora::test
{
LockProbe::LockProbe() noexcept : startCount (locksOnThisThread) {}

std::int64_t LockProbe::getLockCount() const noexcept
{
    return locksOnThisThread - startCount;
}
} // namespace velmora::test
