#pragma once

#include "fx/reverb/BrevontFftAnalyzer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace halvane::dsp
{
/** The algorithmic reverb of the reverb effect: a stereo predelay (up to 240000 samples), four series
    allpass diffusers per side, and an eight-line feedback delay network whose slowly modulated lines
    each hold an allpass and a damping filter in the loop, with a soft saturator on the way back in.
    Even lines make the left output, odd lines the right. Owned by value by the reverb effect; prepare
    (which allocates about 8.4 MB of lines) and reset run on the effect preparation worker, process on
    the audio thread. */
class ReverbDsp
{
public:
    static constexpr int numBranches = 8;
    static constexpr int numDiffusers = 4;
    static constexpr int predelayCapacity = 240000;
    static constexpr int networkCapacity = 192000;
    static constexpr int loopAllpassCapacity = 10000;
    static constexpr int sineTableSize = 1024; // a power of two: indexes wrap by masking

    ReverbDsp();
    ~ReverbDsp();

    /** Sizes the lines for the rate (44100 when it is not finite or below 4), stops the analyser and
        ends with reset. Allocates; worker thread. */
    void prepare (double newSampleRate, int maximumBlockSize);

    /** Empties every line, zeroes the LFO phase and the damping states and sets the line lengths back to
        where prepare leaves them: the reverb then plays as one just prepared. */
    void reset() noexcept;

    /** values: predelay ms, time s, damping, diffusion, modulation (0..1 each), mix percent. A mono
        buffer runs both chains from channel 0 and gets only the left result; a buffer without channels
        or samples is left alone. Audio thread: no allocation, locks or I/O. */
    void process (juce::AudioBuffer<float>& buffer, std::span<const float, 6> values) noexcept;

    /** The loop gain for a decay time in seconds (clamped to 0.1 .. 12): 60 dB down in that time for the
        network's mean loop of 82.85 ms, never above 0.9995. */
    static float loopGain (float timeSeconds) noexcept;

    brevont::dsp::BrevontFftAnalyzer& getAnalyzer() noexcept { return analyzer; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    /** A mono line read at a fractional delay with linear interpolation, as a delay of D samples gives
        x[n - floor (D)] (1 - f) + x[n - floor (D) - 1] f. Sized on the worker; push and read allocate
        nothing. */
    class Line
    {
    public:
        void setCapacity (int maximumDelaySamples);
        void clear() noexcept;
        int getCapacity() const noexcept { return capacity; }

        /** The sample delay samples before the next push (at least 1 to reach pushed samples). */
        float readBeforePush (float delay) const noexcept
        {
            const auto whole = (int) delay;
            return readBeforePush (whole, delay - (float) whole);
        }

        /** The same for a delay split into its whole samples and fraction. */
        float readBeforePush (int whole, float fraction) const noexcept
        {
            const auto size = (int) samples.size();
            auto first = writeIndex - whole;
            first += first < 0 ? size : 0;
            auto second = first - 1;
            second += second < 0 ? size : 0;
            return samples[(size_t) first] + fraction * (samples[(size_t) second] - samples[(size_t) first]);
        }

        void push (float value) noexcept
        {
            samples[(size_t) writeIndex] = value;
            writeIndex = writeIndex + 1 == (int) samples.size() ? 0 : writeIndex + 1;
        }

    private:
        std::vector<float> samples;
        int capacity = 0;
        int writeIndex = 0;
    };

    /** A line read at a fixed delay, kept split into whole samples and fraction. */
    struct Allpass
    {
        Line line;
        int delayWhole = 0;
        float delayFraction = 0.0f;

        void setDelay (float delaySamples) noexcept
        {
            delayWhole = (int) delaySamples;
            delayFraction = delaySamples - (float) delayWhole;
        }

        float read() const noexcept { return line.readBeforePush (delayWhole, delayFraction); }
    };

    double sampleRate = 44100.0;
    std::array<Line, 2> predelay;
    std::array<std::array<Allpass, numDiffusers>, 2> diffusers;
    std::array<Line, numBranches> networkLines;
    std::array<Allpass, numBranches> loopAllpasses;
    std::array<float, numBranches> networkDelay{}; // the delay each network line is read at
    std::array<float, numBranches> smoothedDelay{};
    std::array<float, numBranches> dampState{};
    std::array<float, sineTableSize> sineTable{};
    float lfoPhase = 0.0f; // 0 .. 1

    brevont::dsp::BrevontFftAnalyzer analyzer;
    std::function<void()> frameCallback;
};
} // namespace halvane::dsp
