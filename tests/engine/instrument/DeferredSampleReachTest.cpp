#include "engine/instrument/DeferredSampleReach.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::engine
{
namespace
{
using Keys = DeferredSampleReach::Keys;
using Velocities = DeferredSampleReach::Velocities;

Keys keysOf (std::initializer_list<int> keys)
{
    Keys set;
    for (const auto key : keys)
        set.set ((size_t) key);
    return set;
}

Velocities everyVelocity()
{
    return Velocities{}.set().reset (0);
}

/** A deferred sample of a file that is not there (never decoded in these tests). */
std::shared_ptr<DeferredSampleData> deferredSample (const char* name)
{
    return std::make_shared<DeferredSampleData> (SampleFileFacts::of (juce::File ("/nowhere/" + juce::String (name))),
                                                 PreloadedSampleLoader::Shape{ 2, 100, 48000.0 },
                                                 std::make_shared<PreloadedSampleLoader>());
}

std::vector<int> listOf (const Keys& keys)
{
    std::vector<int> list;
    for (int key = 0; key < 128; ++key)
        if (keys[(size_t) key])
            list.push_back (key);
    return list;
}

// Every transpose the state can play a key at counts, the untransposed key too (groups without an entry
// of their own play it), clamped to the key range as the voices clamp it.
TEST (DeferredSampleReach, PlayedKeysReachEveryTransposeOfTheState)
{
    GroupPlaybackState transposed;
    transposed.groupSettings.push_back ({ "Group 1", {}, false });
    transposed.groupSettings.back().settings.transpose = 12;
    transposed.noteSettings.push_back ({ 36, {}, false });
    transposed.noteSettings.back().settings.transpose = -24;

    struct Case
    {
        const char* name;
        Keys played;
        const GroupPlaybackState* state;
        std::vector<int> reached;
    };
    const Case cases[] = {
        { "no state", keysOf ({ 60, 62 }), nullptr, { 60, 62 } },
        { "no keys", Keys{}, &transposed, {} },
        { "group and note transposes", keysOf ({ 60 }), &transposed, { 36, 60, 72 } },
        { "clamped at both ends", keysOf ({ 10, 120 }), &transposed, { 0, 10, 22, 96, 120, 127 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (listOf (DeferredSampleReach::transposedKeys (c.played, c.state)), c.reached);
    }
}

// A region's sample is to decode when its key range holds a reached key, whatever its trigger; each
// sample once, those already resident or loaded whole never.
TEST (DeferredSampleReach, SamplesOfRegionsWhoseKeyRangeHoldsAReachedKey)
{
    const auto soft = deferredSample ("soft.wav"), loud = deferredSample ("loud.wav"),
               release = deferredSample ("release.wav"), wide = deferredSample ("wide.wav"),
               far = deferredSample ("far.wav");
    const auto whole = std::make_shared<const SampleData> (juce::File ("/nowhere/whole.wav"),
                                                           juce::AudioBuffer<float> (1, 10), 48000.0);

    PlaybackInstrument instrument;
    const auto add = [&] (int low, int high, std::shared_ptr<const SampleData> data, int velocityLow = 1,
                          int trigger = 0)
    {
        PlaybackRegion region;
        region.region.keyLow = low;
        region.region.keyHigh = high;
        region.region.velocityLow = velocityLow;
        region.region.trigger = trigger;
        region.sampleData = std::move (data);
        instrument.regions.push_back (std::move (region));
    };
    add (60, 60, soft);
    add (60, 60, loud, 100);
    add (60, 60, release, 1, 1);
    add (61, 61, soft); // the same sample again
    add (40, 80, wide);
    add (90, 100, far);
    add (60, 60, whole);
    add (60, 60, nullptr); // a missing sample
    add (70, 50, far);     // an empty range

    const auto all = everyVelocity();
    const auto toDecode = DeferredSampleReach::samplesToDecode (instrument, keysOf ({ 60, 61 }), all);
    const std::vector<std::shared_ptr<const DeferredSampleData>> expected{ soft, loud, release, wide };
    EXPECT_EQ (toDecode, expected);

    EXPECT_TRUE (DeferredSampleReach::samplesToDecode (instrument, Keys{}, all).empty());
    EXPECT_EQ (DeferredSampleReach::samplesToDecode (instrument, keysOf ({ 100 }), all),
               std::vector<std::shared_ptr<const DeferredSampleData>>{ far });

    // Tried once (its file is not there, so it stays silent), it is not asked for again.
    DeferredSampleData::makeResident ({ loud }, 1);
    EXPECT_EQ (DeferredSampleReach::samplesToDecode (instrument, keysOf ({ 60 }), all),
               (std::vector<std::shared_ptr<const DeferredSampleData>>{ soft, release, wide }));
}

// The velocities a start can play at are those the notes brought, note-ons and note-offs alike, and
// 127 (a note-off of velocity 0, and what a release falls back to); 0 never, as a note-on of 0 is a
// note-off.
TEST (DeferredSampleReach, StartsPlayAtTheVelocitiesTheNotesBroughtAnd127)
{
    const auto velocities = DeferredSampleReach::startVelocities (keysOf ({ 0, 40, 90 }), keysOf ({ 0, 64 }));
    EXPECT_EQ (listOf (velocities), (std::vector<int>{ 40, 64, 90, 127 }));
    EXPECT_EQ (listOf (DeferredSampleReach::startVelocities ({}, {})), std::vector<int>{ 127 });
}

// A region whose velocity range holds none of those velocities is not reached through its key: the
// layers between the played velocities stay undecoded, the ranges' ends count, and a sample shared
// with a reached region is decoded once.
TEST (DeferredSampleReach, OnlyLayersWhoseVelocityRangeHoldsAPlayedVelocity)
{
    const auto pp = deferredSample ("pp.wav"), mp = deferredSample ("mp.wav"), mf = deferredSample ("mf.wav"),
               ff = deferredSample ("ff.wav"), shared = deferredSample ("shared.wav");

    PlaybackInstrument instrument;
    const auto add = [&] (int low, int high, std::shared_ptr<const SampleData> data)
    {
        PlaybackRegion region;
        region.region.keyLow = 60;
        region.region.keyHigh = 60;
        region.region.velocityLow = low;
        region.region.velocityHigh = high;
        region.sampleData = std::move (data);
        instrument.regions.push_back (std::move (region));
    };
    add (1, 32, pp);
    add (33, 64, mp);
    add (65, 96, mf);
    add (97, 126, ff);
    add (1, 20, shared);
    add (90, 100, shared);

    struct Case
    {
        const char* name;
        Velocities velocities;
        std::vector<std::shared_ptr<const DeferredSampleData>> decoded;
    };
    const Case cases[] = {
        { "one soft note", keysOf ({ 10, 127 }), { pp, shared } },
        { "the ends of two ranges", keysOf ({ 64, 65 }), { mp, mf } },
        { "127 alone reaches no layer up to 126", keysOf ({ 127 }), {} },
        { "a loud note", keysOf ({ 100 }), { ff, shared } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (DeferredSampleReach::samplesToDecode (instrument, keysOf ({ 60 }), c.velocities), c.decoded);
    }
}
} // namespace
} // namespace velmora::engine
