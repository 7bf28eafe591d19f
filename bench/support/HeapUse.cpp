#include "bench/support/HeapUse.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_HEAP_FROM_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_HEAP_FROM_SANITIZER 1
#endif
#endif

#if VELMORA_HEAP_FROM_SANITIZER
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace velmora::bench
{
std::size_t liveHeapBytes() noexcept
{
#if VELMORA_HEAP_FROM_SANITIZER
    return __sanitizer_get_current_allocated_bytes();
#else
    // Blocks glibc serves from mmap directly are counted apart from the arena's.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
} // namespace velmora::bench
