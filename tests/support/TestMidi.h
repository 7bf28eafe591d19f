#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace velmora::test
{
/** One event of a test MIDI file's track, at a tick position. */
struct TestMidiEvent
{
    int tick = 0;
    juce::MidiMessage message;
};

/** A standard MIDI file's bytes written by JUCE's writer: the tracks' events at their ticks, ppq ticks
    per quarter note, or, with a negative ppq, SMPTE time of (-ppq / 100) frames per second and
    (-ppq % 100) ticks per frame. */
juce::MemoryBlock testMidiFileBytes (const std::vector<std::vector<TestMidiEvent>>& tracks, int ppq = 480);
} // namespace velmora::test
