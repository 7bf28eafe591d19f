#include "tests/support/TestMidi.h"

namespace velmora::test
{
juce::MemoryBlock testMidiFileBytes (const std::vector<std::vector<TestMidiEvent>>& tracks, int ppq)
{
    juce::MidiFile file;
    if (ppq > 0)
        file.setTicksPerQuarterNote (ppq);
    else
        file.setSmpteTimeFormat (-ppq / 100, -ppq % 100);

    for (const auto& track : tracks)
    {
        juce::MidiMessageSequence sequence;
        for (const auto& event : track)
            sequence.addEvent (event.message, event.tick);
        file.addTrack (sequence);
    }

    juce::MemoryOutputStream out;
    file.writeTo (out);
    return out.getMemoryBlock();
}
} // namespace velmora::test
