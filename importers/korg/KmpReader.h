#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::korg
{
/** One key region of a Korg multisample. */
struct KmpRegion
{
    juce::String sampleFileName; // the KSF file's name as the record gives it
    int rootKey = 60;            // 0..127
    int bottomKey = 0;
    int topKey = 127;
    int tune = 0;      // cents
    int level = 0;     // -99..99 in use
    int panOffset = 0; // -64..100, 0 centre
    bool keyboardTracking = true;
};

/** Reads Korg multisample (".kmp") and sample (KSF) files, both held whole in memory while they are
    read. Stateless, any thread; nothing is allocated beyond what the file holds. */
class KmpReader
{
public:
    struct KmpResult
    {
        juce::String name;
        std::vector<KmpRegion> regions; // lowest keys first; skipped slots left out
        bool secondStartUsable = true;
        juce::String error;
    };

    struct KsfResult
    {
        juce::String name;
        juce::AudioBuffer<float> audio; // one channel
        double sampleRate = 0.0;
        int sampleStart = 0; // frames, 0 or more
        int secondStart = 0;
        bool secondStartUsable = true;
        int loopStart = 0;
        int loopEnd = 0;
        bool loopOn = false;
        juce::String error;
    };

    KmpResult readMultisample (const juce::File& file) const;
    KsfResult readSample (const juce::File& file) const;

    /** The same over bytes in memory; fileName stands in messages for the file's name. */
    KmpResult readMultisampleBytes (const void* data, std::size_t size, const juce::String& fileName) const;
    KsfResult readSampleBytes (const void* data, std::size_t size, const juce::String& fileName) const;
};
} // namespace velmora::korg
