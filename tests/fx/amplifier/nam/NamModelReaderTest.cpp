#include "fx/amplifier/nam/NamModelReader.h"

#include "tests/support/TestFiles.h"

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

json weightsOf (std::size_t count)
{
    json weights = json::array();
    for (std::size_t i = 0; i < count; ++i)
        weights.push_back (0.01 * static_cast<double> (i % 17) - 0.05);
    return weights;
}

json modelOf (const char* architecture, json config, std::size_t weightCount)
{
    return { { "version", "0.5.4" },
             { "architecture", architecture },
             { "config", std::move (config) },
             { "weights", weightsOf (weightCount) },
             { "sample_rate", 48000 } };
}

// Small valid models of each architecture; the weight counts follow from their layouts.
json tinyLinear()
{
    return modelOf ("Linear", { { "receptive_field", 4 }, { "bias", true } }, 5);
}

json tinyConvNet()
{
    return modelOf ("ConvNet",
                    { { "channels", 2 }, { "dilations", { 1, 2 } }, { "batchnorm", false }, { "activation", "Tanh" } },
                    (4 + 2) + (8 + 2) + 3);
}

json tinyLstm()
{
    return modelOf ("LSTM", { { "num_layers", 1 }, { "input_size", 1 }, { "hidden_size", 2 } }, 4 * 2 * 3 + 12 + 3);
}

json tinyWaveNetArray()
{
    return { { "input_size", 1 },  { "condition_size", 1 }, { "channels", 2 },
             { "kernel_size", 2 }, { "dilations", { 1 } },  { "activation", "Tanh" },
             { "gated", false },   { "head_size", 1 },      { "head_bias", true } };
}

json tinyWaveNet()
{
    return modelOf ("WaveNet", { { "layers", { tinyWaveNetArray() } }, { "head", nullptr }, { "head_scale", 0.02 } },
                    2 + (8 + 2 + 2 + 4 + 2) + 2 + 1 + 1);
}

std::string loadError (const json& model)
{
    try
    {
        dspData data;
        auto dsp = get_dsp (model, data);
        return dsp == nullptr ? "null model" : "";
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    catch (const std::exception& e)
    {
        return std::string ("not a runtime error: ") + e.what();
    }
}

TEST (NamModelReader, TinyModelsOfEveryArchitectureLoadAndRun)
{
    for (const auto& model : { tinyLinear(), tinyConvNet(), tinyLstm(), tinyWaveNet() })
    {
        SCOPED_TRACE (model["architecture"].get<std::string>());
        dspData data;
        auto dsp = get_dsp (model, data);
        ASSERT_NE (dsp, nullptr);
        EXPECT_EQ (data.architecture, model["architecture"]);
        EXPECT_EQ (data.expected_sample_rate, 48000.0);
        EXPECT_EQ (data.weights.size(), model["weights"].size());

        dsp->Reset (48000.0, 8);
        dsp->prewarm();
        float in[20], out[20];
        for (int i = 0; i < 20; ++i)
            in[i] = 0.3f * static_cast<float> (i % 5) - 0.6f;
        float* inPtr = in;
        float* outPtr = out;
        dsp->process (&inPtr, &outPtr, 20); // more than the block size: chunked, never overrun
        for (float v : out)
            EXPECT_TRUE (std::isfinite (v));
    }
}

struct MalformedCase
{
    const char* name;
    std::function<json()> make;
    const char* error;
};

json with (json model, const std::function<void (json&)>& change)
{
    change (model);
    return model;
}

json nested (int depth)
{
    std::string text (static_cast<std::size_t> (depth), '[');
    text += std::string (static_cast<std::size_t> (depth), ']');
    return json::parse (text);
}

const MalformedCase malformedCases[]{
    { "missing version", [] { return with (tinyLstm(), [] (json& m) { m.erase ("version"); }); },
      "Model config must have string field 'version' (e.g. \"0.6.0\")" },
    { "version of two groups", [] { return with (tinyLstm(), [] (json& m) { m["version"] = "0.5"; }); },
      "MAJOR.MINOR.PATCH" },
    { "version with a prefix", [] { return with (tinyLstm(), [] (json& m) { m["version"] = "v0.5.4"; }); },
      "MAJOR.MINOR.PATCH" },
    { "version with a suffix", [] { return with (tinyLstm(), [] (json& m) { m["version"] = "0.5.4-rc1"; }); },
      "MAJOR.MINOR.PATCH" },
    { "version too old", [] { return with (tinyLstm(), [] (json& m) { m["version"] = "0.4.9"; }); },
      "is not supported" },
    { "version too new", [] { return with (tinyLstm(), [] (json& m) { m["version"] = "0.8.0"; }); },
      "is not supported" },
    { "major version 1", [] { return with (tinyLstm(), [] (json& m) { m["version"] = "1.0.0"; }); },
      "is not supported" },
    { "missing architecture", [] { return with (tinyLstm(), [] (json& m) { m.erase ("architecture"); }); },
      "Corrupted model file is missing string field 'architecture'." },
    { "missing config", [] { return with (tinyLstm(), [] (json& m) { m.erase ("config"); }); },
      "Corrupted model file is missing field 'config'." },
    { "missing weights", [] { return with (tinyLstm(), [] (json& m) { m.erase ("weights"); }); },
      "Corrupted model file is missing weights." },
    { "unknown architecture", [] { return with (tinyLstm(), [] (json& m) { m["architecture"] = "Transformer"; }); },
      "Factory not found for name: Transformer" },
    { "container architecture",
      [] { return with (tinyLstm(), [] (json& m) { m["architecture"] = "SlimmableContainer"; }); },
      "Factory not found for name: SlimmableContainer" },
    { "root is an array",
      [] {
          return json::array ({ 1, 2 });
      },
      "not a JSON object" },
    { "lstm one weight fewer", [] { return with (tinyLstm(), [] (json& m) { m["weights"].erase (0); }); },
      "LSTM weight count does not match its dimensions" },
    { "wavenet one weight more", [] { return with (tinyWaveNet(), [] (json& m) { m["weights"].push_back (0.5); }); },
      "WaveNet weight count does not match its dimensions" },
    { "convnet one weight fewer", [] { return with (tinyConvNet(), [] (json& m) { m["weights"].erase (0); }); },
      "ConvNet weight count does not match its dimensions" },
    { "linear one weight more", [] { return with (tinyLinear(), [] (json& m) { m["weights"].push_back (0.5); }); },
      "Linear weight count does not match its dimensions" },
    { "string weight", [] { return with (tinyLinear(), [] (json& m) { m["weights"][0] = "0.1"; }); },
      "array of numbers" },
    { "boolean weight", [] { return with (tinyLinear(), [] (json& m) { m["weights"][0] = true; }); },
      "array of numbers" },
    { "weight beyond float range", [] { return with (tinyLinear(), [] (json& m) { m["weights"][0] = 1.0e300; }); },
      "finite" },
    { "null sample rate", [] { return with (tinyLstm(), [] (json& m) { m["sample_rate"] = nullptr; }); },
      "sample_rate" },
    { "absurd sample rate", [] { return with (tinyLstm(), [] (json& m) { m["sample_rate"] = 1.0e15; }); },
      "sample_rate" },
    { "absurd channel count",
      [] { return with (tinyWaveNet(), [] (json& m) { m["config"]["layers"][0]["channels"] = 100000; }); },
      "'channels' must lie between" },
    { "fractional channel count", [] { return with (tinyConvNet(), [] (json& m) { m["config"]["channels"] = 2.5; }); },
      "'channels' must be an integer" },
    { "absurd dilation",
      [] { return with (tinyWaveNet(), [] (json& m) { m["config"]["layers"][0]["dilations"] = { 1000000000 }; }); },
      "'dilations' must lie between" },
    { "receptive field beyond use",
      []
      {
          return with (tinyWaveNet(),
                       [] (json& m)
                       {
                           m["config"]["layers"][0]["kernel_size"] = 64;
                           m["config"]["layers"][0]["dilations"] = json::array();
                           for (int i = 0; i < 64; ++i)
                               m["config"]["layers"][0]["dilations"].push_back (65536);
                       });
      },
      "receptive field" },
    { "empty convnet dilations",
      [] { return with (tinyConvNet(), [] (json& m) { m["config"]["dilations"] = json::array(); }); },
      "non-empty array" },
    { "lstm hidden size beyond arithmetic",
      [] { return with (tinyLstm(), [] (json& m) { m["config"]["hidden_size"] = 536870912; }); },
      "LSTM dimensions exceed supported arithmetic" },
    { "lstm weight count overflow",
      []
      {
          return with (tinyLstm(),
                       [] (json& m)
                       {
                           m["config"]["hidden_size"] = 536870911;
                           m["config"]["num_layers"] = 1LL << 40;
                       });
      },
      "LSTM weight count overflow" },
    { "lstm negative layers", [] { return with (tinyLstm(), [] (json& m) { m["config"]["num_layers"] = -1; }); },
      "Invalid LSTM dimensions" },
    { "lstm more in channels than inputs",
      [] { return with (tinyLstm(), [] (json& m) { m["config"]["in_channels"] = 2; }); }, "Invalid LSTM dimensions" },
    { "lstm with two inputs",
      []
      {
          auto m =
              modelOf ("LSTM", { { "num_layers", 1 }, { "input_size", 2 }, { "hidden_size", 2 } }, 4 * 2 * 4 + 12 + 3);
          return m;
      },
      "not supported" },
    { "unknown activation", [] { return with (tinyConvNet(), [] (json& m) { m["config"]["activation"] = "Swoosh"; }); },
      "Unsupported activation 'Swoosh'" },
    { "first array input size 2",
      [] { return with (tinyWaveNet(), [] (json& m) { m["config"]["layers"][0]["input_size"] = 2; }); },
      "'input_size' must be 1" },
    { "last head size 2",
      [] { return with (tinyWaveNet(), [] (json& m) { m["config"]["layers"][0]["head_size"] = 2; }); },
      "'head_size' must be 1" },
    { "bottleneck extension",
      [] { return with (tinyWaveNet(), [] (json& m) { m["config"]["layers"][0]["bottleneck"] = 3; }); },
      "Unsupported WaveNet extension" },
    { "per-layer kernel sizes",
      []
      {
          return with (tinyWaveNet(),
                       [] (json& m)
                       {
                           auto& array = m["config"]["layers"][0];
                           array.erase ("kernel_size");
                           array["dilations"] = { 1, 2 };
                           array["kernel_sizes"] = { 2, 3 };
                       });
      },
      "Unsupported WaveNet extension" },
    { "blended gating",
      [] { return with (tinyWaveNet(), [] (json& m) { m["config"]["layers"][0]["gating_mode"] = "blended"; }); },
      "Unsupported WaveNet extension" },
    { "active head 1x1",
      [] {
          return with (tinyWaveNet(), [] (json& m) { m["config"]["layers"][0]["head1x1"] = { { "active", true } }; });
      },
      "Unsupported WaveNet extension" },
    { "active film block",
      [] {
          return with (tinyWaveNet(),
                       [] (json& m) {
                           m["config"]["layers"][0]["conv_pre_film"] = { { "active", true } };
                       });
      },
      "Unsupported WaveNet extension" },
    { "convolutional layer-array head",
      []
      {
          return with (
              tinyWaveNet(),
              [] (json& m) {
                  m["config"]["layers"][0]["head"] = { { "out_channels", 1 }, { "kernel_size", 16 }, { "bias", true } };
              });
      },
      "Unsupported WaveNet extension" },
    { "post-stack head",
      [] {
          return with (tinyWaveNet(), [] (json& m) { m["config"]["head"] = { { "channels", 2 } }; });
      },
      "Unsupported WaveNet extension" },
    { "conditioning model",
      [] { return with (tinyWaveNet(), [] (json& m) { m["config"]["condition_dsp"] = tinyLstm(); }); },
      "Unsupported WaveNet extension" },
    { "two output channels", [] { return with (tinyConvNet(), [] (json& m) { m["config"]["out_channels"] = 2; }); },
      "not supported" },
    { "missing wavenet key",
      [] { return with (tinyWaveNet(), [] (json& m) { m["config"]["layers"][0].erase ("head_bias"); }); },
      "is missing 'head_bias'" },
    { "missing head scale", [] { return with (tinyWaveNet(), [] (json& m) { m["config"].erase ("head_scale"); }); },
      "is missing 'head_scale'" },
    { "config of wrong type", [] { return with (tinyLinear(), [] (json& m) { m["config"] = 7; }); }, "not an object" },
};

class NamMalformedModel : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P (NamMalformedModel, IsRefusedWithItsError)
{
    EXPECT_THAT (loadError (GetParam().make()), HasSubstr (GetParam().error));
}

INSTANTIATE_TEST_SUITE_P (Cases, NamMalformedModel, ::testing::ValuesIn (malformedCases),
                          [] (const auto& testInfo) { return velmora::test::makeTestCaseName (testInfo.param.name); });

TEST (NamModelReader, SpelledOutStandardDefaultsAreAccepted)
{
    auto model = tinyWaveNet();
    auto& array = model["config"]["layers"][0];
    array["bottleneck"] = 2;
    array["layer1x1"] = { { "active", true }, { "groups", 1 } };
    array["head1x1"] = { { "active", false } };
    array["conv_pre_film"] = false;
    array["activation_post_film"] = { { "active", false } };
    array["gating_mode"] = "none";
    array["activation"] = { "Tanh" };
    model["version"] = "0.7.0";
    EXPECT_EQ (loadError (model), "");
}

TEST (NamModelReader, TextIsBoundedBeforeParsing)
{
    EXPECT_THROW (parse_model_text (std::string (200, '[') + std::string (200, ']')), std::runtime_error);
    EXPECT_NO_THROW (parse_model_text (nested (maxJsonDepth).dump()));
    // Brackets inside strings do not count as nesting.
    EXPECT_NO_THROW (parse_model_text ("{\"notes\": \"" + std::string (100, '[') + "\\\"\"}"));

    for (const char* text : { "{", "", "{\"version\": \"0.5.4\",}", "\xff\xfe" })
    {
        SCOPED_TRACE (text);
        try
        {
            parse_model_text (text);
            ADD_FAILURE() << "parsed";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_THAT (e.what(), HasSubstr ("Malformed model file"));
        }
    }
}

TEST (NamModelReader, FileLoaderReportsMissingAndBrokenFiles)
{
    velmora::test::TempFolder folder;
    dspData data;
    const auto path = [&] (const char* name)
    { return std::filesystem::path (folder.getFolder().getChildFile (name).getFullPathName().toStdString()); };

    try
    {
        get_dsp (path ("absent.nam"), data);
        ADD_FAILURE() << "loaded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Config file doesn't exist!\n");
    }

    folder.writeText ("broken.nam", "{\"version\": ");
    EXPECT_THROW (get_dsp (path ("broken.nam"), data), std::runtime_error);

    folder.writeText ("model.nam", juce::String (tinyLstm().dump()));
    EXPECT_NE (get_dsp (path ("model.nam"), data), nullptr);
    EXPECT_EQ (data.architecture, "LSTM");
}

TEST (NamModelReader, RefusesTheA2ReferenceModel)
{
    const auto file = velmora::test::sharedTestDataFolder().getChildFile ("nam/wavenet_a2_lite.nam");
    if (! file.existsAsFile())
        GTEST_SKIP() << "the shared neural amp model references are not present";

    dspData data;
    try
    {
        get_dsp (std::filesystem::path (file.getFullPathName().toStdString()), data);
        ADD_FAILURE() << "loaded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_THAT (e.what(), HasSubstr ("Unsupported WaveNet extension"));
    }
}
} // namespace
} // namespace nam
