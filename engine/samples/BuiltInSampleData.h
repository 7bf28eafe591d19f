#pragma once

#include "engine/samples/SampleData.h"
#include "sfz/document/SfzBuiltInSample.h"

namespace velmora::engine
{
/** The audio of a built-in wave ("*sine", "*saw", ...), generated instead of read. A periodic wave holds
    one cycle, recorded at 440 Hz, which its region loops for as long as the note is held; "*noise" holds
    a few seconds of white noise at 48 kHz and "*silence" a short stretch of zeros, both looped whole.
    Made by the sample store on a loader thread (allocates); read like any whole-buffer sample. It names
    no file (getFile() is empty): savers write the region's "sample" value back and copy nothing. */
class BuiltInSampleData : public SampleData
{
public:
    /** The frequency one cycle of a periodic wave plays at on its region's pitch_keycenter. */
    static constexpr double cycleHz = 440.0;

    /** The wave with its harmonics held below 20 kHz while its fundamental is at most
        highestFundamentalHz (the highest pitch the caller expects it to play without aliasing); the
        sine and the two non-periodic waves ignore it. Periodic waves peak at full scale. */
    BuiltInSampleData (sfz::BuiltInSample wave, double highestFundamentalHz);

    sfz::BuiltInSample getWave() const noexcept { return wave; }

    /** How many harmonics the wave holds; 0 for noise and silence. */
    int getNumHarmonics() const noexcept { return numHarmonics; }

    /** The harmonics a periodic wave keeps for the fundamental given: those below 20 kHz, at least one. */
    static int harmonicsBelowAudibleLimit (double highestFundamentalHz) noexcept;

private:
    struct Generated
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        int numHarmonics = 0;
    };

    BuiltInSampleData (sfz::BuiltInSample wave, Generated generated);
    static Generated generate (sfz::BuiltInSample wave, double highestFundamentalHz);

    sfz::BuiltInSample wave;
    int numHarmonics = 0;
};
} // namespace velmora::engine
