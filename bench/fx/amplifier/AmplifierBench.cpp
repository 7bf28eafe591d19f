#include "fx/amplifier/nam/NamModelReader.h"

#include <Eigen/Core>
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int blocksPerRound = 150; // 0.2 s of audio

std::filesystem::path referenceModel (const char* name)
{
    return std::filesystem::path (VELMORA_SHARED_DIR) / "testdata" / "nam" / name;
}

/** One matrix product of a model's shape: c = a * b. */
struct Product
{
    Eigen::MatrixXf a, b, c;
    int repeats = 1; // per round of one block
};

/** The matrix products a standard WaveNet's block makes, with its shapes: rechannel, per layer one
    product per kernel tap, the input mixin and the layer 1x1, then the head rechannel. The same
    multiply-add count as the model, without its activations, history or bookkeeping. */
std::vector<Product> waveNetProducts (const nlohmann::json& config)
{
    std::vector<Product> products;
    const auto add = [&] (int rows, int depth, int repeats)
    {
        products.push_back ({ Eigen::MatrixXf::Random (rows, depth), Eigen::MatrixXf::Random (depth, blockSize),
                              Eigen::MatrixXf::Zero (rows, blockSize), repeats });
    };
    for (const auto& array : config["layers"])
    {
        const int c = array["channels"];
        const int g = array.value ("gated", false) ? 2 * c : c;
        const int layers = static_cast<int> (array["dilations"].size());
        add (c, array["input_size"], 1);
        add (g, c, layers * static_cast<int> (array["kernel_size"]));
        add (g, 1, layers);
        add (c, c, layers);
        add (array["head_size"], c, 1);
    }
    return products;
}

/** The LSTM's per-sample matrix-vector products, run for a block's samples. */
std::vector<Product> lstmProducts (const nlohmann::json& config)
{
    const int hidden = config["hidden_size"];
    const int layers = config["num_layers"];
    std::vector<Product> products;
    for (int l = 0; l < layers; ++l)
    {
        const int inputs = (l == 0 ? 1 : hidden) + hidden;
        products.push_back ({ Eigen::MatrixXf::Random (4 * hidden, inputs), Eigen::MatrixXf::Random (inputs, 1),
                              Eigen::MatrixXf::Zero (4 * hidden, 1), blockSize });
    }
    products.push_back ({ Eigen::MatrixXf::Random (1, hidden), Eigen::MatrixXf::Random (hidden, 1),
                          Eigen::MatrixXf::Zero (1, 1), blockSize });
    return products;
}

void runProducts (std::vector<Product>& products)
{
    for (auto& p : products)
        for (int r = 0; r < p.repeats; ++r)
        {
            p.c.noalias() = p.a * p.b;
            benchmark::DoNotOptimize (p.c.data());
        }
}

/** Runs a reference model on a 220 Hz sine in 64-frame blocks. realTimeFactor is audio time over CPU
    time; timesEigenGemm is the model's time over the time of its bare matrix products, measured in the
    same rounds. */
void runModel (benchmark::State& state, const char* file, bool isWaveNet)
{
    const auto path = referenceModel (file);
    if (! std::filesystem::exists (path))
    {
        state.SkipWithError ("the shared neural amp model references are not present");
        return;
    }

    nam::dspData data;
    auto dsp = nam::get_dsp (path, data);
    dsp->Reset (sampleRate, blockSize);
    dsp->prewarm();
    auto products = isWaveNet ? waveNetProducts (data.config) : lstmProducts (data.config);

    std::vector<float> input (blockSize), output (blockSize);
    for (int i = 0; i < blockSize; ++i)
        input[static_cast<std::size_t> (i)] =
            0.5f * static_cast<float> (std::sin (2.0 * 3.14159265358979 * 220.0 * i / sampleRate));
    float* in = input.data();
    float* out = output.data();

    double modelSeconds = 0.0, gemmSeconds = 0.0;
    long long frames = 0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        for (int b = 0; b < blocksPerRound; ++b)
        {
            dsp->process (&in, &out, blockSize);
            benchmark::DoNotOptimize (out[0]);
        }
        modelSeconds += std::chrono::duration<double> (Clock::now() - start).count();

        start = Clock::now();
        for (int b = 0; b < blocksPerRound; ++b)
            runProducts (products);
        gemmSeconds += std::chrono::duration<double> (Clock::now() - start).count();
        frames += static_cast<long long> (blocksPerRound) * blockSize;
    }

    state.SetItemsProcessed (frames);
    state.counters["realTimeFactor"] = (static_cast<double> (frames) / sampleRate) / modelSeconds;
    state.counters["timesEigenGemm"] = modelSeconds / gemmSeconds;
    state.counters["microsecondsPerSample"] = 1.0e6 * modelSeconds / static_cast<double> (frames);
}

void BM_NamWaveNetStandard (benchmark::State& state)
{
    runModel (state, "wavenet_a1_standard.nam", true);
}

void BM_NamLstm (benchmark::State& state)
{
    runModel (state, "lstm_2layer_synth.nam", false);
}
} // namespace

BENCHMARK (BM_NamWaveNetStandard)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_NamLstm)->Unit (benchmark::kMillisecond);
