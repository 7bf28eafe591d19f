#include "engine/voice/ModulationRouteInspector.h"

#include "sfz/opcodes/SfzModulationOpcodeNames.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
constexpr double liveDepth = 1.0e-6;

template <typename Predicate>
bool anyLiveRoute (const ModulationMatrix& matrix, Predicate&& predicate) noexcept
{
    return std::any_of (matrix.routes.begin(), matrix.routes.end(),
                        [&] (const ModulationRoute& route)
                        { return ModulationRouteInspector::isLiveRoute (route) && predicate (route); });
}
} // namespace

bool ModulationRouteInspector::isLiveRoute (const ModulationRoute& route) noexcept
{
    // A NaN depth fails the comparison, so such a route counts as absent.
    return route.destination != ModulationDestination::none && route.source != modulation_source::none &&
           std::abs (route.depth) > liveDepth;
}

bool ModulationRouteInspector::hasActiveRoutes (const ModulationMatrix& matrix) noexcept
{
    return anyLiveRoute (matrix, [] (const ModulationRoute&) { return true; });
}

bool ModulationRouteInspector::targetsLfoControls (const ModulationMatrix& matrix, int lfoIndex) noexcept
{
    using namespace sfz::modulation_opcodes;

    if (lfoIndex < 0 || lfoIndex >= numLfos)
        return false;

    const auto depth = lfoDepthDestinations[(size_t) lfoIndex];
    const auto rate = lfoRateDestinations[(size_t) lfoIndex];

    return anyLiveRoute (matrix, [=] (const ModulationRoute& route)
                         { return route.destination == depth || route.destination == rate; });
}

bool ModulationRouteInspector::hasActiveDestination (const ModulationMatrix& matrix,
                                                     ModulationDestination destination) noexcept
{
    return anyLiveRoute (matrix, [=] (const ModulationRoute& route) { return route.destination == destination; });
}

bool ModulationRouteInspector::hasActiveSource (const ModulationMatrix& matrix, int source) noexcept
{
    return anyLiveRoute (matrix, [=] (const ModulationRoute& route) { return route.source == source; });
}

int ModulationRouteInspector::lfoSourceId (int lfoIndex) noexcept
{
    constexpr int ids[]{ modulation_source::lfo1, modulation_source::lfo2, modulation_source::lfo3,
                         modulation_source::lfo4, modulation_source::lfo5 };

    return lfoIndex >= 0 && lfoIndex < 5 ? ids[lfoIndex] : modulation_source::none;
}

bool ModulationRouteInspector::usesLfoSource (const ModulationMatrix& matrix, int lfoIndex) noexcept
{
    const auto source = lfoSourceId (lfoIndex);
    return source != modulation_source::none && hasActiveSource (matrix, source);
}
} // namespace velmora::engine
