#include "fx/amplifier/nam/NamActivation.h"
#include "fx/amplifier/nam/NamArchitectures.h"
#include "fx/amplifier/nam/NamConfig.h"
#include "fx/amplifier/nam/NamConvolution.h"

#include <cmath>

namespace nam::convnet
{
namespace
{
/** One block: a kernel-2 dilated convolution, batch normalisation folded to scale and shift, activation. */
struct Block
{
    DilatedConv conv;
    bool hasBatchNorm = false;
    Eigen::VectorXf scale, shift;
    CausalHistory input;
};

/** A stack of dilated convolution blocks followed by a 1 x C head. */
class ConvNet final : public DSP
{
public:
    ConvNet (std::vector<Block> blocksToUse, Activation activationToUse, Eigen::RowVectorXf headWeights,
             float headBiasToUse, int prewarmLengthToUse, double trainedSampleRate)
        : DSP (trainedSampleRate), blocks (std::move (blocksToUse)), activation (activationToUse),
          head (std::move (headWeights)), headBias (headBiasToUse), prewarmLength (prewarmLengthToUse)
    {
    }

    int prewarmSamples() const noexcept override { return prewarmLength; }

protected:
    void resetState (int maxFrames) override
    {
        const auto channels = static_cast<int> (head.size());
        for (std::size_t j = 0; j < blocks.size(); ++j)
            blocks[j].input.prepare (j == 0 ? 1 : channels, blocks[j].conv.lookback(), maxFrames);
        output.setZero (channels, maxFrames);
    }

    void processBlock (const float* input, float* out, int numFrames) noexcept override
    {
        blocks.front().input.nextBlock (numFrames).row (0) = Eigen::Map<const Eigen::RowVectorXf> (input, numFrames);

        for (std::size_t j = 0; j < blocks.size(); ++j)
        {
            auto& block = blocks[j];
            auto p = output.leftCols (numFrames);
            block.conv.apply (block.input, p, numFrames);
            if (block.hasBatchNorm)
            {
                p.array().colwise() *= block.scale.array();
                p.colwise() += block.shift;
            }
            activation.apply (p.data(), static_cast<long> (p.size()));
            block.input.advance (numFrames);

            if (j + 1 < blocks.size())
                blocks[j + 1].input.nextBlock (numFrames) = p;
        }

        Eigen::Map<Eigen::RowVectorXf> (out, numFrames).noalias() = head * output.leftCols (numFrames);
        Eigen::Map<Eigen::RowVectorXf> (out, numFrames).array() += headBias;
    }

private:
    std::vector<Block> blocks;
    Activation activation;
    Eigen::RowVectorXf head;
    float headBias = 0.0f;
    int prewarmLength = 0;
    Eigen::MatrixXf output; // channels x block: the current block's activations
};
} // namespace

std::unique_ptr<DSP> Factory (const nlohmann::json& config, const std::vector<float>& weights,
                              double expectedSampleRate)
{
    const std::string where = "ConvNet config";
    const int channels = config::readInt (config, "channels", 1, limits::maxChannels, where);
    const auto dilations = config::readIntArray (config, "dilations", 1, limits::maxDilation,
                                                 static_cast<std::size_t> (limits::maxConvNetBlocks), where);
    const bool batchNorm = config::readBool (config, "batchnorm", where);
    const auto activation = Activation::fromConfig (config::require (config, "activation", where), where);
    config::requireDefaultInt (config, "groups", 1, where);
    config::requireDefaultInt (config, "in_channels", 1, where);
    config::requireDefaultInt (config, "out_channels", 1, where);

    const auto c = static_cast<unsigned long long> (channels);
    unsigned long long expected = c + 1;
    long long receptiveField = 1;
    for (std::size_t j = 0; j < dilations.size(); ++j)
    {
        expected += 2 * c * (j == 0 ? 1 : c) + (batchNorm ? 4 * c + 1 : c);
        receptiveField += dilations[j];
    }
    if (receptiveField > limits::maxReceptiveField)
        throw std::runtime_error ("ConvNet receptive field is too long");
    checkWeightCount ("ConvNet", expected, weights.size());

    WeightCursor cursor (weights);
    std::vector<Block> blocks (dilations.size());
    for (std::size_t j = 0; j < dilations.size(); ++j)
    {
        auto& block = blocks[j];
        const int inChannels = j == 0 ? 1 : channels;
        const float* w = cursor.take (static_cast<std::size_t> (2 * channels * inChannels));
        block.hasBatchNorm = batchNorm;
        if (! batchNorm)
        {
            block.conv.load (w, cursor.take (static_cast<std::size_t> (channels)), inChannels, channels, 2,
                             dilations[j]);
            continue;
        }

        block.conv.load (w, nullptr, inChannels, channels, 2, dilations[j]);
        const float* mean = cursor.take (c);
        const float* variance = cursor.take (c);
        const float* gamma = cursor.take (c);
        const float* beta = cursor.take (c);
        const float eps = cursor.takeOne();
        block.scale.resize (channels);
        block.shift.resize (channels);
        for (int o = 0; o < channels; ++o)
        {
            block.scale[o] = gamma[o] / std::sqrt (eps + variance[o]);
            block.shift[o] = beta[o] - block.scale[o] * mean[o];
        }
        if (! block.scale.allFinite() || ! block.shift.allFinite())
            throw std::runtime_error ("ConvNet batch normalisation has a non-positive variance");
    }

    const Eigen::RowVectorXf head = Eigen::Map<const Eigen::RowVectorXf> (cursor.take (c), channels);
    const float headBias = cursor.takeOne();
    return std::make_unique<ConvNet> (std::move (blocks), activation, head, headBias, static_cast<int> (receptiveField),
                                      expectedSampleRate);
}
} // namespace nam::convnet
