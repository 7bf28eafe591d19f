#pragma once

namespace velmora::engine
{
/** True when the processor has AVX: the voice kernels that have a 256-bit form beside their 128-bit one
    take it then (the forms give the same results to the bit). Asked once at start-up; any thread. */
bool processorHasAvx() noexcept;
} // namespace velmora::engine
