#include "engine/voice/ProcessorFeatures.h"

namespace velmora::engine
{
namespace
{
// Asked once, before any render: the audio thread only reads it.
const bool hasAvx = []
{
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
#else
    return false;
#endif
}();
} // namespace

bool processorHasAvx() noexcept
{
    return hasAvx;
}
} // namespace velmora::engine
