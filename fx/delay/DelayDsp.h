#pragma once

#include "fx/LinearSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <span>

namespace pellomar::dsp
{
/** The stereo echo of the delay effect: one two-channel Lagrange-interpolated line of 768000 samples
    (4 s at 192 kHz, about 6 MB), read at smoothed and slowly modulated times, its echoes band-limited to
    20 Hz .. 20 kHz and optionally saturated ("warmth") inside the feedback path, then mixed with the
    dry signal. Owned by value by the delay effect; prepare and reset run on the effect preparation
    worker and allocate, process runs on the audio thread. */
class DelayDsp
{
public:
    static constexpr int maximumDelaySamples = 768000;

    /** The longest delay a read may ask for, two short of the line's size. */
    static constexpr float longestReadDelay = 767998.0f;

    DelayDsp();

    /** Sizes the line for two channels at the rate (1 Hz when the rate is 1 or below) and ends with
        reset. Allocates; worker thread. Block size and channel count are not used. */
    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    /** Empties the line and every filter, returns both delays to one sample with no ramp, and zeroes
        the LFO phase and the warmth states. */
    void reset() noexcept;

    /** values: time ms, stereo difference ms, feedback percent, warmth 0..10, modulation 0..1, mix
        percent. A mono buffer feeds both sides from channel 0 and gets only the left result; a buffer
        without channels or samples is left alone. Audio thread: no allocation, locks or I/O. */
    void process (juce::AudioBuffer<float>& buffer, std::span<const float, 6> values) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }

private:
    void designBandFilters (float rate) noexcept;

    double sampleRate = 44100.0;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> delayLine{ maximumDelaySamples };
    std::array<juce::dsp::IIR::Filter<float>, 2> bandHighPass;
    std::array<juce::dsp::IIR::Filter<float>, 2> bandLowPass;
    velmora::fx::LinearSmoother leftDelay;
    velmora::fx::LinearSmoother rightDelay;
    float lfoPhase = 0.0f; // radians, -pi .. pi
    std::array<float, 2> warmthPreState{};
    std::array<float, 2> warmthPostState{};
    float designedRate = std::numeric_limits<float>::quiet_NaN(); // rate the band filters were designed for
};
} // namespace pellomar::dsp
