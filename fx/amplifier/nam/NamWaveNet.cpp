#include "fx/amplifier/nam/NamActivation.h"
#include "fx/amplifier/nam/NamArchitectures.h"
#include "fx/amplifier/nam/NamConfig.h"
#include "fx/amplifier/nam/NamConvolution.h"

#include <algorithm>
#include <stdexcept>

namespace nam::wavenet
{
namespace
{
/** The shape of one layer array, as read and checked from its config object. */
struct ArrayShape
{
    int inputSize = 1;
    int conditionSize = 1;
    int channels = 1;
    int kernelSize = 1;
    std::vector<int> dilations;
    Activation activation;
    bool gated = false;
    int headSize = 1;
    bool headBias = false;
};

struct Layer
{
    DilatedConv conv;         // C -> G
    Eigen::VectorXf mixin;    // G x 1: the raw input's contribution
    Eigen::MatrixXf layer1x1; // C x C
    Eigen::VectorXf layer1x1Bias;
    CausalHistory input; // this layer's residual input
};

struct LayerArray
{
    ArrayShape shape;
    Eigen::MatrixXf rechannel; // C x inputSize
    std::vector<Layer> layers;
    Eigen::MatrixXf headRechannel; // headSize x C
    Eigen::VectorXf headBias;      // headSize, zeros without a bias
    Eigen::MatrixXf z, skip, residual, head;
};

/** The standard WaveNet: layer arrays of gated or plain dilated convolutions with residual and skip
    paths, every layer also fed the raw input. */
class WaveNet final : public DSP
{
public:
    WaveNet (std::vector<LayerArray> arraysToUse, float headScaleToUse, int receptiveFieldToUse,
             double trainedSampleRate)
        : DSP (trainedSampleRate), arrays (std::move (arraysToUse)), headScale (headScaleToUse),
          receptiveField (receptiveFieldToUse)
    {
    }

    int prewarmSamples() const noexcept override { return receptiveField; }

protected:
    void resetState (int maxFrames) override
    {
        condition.setZero (1, maxFrames);
        for (auto& array : arrays)
        {
            const auto& shape = array.shape;
            const int gateRows = shape.gated ? 2 * shape.channels : shape.channels;
            for (auto& layer : array.layers)
                layer.input.prepare (shape.channels, layer.conv.lookback(), maxFrames);
            array.z.setZero (gateRows, maxFrames);
            array.skip.setZero (shape.channels, maxFrames);
            array.residual.setZero (shape.channels, maxFrames);
            array.head.setZero (shape.headSize, maxFrames);
        }
    }

    void processBlock (const float* input, float* output, int numFrames) noexcept override
    {
        const int n = numFrames;
        auto x = condition.leftCols (n);
        x.row (0) = Eigen::Map<const Eigen::RowVectorXf> (input, n);

        for (std::size_t a = 0; a < arrays.size(); ++a)
        {
            auto& array = arrays[a];
            const int channels = array.shape.channels;
            auto skip = array.skip.leftCols (n);

            if (a == 0)
            {
                array.layers.front().input.nextBlock (n).noalias() = array.rechannel * x;
                skip.setZero();
            }
            else
            {
                array.layers.front().input.nextBlock (n).noalias() =
                    array.rechannel * arrays[a - 1].residual.leftCols (n);
                skip = arrays[a - 1].head.leftCols (n);
            }

            for (std::size_t l = 0; l < array.layers.size(); ++l)
            {
                auto& layer = array.layers[l];
                auto z = array.z.leftCols (n);
                layer.conv.apply (layer.input, z, n);
                z.noalias() += layer.mixin * x;

                auto activated = z.topRows (channels);
                if (array.shape.gated)
                {
                    // Rows are contiguous per column, so activate both halves column by column.
                    for (int t = 0; t < n; ++t)
                    {
                        float* column = z.col (t).data();
                        array.shape.activation.apply (column, channels);
                        applySigmoid (column + channels, channels);
                        for (int c = 0; c < channels; ++c)
                            column[c] *= column[channels + c];
                    }
                }
                else
                {
                    array.shape.activation.apply (z.data(), static_cast<long> (channels) * n);
                }

                skip += activated;

                const auto current = layer.input.delayed (0, n);
                auto next = l + 1 < array.layers.size() ? array.layers[l + 1].input.nextBlock (n)
                                                        : array.residual.middleCols (0, n);
                next = current;
                next.noalias() += layer.layer1x1 * activated;
                next.colwise() += layer.layer1x1Bias;
                layer.input.advance (n);
            }

            auto head = array.head.leftCols (n);
            head.noalias() = array.headRechannel * skip;
            head.colwise() += array.headBias;
        }

        Eigen::Map<Eigen::RowVectorXf> (output, n) = headScale * arrays.back().head.row (0).head (n);
    }

private:
    std::vector<LayerArray> arrays;
    float headScale = 1.0f;
    int receptiveField = 1;
    Eigen::MatrixXf condition; // 1 x block: the raw input every layer mixes in
};

bool isNullOrAbsent (const nlohmann::json& object, const char* key)
{
    const auto found = object.find (key);
    return found == object.end() || found->is_null();
}

[[noreturn]] void unsupported (const std::string& where, const std::string& what)
{
    throw std::runtime_error ("Unsupported WaveNet extension in " + where + ": " + what);
}

/** A value given either once or as an array of per-layer entries; the standard form has one value for
    every layer, so an array must repeat the same entry. */
const nlohmann::json& uniformEntry (const nlohmann::json& value, const std::string& where, const char* key)
{
    if (! value.is_array())
        return value;
    if (value.empty())
        throw std::runtime_error (where + " '" + key + "' is an empty array");
    for (const auto& entry : value)
        if (entry != value.front())
            unsupported (where, std::string ("per-layer '") + key + "'");
    return value.front();
}

bool isInactiveBlock (const nlohmann::json& value)
{
    if (value.is_null() || (value.is_boolean() && ! value.get<bool>()))
        return true;
    if (value.is_object())
    {
        const auto active = value.find ("active");
        return active != value.end() && active->is_boolean() && ! active->get<bool>();
    }
    return false;
}

ArrayShape readArrayShape (const nlohmann::json& object, const std::string& where)
{
    if (! object.is_object())
        throw std::runtime_error (where + " is not an object");

    ArrayShape shape;
    shape.inputSize = config::readInt (object, "input_size", 1, limits::maxChannels, where);
    shape.conditionSize = config::readInt (object, "condition_size", 1, limits::maxChannels, where);
    shape.channels = config::readInt (object, "channels", 1, limits::maxChannels, where);
    shape.dilations = config::readIntArray (object, "dilations", 1, limits::maxDilation,
                                            static_cast<std::size_t> (limits::maxLayersPerArray), where);

    const bool hasKernelSizes = ! isNullOrAbsent (object, "kernel_sizes");
    if (hasKernelSizes && object.contains ("kernel_size"))
        throw std::runtime_error (where + " gives both 'kernel_size' and 'kernel_sizes'");
    if (hasKernelSizes)
    {
        const auto sizes = config::readIntArray (object, "kernel_sizes", 1, limits::maxKernelSize,
                                                 static_cast<std::size_t> (limits::maxLayersPerArray), where);
        if (std::adjacent_find (sizes.begin(), sizes.end(), std::not_equal_to<>()) != sizes.end())
            unsupported (where, "per-layer kernel sizes");
        shape.kernelSize = sizes.front();
    }
    else
    {
        shape.kernelSize = config::readInt (object, "kernel_size", 1, limits::maxKernelSize, where);
    }

    shape.activation = Activation::fromConfig (
        uniformEntry (config::require (object, "activation", where), where, "activation"), where);

    if (const auto gated = object.find ("gated"); gated != object.end() && ! gated->is_null())
    {
        if (! gated->is_boolean())
            throw std::runtime_error (where + " 'gated' must be true or false");
        shape.gated = gated->get<bool>();
    }
    if (! isNullOrAbsent (object, "gating_mode"))
    {
        const auto& mode = uniformEntry (object["gating_mode"], where, "gating_mode");
        if (mode == "gated")
            shape.gated = true;
        else if (mode == "none")
            shape.gated = false;
        else
            unsupported (where, "gating mode " + mode.dump());
    }
    if (! isNullOrAbsent (object, "secondary_activation") &&
        uniformEntry (object["secondary_activation"], where, "secondary_activation") != "Sigmoid")
        unsupported (where, "a secondary activation other than Sigmoid");

    if (! isNullOrAbsent (object, "bottleneck") &&
        config::readInt (object, "bottleneck", 1, limits::maxChannels, where) != shape.channels)
        unsupported (where, "a bottleneck other than the channel count");
    config::requireDefaultInt (object, "groups_input", 1, where);
    config::requireDefaultInt (object, "groups_input_mixin", 1, where);

    if (const auto layer1x1 = object.find ("layer1x1"); layer1x1 != object.end() && ! layer1x1->is_null())
    {
        if (! layer1x1->is_object() || isInactiveBlock (*layer1x1))
            unsupported (where, "an inactive layer 1x1");
        config::requireDefaultInt (*layer1x1, "groups", 1, where + " layer1x1");
    }
    if (const auto head1x1 = object.find ("head1x1"); head1x1 != object.end() && ! isInactiveBlock (*head1x1))
        unsupported (where, "a head 1x1");
    for (const auto& [key, value] : object.items())
        if (key.size() > 5 && key.compare (key.size() - 5, 5, "_film") == 0 && ! isInactiveBlock (value))
            unsupported (where, "FiLM block '" + key + "'");
    if (! isNullOrAbsent (object, "slimmable"))
        unsupported (where, "slimmable channels");

    if (const auto head = object.find ("head"); head != object.end() && ! head->is_null())
    {
        // The newer spelling of the head projection; only its 1x1 form is the standard one.
        if (config::readOptionalInt (*head, "kernel_size", 1, 1, limits::maxKernelSize, where + " head") != 1 ||
            config::readOptionalInt (*head, "head_dilation", 1, 1, limits::maxDilation, where + " head") != 1)
            unsupported (where, "a convolutional head");
        shape.headSize = config::readInt (*head, "out_channels", 1, limits::maxChannels, where + " head");
        shape.headBias = config::readBool (*head, "bias", where + " head");
    }
    else
    {
        shape.headSize = config::readInt (object, "head_size", 1, limits::maxChannels, where);
        shape.headBias = config::readBool (object, "head_bias", where);
    }
    return shape;
}
} // namespace

std::unique_ptr<DSP> Factory (const nlohmann::json& config, const std::vector<float>& weights,
                              double expectedSampleRate)
{
    const std::string where = "WaveNet config";
    if (! config.is_object())
        throw std::runtime_error (where + " is not an object");
    if (! isNullOrAbsent (config, "head"))
        unsupported (where, "a post-stack head");
    if (! isNullOrAbsent (config, "condition_dsp"))
        unsupported (where, "a conditioning model");
    if (! isNullOrAbsent (config, "slimmable"))
        unsupported (where, "slimmable channels");
    config::requireDefaultInt (config, "in_channels", 1, where);
    if (! config::require (config, "head_scale", where).is_number())
        throw std::runtime_error (where + " 'head_scale' must be a number");

    const auto& layersJson = config::require (config, "layers", where);
    if (! layersJson.is_array() || layersJson.empty())
        throw std::runtime_error (where + " 'layers' must be a non-empty array");
    if (layersJson.size() > static_cast<std::size_t> (limits::maxLayerArrays))
        throw std::runtime_error (where + " has too many layer arrays");

    std::vector<ArrayShape> shapes;
    unsigned long long expected = 1; // the head scale
    long long receptiveField = 1;
    long long historyFloats = 0;
    for (std::size_t a = 0; a < layersJson.size(); ++a)
    {
        const std::string arrayWhere = where + " layer array " + std::to_string (a);
        auto shape = readArrayShape (layersJson[a], arrayWhere);

        // The wiring between arrays; a mismatch with a consistent weight count would multiply
        // matrices of different shapes.
        const int expectedInput = a == 0 ? 1 : shapes.back().channels;
        if (shape.inputSize != expectedInput)
            throw std::runtime_error (arrayWhere + " 'input_size' must be " + std::to_string (expectedInput));
        if (shape.conditionSize != 1)
            throw std::runtime_error (arrayWhere + " 'condition_size' must be 1");
        if (a > 0 && shapes.back().headSize != shape.channels)
            throw std::runtime_error (arrayWhere + " 'channels' must equal the previous array's 'head_size'");
        if (a + 1 == layersJson.size() && shape.headSize != 1)
            throw std::runtime_error (arrayWhere + " 'head_size' must be 1 in the last array");

        const unsigned long long c = static_cast<unsigned long long> (shape.channels);
        const unsigned long long g = shape.gated ? 2 * c : c;
        const unsigned long long k = static_cast<unsigned long long> (shape.kernelSize);
        expected += c * static_cast<unsigned long long> (shape.inputSize);
        expected += shape.dilations.size() * (g * c * k + g + g + c * c + c);
        expected += static_cast<unsigned long long> (shape.headSize) * c +
                    (shape.headBias ? static_cast<unsigned long long> (shape.headSize) : 0ull);

        for (const int d : shape.dilations)
        {
            const long long lookback = static_cast<long long> (shape.kernelSize - 1) * d;
            receptiveField += lookback;
            historyFloats += static_cast<long long> (shape.channels) * 2 * lookback;
        }
        if (receptiveField > limits::maxReceptiveField || historyFloats > (1LL << 24))
            throw std::runtime_error (where + " asks for a receptive field beyond what a model can use");
        shapes.push_back (std::move (shape));
    }
    checkWeightCount ("WaveNet", expected, weights.size());

    WeightCursor cursor (weights);
    std::vector<LayerArray> arrays (shapes.size());
    for (std::size_t a = 0; a < shapes.size(); ++a)
    {
        auto& array = arrays[a];
        array.shape = shapes[a];
        const int c = array.shape.channels;
        const int g = array.shape.gated ? 2 * c : c;
        const int k = array.shape.kernelSize;
        array.rechannel =
            readRowMajor (cursor.take (static_cast<std::size_t> (c * array.shape.inputSize)), c, array.shape.inputSize);
        array.layers.resize (array.shape.dilations.size());
        for (std::size_t l = 0; l < array.layers.size(); ++l)
        {
            auto& layer = array.layers[l];
            const float* convWeights = cursor.take (static_cast<std::size_t> (g * c * k));
            layer.conv.load (convWeights, cursor.take (static_cast<std::size_t> (g)), c, g, k,
                             array.shape.dilations[l]);
            layer.mixin = Eigen::Map<const Eigen::VectorXf> (cursor.take (static_cast<std::size_t> (g)), g);
            layer.layer1x1 = readRowMajor (cursor.take (static_cast<std::size_t> (c * c)), c, c);
            layer.layer1x1Bias = Eigen::Map<const Eigen::VectorXf> (cursor.take (static_cast<std::size_t> (c)), c);
        }
        const int headSize = array.shape.headSize;
        array.headRechannel = readRowMajor (cursor.take (static_cast<std::size_t> (headSize * c)), headSize, c);
        array.headBias = array.shape.headBias ? Eigen::VectorXf (Eigen::Map<const Eigen::VectorXf> (
                                                    cursor.take (static_cast<std::size_t> (headSize)), headSize))
                                              : Eigen::VectorXf::Zero (headSize);
    }
    // The scale actually applied is the last weight; the config's head_scale is only informative.
    const float headScale = cursor.takeOne();
    return std::make_unique<WaveNet> (std::move (arrays), headScale, static_cast<int> (receptiveField),
                                      expectedSampleRate);
}
} // namespace nam::wavenet
