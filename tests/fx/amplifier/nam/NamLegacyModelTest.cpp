#include "fx/amplifier/nam/NamLegacyModel.h"
#include "fx/amplifier/nam/NamModelReader.h"

#include "tests/support/TestCaseName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace nam
{
namespace
{
using nlohmann::json;
using ::testing::HasSubstr;

/** A rows x cols tensor whose values encode their position (tag + row + col / 100), so a test can tell
    where each value went. */
json tensor2d (int rows, int cols, double tag)
{
    json t = json::array();
    for (int r = 0; r < rows; ++r)
    {
        json row = json::array();
        for (int c = 0; c < cols; ++c)
            row.push_back (tag + r + c / 100.0);
        t.push_back (row);
    }
    return t;
}

json tensor1d (int size, double value)
{
    return json (std::vector<double> (static_cast<std::size_t> (size), value));
}

/** A legacy file: `layers` stacked layers of hidden size `hidden`, input 1, a one-output head. */
json legacyModel (int hidden = 16, int layers = 1, bool biases = true, const std::string& prefix = "rec")
{
    json stateDict = json::object();
    for (int l = 0; l < layers; ++l)
    {
        const auto n = std::to_string (l);
        stateDict[prefix + ".weight_ih_l" + n] = tensor2d (4 * hidden, l == 0 ? 1 : hidden, 1000.0);
        stateDict[prefix + ".weight_hh_l" + n] = tensor2d (4 * hidden, hidden, 2000.0);
        if (biases)
        {
            stateDict[prefix + ".bias_ih_l" + n] = tensor1d (4 * hidden, 0.25);
            stateDict[prefix + ".bias_hh_l" + n] = tensor1d (4 * hidden, 0.5);
        }
    }
    stateDict["lin.weight"] = tensor2d (1, hidden, 3000.0);
    if (biases)
        stateDict["lin.bias"] = tensor1d (1, 0.125);
    return { { "model_data", { { "name", "legacy" } } }, { "state_dict", stateDict }, { "sample_rate", 44100 } };
}

TEST (NamLegacyModel, ConvertsTheOneLayerExampleToTheStandardLayout)
{
    const auto data = convert_legacy_lstm_to_nam_dspdata (legacyModel());
    EXPECT_EQ (data.version, "0.6.0");
    EXPECT_EQ (data.architecture, "LSTM");
    EXPECT_EQ (data.config, (json{ { "num_layers", 1 },
                                   { "input_size", 1 },
                                   { "hidden_size", 16 },
                                   { "in_channels", 1 },
                                   { "out_channels", 1 } }));
    EXPECT_EQ (data.expected_sample_rate, 44100.0);
    ASSERT_EQ (data.weights.size(), 1201u); // 64 x 17 + 64 + 16 + 16 + 16 + 1

    // Row r: the input-to-hidden value, then the 16 hidden-to-hidden values of the same row.
    EXPECT_FLOAT_EQ (data.weights[0], 1000.0f);
    EXPECT_FLOAT_EQ (data.weights[1], 2000.0f);
    EXPECT_FLOAT_EQ (data.weights[16], 2000.15f);
    EXPECT_FLOAT_EQ (data.weights[17], 1001.0f);
    EXPECT_FLOAT_EQ (data.weights[17 * 63 + 1], 2063.0f);
    // Then the summed biases, the zero initial states and the head.
    EXPECT_FLOAT_EQ (data.weights[64 * 17], 0.75f);
    EXPECT_FLOAT_EQ (data.weights[64 * 17 + 63], 0.75f);
    for (std::size_t i = 64 * 17 + 64; i < 64 * 17 + 64 + 32; ++i)
        EXPECT_EQ (data.weights[i], 0.0f);
    EXPECT_FLOAT_EQ (data.weights[1200 - 16], 3000.0f);
    EXPECT_FLOAT_EQ (data.weights[1200], 0.125f);

    dspData built;
    EXPECT_NE (get_dsp (legacyModel(), built), nullptr);
    EXPECT_EQ (built.weights.size(), 1201u);
}

TEST (NamLegacyModel, MissingBiasesBecomeZeros)
{
    const auto data = convert_legacy_lstm_to_nam_dspdata (legacyModel (4, 1, false));
    ASSERT_EQ (data.weights.size(), 16u * 5 + 16 + 8 + 4 + 1);
    for (std::size_t i = 16 * 5; i < 16 * 5 + 16; ++i)
        EXPECT_EQ (data.weights[i], 0.0f);
    EXPECT_EQ (data.weights.back(), 0.0f);
}

TEST (NamLegacyModel, StacksAtMostSixteenLayers)
{
    const auto data = convert_legacy_lstm_to_nam_dspdata (legacyModel (2, 17));
    EXPECT_EQ (data.config["num_layers"], 16);
    dspData built;
    EXPECT_NE (get_dsp (legacyModel (2, 17), built), nullptr);
}

TEST (NamLegacyModel, AStateDictArrayIsNotLegacy)
{
    json model = { { "model_data", 1 }, { "state_dict", json::array() } };
    EXPECT_FALSE (is_legacy_lstm (model));
    dspData data;
    try
    {
        get_dsp (model, data);
        ADD_FAILURE() << "loaded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_THAT (e.what(), HasSubstr ("'version'"));
    }
}

json with (json model, const std::function<void (json&)>& change)
{
    change (model);
    return model;
}

struct LegacyErrorCase
{
    const char* name;
    std::function<json()> make;
    const char* error;
};

const LegacyErrorCase legacyErrorCases[]{
    { "nested prefix", [] { return legacyModel (16, 1, true, "lstm.rnn"); },
      "Legacy model missing recurrent weights (weight_ih_l0)" },
    { "no head", [] { return with (legacyModel(), [] (json& m) { m["state_dict"].erase ("lin.weight"); }); },
      "Legacy model missing output head weight (e.g. lin.weight)" },
    { "hidden weights of layer 1 missing",
      [] { return with (legacyModel (2, 2), [] (json& m) { m["state_dict"].erase ("rec.weight_hh_l1"); }); },
      "Legacy model missing recurrent weights for layer 1" },
    { "row mismatch",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["rec.weight_ih_l0"] = tensor2d (60, 1, 0); }); },
      "Legacy recurrent weight row mismatch between w_ih and w_hh" },
    { "rows not four gates",
      []
      {
          return with (legacyModel(),
                       [] (json& m)
                       {
                           m["state_dict"]["rec.weight_ih_l0"] = tensor2d (6, 1, 0);
                           m["state_dict"]["rec.weight_hh_l0"] = tensor2d (6, 1, 0);
                       });
      },
      "Legacy w_hh has invalid row count" },
    { "hidden columns not H",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["rec.weight_hh_l0"] = tensor2d (64, 15, 0); }); },
      "Legacy w_hh has invalid col count (expected H)" },
    { "stacked hidden columns",
      []
      { return with (legacyModel (2, 2), [] (json& m) { m["state_dict"]["rec.weight_hh_l1"] = tensor2d (8, 3, 0); }); },
      "Legacy w_hh col count mismatch to inferred hidden_size" },
    { "stacked input columns",
      []
      { return with (legacyModel (2, 2), [] (json& m) { m["state_dict"]["rec.weight_ih_l1"] = tensor2d (8, 1, 0); }); },
      "Legacy w_ih col count mismatch for stacked layer (expected hidden_size)" },
    { "stacked rows",
      []
      {
          return with (legacyModel (2, 2),
                       [] (json& m)
                       {
                           m["state_dict"]["rec.weight_ih_l1"] = tensor2d (4, 2, 0);
                           m["state_dict"]["rec.weight_hh_l1"] = tensor2d (4, 2, 0);
                       });
      },
      "Legacy w_ih row count mismatch (expected 4*hidden_size)" },
    { "input bias size",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["rec.bias_ih_l0"] = tensor1d (63, 0); }); },
      "Legacy bias_ih size mismatch" },
    { "hidden bias size",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["rec.bias_hh_l0"] = tensor1d (65, 0); }); },
      "Legacy bias_hh size mismatch" },
    { "head columns",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["lin.weight"] = tensor2d (1, 8, 0); }); },
      "Legacy head weight cols mismatch (expected hidden_size)" },
    { "head bias size",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["lin.bias"] = tensor1d (2, 0); }); },
      "Legacy head bias size mismatch" },
    { "tensor not an array", [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["lin.weight"] = 3; }); },
      "Legacy model tensor is not an array" },
    { "tensor empty",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["lin.weight"] = json::array(); }); },
      "Legacy model tensor is empty" },
    { "tensor with empty rows",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["lin.weight"] = { json::array() }; }); },
      "Legacy model tensor has empty rows" },
    { "ragged tensor",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["rec.weight_hh_l0"][3].erase (0); }); },
      "Legacy model tensor is ragged" },
    { "text in a tensor",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["rec.weight_hh_l0"][3][0] = "x"; }); },
      "Legacy model tensor contains non-numeric value" },
    { "text in a bias",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["lin.bias"] = { nullptr }; }); },
      "Legacy model tensor contains non-numeric value" },
    { "two inputs",
      [] { return with (legacyModel(), [] (json& m) { m["state_dict"]["rec.weight_ih_l0"] = tensor2d (64, 2, 0); }); },
      "not supported" },
};

class NamLegacyModelError : public ::testing::TestWithParam<LegacyErrorCase>
{
};

TEST_P (NamLegacyModelError, IsRefusedWithItsError)
{
    try
    {
        dspData data;
        get_dsp (GetParam().make(), data);
        ADD_FAILURE() << "loaded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_THAT (e.what(), HasSubstr (GetParam().error));
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, NamLegacyModelError, ::testing::ValuesIn (legacyErrorCases),
                          [] (const auto& testInfo) { return velmora::test::makeTestCaseName (testInfo.param.name); });

} // namespace
} // namespace nam
