#include "engine/samples/SampleLoadingProfile.h"

namespace velmora::engine
{
SampleLoadingProfile profileForMode (SampleLoadingMode mode) noexcept
{
    switch (mode)
    {
        case SampleLoadingMode::fastDisk:
            return { SampleLoadingMode::fastDisk, 4096, 268435456ull };
        case SampleLoadingMode::slowDisk:
            return { SampleLoadingMode::slowDisk, 16384, 1073741824ull };
        case SampleLoadingMode::fullLoad:
            return { SampleLoadingMode::fullLoad, 0, 0 };
    }

    // A mode read from somewhere it could be corrupted: the store's starting profile.
    return { SampleLoadingMode::fastDisk, 4096, 268435456ull };
}
} // namespace velmora::engine
