// The round robin of a file written for other players: each region counts the notes that reach it and
// plays on its position-th note, then on every length-th after it.
#include "tests/support/VoiceManagerRig.h"

#include <gtest/gtest.h>

#include <numeric>

namespace velmora::test
{
namespace
{
/** The instrument of the text with every region counting its own round robin, as a file written for
    other players compiles. */
SfzPlayback regionSequencePlayback (const juce::String& sfz)
{
    auto playback = makeSfzPlayback (sfz);
    auto instrument = std::make_shared<engine::PlaybackInstrument> (*playback.instrument);
    for (auto& region : instrument->regions)
        region.region.play.countsOwnSequence = true;
    playback.instrument = instrument;
    return playback;
}

/** How many regions start on each of the notes, played one after another. */
std::vector<int> startsPerNote (VoiceManagerRig& rig, const std::vector<int>& notes)
{
    std::vector<int> starts;
    for (const auto note : notes)
    {
        rig.noteOn (note);
        rig.noteOff (note);
        rig.render (64);
        starts.push_back ((int) rig.takeStartedRegions().size());
    }
    return starts;
}
} // namespace

TEST (VoiceManagerRegionSequence, ARegionPlaysOnItsPositionThenEveryLengthAfter)
{
    struct Case
    {
        const char* name;
        const char* opcodes;
        std::vector<int> starts; // on notes 1 to 7 of its key
    };
    const Case cases[]{
        { "second of three", "seq_length=3 seq_position=2", { 0, 1, 0, 0, 1, 0, 0 } },
        { "a position past the length", "seq_length=2 seq_position=3", { 0, 0, 1, 0, 1, 0, 1 } },
        { "a position alone", "seq_position=3", { 0, 0, 1, 1, 1, 1, 1 } },
        { "no sequence", "", { 1, 1, 1, 1, 1, 1, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VoiceManagerRig rig (
            regionSequencePlayback (juce::String ("<group>\n<region> sample=a.wav key=60 ") + c.opcodes + "\n"));
        EXPECT_EQ (startsPerNote (rig, std::vector<int> (7, 60)), c.starts);
    }
}

// Counts are kept for a bounded number of regions; past it a sequence plays its first position on every
// note, and nothing fails.
TEST (VoiceManagerRegionSequence, PastTheCountedRegionsOnlyFirstPositionsPlay)
{
    juce::String sfz ("<group>\n");
    constexpr int perKey = 25;
    for (int key = 0; key < 128; ++key)
        for (int i = 0; i < perKey; ++i)
            sfz << "<region> sample=a.wav key=" << key << " seq_length=2 seq_position=1\n";

    VoiceManagerRig rig (regionSequencePlayback (sfz));
    std::vector<int> keys (128);
    for (int key = 0; key < 128; ++key)
        keys[(size_t) key] = key;

    const auto countOf = [] (const std::vector<int>& starts)
    { return std::accumulate (starts.begin(), starts.end(), 0); };
    const auto counted = 3 * engine::VoiceManager::maxCountedRegions / 4;
    EXPECT_EQ (countOf (startsPerNote (rig, keys)), 128 * perKey);
    EXPECT_EQ (countOf (startsPerNote (rig, keys)), 128 * perKey - counted);
    EXPECT_EQ (countOf (startsPerNote (rig, keys)), 128 * perKey);
}
} // namespace velmora::test
