#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <optional>

namespace velmora::engine
{
/** The loop a sample file stores for players: the first loop of a WAV file's "smpl" chunk, or the
    sustain loop of an AIFF file's "INST" chunk with the positions of its two markers. Read from the
    metadata JUCE's readers report. Stateless; any thread but the audio thread (opens the file). */
struct SampleFileLoop
{
    std::int64_t start = 0; // first looped frame
    std::int64_t end = 0;   // one past the last looped frame

    bool operator== (const SampleFileLoop&) const = default;

    /** The stored loop of the reader's file; nothing when it stores none, or one that holds no frame. */
    static std::optional<SampleFileLoop> fromMetadata (const juce::StringPairArray& metadata);

    /** The same for a sample file (a plain file or an archive entry) opened with the formats; nothing
        when the file does not open. */
    static std::optional<SampleFileLoop> read (const juce::AudioFormatManager& formats, const juce::File& file);
};
} // namespace velmora::engine
