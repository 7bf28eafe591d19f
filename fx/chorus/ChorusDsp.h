#pragma once

#include "fx/LinearSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <span>

namespace ivrasil::dsp
{
/** The stereo chorus of the chorus effect, after an analog bucket-brigade unit: per side a soft
    saturator and a +6 dB treble pre-emphasis feed a short line (48000 samples) swept by a triangle LFO,
    the right side half a cycle behind; the delayed signal is low-passed at 8 kHz and de-emphasised,
    and mixed with the dry signal above 120 Hz by an equal-power law, the dry signal alone below.
    Owned by value by the chorus effect; prepare and reset run on the effect preparation worker,
    process on the audio thread. */
class ChorusDsp
{
public:
    static constexpr int maximumDelaySamples = 48000;

    ChorusDsp();

    /** Sets ramps and filters for the rate (at least 1 Hz is used) and ends with reset; the first
        block afterwards ramps mix and warmth from 1 over 5 ms. Allocates; worker thread. */
    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    /** Empties both lines and every filter, restarts the LFO, holds the mix and warmth ramps where
        they stand and lets the next block set delay, depth and rate straight to their targets. */
    void reset() noexcept;

    /** values: rate Hz, depth ms, delay ms, phase (no effect), warmth 1..10, mix percent. A mono buffer
        drives both sides from channel 0 and gets only the left result; a buffer without channels or
        samples is left alone. Audio thread: no allocation, locks or I/O. */
    void process (juce::AudioBuffer<float>& buffer, std::span<const float, 6> values) noexcept;

private:
    struct Saturator
    {
        float drive1 = 1.0f, drive2 = 1.0f, bias = 0.022f, biasOffset = 0.0f, blend = 0.34f, norm = 1.0f;

        void setWarmth (float warmth) noexcept;
        float process (float x) const noexcept;
    };

    double sampleRate = 44100.0;
    std::array<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>, 2> voiceLines;
    std::array<juce::dsp::IIR::Filter<float>, 2> preEmphasis;
    std::array<juce::dsp::IIR::Filter<float>, 2> deEmphasis;

    // Two channels each: left and right.
    juce::dsp::StateVariableTPTFilter<float> wetLowPass;
    juce::dsp::StateVariableTPTFilter<float> dryCrossover;
    juce::dsp::StateVariableTPTFilter<float> wetCrossover;

    float lfoPhase = 0.0f; // cycles, 0 .. 1
    velmora::fx::LinearSmoother mixAmount;
    velmora::fx::LinearSmoother warmthAmount;
    velmora::fx::LinearSmoother delayMs;
    velmora::fx::LinearSmoother depthMs;
    velmora::fx::LinearSmoother rateHz;
    bool primed = false;
};
} // namespace ivrasil::dsp
