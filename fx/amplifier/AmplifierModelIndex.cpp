#include "fx/amplifier/AmplifierModelIndex.h"

#include <algorithm>
#include <cmath>

namespace velmora::fx
{
int modelIndexFor (float p0) noexcept
{
    if (! std::isfinite (p0))
        return 0;
    return static_cast<int> (std::round (std::clamp (p0, 0.0f, static_cast<float> (numAmplifierModels - 1))));
}
} // namespace velmora::fx
