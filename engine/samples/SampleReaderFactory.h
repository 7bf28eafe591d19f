#pragma once

#include "engine/samples/CompressedAudioLength.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora::engine
{
/** Opens JUCE audio-format readers for sample files, plain files and ".sfzlib" archive entries alike,
    for the loaders that decode or stream samples. Static functions; any thread, several at once (the
    format manager is only read). Refuses files that JUCE's readers would mishandle: a WAV or AIFF
    chunk that claims more bytes than the file has, more than 64 channels, or an uncompressed sample
    size other than 8, 16, 24 or 32 bits. */
/** What a load finds out about a sample file once and passes down, so that nothing below asks the file
    system or the archive again: whether it is an archive entry, whether it exists, and a plain file's
    size. */
struct SampleFileFacts
{
    juce::File file;
    bool isArchiveEntry = false;
    bool exists = false;
    juce::int64 size = -1; // of a plain file that exists; -1 when not known

    /** The facts of the file, asked once: an archive entry's of its archive, a plain file's from one
        status read. */
    static SampleFileFacts of (const juce::File& file);

    /** A regular file whose size a status read has just given. */
    static SampleFileFacts ofPlainFile (const juce::File& file, juce::int64 size);
};

class SampleReaderFactory
{
public:
    /** A plain file goes to the format its extension names; an archive entry's stream is offered to
        every registered format. Null when the file cannot be opened or no format reads it. */
    static std::unique_ptr<juce::AudioFormatReader> createReader (const juce::AudioFormatManager& formats,
                                                                  const juce::File& file);

    /** The same for a file already looked at. A plain file's stream gives the known size as its length
        instead of reading the file's status each time it is asked. */
    static std::unique_ptr<juce::AudioFormatReader> createReader (const juce::AudioFormatManager& formats,
                                                                  const SampleFileFacts& facts);

    /** Offers the stream to each registered format in registration order, putting the stream back at
        its starting position after each refusal. The reader made owns the stream; when no format takes
        it, the stream is deleted here. */
    static std::unique_ptr<juce::AudioFormatReader> createReaderForStream (const juce::AudioFormatManager& formats,
                                                                           std::unique_ptr<juce::InputStream> stream);

    /** The reader for a sample file the loaders can play (a WAV file whose RIFF size ends before its
        data chunk is read as though the size reached to the end of that chunk): null, with the error set to "file does not
        exist", "unsupported audio file" or "audio file is too short" (fewer than 2 frames), when it is
        not one. The error is left alone on success. The length of FLAC and Ogg Vorbis is judged by
        getLoadableLength, from what decodes. */
    static std::unique_ptr<juce::AudioFormatReader> openPlayableReader (const juce::AudioFormatManager& formats,
                                                                        const juce::File& file, juce::String& error);

    /** The same for a file already looked at. */
    static std::unique_ptr<juce::AudioFormatReader> openPlayableReader (const juce::AudioFormatManager& formats,
                                                                        const SampleFileFacts& facts,
                                                                        juce::String& error);

    /** The reader's length, limited to what its stream could hold: a header may declare far more
        frames than the file contains, and the reader would pad them all with silence. Uncompressed
        data needs a whole frame of bytes per frame; a compressed frame needs at least 1/8192 byte
        (a constant FLAC block of 65536 frames takes 12 bytes or more). */
    static juce::int64 getPlausibleLength (const juce::AudioFormatManager& formats,
                                           const juce::AudioFormatReader& reader);

    /** The frames of the file's audio the loaders take from its reader: the plausible length and, for
        FLAC and Ogg Vorbis, no more than decode from the start (measured on the reader's own stream of a
        plain file, whose position is put back after, else on a stream of its own), so a file cut short
        or a header with no audio behind it is not padded out with silence; and whether the file was cut
        off before its marked end (for WAV and AIFF, a RIFF or FORM size that claims more than the file
        holds after all of its audio). */
    static CompressedAudioLength::Measured getDecodableLength (const juce::AudioFormatManager& formats,
                                                               const SampleFileFacts& facts,
                                                               const juce::AudioFormatReader& reader);

    /** The frames a sample file loads with, and the length the file states for them. */
    struct LoadableLength
    {
        int numFrames = 0; // at least 2, or 0 when the file does not load
        // More than numFrames for a file whose header claims more, SampleData::unstatedLongerLength for
        // one cut off with nothing stating its length
        int declaredFrames = 0;
        // A WAV file whose RIFF size ends before its data chunk, read as far as that chunk reaches
        bool isAudioPastRiffEnd = false;
    };

    /** getDecodableLength within an int-indexed buffer's reach, or 0 frames with the error set when
        fewer than 2 frames decode: "audio file is too short", or for a file that claims audio (or was
        cut off) of which no frame decodes "the audio file holds no audio that can be decoded". The
        error is left alone otherwise. */
    static LoadableLength getLoadableLength (const juce::AudioFormatManager& formats, const SampleFileFacts& facts,
                                             const juce::AudioFormatReader& reader, juce::String& error);

    /** JUCE's basic formats, registered once for the process: for readers opened where no owner's format
        manager is at hand (a streamed sample opening its file again). Only read; any thread. */
    static const juce::AudioFormatManager& basicFormats();

    /** A fresh stream of the file's bytes (an archive entry's through its archive), or null. */
    static std::unique_ptr<juce::InputStream> openStream (const SampleFileFacts& facts);
};
} // namespace velmora::engine
