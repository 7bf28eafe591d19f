#include "fx/amplifier/nam/NamModelReader.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace nam
{
namespace
{
/** The reference files are canonical 44-byte-header mono float WAVs. */
std::vector<float> readFloatWav (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 44)
        return {};
    std::vector<float> samples ((bytes.getSize() - 44) / sizeof (float));
    std::memcpy (samples.data(), static_cast<const char*> (bytes.getData()) + 44, samples.size() * sizeof (float));
    return samples;
}

struct ReferenceModel
{
    const char* name;
    std::size_t weightCount;
};

// Every standard model of the shared reference set, with the weight count its layout implies.
constexpr ReferenceModel referenceModels[]{
    { "convnet_bn_synth", 1024 },
    { "convnet_nobn_synth", 125 },
    { "linear_long_synth", 600 },
    { "linear_short_synth", 33 },
    { "lstm", 70 },
    { "lstm_2layer_synth", 905 },
    { "wavenet", 131 },
    { "wavenet_a1_standard", 13802 },
    { "wavenet_gated_synth", 313 },
};

class NamReference : public ::testing::TestWithParam<ReferenceModel>
{
};

TEST_P (NamReference, MatchesReferenceOutputsAtEveryBlockSize)
{
    const auto folder = velmora::test::sharedTestDataFolder().getChildFile ("nam");
    if (! folder.isDirectory())
        GTEST_SKIP() << "the shared neural amp model references are not present";

    const auto& model = GetParam();
    dspData data;
    auto dsp = get_dsp (std::filesystem::path (
                            folder.getChildFile (juce::String (model.name) + ".nam").getFullPathName().toStdString()),
                        data);
    ASSERT_NE (dsp, nullptr);
    EXPECT_EQ (data.weights.size(), model.weightCount);

    for (const char* input : { "synth", "wav_first24000", "wav_onset" })
    {
        const auto in = readFloatWav (folder.getChildFile (juce::String ("input__") + input + ".wav"));
        const auto expected = readFloatWav (folder.getChildFile (juce::String (model.name) + "__" + input + ".wav"));
        ASSERT_EQ (in.size(), 24000u);
        ASSERT_EQ (expected.size(), in.size());

        for (const int blockSize : { 1, 64, 512 })
        {
            SCOPED_TRACE (std::string (input) + " at block " + std::to_string (blockSize));
            // One instance throughout: Reset must return it to exactly the state of a fresh load.
            dsp->Reset (48000.0, blockSize);
            dsp->prewarm();

            std::vector<float> out (in.size());
            auto blockIn = in;
            for (std::size_t start = 0; start < in.size(); start += static_cast<std::size_t> (blockSize))
            {
                float* inPtr = blockIn.data() + start;
                float* outPtr = out.data() + start;
                dsp->process (&inPtr, &outPtr,
                              static_cast<int> (std::min (static_cast<std::size_t> (blockSize), in.size() - start)));
            }

            double worst = 0.0;
            std::size_t worstIndex = 0;
            for (std::size_t i = 0; i < out.size(); ++i)
                if (const double d = std::abs (static_cast<double> (out[i]) - expected[i]); ! (d <= worst))
                {
                    worst = d;
                    worstIndex = i;
                }
            EXPECT_LE (worst, 1.0e-5) << "worst at sample " << worstIndex;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (StandardModels, NamReference, ::testing::ValuesIn (referenceModels),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
} // namespace nam
