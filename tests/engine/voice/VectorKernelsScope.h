#pragma once

#include "engine/voice/ProcessorFeatures.h"

namespace velmora::test
{
/** Holds the voice kernels to a narrower set for the life of the scope (never wider than the
    processor's), then back to the processor's widest. Not while voices render on another thread. */
struct VectorKernelsScope
{
    explicit VectorKernelsScope (engine::VectorKernels widest) noexcept { engine::limitVectorKernels (widest); }
    ~VectorKernelsScope() { engine::restoreVectorKernels(); }
    VectorKernelsScope (const VectorKernelsScope&) = delete;
    VectorKernelsScope& operator= (const VectorKernelsScope&) = delete;
};

/** True when the processor takes the kernels of this level: limiting the voices to it gives it back. */
inline bool processorTakes (engine::VectorKernels level) noexcept
{
    const VectorKernelsScope probe (level);
    return engine::vectorKernels() == level;
}

/** The instruction sets of a level, for the message of a test that skips it. */
inline const char* instructionSetsOf (engine::VectorKernels level) noexcept
{
    switch (level)
    {
        case engine::VectorKernels::sse2:
            return "SSE2";
        case engine::VectorKernels::avx:
            return "AVX";
        case engine::VectorKernels::avx2Fma:
            return "AVX2 with FMA";
        case engine::VectorKernels::avx512:
            return "AVX-512";
    }
    return "these kernels";
}
} // namespace velmora::test
