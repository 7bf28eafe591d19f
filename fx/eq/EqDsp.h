#pragma once

#include "fx/LinearSmoother.h"
#include "fx/eq/EqFftAnalyzer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace morvik::dsp
{
/** The equaliser core: six bands (1 a low shelf, 2-5 peaking, 6 a high shelf), a low cut and a high cut
    of 6 to 48 dB per octave, an output gain, every value smoothed per 32-sample chunk, and a paired
    spectrum analyser fed before and after. Processes at most two channels in place. Owned by value by
    the EQ effect and by the amplifier (its tone stack); prepare, reset, stopAnalyzer and
    setFrameReadyFlags run on the effect preparation worker (prepare allocates), process on the audio
    thread. */
class EqDsp
{
public:
    static constexpr int numBands = 6;
    static constexpr int numCutStages = 4;
    static constexpr int chunkLength = 32;

    struct Params
    {
        std::array<float, numBands> frequencyHz{ 80.0f, 200.0f, 500.0f, 1250.0f, 3500.0f, 8000.0f };
        std::array<float, numBands> gainDb{};
        std::array<float, numBands> q{ 0.63f, 0.63f, 0.63f, 0.63f, 0.63f, 0.63f };
        std::array<bool, numBands> bandEnabled{};
        float lowCutHz = 20.0f;
        float highCutHz = 20000.0f;
        float lowCutQ = 0.7071f;
        float highCutQ = 0.7071f;
        bool lowCutEnabled = false;
        bool highCutEnabled = false;

        /** 0 = 6, 1 = 12, 2 = 24, 3 = 48 dB per octave. */
        std::int32_t lowCutSlope = 1;
        std::int32_t highCutSlope = 1;
        float outputGainDb = 0.0f;
    };

    explicit EqDsp (int fftOrder = 11);

    /** Sizes the dry copy and sets the smoothing lengths for the rate (44100 when it is not finite or
        not above 1). Allocates; worker thread. The channel count is not used. */
    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    /** Zeroes every filter state, asks the analyser to reset, puts the output gain back to unity, and
        has the next block jump the parameters to their values and redesign every filter. */
    void reset() noexcept;

    /** Filters min (2, numInputChannels) channels in place: low cut, bands, high cut, then the output
        gain. Channels from numInputChannels to numOutputChannels - 1 are cleared. Does nothing before
        prepare. Audio thread: no allocation, locks or I/O. */
    void process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                  const Params& params) noexcept;

    /** Advances the smoothers by a chunk and returns the design they reached (output gain 0). */
    Params getSmoothedParamsForChunk (int numSamples) noexcept;

    /** Clamps the design and recomputes the coefficients when it moved by more than 0.001 or a switch
        changed. */
    void updateEqCoefficients (const Params& design, double rate) noexcept;

    /** Stores the flags and has the analyser set each non-null one when it publishes a frame. */
    void setFrameReadyFlags (std::atomic<bool>* first, std::atomic<bool>* second);

    /** Stops the analyser thread if it runs, waiting at most 500 ms. */
    void stopAnalyzer();

    EqFftAnalyzer& getAnalyzer() noexcept { return analyzer; }
    int getFftOrder() const noexcept { return fftOrder; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The normalised coefficients {b0, b1, b2, a1, a2} a band's filters run (both channels alike). */
    std::array<float, 5> getBandCoefficients (int band) const noexcept;

    /** The normalised coefficients of a cut stage; isLowCut picks the low cut, else the high cut. */
    std::array<float, 5> getCutStageCoefficients (bool isLowCut, int stage) const noexcept;

private:
    /** One filter and whether its coefficients pass audio through unchanged, in which case it is
        skipped once its state has run out (two samples after it became a pass-through). */
    struct Stage
    {
        juce::dsp::IIR::Filter<float> filter;
        bool isPassThrough = true;
        int settlingSamples = 0;

        void process (float* samples, int numSamples) noexcept;
        void reset() noexcept;
    };

    template <typename Function>
    void forEachStage (Function&& function)
    {
        for (auto* channels : { &bands })
            for (auto& channelStages : *channels)
                for (auto& stage : channelStages)
                    function (stage);

        for (auto* channels : { &lowCut, &highCut })
            for (auto& channelStages : *channels)
                for (auto& stage : channelStages)
                    function (stage);
    }

    void assign (Stage& stage, const std::array<float, 6>& coefficients) noexcept;
    void designCut (std::array<std::array<Stage, numCutStages>, 2>& stages, bool isHighPass, float cornerHz, float q,
                    int slope, bool isEnabled) noexcept;

    const int fftOrder;
    double sampleRate = 44100.0;
    int maxBlockSize = 0;

    std::array<std::array<Stage, numBands>, 2> bands;       // [channel][band]
    std::array<std::array<Stage, numCutStages>, 2> lowCut;  // [channel][stage]
    std::array<std::array<Stage, numCutStages>, 2> highCut; // [channel][stage]

    Params design;
    bool isDesignValid = false;

    EqFftAnalyzer analyzer;
    std::vector<float> dryCopy;
    velmora::fx::LinearSmoother outputGain;

    // Band frequencies, gains and Qs, then lowCutHz, highCutHz, lowCutQ, highCutQ.
    std::array<velmora::fx::LinearSmoother, 22> smoothers;
    Params switches; // the latest on flags and slopes, unsmoothed
    bool primed = false;

    std::atomic<bool>* frameReadyFlags[2]{};
};
} // namespace morvik::dsp
