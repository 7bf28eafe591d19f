#include "engine/midi/MidiScore.h"

#include "library/RegularFile.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace velmora::engine
{
namespace
{
/** The data bytes a channel message carries after its status byte. */
int dataBytesOf (std::uint8_t status) noexcept
{
    const auto type = status & 0xf0;
    return type == 0xc0 || type == 0xd0 ? 1 : 2;
}

/** The division of the file's header: ticks per quarter note, or per frame with SMPTE timing. 0 gives
    no times at all (SMPTE times would all lie at infinity). */
int ticksPerBeatOrFrame (const juce::MidiFile& file) noexcept
{
    const auto division = file.getTimeFormat();
    return division < 0 ? (division & 0xff) : division;
}
} // namespace

MidiScore::Result MidiScore::readFile (const juce::File& file, double sampleRate)
{
    if (! file.existsAsFile())
        return { false, "the MIDI file " + file.getFullPathName() + " does not exist", {} };

    const auto stream = library::RegularFile::openStream (file);
    if (stream == nullptr)
        return { false, "the MIDI file " + file.getFullPathName() + " could not be opened", {} };

    return readStream (*stream, sampleRate, file.getFullPathName());
}

MidiScore::Result MidiScore::readStream (juce::InputStream& stream, double sampleRate, const juce::String& name)
{
    juce::MidiFile file;
    if (! file.readFrom (stream, false) || file.getNumTracks() == 0 || ticksPerBeatOrFrame (file) == 0)
        return { false, "the MIDI file " + name + " is not a standard MIDI file", {} };

    // Ticks become seconds through the tempo changes of every track (or the file's SMPTE rate).
    file.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    for (int track = 0; track < file.getNumTracks(); ++track)
        merged.addSequence (*file.getTrack (track), 0.0);

    const auto toSamples = [sampleRate] (double seconds)
    { return static_cast<std::int64_t> (std::llround (std::max (0.0, seconds) * sampleRate)); };

    Result result{ true, {}, {} };
    auto& score = result.score;
    score.events.reserve (static_cast<size_t> (merged.getNumEvents()));

    for (const auto* holder : merged)
    {
        const auto& message = holder->message;
        const auto* raw = message.getRawData();
        const auto size = message.getRawDataSize();

        if (size < 1 || raw[0] < 0x80 || raw[0] >= 0xf0)
            continue; // system-exclusive, meta and system events play no part in the render

        Event event;
        event.samplePosition = toSamples (message.getTimeStamp());
        event.numBytes = 1 + std::min (dataBytesOf (raw[0]), size - 1);
        for (int i = 0; i < event.numBytes; ++i)
            event.bytes[(size_t) i] = raw[i];
        score.events.push_back (event);
    }

    score.lengthInSamples = toSamples (file.getLastTimestamp());
    if (! score.events.empty())
        score.lengthInSamples = std::max (score.lengthInSamples, score.events.back().samplePosition);

    return result;
}
} // namespace velmora::engine
