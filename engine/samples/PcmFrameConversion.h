#pragma once

namespace velmora::engine
{
/** Interleaved little-endian integer frames (16 or 24-bit samples) converted to float channels: each
    sample widened to 32 bits and scaled by the factor of JUCE's fixed to float conversion, so the floats
    are bit for bit what JUCE's readers give. The first channel of each frame goes to left and, when
    right is given (frames of two channels or more), the second to right. The channels are written once
    and past the caches where the processor allows, as a whole-sample load does not read them again.
    frameBytes is the size of one frame (the file's channels times the sample's bytes). */
void convertPcmFrames (const unsigned char* bytes, int bytesPerSample, int frameBytes, int numFrames, float* left,
                       float* right) noexcept;

/** Whether convertPcmFrames may use the processor's wider vector forms (AVX2) where it has them, the
    default, or only the forms every x86-64 processor runs. For tests, which check on this machine the
    path a processor without them takes; the floats are the same either way. */
void allowWidePcmConversion (bool allowed) noexcept;
} // namespace velmora::engine
