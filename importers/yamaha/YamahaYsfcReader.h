#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::yamaha
{
/** One key and velocity zone of a waveform with its sample parameters, as the file stores them. */
struct YamahaYsfcKeybank
{
    int lowKey = 0, highKey = 127, lowVelocity = 0, highVelocity = 127;
    int level = 255;    // 0..255; 255 is 0 dB
    int pan = 64;       // 0..127, 64 centre
    int fixedPitch = 0; // 1: the pitch does not follow the key
    int rootKey = 60;
    int coarseTune = 64; // 64 is none
    int fineTune = 64;   // 64 is none
    int channelCount = 1;
    int sampleRate = 44100;
    int sampleStart = 0, loopStart = 0, loopEnd = 0, sampleEnd = 0; // frames
    int loopMode = 0;                                               // 1 none, 2 sustain loop, anything else continuous
};

struct YamahaYsfcWaveform
{
    juce::String name;
    std::vector<YamahaYsfcKeybank> keybanks;
    std::vector<juce::MemoryBlock> audioBlocks; // 16-bit little-endian PCM, one per channel block
};

/** Reads the waveforms of a Yamaha Montage (".x7u") or MODX (".x8u") file, container versions 4.0 and
    5.0: names, keybanks and raw audio blocks. Compressed or encrypted audio is refused, never decoded.
    Stateless, any thread; it loads the whole file and every read is bounded by it. */
class YamahaYsfcReader
{
public:
    struct Result
    {
        juce::String version;
        std::vector<YamahaYsfcWaveform> waveforms;
        juce::String error;
        juce::String warnings;
    };

    Result read (const juce::File& file) const;

    /** The same over bytes in memory; fileStem names a waveform that has no name of its own. */
    Result readBytes (const void* data, std::size_t size, const juce::String& fileStem) const;
};
} // namespace velmora::yamaha
