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
} // namespace velmora::test
