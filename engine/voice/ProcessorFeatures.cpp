#include "engine/voice/ProcessorFeatures.h"

#include <algorithm>
#include <atomic>

namespace velmora::engine
{
namespace
{
// Asked once, before any render: the audio thread only reads it.
const VectorKernels processorWidest = []
{
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") &&
        __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw") && __builtin_cpu_supports ("fma"))
        return VectorKernels::avx512;
    if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
        return VectorKernels::avx2Fma;
    if (__builtin_cpu_supports ("avx"))
        return VectorKernels::avx;
#endif
    return VectorKernels::sse2;
}();
} // namespace

namespace detail
{
std::atomic<VectorKernels> chosenVectorKernels{ processorWidest };
} // namespace detail

void limitVectorKernels (VectorKernels widest) noexcept
{
    detail::chosenVectorKernels.store (std::min (widest, processorWidest), std::memory_order_relaxed);
}

void restoreVectorKernels() noexcept
{
    detail::chosenVectorKernels.store (processorWidest, std::memory_order_relaxed);
}
} // namespace velmora::engine
