#include "engine/voice/MidiModulationState.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
float MidiModulationState::expressionFromController (int value) noexcept
{
    // 10^(5/20): the +5 dB that value 127 reaches above value 100, divided out so 127 is unity gain.
    constexpr double unityScale = 1.7782794;
    const auto v = static_cast<double> (std::clamp (value, 0, 127));

    if (v <= 0.0)
        return 0.0f;

    const auto gain = v <= 100.0 ? (v / 100.0) * (v / 100.0) : std::pow (10.0, (v - 100.0) * 5.0 / 27.0 / 20.0);
    return static_cast<float> (gain / unityScale);
}

void MidiModulationState::advanceRevision() noexcept
{
    // 0 is never a revision, so a voice's copy initialised to 0 can never look current.
    if (++revision == 0)
        revision = 1;
}
} // namespace velmora::engine
