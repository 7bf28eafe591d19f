#pragma once

#include <atomic>

namespace velmora::engine
{
/** The vector instruction sets the voice kernels choose between, narrowest first. */
enum class VectorKernels
{
    sse2,   // 128-bit, the baseline of every x86-64 processor (and the plain C++ forms elsewhere)
    avx,    // 256-bit forms that give the same results as the 128-bit ones to the bit
    avx2Fma, // 256-bit forms with fused multiply-adds: within rounding (1e-6 relative) of the others
    avx512   // 512-bit forms (AVX-512 F, VL, DQ and BW) with fused multiply-adds, where a kernel has one;
             // the others take their avx2Fma form. Within rounding of the others, as avx2Fma is
};

namespace detail
{
/** What vectorKernels() reads: set at start-up and by limitVectorKernels(). */
extern std::atomic<VectorKernels> chosenVectorKernels;
} // namespace detail

/** The widest kernels the voices take: the processor's widest (asked once at start-up), unless
    limitVectorKernels() narrowed them. Any thread; a relaxed atomic read, inline, as every kernel call
    of the voices asks. */
inline VectorKernels vectorKernels() noexcept
{
    return detail::chosenVectorKernels.load (std::memory_order_relaxed);
}

/** True when the voices take 256-bit kernels (vectorKernels() is avx or wider). */
inline bool processorHasAvx() noexcept
{
    return vectorKernels() >= VectorKernels::avx;
}

/** True when the voices take the fused multiply-add kernels (vectorKernels() is avx2Fma or wider). */
inline bool vectorKernelsUseFma() noexcept
{
    return vectorKernels() >= VectorKernels::avx2Fma;
}

/** True when the voices take the 512-bit kernels (vectorKernels() is avx512). */
inline bool vectorKernelsUseAvx512() noexcept
{
    return vectorKernels() == VectorKernels::avx512;
}

/** Holds the voices to kernels no wider than widest (never wider than the processor's), so that tests
    and benchmarks compare the forms on the same voices; restoreVectorKernels() returns to the
    processor's widest. Not while voices render. */
void limitVectorKernels (VectorKernels widest) noexcept;
void restoreVectorKernels() noexcept;
} // namespace velmora::engine
