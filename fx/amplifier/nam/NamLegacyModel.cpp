/*
 * Rebuilds a legacy recurrent model, stored as named tensors under "state_dict", as one flat
 * weight list that the LSTM factory can read. The conversion finds the key prefix, counts the
 * layers, infers the sizes from the tensor shapes and appends each layer in turn, then the output
 * head. The order of appending is the contract with nam::lstm::Factory: for each layer the joined
 * weight rows, bias, initial hidden and initial cell, then head weights and head bias. Nothing is
 * returned until every shape has been checked, so a throw leaves no partial result.
 */
#include "fx/amplifier/nam/NamLegacyModel.h"

#include <stdexcept>

namespace nam
{
namespace
{
// Upper bound on the layer count; the search for layers stops here even if higher indices exist.
constexpr int maxLegacyLayers = 16;

// Integers are accepted and converted to float; booleans, strings and null are rejected, so nested
// arrays deeper than expected fail here too.
float tensorValue (const nlohmann::json& value)
{
    if (! value.is_number())
        throw std::runtime_error ("Legacy model tensor contains non-numeric value");
    return value.get<float>();
}

// A missing or non-numeric rate becomes -1, meaning unknown. The range is not tested here, because
// get_dsp checks it before building the model.
double sampleRateOf (const nlohmann::json& model)
{
    const auto found = model.find ("sample_rate");
    return found != model.end() && found->is_number() ? found->get<double>() : -1.0;
}

nlohmann::json metadataOf (const nlohmann::json& model)
{
    const auto found = model.find ("metadata");
    return found != model.end() ? *found : nlohmann::json();
}

// Takes the text before the first dot of a key ending in weight_ih_l0, so "rec.weight_ih_l0" gives
// "rec". The fallback is reached only when no such key exists, and then the layer count stays 0
// and the conversion throws.
std::string layerPrefix (const nlohmann::json& stateDict)
{
    static const std::string suffix = "weight_ih_l0";
    for (const auto& [key, value] : stateDict.items())
        if (key.size() >= suffix.size() && key.compare (key.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            key.find ('.') != std::string::npos)
            return key.substr (0, key.find ('.'));
    return "rec";
}
} // namespace

bool is_legacy_lstm (const nlohmann::json& model)
{
    if (! model.is_object() || ! model.contains ("model_data"))
        return false;
    const auto stateDict = model.find ("state_dict");
    return stateDict != model.end() && stateDict->is_object();
}

const nlohmann::json* find_first_present (const nlohmann::json& object, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (const auto found = object.find (key); found != object.end())
            return &*found;
    return nullptr;
}

std::vector<float> flatten_tensor_1d (const nlohmann::json& tensor)
{
    if (! tensor.is_array())
        throw std::runtime_error ("Legacy model tensor is not an array");

    std::vector<float> values;
    values.reserve (tensor.size());
    for (const auto& value : tensor)
        values.push_back (tensorValue (value));
    return values;
}

// The first element decides the layout: [[1,2],[3,4],[5,6]] gives rows 3, cols 2 and the values 1
// to 6, while [1,2,3] gives rows 3, cols 1. Every later row must match the first in length.
std::vector<float> flatten_tensor_2d (const nlohmann::json& tensor, std::size_t& rows, std::size_t& cols)
{
    if (! tensor.is_array())
        throw std::runtime_error ("Legacy model tensor is not an array");
    if (tensor.empty())
        throw std::runtime_error ("Legacy model tensor is empty");

    rows = tensor.size();
    if (! tensor.front().is_array())
    {
        cols = 1;
        return flatten_tensor_1d (tensor);
    }

    cols = tensor.front().size();
    if (cols == 0)
        throw std::runtime_error ("Legacy model tensor has empty rows");

    std::vector<float> values;
    values.reserve (rows * cols);
    for (const auto& row : tensor)
    {
        if (! row.is_array() || row.size() != cols)
            throw std::runtime_error ("Legacy model tensor is ragged");
        for (const auto& value : row)
            values.push_back (tensorValue (value));
    }
    return values;
}

std::string to_layer_key (const std::string& prefix, const char* base, int index)
{
    return prefix + "." + base + std::to_string (index);
}

dspData convert_legacy_lstm_to_nam_dspdata (const nlohmann::json& model)
{
    // A missing key raises the JSON library's exception here; get_dsp runs the conversion inside
    // withJsonErrors, which turns that into a runtime error.
    const auto& stateDict = model.at ("state_dict");
    if (! stateDict.is_object())
        throw std::runtime_error ("Legacy model state_dict must be an object");

    const std::string prefix = layerPrefix (stateDict);

    const auto* headWeightJson =
        find_first_present (stateDict, { "lin.weight", "linear.weight", "head.weight", "fc.weight", "out.weight" });
    if (headWeightJson == nullptr)
        throw std::runtime_error ("Legacy model missing output head weight (e.g. lin.weight)");
    std::size_t headRows = 0, headCols = 0;
    const auto headWeights = flatten_tensor_2d (*headWeightJson, headRows, headCols);
    const auto* headBiasJson =
        find_first_present (stateDict, { "lin.bias", "linear.bias", "head.bias", "fc.bias", "out.bias" });
    const auto headBias = headBiasJson != nullptr ? flatten_tensor_1d (*headBiasJson) : std::vector<float>();
    const std::size_t outChannels = std::max<std::size_t> (1, headRows);

    int numLayers = 0;
    // Layers must be numbered from 0 without gaps: the first missing index ends the stack.
    while (numLayers < maxLegacyLayers && stateDict.contains (to_layer_key (prefix, "weight_ih_l", numLayers)))
        ++numLayers;
    if (numLayers == 0)
        throw std::runtime_error ("Legacy model missing recurrent weights (weight_ih_l0)");

    std::vector<float> weights;
    std::size_t hidden = 0, inputSize = 0;
    for (int layer = 0; layer < numLayers; ++layer)
    {
        const auto ihKey = to_layer_key (prefix, "weight_ih_l", layer);
        const auto hhKey = to_layer_key (prefix, "weight_hh_l", layer);
        // Both keys are tested first because operator[] on a const JSON object requires the key to
        // exist.
        if (! stateDict.contains (ihKey) || ! stateDict.contains (hhKey))
            throw std::runtime_error ("Legacy model missing recurrent weights for layer " + std::to_string (layer));

        std::size_t ihRows = 0, ihCols = 0, hhRows = 0, hhCols = 0;
        const auto ih = flatten_tensor_2d (stateDict[ihKey], ihRows, ihCols);
        const auto hh = flatten_tensor_2d (stateDict[hhKey], hhRows, hhCols);
        if (ihRows != hhRows)
            throw std::runtime_error ("Legacy recurrent weight row mismatch between w_ih and w_hh");

        if (layer == 0)
        {
            // The four gates are stacked by rows, so w_hh is 4H x H and fixes the hidden size: 12
            // rows and 3 columns give H = 3. A row count that is a multiple of 4 and not empty
            // also guarantees that H is at least 1 for the layers that follow.
            if (hhRows % 4 != 0)
                throw std::runtime_error ("Legacy w_hh has invalid row count");
            hidden = hhRows / 4;
            if (hhCols != hidden)
                throw std::runtime_error ("Legacy w_hh has invalid col count (expected H)");
            inputSize = ihCols;
        }
        else
        {
            if (hidden < 1)
                throw std::runtime_error ("Internal error: hidden_size not inferred");
            if (hhCols != hidden)
                throw std::runtime_error ("Legacy w_hh col count mismatch to inferred hidden_size");
            // A stacked layer is fed the hidden vector of the layer below, so its input width is
            // H.
            if (ihCols != hidden)
                throw std::runtime_error ("Legacy w_ih col count mismatch for stacked layer (expected hidden_size)");
        }
        if (4 * hidden != ihRows)
            throw std::runtime_error ("Legacy w_ih row count mismatch (expected 4*hidden_size)");

        // The target matrix is [w_ih w_hh] in row-major order, so the two are interleaved row by
        // row and not appended whole. With H = 3 and one input, each of the 12 rows gives 1 + 3
        // values, 48 in total.
        for (std::size_t row = 0; row < ihRows; ++row)
        {
            weights.insert (weights.end(), ih.begin() + static_cast<long> (row * ihCols),
                            ih.begin() + static_cast<long> ((row + 1) * ihCols));
            weights.insert (weights.end(), hh.begin() + static_cast<long> (row * hhCols),
                            hh.begin() + static_cast<long> ((row + 1) * hhCols));
        }

        // The target layer has one bias vector, so the two legacy ones are summed. They act on the
        // same gate sums, and an absent one counts as zero.
        std::vector<float> bias (4 * hidden, 0.0f);
        const auto addBias = [&] (const char* base, const char* error)
        {
            const auto key = to_layer_key (prefix, base, layer);
            if (! stateDict.contains (key))
                return;
            const auto values = flatten_tensor_1d (stateDict[key]);
            if (values.size() != bias.size())
                throw std::runtime_error (error);
            for (std::size_t i = 0; i < bias.size(); ++i)
                bias[i] += values[i];
        };
        addBias ("bias_ih_l", "Legacy bias_ih size mismatch");
        addBias ("bias_hh_l", "Legacy bias_hh size mismatch");
        weights.insert (weights.end(), bias.begin(), bias.end());
        weights.insert (weights.end(), 2 * hidden, 0.0f); // initial hidden and cell states
    }

    if (hidden < 1)
        throw std::runtime_error ("Legacy conversion failed to infer hidden_size");
    if (headCols != hidden)
        throw std::runtime_error ("Legacy head weight cols mismatch (expected hidden_size)");
    weights.insert (weights.end(), headWeights.begin(), headWeights.end());
    if (headBiasJson != nullptr)
    {
        if (headBias.size() != outChannels)
            throw std::runtime_error ("Legacy head bias size mismatch");
        weights.insert (weights.end(), headBias.begin(), headBias.end());
    }
    else
    {
        // The factory expects a bias for each output channel, so zeros keep the weight count right
        // when the file has none.
        weights.insert (weights.end(), outChannels, 0.0f);
    }

    dspData data;
    // The architecture name selects the factory in get_dsp. Converted models go straight to that
    // lookup, so this version string is not passed through verify_config_version.
    data.version = "0.6.0";
    data.architecture = "LSTM";
    data.config = { { "num_layers", numLayers },
                    { "input_size", inputSize },
                    { "hidden_size", hidden },
                    { "in_channels", 1 },
                    { "out_channels", outChannels } };
    data.metadata = metadataOf (model);
    data.weights = std::move (weights);
    data.expected_sample_rate = sampleRateOf (model);
    return data;
}
} // namespace nam
