#pragma once

#include "engine/samples/SampleData.h"
#include "engine/samples/SampleReaderFactory.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace velmora::engine
{
/** Decodes a whole sample file (a plain WAV, AIFF or FLAC file, or an entry of a ".sfzlib" archive)
    into memory. Owned by a sample store, which registers the formats on getFormatManager() before the
    first load. load() runs on loader threads, never the audio thread: it allocates the whole sample
    and does file I/O. Several threads may load through one loader at once. */
class PreloadedSampleLoader
{
public:
    PreloadedSampleLoader() = default;

    PreloadedSampleLoader (const PreloadedSampleLoader&) = delete;
    PreloadedSampleLoader& operator= (const PreloadedSampleLoader&) = delete;

    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

    /** The decoded sample (one or two channels: a file with more keeps its first two), or null with
        error set to what failed. Never throws for bad input, including a header that declares more
        audio than memory can hold. error is left as it was on success. */
    std::shared_ptr<const SampleData> load (const juce::File& file, juce::String& error) const;

    /** The same for a file the caller has already looked at. */
    std::shared_ptr<const SampleData> load (const SampleFileFacts& facts, juce::String& error) const;

    /** What load would make of the file, found from its header alone. */
    struct Shape
    {
        int numChannels = 0; // 1 or 2
        int numFrames = 0; // at least 2: the frames that decode
        double sampleRate = 0.0;
        // As the file states: more than numFrames for a file cut short, or SampleData::unstatedLongerLength
        int declaredFrames = 0;
        bool isAudioPastRiffEnd = false; // SampleReaderFactory::LoadableLength
    };

    /** The shape of the sample load would decode, or nothing with error set as load sets it for a file
        it refuses before decoding (missing, unreadable header, too short). */
    std::optional<Shape> probe (const SampleFileFacts& facts, juce::String& error) const;

    /** How the decode's fresh buffer gets its memory. */
    enum class MemoryFill
    {
        asWritten, // a page at a time as the decode first writes it
        upFront    // in one call before the decode: measured, it makes the renderer's deferred decode
                   // faster but the whole-sample load of the players half again slower, so only the
                   // deferred decode asks for it
    };

    /** The whole decoded audio, as load decodes it, with the file's rate (and, when asked, the shape its
        header gives); an empty buffer with error set when it fails. Its channels lie in a block of the
        shared sample memory, sized for the frames that decode, not for what the header claims. */
    SampleAudio decode (const SampleFileFacts& facts, double& sampleRate, juce::String& error,
                        MemoryFill fill = MemoryFill::asWritten, Shape* decodedShape = nullptr) const;


private:
    juce::AudioFormatManager formatManager;
};
} // namespace velmora::engine
