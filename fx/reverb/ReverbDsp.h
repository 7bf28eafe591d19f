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
    (which allocates the lines, about 0.5 MB at 48 kHz) and reset run on the effect preparation worker,
    process on the audio thread. */
class ReverbDsp
{
public:
    static constexpr int numBranches = 8;
    static constexpr int numDiffusers = 4;
    static constexpr int predelayCapacity = 240000;
    static constexpr int networkCapacity = 192000;
    static constexpr int loopAllpassCapacity = 10000;
    static constexpr int sineTableSize = 1024; // a power of two: indexes wrap by masking

    /** The forms of process: the plain one runs sample by sample on any processor; the AVX2 one runs the
        eight network branches in the lanes of one vector and the predelay, diffusers and feedback over
        runs of samples, with the same operations in the same order, so both give the same samples. */
    enum class Form
    {
        plain,
        avx2
    };

    /** The widest form this processor runs. */
    static Form widestForm() noexcept;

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

    /** Keeps process to forms no wider than widest (and the processor's widest); for comparing the
        forms. Not while process runs. */
    void limitForm (Form widest) noexcept;
    Form getForm() const noexcept { return form; }

    brevont::dsp::BrevontFftAnalyzer& getAnalyzer() noexcept { return analyzer; }
    double getSampleRate() const noexcept { return sampleRate; }

private:
    /** A mono line read at a fractional delay with linear interpolation, as a delay of D samples gives
        x[n - floor (D)] (1 - f) + x[n - floor (D) - 1] f. Its samples live in the reverb's one block of
        line storage, given on the worker; push and read allocate nothing. */
    struct Line
    {
        /** The floats of storage a line of that many samples takes (its samples and one more, rounded up
            so that the next line starts 64 bytes on). */
        static size_t storageFor (int maximumDelaySamples) noexcept;

        /** Takes storageFor (maximumDelaySamples) floats from storage, zeroed. */
        void attach (float* storage, int maximumDelaySamples) noexcept;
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
            auto first = writeIndex - whole;
            first += first < 0 ? size : 0;
            auto second = first - 1;
            second += second < 0 ? size : 0;
            return samples[first] + fraction * (samples[second] - samples[first]);
        }

        void push (float value) noexcept
        {
            samples[writeIndex] = value;
            writeIndex = writeIndex + 1 == size ? 0 : writeIndex + 1;
        }

        float* samples = nullptr;
        int size = 0; // capacity + 1 samples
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

    static constexpr float diffuserCoefficient = 0.625f;
    static constexpr float delaySmoothing = 0.001f; // of the way to the target line length, per sample
    static constexpr int branchPhaseOffset = 137;   // between the branches' places in the sine table

    /** What process works out from the values once per call, for both forms. */
    struct Settings
    {
        float mix, gain, allpassCoefficient, saturation, dampCoefficient, wetGain, lfoIncrement, modulationSamples,
            maximumNetworkDelay;
        int predelayWhole; // the predelay's read, split
        float predelayFraction;
        bool feedsAnalyzer;
        std::array<float, numBranches> baseSamples;
    };

    Settings settingsFor (std::span<const float, 6> values) const noexcept;

    /** Frames start .. end of the block, sample by sample. right is null for a mono buffer. */
    void processPlain (const Settings& settings, float* left, float* right, int start, int end) noexcept;

    /** The AVX2 form: the whole block, falling back to processPlain for what it cannot run (lines
        shorter than its runs, at very low rates). Only where the processor has AVX2. */
    void processAvx2 (const Settings& settings, float* left, float* right, int numSamples) noexcept;

    struct Avx2Form; // the AVX2 form's kernels, where the processor has them

    // The AVX2 form's working space for one run of at most maximumRun frames.
    static constexpr int maximumRun = 256;
    struct RunScratch
    {
        alignas (32) std::array<float, maximumRun> inL, inR, diffusedL, diffusedR;
        // Frame by frame, eight branches each: the network lines' read lengths, split.
        alignas (32) std::array<int, maximumRun * numBranches> wholes;
        alignas (32) std::array<float, maximumRun * numBranches> fractions;
        // Branch by branch: each network line read through its loop allpass.
        alignas (32) std::array<std::array<float, maximumRun>, numBranches> branches;
    };

    double sampleRate = 44100.0;
    Form form = widestForm();
    std::vector<float> lineStorage; // every line's samples, in one block
    std::array<Line, 2> predelay;
    std::array<std::array<Allpass, numDiffusers>, 2> diffusers;
    std::array<Line, numBranches> networkLines;
    std::array<Allpass, numBranches> loopAllpasses;
    std::array<float, numBranches> networkDelay{}; // the delay each network line is read at
    std::array<float, numBranches> smoothedDelay{};
    std::array<float, numBranches> dampState{};
    std::array<float, sineTableSize> sineTable{};
    float lfoPhase = 0.0f; // 0 .. 1
    RunScratch scratch{};

    brevont::dsp::BrevontFftAnalyzer analyzer;
    std::function<void()> frameCallback;
};
} // namespace halvane::dsp
