#pragma once

#include <juce_core/juce_core.h>

namespace velmora::engine
{
/** Finds how much of a compressed sample file's audio really decodes. A FLAC or Ogg Vorbis header
    states a length that the file need not hold (a file cut short, a header with nothing after it, a
    forged count), and JUCE's readers pad every missing frame with silence, so the loaders ask here
    before they size a sample. Works on a stream of its own, straight through libFLAC and libvorbisfile,
    whose seeks fail where the audio is not there. Stateless; any thread but the audio thread (it reads
    the file). */
struct CompressedAudioLength
{
    /** Whether the format (by JUCE's format name) is one measure() looks into. */
    static bool isMeasured (const juce::String& formatName);

    /** The number of frames from the start that decode, at most claimedFrames: claimedFrames when the
        last claimed frame decodes, otherwise the end of the last decodable frame found by halving the
        range (about 30 seeks), 0 when no frame does. Formats it does not measure answer claimedFrames. */
    static juce::int64 measure (const juce::String& formatName, juce::InputStream& stream, juce::int64 claimedFrames);
};
} // namespace velmora::engine
