// Writes the amplifier's six neural amp models and two speaker impulse responses into a folder:
//
//     build/.../tools/velmora_nam_resources "resources/NAM models"
//
// Each model is a small network of a standard architecture with seeded random hidden weights; its output
// layer is fitted by least squares so that the model follows a waveshaper (clean, crunch, overdrive or
// distortion) on a test signal of tones and noise. The impulse responses are decaying filtered noise.
// The output is deterministic: running it again rewrites the same files.

#include "fx/amplifier/nam/NamModelReader.h"

#include <Eigen/Dense>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <random>

namespace
{
using nlohmann::json;

constexpr double sampleRate = 48000.0;

/** Tones of several pitches and levels, then noise: what the head is fitted on. */
std::vector<float> trainingSignal()
{
    std::vector<float> signal;
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    for (const double hz : { 82.0, 110.0, 196.0, 330.0, 660.0, 1320.0 })
        for (const float level : { 0.05f, 0.2f, 0.5f, 0.9f })
            for (int i = 0; i < 1200; ++i)
                signal.push_back (level * static_cast<float> (
                                              std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / sampleRate)));
    for (int i = 0; i < 12000; ++i)
        signal.push_back (std::clamp (noise (random), -1.0f, 1.0f));
    return signal;
}

struct ModelPlan
{
    const char* fileName;
    json config;
    const char* architecture;
    std::size_t weightCount;
    std::size_t headOffset; // where the fitted output layer starts
    std::size_t headSize;   // its weights, then one bias
    bool hasHeadScale;      // WaveNet: one more weight, the head scale, set to 1
    std::function<float (float)> shape;
    unsigned seed;
};

json waveNetConfig (int channels, std::vector<int> dilations)
{
    return { { "layers",
               { { { "input_size", 1 },
                   { "condition_size", 1 },
                   { "channels", channels },
                   { "kernel_size", 3 },
                   { "dilations", dilations },
                   { "activation", "Tanh" },
                   { "gated", false },
                   { "head_size", 1 },
                   { "head_bias", true } } } },
             { "head", nullptr },
             { "head_scale", 1.0 } };
}

ModelPlan waveNetPlan (const char* name, int c, std::vector<int> dilations, std::function<float (float)> shape,
                       unsigned seed)
{
    const auto layers = dilations.size();
    const std::size_t count = static_cast<std::size_t> (c) +
                              layers * static_cast<std::size_t> (3 * c * c + c + c + c * c + c) +
                              static_cast<std::size_t> (c) + 1 + 1;
    return { name,
             waveNetConfig (c, std::move (dilations)),
             "WaveNet",
             count,
             count - static_cast<std::size_t> (c) - 2,
             static_cast<std::size_t> (c),
             true,
             std::move (shape),
             seed };
}

ModelPlan convNetPlan (const char* name, int c, std::vector<int> dilations, std::function<float (float)> shape,
                       unsigned seed)
{
    std::size_t count = static_cast<std::size_t> (c) + 1;
    for (std::size_t j = 0; j < dilations.size(); ++j)
        count += static_cast<std::size_t> (2 * c * (j == 0 ? 1 : c) + c);
    json config = { { "channels", c }, { "dilations", dilations }, { "batchnorm", false }, { "activation", "Tanh" } };
    return { name,
             config,
             "ConvNet",
             count,
             count - static_cast<std::size_t> (c) - 1,
             static_cast<std::size_t> (c),
             false,
             std::move (shape),
             seed };
}

ModelPlan lstmPlan (const char* name, int h, std::function<float (float)> shape, unsigned seed)
{
    const std::size_t count = static_cast<std::size_t> (4 * h * (1 + h) + 6 * h + h + 1);
    json config = { { "num_layers", 1 }, { "input_size", 1 }, { "hidden_size", h } };
    return { name,
             config,
             "LSTM",
             count,
             count - static_cast<std::size_t> (h) - 1,
             static_cast<std::size_t> (h),
             false,
             std::move (shape),
             seed };
}

json modelJson (const ModelPlan& plan, const std::vector<float>& weights)
{
    return { { "version", "0.5.4" },
             { "architecture", plan.architecture },
             { "config", plan.config },
             { "weights", weights },
             { "sample_rate", sampleRate },
             { "metadata",
               { { "name", juce::File (plan.fileName).getFileNameWithoutExtension().toStdString() },
                 { "modeled_by", "Velmora" } } } };
}

std::vector<float> run (const json& model, const std::vector<float>& input)
{
    nam::dspData data;
    auto dsp = nam::get_dsp (model, data);
    dsp->Reset (sampleRate, 256);
    dsp->prewarm();
    std::vector<float> in = input, out (input.size());
    float* inPtr = in.data();
    float* outPtr = out.data();
    dsp->process (&inPtr, &outPtr, static_cast<int> (in.size()));
    return out;
}

void writeModel (const ModelPlan& plan, const juce::File& folder)
{
    std::mt19937 random (plan.seed);
    std::normal_distribution<float> normal (0.0f, 0.15f);
    std::vector<float> weights (plan.weightCount);
    for (auto& w : weights)
        w = normal (random);
    if (plan.hasHeadScale)
        weights.back() = 1.0f;

    // Each hidden output on its own: the head as a unit vector, no bias.
    const auto input = trainingSignal();
    Eigen::MatrixXd features (static_cast<Eigen::Index> (input.size()), static_cast<Eigen::Index> (plan.headSize + 1));
    for (std::size_t f = 0; f < plan.headSize; ++f)
    {
        auto probe = weights;
        std::fill (probe.begin() + static_cast<long> (plan.headOffset),
                   probe.begin() + static_cast<long> (plan.headOffset + plan.headSize + 1), 0.0f);
        probe[plan.headOffset + f] = 1.0f;
        const auto out = run (modelJson (plan, probe), input);
        for (std::size_t t = 0; t < out.size(); ++t)
            features (static_cast<Eigen::Index> (t), static_cast<Eigen::Index> (f)) = out[t];
    }
    features.col (static_cast<Eigen::Index> (plan.headSize)).setOnes();

    Eigen::VectorXd target (static_cast<Eigen::Index> (input.size()));
    for (std::size_t t = 0; t < input.size(); ++t)
        target (static_cast<Eigen::Index> (t)) = plan.shape (input[t]);

    // A little ridge keeps the fit well-conditioned when hidden outputs are alike.
    const Eigen::MatrixXd normalMatrix =
        features.transpose() * features + 1.0e-3 * Eigen::MatrixXd::Identity (features.cols(), features.cols());
    const Eigen::VectorXd head = normalMatrix.ldlt().solve (features.transpose() * target);
    for (std::size_t f = 0; f <= plan.headSize; ++f)
        weights[plan.headOffset + f] = static_cast<float> (head (static_cast<Eigen::Index> (f)));

    const auto fitted = run (modelJson (plan, weights), input);
    double error = 0.0, power = 0.0;
    for (std::size_t t = 0; t < input.size(); ++t)
    {
        error += std::pow (fitted[t] - target (static_cast<Eigen::Index> (t)), 2.0);
        power += std::pow (target (static_cast<Eigen::Index> (t)), 2.0);
    }
    std::cout << plan.fileName << ": " << plan.weightCount << " weights, fit error "
              << 10.0 * std::log10 (error / power) << " dB\n";

    folder.getChildFile (plan.fileName).replaceWithText (juce::String (modelJson (plan, weights).dump()));
}

void writeImpulseResponse (const juce::File& file, int length, float decaySeconds, float lowpassHz, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> normal (0.0f, 1.0f);
    juce::AudioBuffer<float> ir (1, length);
    const float lowpass =
        1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * lowpassHz / static_cast<float> (sampleRate));
    const float highpass = std::exp (-2.0f * juce::MathConstants<float>::pi * 90.0f / static_cast<float> (sampleRate));
    float low1 = 0.0f, low2 = 0.0f, previous = 0.0f, high = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        const float envelope = std::exp (-static_cast<float> (i) / (decaySeconds * static_cast<float> (sampleRate)));
        const float x = (i == 0 ? 4.0f : normal (random)) * envelope;
        low1 += lowpass * (x - low1);
        low2 += lowpass * (low1 - low2);
        high = highpass * (high + low2 - previous); // a one-pole high-pass removes the rumble
        previous = low2;
        ir.setSample (0, i, high);
    }
    ir.applyGain (0.5f / std::max (ir.getMagnitude (0, length), 1.0e-6f));

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, 1, 24, {}, 0));
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (ir, 0, length))
        throw std::runtime_error ("could not write " + file.getFullPathName().toStdString());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: velmora_nam_resources <output folder>\n";
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[1]));
    folder.createDirectory();

    const auto clean = [] (float x) { return 0.8f * std::tanh (1.2f * x); };
    const auto crunch = [] (float x) { return std::tanh (3.0f * x + 0.3f) - std::tanh (0.3f); };
    const auto overdrive = [] (float x) { return 0.9f * std::tanh (7.0f * x); };
    const auto distortion = [] (float x) { return 0.8f * std::copysign (1.0f - std::exp (-14.0f * std::abs (x)), x); };

    const ModelPlan plans[]{
        waveNetPlan ("1. Clean Combo.nam", 4, { 1, 2, 4, 8 }, clean, 11),
        convNetPlan ("2. Crunch Stack.nam", 6, { 1, 2, 4, 8, 16 }, crunch, 12),
        waveNetPlan ("3. Overdrive Stack.nam", 6, { 1, 2, 4, 8, 16 }, overdrive, 13),
        lstmPlan ("2. Crunch Lead.nam", 8, crunch, 14),
        convNetPlan ("3. Overdrive Lead.nam", 8, { 1, 2, 4, 8, 16, 32 }, overdrive, 15),
        waveNetPlan ("4. Dist Stack.nam", 8, { 1, 2, 4, 8, 16, 32 }, distortion, 16),
    };
    try
    {
        for (const auto& plan : plans)
            writeModel (plan, folder);
        writeImpulseResponse (folder.getChildFile ("Speaker Room.wav"), 4096, 0.02f, 5000.0f, 21);
        writeImpulseResponse (folder.getChildFile ("Speaker Close.wav"), 1024, 0.004f, 4000.0f, 22);
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
