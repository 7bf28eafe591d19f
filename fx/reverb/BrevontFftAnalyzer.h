#pragma once

#include "fx/AnalyzerThread.h"
#include "fx/reverb/BrevontFftFrameMailbox.h"

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>
#include <vector>

namespace brevont::dsp
{
/** The reverb's spectrum analyser: a thread ("BrevontFftAnalyzer") that analyses the wet signal in
    non-overlapping frames of 2048 samples (Hann window), keeps only the newest complete frame, publishes
    1024 magnitudes in its mailbox, sets the frame-ready flag and calls the frame callback. Owned by
    value by the reverb core. The audio thread writes one ring of 8192 samples with one atomic exchange
    per sample, lock-free. The product keeps it stopped; an owner may start it. The destructor stops the
    thread, waiting at most 500 ms. */
class BrevontFftAnalyzer : public velmora::fx::AnalyzerThread
{
public:
    static constexpr int ringSize = 8192;

    explicit BrevontFftAnalyzer (int fftOrder = 11);
    ~BrevontFftAnalyzer() override;

    void setSampleRate (float newSampleRate) noexcept { sampleRate.store (newSampleRate); }

    /** Offers one sample; written only while enabled and when at least two slots are free. Audio
        thread: no allocation, locks or I/O. */
    void pushSample (float value) noexcept;

    /** A pending reset, else the newest complete frame when at least one is pending. */
    bool analyseOnce() override;

    int getPendingCount() const noexcept;

    /** Set after each publication; readers that poll clear it. */
    std::atomic<bool>& getFrameReadyFlag() noexcept { return frameReady; }
    const BrevontFftFrameMailbox& getMailbox() const noexcept { return mailbox; }
    int getFftSize() const noexcept { return fftSize; }

private:
    void publish (const float* values, int numValues);

    const int fftSize;
    juce::dsp::FFT fft;
    juce::dsp::WindowingFunction<float> window;

    std::vector<float> ring;
    std::atomic<int> readIndex{ 0 };
    std::atomic<int> writeIndex{ 0 };
    std::vector<float> frame, work;
    BrevontFftFrameMailbox mailbox;

    std::atomic<bool> frameReady{ false };
    std::atomic<float> sampleRate{ 44100.0f };
};
} // namespace brevont::dsp
