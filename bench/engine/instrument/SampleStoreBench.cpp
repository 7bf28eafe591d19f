#include "engine/instrument/SampleStore.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;
using velmora::engine::SampleStore;
using velmora::engine::SharedSamplePool;

constexpr int numSamples = 500;
constexpr int sampleFrames = 2048;

/** 500 short mono WAV files and the compiled instrument that plays them, one region per key and file.
    Made once, outside every timed part. */
struct Fixture
{
    Fixture()
    {
        folder.createDirectory();
        juce::AudioBuffer<float> audio (1, sampleFrames);

        for (int frame = 0; frame < sampleFrames; ++frame)
            audio.setSample (0, frame, (float) std::sin (frame * 0.05));

        juce::String text;
        juce::WavAudioFormat wav;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto name = "s" + juce::String (i) + ".wav";
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (folder.getChildFile (name)), 48000.0, 1, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, sampleFrames);
            text << "<region> sample=" << name << " key=" << (i % 128) << " lovel=" << (i / 128 * 32 + 1)
                 << " hivel=" << (i / 128 * 32 + 32) << "\n";
        }

        const auto file = folder.getChildFile ("instrument.sfz");
        file.replaceWithText (text);
        compiled = velmora::sfz::SfzCompiler().compile (velmora::sfz::SfzParser().parseFile (file).document);
    }

    ~Fixture() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("velmora-store-bench-" + juce::Uuid().toString());
    velmora::sfz::CompiledInstrument compiled;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

double secondsToLoad (SampleStore& store)
{
    const auto start = Clock::now();
    const auto result = store.loadInstrument (fixture().compiled, {}, nullptr, false);
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();

    if (result.instrument == nullptr || result.instrument->regions.size() != (size_t) numSamples)
        std::abort();

    benchmark::DoNotOptimize (result.instrument.get());
    return seconds;
}

// Loading an instrument of 500 samples the pool does not hold (cold: every file opened, mapped and its
// head decoded) against loading it again while another instrument holds them (warm: every sample a
// cache hit). Each iteration makes one of each with a fresh pool; warmSpeedup is cold time / warm time.
void BM_SampleStoreColdAndWarmLoad (benchmark::State& state)
{
    fixture();
    double coldSeconds = 0.0;
    double warmSeconds = 0.0;

    for (auto _ : state)
    {
        SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
        SampleStore first (pool), second (pool);
        const auto held =
            first.loadInstrument (fixture().compiled, {}, nullptr, false); // untimed warm-up of the disk cache
        benchmark::DoNotOptimize (held.instrument.get());

        SharedSamplePool coldPool (SharedSamplePool::ThreadMode::steppedByCaller);
        SampleStore cold (coldPool);
        coldSeconds += secondsToLoad (cold);
        warmSeconds += secondsToLoad (second);
    }

    state.counters["coldMs"] = benchmark::Counter (coldSeconds * 1000.0 / (double) state.iterations());
    state.counters["warmMs"] = benchmark::Counter (warmSeconds * 1000.0 / (double) state.iterations());
    state.counters["warmSpeedup"] = benchmark::Counter (warmSeconds > 0.0 ? coldSeconds / warmSeconds : 0.0);
    state.SetItemsProcessed (state.iterations() * numSamples * 2);
}
BENCHMARK (BM_SampleStoreColdAndWarmLoad)->Unit (benchmark::kMillisecond);
} // namespace
