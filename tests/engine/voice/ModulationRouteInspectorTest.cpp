/*
 * Checks when a modulation route counts as live and how the matrix-wide queries follow from that.
 * A route needs a source, a destination and a depth whose magnitude exceeds 1.0e-6. The first test
 * pins this rule on single routes, then puts each one into an otherwise empty matrix and expects
 * the any-route, destination and source queries to agree. The later tests build on the same rule
 * to show that queries match by exact id and that the LFO control lookup covers depth and rate.
 * Each test builds its own matrices, so no state is shared.
 */
#include "engine/voice/ModulationRouteInspector.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::engine
{
namespace
{
using Destination = ModulationDestination;

// Returns a matrix whose only filled row is the given one, so a query can be true only because of
// that route. The row is not checked here, so it must be a valid index into routes.
ModulationMatrix matrixWith (ModulationRoute route, int row = 0)
{
    ModulationMatrix matrix;
    matrix.routes[(size_t) row] = route;
    return matrix;
}

TEST (ModulationRouteInspector, RouteIsLiveOnlyWithDestinationSourceAndDepth)
{
    struct Case
    {
        const char* name;
        ModulationRoute route;
        bool isLive;
    };

    // NaN compares false with everything, so a depth test phrased as "not below the threshold"
    // would let it through.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "empty route", {}, false },
        { "plain route", { modulation_source::modulationWheel, Destination::volume, 0.5 }, true },
        { "negative depth", { modulation_source::velocity, Destination::pan, -1.0 }, true },
        { "depth beyond one", { modulation_source::velocity, Destination::pan, 3.0 }, true },
        { "depth just above the threshold", { modulation_source::lfo1, Destination::pitch, 1.1e-6 }, true },
        { "depth at the threshold", { modulation_source::lfo1, Destination::pitch, 1.0e-6 }, false },
        { "tiny negative depth", { modulation_source::lfo1, Destination::pitch, -1.0e-7 }, false },
        { "NaN depth", { modulation_source::lfo1, Destination::pitch, nan }, false },
        { "source none", { modulation_source::none, Destination::volume, 1.0 }, false },
        { "destination none", { modulation_source::velocity, Destination::none, 1.0 }, false },
        { "source 0 counts although it reads 0", { 0, Destination::volume, 1.0 }, true },
        { "unknown source counts", { 999, Destination::volume, 1.0 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (ModulationRouteInspector::isLiveRoute (c.route), c.isLive);

        // The matrix queries see the route in any row.
        for (int row : { 0, 5 })
        {
            const auto matrix = matrixWith (c.route, row);
            EXPECT_EQ (ModulationRouteInspector::hasActiveRoutes (matrix), c.isLive);
            // With destination none this asks for none itself and must still get false, so equal
            // ids alone are not enough for a match.
            EXPECT_EQ (ModulationRouteInspector::hasActiveDestination (matrix, c.route.destination), c.isLive);
            EXPECT_EQ (ModulationRouteInspector::hasActiveSource (matrix, c.route.source), c.isLive);
        }
    }

    EXPECT_FALSE (ModulationRouteInspector::hasActiveRoutes (ModulationMatrix{}));
}

TEST (ModulationRouteInspector, DestinationAndSourceQueriesMatchOnlyTheirOwnId)
{
    ModulationMatrix matrix;
    // Row 0 stays empty, so finding this route shows that the search goes on past a row that is
    // not live.
    matrix.routes[1] = { modulation_source::lfo2, Destination::filter1Cutoff, 0.3 };
    matrix.routes[4] = { modulation_source::pitchBend, Destination::pitch, 1.0e-7 }; // not live

    EXPECT_TRUE (ModulationRouteInspector::hasActiveDestination (matrix, Destination::filter1Cutoff));
    EXPECT_FALSE (ModulationRouteInspector::hasActiveDestination (matrix, Destination::filter2Cutoff));
    // Row 4 holds the pitch id, but its depth of 1.0e-7 is under the 1.0e-6 threshold. The
    // pitchBend query below fails for the same reason.
    EXPECT_FALSE (ModulationRouteInspector::hasActiveDestination (matrix, Destination::pitch));
    EXPECT_TRUE (ModulationRouteInspector::hasActiveSource (matrix, modulation_source::lfo2));
    EXPECT_FALSE (ModulationRouteInspector::hasActiveSource (matrix, modulation_source::lfo1));
    EXPECT_FALSE (ModulationRouteInspector::hasActiveSource (matrix, modulation_source::pitchBend));
}

TEST (ModulationRouteInspector, LfoControlsAreEachLfosDepthAndRate)
{
    struct Pair
    {
        Destination depth;
        Destination rate;
    };

    const Pair pairs[] = {
        { Destination::lfo1Depth, Destination::lfo1Rate }, { Destination::lfo2Depth, Destination::lfo2Rate },
        { Destination::lfo3Depth, Destination::lfo3Rate }, { Destination::lfo4Depth, Destination::lfo4Rate },
        { Destination::lfo5Depth, Destination::lfo5Rate },
    };

    // routed is zero-based: 0 is the lfo1 pair and 4 the lfo5 pair.
    for (int routed = 0; routed < 5; ++routed)
    {
        for (const auto destination : { pairs[routed].depth, pairs[routed].rate })
        {
            const auto matrix = matrixWith ({ modulation_source::modulationWheel, destination, 0.5 }, 3);

            // Runs one step past both ends: -1 and 5 name no LFO and must give false whatever is
            // routed. With routed at 2, only index 2 of the seven gives true.
            for (int index = -1; index <= 5; ++index)
            {
                SCOPED_TRACE (testing::Message() << "routed LFO " << routed << ", destination "
                                                 << static_cast<int> (destination) << ", asked LFO " << index);
                EXPECT_EQ (ModulationRouteInspector::targetsLfoControls (matrix, index), index == routed);
            }

            // A route that is not live does not count.
            const auto silent = matrixWith ({ modulation_source::modulationWheel, destination, 0.0 }, 3);
            EXPECT_FALSE (ModulationRouteInspector::targetsLfoControls (silent, routed));
            const auto unsourced = matrixWith ({ modulation_source::none, destination, 1.0 }, 3);
            EXPECT_FALSE (ModulationRouteInspector::targetsLfoControls (unsourced, routed));
        }
    }

    // An LFO used as a source is not one of its controls.
    const auto lfoAsSource = matrixWith ({ modulation_source::lfo1, Destination::volume, 1.0 });
    EXPECT_FALSE (ModulationRouteInspector::targetsLfoControls (lfoAsSource, 0));
}
} // namespace
} // namespace velmora::engine
