#pragma once

#include "fx/AnalyzerThread.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace morvik::dsp
{
/** The EQ's paired spectrum analyser: a thread ("Morvik paired FFT") that turns the signal before and
    after the equaliser into one frame of magnitudes (1024 "before" bins then 1024 "after" bins),
    published under a mutex, then calls the frame callback. Owned by value by the EQ core. The audio
    thread writes two rings of 8192 samples and publishes with one atomic exchange per block; nothing
    there locks or allocates. The product keeps it stopped; an owner may start it. Construction
    allocates its buffers; the destructor stops the thread, waiting at most 500 ms. */
class EqFftAnalyzer : public velmora::fx::AnalyzerThread
{
public:
    static constexpr int ringCapacity = 8192;
    static constexpr int pushLimit = 8192;
    static constexpr int hopGranularity = 512;

    explicit EqFftAnalyzer (int fftOrder = 11);
    ~EqFftAnalyzer() override;

    void setSampleRate (float newSampleRate) noexcept { sampleRate.store (newSampleRate); }
    float getSampleRate() const noexcept { return sampleRate.load(); }

    /** Takes the newest min (numSamples, 8192) samples of both signals, as many as fit with one slot
        free. Does nothing while disabled. Audio thread: no allocation, locks or I/O. */
    void pushSamples (const float* before, const float* after, int numSamples) noexcept;

    /** A pending reset, else one analysis of the samples pending in hops of 512 (at most 2048 new
        samples, older ones discarded). */
    bool analyseOnce() override;

    /** Samples written but not yet consumed. */
    int getPendingCount() const noexcept;

    /** Copies the latest published frame: 2048 floats, "before" bins then "after" bins. Any thread but
        the audio thread (it locks the frame mutex). */
    void copyFrame (std::vector<float>& destination) const;

    int getFftSize() const noexcept { return fftSize; }

    /** Bins per spectrum in a frame: half the FFT size (1024 at order 11). */
    int getNumBins() const noexcept { return fftSize / 2; }

private:
    void analyse (const std::vector<float>& frame, float* magnitudes);
    void publish();

    const int fftSize;
    juce::dsp::FFT fft;
    juce::dsp::WindowingFunction<float> window;

    std::atomic<int> readIndex{ 0 };  // owned by the analyser thread
    std::atomic<int> writeIndex{ 0 }; // owned by the audio thread
    std::vector<float> beforeRing, afterRing;
    std::vector<float> beforeFrame, afterFrame, work, magnitudes;

    mutable std::mutex frameMutex;
    std::vector<float> publishedFrame;

    std::atomic<float> sampleRate{ 44100.0f };
};
} // namespace morvik::dsp
