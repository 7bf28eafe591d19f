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
// A bus rings on into the next chunk that feeds it, and stops once a chunk has not fed it: after a chunk
// without any voice on a bus, the next voice on it hears none of the earlier ones.
TEST (SharedEqBuses, ABusRingsOnOnlyWhileEveryChunkFeedsIt)
{
    struct Case
    {
        const char* name;
        bool fedBetween; // a voice renders silence into the bus in the chunk between the two
        bool rings;      // the last chunk, silence again, still holds the impulse's ringing
    };
    for (const auto& c : { Case{ "fed in every chunk", true, true }, Case{ "a chunk without it", false, false } })
    {
        SCOPED_TRACE (c.name);
        BusesFixture f;
        f.eqs[0].start (bandsAt (1000.0, 12.0));
        juce::AudioBuffer<float> out (2, 64);
        const auto finish = [&]
        {
            out.clear();
            f.buses.finishChunk (&out, 0, nullptr);
            return std::max (out.getMagnitude (0, 0, 64), out.getMagnitude (1, 0, 64));
        };

        f.nextChunk();
        auto* bus = f.claim (0);
        ASSERT_NE (nullptr, bus);
        bus->setSample (0, 0, 1.0f);
        bus->setSample (1, 0, 1.0f);
        EXPECT_GT (finish(), 0.5f);

        f.nextChunk();
        if (c.fedBetween)
            ASSERT_NE (nullptr, f.claim (0));
        const auto between = finish();
        EXPECT_EQ (between > 0.0f, c.fedBetween) << between;

        f.nextChunk();
        ASSERT_NE (nullptr, f.claim (0));
        const auto last = finish();
        EXPECT_EQ (last > 1.0e-6f, c.rings) << last;
    }
}
} // namespace
} // namespace velmora::engine
