#pragma once

#include "sfz/settings/ModulationMatrix.h"

namespace velmora::engine
{
/** Questions about a modulation matrix that let a voice skip work: whether any route is live (its
    destination not none, its source not none and |depth| > 0.000001), and which live routes reach an LFO.
    Stateless and pure; each query scans the six routes in order and stops at the first match. Any
    thread; no allocation, locks or I/O. */
class ModulationRouteInspector
{
public:
    ModulationRouteInspector() = delete;

    static bool isLiveRoute (const ModulationRoute& route) noexcept;

    static bool hasActiveRoutes (const ModulationMatrix& matrix) noexcept;

    /** A live route reaches the depth or the rate of LFO lfoIndex (0..4); false for any other index. */
    static bool targetsLfoControls (const ModulationMatrix& matrix, int lfoIndex) noexcept;

    static bool hasActiveDestination (const ModulationMatrix& matrix, ModulationDestination destination) noexcept;
    static bool hasActiveSource (const ModulationMatrix& matrix, int source) noexcept;

    /** A live route reads LFO lfoIndex (0..4) as its source; false for any other index. */
    static bool usesLfoSource (const ModulationMatrix& matrix, int lfoIndex) noexcept;

    /** The modulation source id of LFO lfoIndex (0..4), or none. */
    static int lfoSourceId (int lfoIndex) noexcept;
};
} // namespace velmora::engine
