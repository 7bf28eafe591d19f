#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace nam
{
/** A model file as read: the standard fields of a `.nam` document, or the converted form of a legacy
    layout. Plain value; filled by get_dsp on the thread that loads the model. */
struct dspData
{
    std::string version;
    std::string architecture;
    nlohmann::json config;
    nlohmann::json metadata;
    std::vector<float> weights;

    /** The sample rate the model was trained at, or -1 when the file does not say. */
    double expected_sample_rate = -1.0;
};

/** A loaded neural amp model: one mono input, one mono output, float arithmetic throughout.

    Built on a loader thread by get_dsp; Reset and prewarm allocate and run there too. process is the
    audio-thread entry: it allocates nothing and takes any frame count, working in chunks of at most the
    block size given to Reset. Not thread-safe: one thread uses an instance at a time. */
class DSP
{
public:
    explicit DSP (double expectedSampleRate) noexcept;
    virtual ~DSP() = default;

    DSP (const DSP&) = delete;
    DSP& operator= (const DSP&) = delete;

    /** Sizes the buffers for blocks of up to maxBufferSize frames (at least 1) and returns the model to its
        initial state: zero histories, the stored LSTM state. Does not prewarm. Allocates. */
    void Reset (double sampleRate, int maxBufferSize);

    /** Feeds zero blocks of the block size until at least prewarmSamples() frames have been processed,
        settling the network on its response to silence. Reset must have been called. */
    void prewarm();

    /** Runs the model on input[0] into output[0]. Audio thread: no allocation, locks or I/O. Does nothing
        before the first Reset. */
    void process (float** input, float** output, int numFrames) noexcept;

    /** How many frames of silence bring the model to its steady state (0: none needed). */
    virtual int prewarmSamples() const noexcept = 0;

    double getExpectedSampleRate() const noexcept { return expectedSampleRate; }
    int getMaxBufferSize() const noexcept { return maxBufferSize; }

protected:
    /** Allocates the state for blocks of up to maxFrames and clears it. */
    virtual void resetState (int maxFrames) = 0;

    /** Processes numFrames <= the prepared block size. Audio thread. */
    virtual void processBlock (const float* input, float* output, int numFrames) noexcept = 0;

private:
    double expectedSampleRate = -1.0;
    int maxBufferSize = 0;
    std::vector<float> prewarmInput, prewarmOutput;
};
} // namespace nam
