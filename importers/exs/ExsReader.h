#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::exs
{
/** One zone of an EXS24 instrument: a sample over a key and velocity range. */
struct Zone
{
    juce::String name;
    int rootKey = 60; // 0..127
    int fineTune = 0; // cents, -128..127
    int volume = 0;   // dB, -128..127
    int pan = 0;      // -128..127
    int lowKey = 0;   // 0..127
    int highKey = 127;
    int lowVelocity = 0; // 0..127
    int highVelocity = 127;
    int sampleStart = 0; // frames
    int sampleEnd = 0;
    int loopStart = 0;
    int loopEnd = 0;
    int sampleIndex = 0; // position in Reader::Result::samples
    bool oneShot = false;
    bool pitchTracking = true;
    bool reverse = false;
    bool loopEnabled = false;
};

/** A sample file an EXS24 instrument refers to. */
struct Sample
{
    juce::String name;
    juce::String path;     // the folder the sample lay in, or its full path
    juce::String fileName; // the chunk name when the file gives none
};

/** Reads an EXS24 instrument (a sequence of 84-byte chunk headers with their bodies, in either byte
    order): the instrument name, the zones and the sample references; every other chunk is passed over.
    Stateless, any thread; it loads the whole file and every read is bounded by it. */
class Reader
{
public:
    struct Result
    {
        juce::String instrumentName;
        std::vector<Zone> zones;
        std::vector<Sample> samples;
        juce::String error;
        juce::String warnings; // the reader adds none
    };

    Result read (const juce::File& file) const;

    /** The same over bytes in memory; fileStem stands in for the file's name without extension. */
    Result readBytes (const void* data, std::size_t size, const juce::String& fileStem) const;
};
} // namespace velmora::exs
