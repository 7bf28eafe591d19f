#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace velmora::engine
{
/** A standard MIDI file as a list of channel messages at sample positions, for rendering it offline:
    every track merged (file order kept at equal times), times taken through the file's tempo map (or
    its SMPTE rate) and rounded to the nearest sample. System-exclusive, meta and system events are
    dropped; a channel message cut short by the file's end keeps the bytes it has. Plain value; reading
    allocates. */
struct MidiScore
{
    struct Event
    {
        std::int64_t samplePosition = 0;
        std::array<std::uint8_t, 3> bytes{};
        int numBytes = 0;
    };

    /** Sorted by position. */
    std::vector<Event> events;
    /** The position of the file's last event of any kind (its end-of-track marks included). */
    std::int64_t lengthInSamples = 0;

    struct Result;

    /** Reads the file at the rate (above 0). */
    static Result readFile (const juce::File& file, double sampleRate);
    static Result readStream (juce::InputStream& stream, double sampleRate, const juce::String& name);
};

struct MidiScore::Result
{
    bool success = false;
    juce::String error; // what failed, naming the file
    MidiScore score;
};
} // namespace velmora::engine
