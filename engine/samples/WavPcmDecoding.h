#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace velmora::engine
{
class SampleFileInputStream;

/** Decoding of whole uncompressed 16 and 24-bit integer WAV data straight from the stream in large
    reads, one pass from the file's bytes to the float channels. JUCE's reader copies such data in
    5760-byte reads, widens it to 32-bit integers and converts those to float in a second pass; the
    values here are computed the same way (the sample widened to 32 bits, times the same factor), so
    the floats are bit for bit those JUCE's reader gives. Any thread but the audio thread. */
struct WavPcmDecoding
{
    /** Where a WAV stream's frames lie. */
    struct Layout
    {
        juce::int64 dataStart = 0; // of the first frame, in the stream
        int numChannels = 0;       // in the file
        int bytesPerSample = 0;    // 2 or 3
    };

    /** The layout of the reader's own stream when it is a plain RIFF WAV file of 16 or 24-bit integer
        PCM whose single data chunk holds numFrames whole frames within the stream, and the chunks
        agree with what the JUCE reader made of them (channels, sample size, length). Anything else
        (RF64, extensible or float formats, a short or second data chunk) gives nothing, and the
        caller reads through the JUCE reader. Leaves the stream's position anywhere. */
    static std::optional<Layout> findLayout (juce::InputStream& stream, const juce::AudioFormatReader& reader,
                                             juce::int64 numFrames);

    /** Reads numFrames frames from the layout's data start into the buffer's channels (1 or 2: the
        file's first channels, a mono file's buffer having one). False when the stream gives fewer
        bytes than asked for. Every frame of the buffer up to numFrames is written. */
    static bool decode (juce::InputStream& stream, const Layout& layout, juce::AudioBuffer<float>& buffer, int numFrames);

    /** The same from the stream's file mapped into memory, which spares copying its bytes: false when
        the file cannot be mapped (the caller then reads the stream). The file must not change meanwhile. */
    static bool decodeMapped (const SampleFileInputStream& stream, const Layout& layout,
                              juce::AudioBuffer<float>& buffer, int numFrames);
};
} // namespace velmora::engine
