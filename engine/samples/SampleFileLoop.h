#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmora::engine
{
/** The loop a sample file stores for players: the first loop of a WAV file's "smpl" chunk, the sustain
    loop of an AIFF file's "INST" chunk with the positions of its two markers, or the first loop of the
    WAV "smpl" chunk a FLAC file carries in an APPLICATION metadata block "riff" (where the flac tool
    keeps a WAV file's chunks). WAV and AIFF are read from the metadata JUCE's readers report, FLAC from
    its metadata blocks. Stateless; any thread but the audio thread (opens the file). */
struct SampleFileLoop
{
    std::int64_t start = 0; // first looped frame
    std::int64_t end = 0;   // one past the last looped frame

    bool operator== (const SampleFileLoop&) const = default;

    /** The stored loop of the reader's file; nothing when it stores none, or one that holds no frame. */
    static std::optional<SampleFileLoop> fromMetadata (const juce::StringPairArray& metadata);

    /** The first loop of a WAV "smpl" chunk's body; nothing when it stores none, or one that holds no
        frame, or the body is cut short. */
    static std::optional<SampleFileLoop> fromSmplChunk (const void* body, std::size_t numBytes);

    /** The loop of a FLAC stream, read from its metadata blocks (the stream at the "fLaC" mark); nothing
        when it is no FLAC stream or keeps no "smpl" chunk. Reads only the metadata; leaves the stream
        anywhere. */
    static std::optional<SampleFileLoop> fromFlacStream (juce::InputStream& stream);

    /** The same for a sample file (a plain file or an archive entry) opened with the formats; nothing
        when the file does not open. */
    static std::optional<SampleFileLoop> read (const juce::AudioFormatManager& formats, const juce::File& file);
};
} // namespace velmora::engine
