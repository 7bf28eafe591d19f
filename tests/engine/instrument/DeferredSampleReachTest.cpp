#include "engine/instrument/DeferredSampleReach.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::engine
{
namespace
{
using Keys = DeferredSampleReach::Keys;

Keys keysOf (std::initializer_list<int> keys)
{
    Keys set;
    for (const auto key : keys)
        set.set ((size_t) key);
    return set;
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

// A region's sample is to decode when its key range holds a reached key, whatever its velocity or
// trigger; each sample once, those already resident or loaded whole never.
TEST (DeferredSampleReach, SamplesOfRegionsWhoseKeyRangeHoldsAReachedKey)
{
    PreloadedSampleLoader::Shape shape{ 2, 100, 48000.0 };
    auto loader = std::make_shared<PreloadedSampleLoader>();
    const auto deferred = [&] (const char* name)
    {
        return std::make_shared<DeferredSampleData> (SampleFileFacts::of (juce::File ("/nowhere/" + juce::String (name))),
                                                     shape, loader);
    };

    const auto soft = deferred ("soft.wav"), loud = deferred ("loud.wav"), release = deferred ("release.wav"),
               wide = deferred ("wide.wav"), far = deferred ("far.wav");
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

    const auto toDecode = DeferredSampleReach::samplesToDecode (instrument, keysOf ({ 60, 61 }));
    const std::vector<std::shared_ptr<const DeferredSampleData>> expected{ soft, loud, release, wide };
    EXPECT_EQ (toDecode, expected);

    EXPECT_TRUE (DeferredSampleReach::samplesToDecode (instrument, Keys{}).empty());
    EXPECT_EQ (DeferredSampleReach::samplesToDecode (instrument, keysOf ({ 100 })),
               std::vector<std::shared_ptr<const DeferredSampleData>>{ far });

    // Tried once (its file is not there, so it stays silent), it is not asked for again.
    DeferredSampleData::makeResident ({ loud }, 1);
    EXPECT_EQ (DeferredSampleReach::samplesToDecode (instrument, keysOf ({ 60 })),
               (std::vector<std::shared_ptr<const DeferredSampleData>>{ soft, release, wide }));
}
} // namespace
} // namespace velmora::engine
