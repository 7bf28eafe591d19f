// Feeds bytes to the MIDI score reader as the offline renderer reads a file. Traps on a score that
// breaks its promises: events in order, at positions within the score's length, each a channel message
// of one to three bytes whose first is its status; a failure without its text.

#include "engine/midi/MidiScore.h"
#include "fuzz/FuzzText.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using velmora::fuzz::check;

    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    juce::MemoryInputStream stream (data, size, false);
    const auto result = velmora::engine::MidiScore::readStream (stream, 48000.0, "fuzz.mid");

    if (! result.success)
    {
        check (result.error.isNotEmpty());
        return 0;
    }

    std::int64_t previous = 0;
    for (const auto& event : result.score.events)
    {
        check (event.samplePosition >= previous && event.samplePosition <= result.score.lengthInSamples);
        check (event.numBytes >= 1 && event.numBytes <= 3);
        check (event.bytes[0] >= 0x80 && event.bytes[0] < 0xf0);
        previous = event.samplePosition;
    }
    return 0;
}
