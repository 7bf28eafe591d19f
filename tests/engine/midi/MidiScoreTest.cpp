/*
 * Checks the reading of a standard MIDI file into a score of timed channel messages. The tests
 * build file bytes in memory, pass them through the read helper with a sample rate and compare the
 * positions, messages and length that come back. They cover the conversion of ticks through tempo
 * or SMPTE time, the choice of messages kept and the refusal of malformed input. One last check
 * goes through a file path, for a file that does not exist.
 */
#include "engine/midi/MidiScore.h"
#include "tests/support/TestMidi.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gmock/gmock.h>

namespace velmora::engine
{
namespace
{
using test::TestMidiEvent;

MidiScore::Result read (const juce::MemoryBlock& bytes, double sampleRate)
{
    // The stream reads the block in place, without a copy, so the block must outlive it.
    juce::MemoryInputStream in (bytes, false);
    return MidiScore::readStream (in, sampleRate, "test.mid");
}

std::vector<std::int64_t> positionsOf (const MidiScore& score)
{
    std::vector<std::int64_t> positions;
    for (const auto& event : score.events)
        positions.push_back (event.samplePosition);
    return positions;
}

// The cast picks the overload that takes a velocity from 0 to 127; a plain 100 would be ambiguous
// with the float one.
const auto noteOn = [] (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); };
const auto noteOff = [] (int note) { return juce::MidiMessage::noteOff (1, note); };
// A tempo event holds microseconds per quarter note: 120 bpm is 60000000 / 120 = 500000.
const auto tempo = [] (double bpm) { return juce::MidiMessage::tempoMetaEvent (juce::roundToInt (60.0e6 / bpm)); };

TEST (MidiScore, TicksBecomeSamplePositionsThroughTheTempoMap)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<TestMidiEvent>> tracks;
        // Ticks per quarter note when positive; the negative value of the SMPTE row stands for 25
        // frames a second of 40 ticks each.
        int ppq;
        double sampleRate;
        std::vector<std::int64_t> positions;
        std::int64_t length;
    };
    // In the tempo change row, tick 960 comes 24000 samples for the first half second plus 48000
    // for the next second after the start, so at 72000. The last row lists tick 320 before tick 1
    // and expects the positions in time order.
    const Case cases[] = {
        // Without a tempo event the file plays at 120 bpm: 960 ticks a second at 480 ppq.
        { "default tempo", { { { 480, noteOn (60) }, { 960, noteOff (60) } } }, 480, 48000.0, { 24000, 48000 }, 48000 },
        // 480 ticks at 120 bpm (0.5 s), then 480 at 60 bpm (1 s).
        { "tempo change",
          { { { 0, tempo (120) }, { 480, tempo (60) }, { 960, noteOn (60) }, { 1440, noteOff (60) } } },
          480,
          48000.0,
          { 72000, 120000 },
          120000 },
        // The tempo map of the first track times the notes of the second.
        { "tempo in another track",
          { { { 0, tempo (60) } }, { { 480, noteOn (60) }, { 480, noteOff (62) } } },
          480,
          44100.0,
          { 44100, 44100 },
          44100 },
        // 25 frames of 40 ticks: 1000 ticks a second whatever the tempo says.
        { "SMPTE time",
          { { { 0, tempo (60) }, { 500, noteOn (60) }, { 1500, noteOff (60) } } },
          -2540,
          48000.0,
          { 24000, 72000 },
          72000 },
        // 1/3 s at 44.1 kHz is 14700 samples; 1/960 s is 45.94.
        { "rounded to the nearest sample",
          { { { 320, noteOn (60) }, { 1, noteOn (61) } } },
          480,
          44100.0,
          { 46, 14700 },
          14700 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = read (test::testMidiFileBytes (c.tracks, c.ppq), c.sampleRate);
        ASSERT_TRUE (result.success) << result.error;
        EXPECT_EQ (positionsOf (result.score), c.positions);
        EXPECT_EQ (result.score.lengthInSamples, c.length);
    }
}

TEST (MidiScore, KeepsChannelMessagesInFileOrderAndDropsTheRest)
{
    // Three of the kept messages share tick 0, so the expected list also shows that events at one
    // time keep their order.
    const std::uint8_t sysex[] = { 0x7e, 0x7f, 0x09, 0x01 };
    const auto bytes = test::testMidiFileBytes ({
        { { 0, juce::MidiMessage::createSysExMessage (sysex, 4) },
          { 0, juce::MidiMessage::controllerEvent (2, 64, 127) },
          { 0, noteOn (60) },
          { 0, juce::MidiMessage::programChange (3, 5) },
          { 10, juce::MidiMessage::textMetaEvent (1, "marker") },
          { 20, juce::MidiMessage::pitchWheel (1, 0x2000) },
          { 30, juce::MidiMessage::channelPressureChange (1, 9) },
          { 9600, juce::MidiMessage::endOfTrack() } },
    });

    const auto result = read (bytes, 48000.0);
    ASSERT_TRUE (result.success) << result.error;

    std::vector<std::vector<std::uint8_t>> messages;
    for (const auto& event : result.score.events)
        messages.emplace_back (event.bytes.begin(), event.bytes.begin() + event.numBytes);

    // The low four bits of a status byte are the channel minus 1, so channel 2 gives 0xb1. The
    // pitch wheel value 0x2000 is split into seven-bit halves, the low one first: 0x00, 0x40.
    const std::vector<std::vector<std::uint8_t>> expected = {
        { 0xb1, 64, 127 }, { 0x90, 60, 100 }, { 0xc2, 5 }, { 0xe0, 0x00, 0x40 }, { 0xd0, 9 },
    };
    EXPECT_EQ (messages, expected);
    // At 960 ticks a second, tick 9600 comes at 10 s, or sample 480000, long after the last kept
    // message at tick 30.
    EXPECT_EQ (result.score.lengthInSamples, 480000) << "the end of the track counts for the length";
}

TEST (MidiScore, RefusesWhatIsNoMidiFile)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // The binary rows give their length explicitly, because a string made from the literal alone
    // would end at its first zero byte.
    const Case cases[] = {
        { "empty", "" },
        { "text", "<region> sample=a.wav\n" },
        { "header cut short", std::string ("MThd\0\0\0\6\0\0", 10) },
        { "track longer than the file", std::string ("MThd\0\0\0\6\0\0\0\1\1\xe0MTrk\0\0\1\0\0\x90", 24) },
        // A division of 0 ticks gives no times: SMPTE times would all lie at infinity.
        { "SMPTE time with 0 ticks per frame",
          std::string ("MThd\0\0\0\6\0\0\0\1\xe7\0MTrk\0\0\0\x0b\0\x90\x3c\x64\x60\x3c\0\0\xff\x2f\0", 33) },
        { "0 ticks per quarter note",
          std::string ("MThd\0\0\0\6\0\0\0\1\0\0MTrk\0\0\0\x0b\0\x90\x3c\x64\x60\x3c\0\0\xff\x2f\0", 33) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = read (juce::MemoryBlock (c.bytes.data(), c.bytes.size()), 48000.0);
        EXPECT_FALSE (result.success);
        EXPECT_THAT (result.error.toStdString(), ::testing::HasSubstr ("test.mid is not a standard MIDI file"));
    }

    // A missing file has its own message, distinct from the one for unreadable content.
    const auto missing = MidiScore::readFile (juce::File ("/nonexistent/velmora/song.mid"), 48000.0);
    EXPECT_FALSE (missing.success);
    EXPECT_THAT (missing.error.toStdString(), ::testing::HasSubstr ("does not exist"));
}
} // namespace
} // namespace velmora::engine
