/*
 * Runs a model that is a plain FIR filter with an optional constant offset. Factory checks the
 * config and weight count and copies out the taps; the model then keeps recent inputs in front of
 * each block so that every output is one contiguous dot product. resetState must size that history
 * before processBlock runs.
 */
#include "fx/amplifier/nam/NamArchitectures.h"
#include "fx/amplifier/nam/NamConfig.h"

#include <Eigen/Core>

#include <algorithm>
#include <cstring>

namespace nam::linear
{
namespace
{
/** An impulse response: y[t] = b + sum of h[k] x[t-k]. */
class Linear final : public DSP
{
public:
    Linear (std::vector<float> impulseResponse, float biasToUse, double trainedSampleRate)
        : DSP (trainedSampleRate), taps (std::move (impulseResponse)), bias (biasToUse)
    {
        // Reversed, so the output is a forward dot product over the history buffer.
        std::reverse (taps.begin(), taps.end());
    }

    // With a zeroed history, silence gives the bias from the first sample, so there is nothing to
    // settle.
    int prewarmSamples() const noexcept override { return 0; }

protected:
    void resetState (int maxFrames) override
    {
        // Factory requires at least one tap, so the subtraction cannot wrap. Three taps and blocks
        // of 64 need 66 floats.
        history.assign (taps.size() - 1 + static_cast<std::size_t> (maxFrames), 0.0f);
    }

    void processBlock (const float* input, float* output, int numFrames) noexcept override
    {
        const auto length = static_cast<long> (taps.size());
        float* newest = history.data() + length - 1;
        // The whole block is copied before any output is written, so input and output may be the
        // same buffer.
        std::copy (input, input + numFrames, newest);

        const Eigen::Map<const Eigen::VectorXf> h (taps.data(), length);
        // The window for sample t ends at input t: with three taps it covers history[t] to
        // history[t + 2], oldest first, matching the reversed taps.
        for (int t = 0; t < numFrames; ++t)
            output[t] = bias + h.dot (Eigen::Map<const Eigen::VectorXf> (history.data() + t, length));

        // Keeps the last length - 1 inputs for the next block. The ranges overlap when the block
        // is shorter than that, hence memmove.
        std::memmove (history.data(), history.data() + numFrames,
                      static_cast<std::size_t> (length - 1) * sizeof (float));
    }

private:
    std::vector<float> taps;
    float bias = 0.0f;
    std::vector<float> history; // the last length - 1 inputs, then the current block
};
} // namespace

std::unique_ptr<DSP> Factory (const nlohmann::json& config, const std::vector<float>& weights,
                              double expectedSampleRate)
{
    const std::string where = "Linear config";
    const int length =
        config::readInt (config, "receptive_field", 1, static_cast<int> (limits::maxReceptiveField), where);
    const bool hasBias = config::readBool (config, "bias", where);
    config::requireDefaultInt (config, "in_channels", 1, where);
    config::requireDefaultInt (config, "out_channels", 1, where);

    checkWeightCount ("Linear", static_cast<unsigned long long> (length) + (hasBias ? 1 : 0), weights.size());

    WeightCursor cursor (weights);
    const float* h = cursor.take (static_cast<std::size_t> (length));
    std::vector<float> impulseResponse (h, h + length);
    const float bias = hasBias ? cursor.takeOne() : 0.0f;
    return std::make_unique<Linear> (std::move (impulseResponse), bias, expectedSampleRate);
}
} // namespace nam::linear
