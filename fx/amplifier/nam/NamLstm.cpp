/*
 * Runs a stack of LSTM layers one sample at a time and maps the top hidden vector to one output
 * through a linear head. Factory validates the dimensions, derives the exact weight count with
 * overflow checks, and only then reads the weights in their fixed order. Recurrent state lives
 * inside each layer, carries over between blocks and is set from the stored initial state by
 * resetState, which must run before processBlock because it also sizes the working vectors.
 */
#include "fx/amplifier/nam/NamArchitectures.h"
#include "fx/amplifier/nam/NamConfig.h"
#include "fx/amplifier/nam/NamConvolution.h"

#include <Eigen/Core>

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace nam::lstm
{
namespace
{
/** One LSTM cell: z = W [input; h] + b, gates in the order input, forget, cell, output. */
struct Layer
{
    Eigen::MatrixXf weights; // 4H x (inputs + H)
    Eigen::VectorXf bias;    // 4H
    // Read from the file and kept unchanged, so each reset can restore them.
    Eigen::VectorXf initialHidden, initialCell;
    Eigen::VectorXf inputAndHidden; // [input; h], h being the previous step's
    Eigen::VectorXf cell;
    // Working space for the 4H gate sums, held here so that processing a sample needs no
    // allocation.
    Eigen::VectorXf gates;
};

// For a very negative x the exponential overflows to infinity and the result is 0, as wanted.
float sigmoid (float x) noexcept
{
    return 1.0f / (1.0f + std::exp (-x));
}

class Lstm final : public DSP
{
public:
    Lstm (std::vector<Layer> layersToUse, Eigen::RowVectorXf headWeights, float headBiasToUse, double trainedSampleRate)
        : DSP (trainedSampleRate), layers (std::move (layersToUse)), head (std::move (headWeights)),
          headBias (headBiasToUse)
    {
    }

    int prewarmSamples() const noexcept override
    {
        // Half a second at the rate the model was trained at; one sample when the file does not say.
        const double rate = getExpectedSampleRate();
        // At 48000 Hz this is 24000 samples. prewarm rounds up to whole blocks, so blocks of 512
        // run 47 times, 24064 samples.
        return rate > 0.0 ? static_cast<int> (std::floor (0.5 * rate)) : 1;
    }

protected:
    // The block size is ignored because processing goes sample by sample and no buffer depends on
    // it.
    void resetState (int) override
    {
        for (auto& layer : layers)
        {
            const auto hidden = layer.initialHidden.size();
            // setZero also resizes, so the vector has its full length before the tail is filled.
            layer.inputAndHidden.setZero (layer.weights.cols());
            layer.inputAndHidden.tail (hidden) = layer.initialHidden;
            layer.cell = layer.initialCell;
            layer.gates.setZero (layer.weights.rows());
        }
    }

    void processBlock (const float* input, float* output, int numFrames) noexcept override
    {
        for (int t = 0; t < numFrames; ++t)
        {
            float value = input[t];
            const Eigen::VectorXf* previousHidden = nullptr;
            for (auto& layer : layers)
            {
                const auto hidden = layer.cell.size();
                const auto inputs = layer.inputAndHidden.size() - hidden;
                // The first layer takes the sample itself. A higher layer takes the hidden vector
                // that the layer below has just computed for this same time step, so the layers
                // must run in order.
                if (previousHidden == nullptr)
                    layer.inputAndHidden[0] = value;
                else
                    layer.inputAndHidden.head (inputs) = previousHidden->tail (inputs);

                // noalias writes the product straight into gates without a temporary, which would
                // allocate; it is valid because gates is not an operand.
                layer.gates.noalias() = layer.weights * layer.inputAndHidden;
                layer.gates += layer.bias;

                // With H = 3 the input gate is z[0..2], forget z[3..5], cell candidate z[6..8] and
                // output z[9..11].
                const float* z = layer.gates.data();
                for (Eigen::Index k = 0; k < hidden; ++k)
                    layer.cell[k] =
                        sigmoid (z[hidden + k]) * layer.cell[k] + sigmoid (z[k]) * std::tanh (z[2 * hidden + k]);
                // The hidden values use the updated cell, so this loop must follow the one above.
                // Overwriting the previous hidden vector is fine now that the gate sums are done.
                for (Eigen::Index k = 0; k < hidden; ++k)
                    layer.inputAndHidden[inputs + k] = sigmoid (z[3 * hidden + k]) * std::tanh (layer.cell[k]);

                previousHidden = &layer.inputAndHidden;
            }

            // With no layers the output is the head bias alone.
            output[t] = headBias + (previousHidden != nullptr ? head.dot (previousHidden->tail (head.size())) : 0.0f);
        }
    }

private:
    std::vector<Layer> layers;
    Eigen::RowVectorXf head;
    float headBias = 0.0f;
};

// A missing or null entry gives 1 when optional and throws otherwise. Only JSON integers pass, so
// 1.0 is rejected.
std::int64_t readDimension (const nlohmann::json& config, const char* key, bool optional)
{
    const auto found = config.find (key);
    if (found == config.end() || found->is_null())
    {
        if (optional)
            return 1;
        throw std::runtime_error (std::string ("LSTM config is missing '") + key + "'");
    }
    if (! found->is_number_integer())
        throw std::runtime_error (std::string ("LSTM config '") + key + "' must be an integer");
    // Clamped so that a huge unsigned value stays huge instead of turning negative in the signed
    // conversion.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t> (INT64_MAX))
        return INT64_MAX;
    return found->get<std::int64_t>();
}

/** a * b + c in 64 bits, or an overflow error. */
std::uint64_t multiplyAdd (std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    std::uint64_t product = 0, sum = 0;
    if (__builtin_mul_overflow (a, b, &product) || __builtin_add_overflow (product, c, &sum))
        throw std::runtime_error ("LSTM weight count overflow");
    return sum;
}
} // namespace

std::unique_ptr<DSP> Factory (const nlohmann::json& config, const std::vector<float>& weights,
                              double expectedSampleRate)
{
    if (! config.is_object())
        throw std::runtime_error ("LSTM config is not an object");

    const auto numLayers = readDimension (config, "num_layers", false);
    const auto inputSize = readDimension (config, "input_size", false);
    const auto hiddenSize = readDimension (config, "hidden_size", false);
    const auto inChannels = readDimension (config, "in_channels", true);
    const auto outChannels = readDimension (config, "out_channels", true);

    // Zero layers are allowed; such a file holds only the head weights.
    if (numLayers < 0 || inputSize < 1 || hiddenSize < 1 || inChannels < 1 || outChannels < 1 || inChannels > inputSize)
        throw std::runtime_error ("Invalid LSTM dimensions");

    const auto h = static_cast<std::uint64_t> (hiddenSize);
    const auto i = static_cast<std::uint64_t> (inputSize);
    const auto o = static_cast<std::uint64_t> (outChannels);
    std::uint64_t expected = 0;
    if (numLayers > 0)
    {
        // Keeps 4H within a 32-bit int (4 * 536870911 = 2147483644) and inputs + H as well. The
        // hidden size is tested first, so the subtraction stays positive.
        if (hiddenSize > 536870911 || inputSize > 2147483647 - hiddenSize)
            throw std::runtime_error ("LSTM dimensions exceed supported arithmetic");

        // The 6H covers the bias (4H) and the initial hidden and cell vectors (H each). With H = 3
        // and one input the first layer needs 12 * 4 + 18 = 66 values.
        expected = multiplyAdd (4 * h, i + h, 6 * h);
        // Higher layers have H inputs, so their matrix is 4H x 2H: 72 + 18 = 90 values for H = 3.
        const auto stacked = multiplyAdd (8 * h, h, 6 * h);
        expected = multiplyAdd (static_cast<std::uint64_t> (numLayers - 1), stacked, expected);
    }
    // The head adds H weights and a bias per output, giving 70 values for one layer of 3 and 160
    // for two.
    expected = multiplyAdd (h + 1, o, expected);
    if (expected != weights.size())
        throw std::runtime_error ("LSTM weight count does not match its dimensions (expected " +
                                  std::to_string (expected) + ", file has " + std::to_string (weights.size()) + ")");

    // Past the count check the sizes are bounded by the file; what remains is what a mono model is.
    if (inputSize != 1 || inChannels != 1 || outChannels != 1)
        throw std::runtime_error ("LSTM models with more than one input or output channel are not supported");

    const auto hidden = static_cast<int> (hiddenSize);
    WeightCursor cursor (weights);
    std::vector<Layer> layers (static_cast<std::size_t> (numLayers));
    for (std::size_t l = 0; l < layers.size(); ++l)
    {
        auto& layer = layers[l];
        const int inputs = l == 0 ? 1 : hidden;
        // The file stores rows one after another while Eigen matrices are column-major by default,
        // so a plain copy would scramble the matrix.
        layer.weights = readRowMajor (cursor.take (static_cast<std::size_t> (4 * hidden * (inputs + hidden))),
                                      4 * hidden, inputs + hidden);
        layer.bias = Eigen::Map<const Eigen::VectorXf> (cursor.take (4 * h), 4 * hidden);
        layer.initialHidden = Eigen::Map<const Eigen::VectorXf> (cursor.take (h), hidden);
        layer.initialCell = Eigen::Map<const Eigen::VectorXf> (cursor.take (h), hidden);
    }
    const Eigen::RowVectorXf head = Eigen::Map<const Eigen::RowVectorXf> (cursor.take (h), hidden);
    const float headBias = cursor.takeOne();
    return std::make_unique<Lstm> (std::move (layers), head, headBias, expectedSampleRate);
}
} // namespace nam::lstm
