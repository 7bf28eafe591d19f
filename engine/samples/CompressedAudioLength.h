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
    /** What measure() finds. */
    struct Measured
    {
        juce::int64 numFrames = 0; // from the start, that decode
        /** The stream stops without the mark of its end (an Ogg stream without its last page): the file
            was meant to hold more than its claimed length, and nothing says how much more. A FLAC header
            states its whole length, so a FLAC file cut short shows as fewer frames than it claims. */
        bool isCutOff = false;
    };

    /** Whether the format (by JUCE's format name) is one measure() looks into. */
    static bool isMeasured (const juce::String& formatName);

    /** The number of frames from the start that decode, at most claimedFrames: claimedFrames when the
        last claimed frame decodes, otherwise the end of the last decodable frame found by halving the
        range (about 30 seeks), 0 when no frame does; for Ogg Vorbis also whether the stream was cut off,
        from its last pages. Of a FLAC stream whose STREAMINFO states claimedFrames, the frame holding
        the last one is first looked for from its header near the stream's end and decoded on its own,
        so an intact file costs one frame's decode and none of its other audio is read. Formats it does
        not measure answer claimedFrames. */
    static Measured measure (const juce::String& formatName, juce::InputStream& stream, juce::int64 claimedFrames);
};
} // namespace velmora::engine
