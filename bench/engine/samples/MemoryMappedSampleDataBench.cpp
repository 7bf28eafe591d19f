#include "engine/samples/MemoryMappedSampleData.h"

#include "bench/engine/samples/SampleReadPass.h"
#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace velmora::bench;
using velmora::engine::MemoryMappedSampleData;
using velmora::engine::SampleData;

constexpr int fixtureFrames = 16 * MemoryMappedSampleData::pageFrames;

/** A stereo float WAV file read both ways: a mapped sample with every page loaded, and the same audio
    decoded whole. Made once, outside every timed part; the streaming thread is never started. */
struct Fixture
{
    Fixture()
    {
        juce::AudioBuffer<float> audio (2, fixtureFrames);

        for (int frame = 0; frame < fixtureFrames; ++frame)
        {
            const auto value = (float) std::sin (frame * 0.01);
            audio.setSample (0, frame, value);
            audio.setSample (1, frame, -value);
        }

        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file.getFile()), 48000.0, 2, 32, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, fixtureFrames);
        }

        std::unique_ptr<juce::MemoryMappedAudioFormatReader> reader (
            juce::WavAudioFormat().createMemoryMappedReader (file.getFile()));
        reader->mapEntireFile();

        manager = std::make_shared<velmora::engine::SampleStreamingManager>();
        mapped = std::make_shared<MemoryMappedSampleData> (file.getFile(), std::move (reader), fixtureFrames, manager);
        preloaded = std::make_shared<SampleData> (file.getFile(), std::move (audio), 48000.0);
    }

    juce::TemporaryFile file{ ".wav" };
    std::shared_ptr<velmora::engine::SampleStreamingManager> manager;
    std::shared_ptr<MemoryMappedSampleData> mapped;
    std::shared_ptr<SampleData> preloaded;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// The audio-thread read path of a mapped sample whose pages are loaded, reported as a ratio to the same
// reads from the whole decoded buffer, measured in the same run.
void BM_MemoryMappedSampleDataRead (benchmark::State& state)
{
    const auto kind = (ReadKind) state.range (0);
    const auto& data = *fixture().mapped;
    const auto& preloaded = *fixture().preloaded;
    PairedTiming timing (state);

    for (auto _ : state)
    {
        timing.reference ([&] { benchmark::DoNotOptimize (readPass (preloaded, kind, fixtureFrames)); });
        timing.measure ([&] { benchmark::DoNotOptimize (readPass (data, kind, fixtureFrames)); });
    }

    state.SetItemsProcessed (state.iterations() * framesPerPass);
    state.counters["timesPreloaded"] = timing.ratio();
}
BENCHMARK (BM_MemoryMappedSampleDataRead)
    ->ArgName ("kind")
    ->DenseRange (linearInterpolation, readSpan)
    ->UseManualTime();

void BM_MemoryMappedSampleDataPreloadedReference (benchmark::State& state)
{
    const auto kind = (ReadKind) state.range (0);
    const auto& data = *fixture().preloaded;

    for (auto _ : state)
        benchmark::DoNotOptimize (readPass (data, kind, fixtureFrames));

    state.SetItemsProcessed (state.iterations() * framesPerPass);
}
BENCHMARK (BM_MemoryMappedSampleDataPreloadedReference)->ArgName ("kind")->DenseRange (linearInterpolation, readSpan);
} // namespace
