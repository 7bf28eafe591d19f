#pragma once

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

/** The widest kernels the voices take: the processor's widest (asked once at start-up), unless
    limitVectorKernels() narrowed them. Any thread; a relaxed atomic read. */
VectorKernels vectorKernels() noexcept;

/** True when the voices take 256-bit kernels (vectorKernels() is avx or wider). */
bool processorHasAvx() noexcept;

/** True when the voices take the fused multiply-add kernels (vectorKernels() is avx2Fma or wider). */
bool vectorKernelsUseFma() noexcept;

/** True when the voices take the 512-bit kernels (vectorKernels() is avx512). */
bool vectorKernelsUseAvx512() noexcept;

/** Holds the voices to kernels no wider than widest (never wider than the processor's), so that tests
    and benchmarks compare the forms on the same voices; restoreVectorKernels() returns to the
    processor's widest. Not while voices render. */
void limitVectorKernels (VectorKernels widest) noexcept;
void restoreVectorKernels() noexcept;
} // namespace velmora::engine
