#include "engine/voice/SharedEqBuses.h"

#include <gtest/gtest.h>

namespace velmora::engine
{
namespace
{
using Bands = std::array<RegionVoicePlay::EqBand, sfz::RegionPlay::numEqBands>;

Bands bandsAt (double frequencyHz, double gainDb)
{
    Bands bands{};
    bands[0] = { frequencyHz, 1.0, gainDb };
    return bands;
}

struct BusesFixture
{
    BusesFixture()
    {
        buses.prepare (64);
        for (auto& eq : eqs)
            eq.prepare (48000.0);
    }

    juce::AudioBuffer<float>* claim (int voice)
    {
        return buses.claim (voice, eqs[(size_t) voice], 0, {});
    }

    void nextChunk()
    {
        const bool active[SharedEqBuses::maxVoices]{ true, true, true };
        buses.beginChunk (active, 2, 64);
    }

    SharedEqBuses buses;
    std::array<VoiceEq, 3> eqs;
};

// A voice keeps its bus from chunk to chunk while its bands stay, shares it with a voice of the same
// bands, and leaves it as soon as it starts a note with other bands, however its index stays the same.
TEST (SharedEqBuses, AVoiceKeepsItsBusOnlyWhileItsBandsStay)
{
    BusesFixture f;
    f.eqs[0].start (bandsAt (1000.0, -6.0));
    f.eqs[1].start (bandsAt (1000.0, -6.0));
    f.eqs[2].start (bandsAt (3000.0, 4.0));

    f.nextChunk();
    auto* first = f.claim (0);
    ASSERT_NE (nullptr, first);
    EXPECT_EQ (first, f.claim (1));
    auto* other = f.claim (2);
    EXPECT_NE (first, other);

    f.nextChunk();
    EXPECT_EQ (first, f.claim (0));
    EXPECT_EQ (other, f.claim (2));

    // Voice 0 starts a note with voice 2's bands: it joins voice 2's bus, not back to its own.
    f.nextChunk();
    f.eqs[0].start (bandsAt (3000.0, 4.0));
    EXPECT_EQ (other, f.claim (2));
    EXPECT_EQ (other, f.claim (0));
    EXPECT_EQ (first, f.claim (1));

    // And with bands no bus has, to a bus of its own.
    f.nextChunk();
    f.eqs[0].start (bandsAt (200.0, 9.0));
    auto* own = f.claim (0);
    EXPECT_NE (nullptr, own);
    EXPECT_NE (first, own);
    EXPECT_NE (other, own);
    EXPECT_NE (f.buses.busOf (0), f.buses.busOf (2));
}
} // namespace
} // namespace velmora::engine
