#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::engine
{
/** The fields of a FLAC stream's STREAMINFO block that its frame headers are checked against, read
    without a decoder. */
struct FlacStreamInfo
{
    /** "fLaC", the block's own header and its 34 bytes. */
    static constexpr juce::int64 headerBytes = 42;

    int minBlockFrames = 0, maxBlockFrames = 0;
    juce::int64 maxFrameBytes = 0; // 0: not stated
    int sampleRate = 0, numChannels = 0, bitsPerSample = 0;
    juce::int64 totalFrames = 0; // 0: not stated

    /** The block when the stream holds "fLaC" at start, followed by it as the first metadata block (as
        the format requires). Moves the stream on. */
    static std::optional<FlacStreamInfo> read (juce::InputStream& stream, juce::int64 start);
};

/** What a FLAC frame header states, read from its bytes without a decoder. Stateless; any thread. */
struct FlacFrameHeader
{
    /** The most bytes a frame header takes, its checksum included. */
    static constexpr size_t maxBytes = 16;

    juce::int64 firstFrame = 0; // of the stream, the frame's first
    int numFrames = 0, sampleRate = 0, numChannels = 0, bitsPerSample = 0;

    /** The header starting at bytes (size of them there), when one starts there whose checksum holds,
        that states every field itself and agrees with the stream info. A header that leaves a field to
        the stream info, or numbers its frame where the stream info does not give the frames' size, is
        not read here. */
    static std::optional<FlacFrameHeader> read (const unsigned char* bytes, size_t size, const FlacStreamInfo& info);
};
} // namespace velmora::engine
