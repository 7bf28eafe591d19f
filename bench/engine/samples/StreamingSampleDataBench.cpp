#include "engine/samples/SampleReaderFactory.h"
#include "engine/samples/StreamingSampleData.h"

#include "bench/engine/samples/SampleReadPass.h"
#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace velmora::bench;
using velmora::engine::SampleData;
using velmora::engine::StreamingSampleData;

constexpr int fixtureFrames = 4 * StreamingSampleData::pageFrames;
constexpr int headFrames = 4096;

/** A stereo 24-bit FLAC file read both ways: a streamed sample with its head and every page loaded,
    and the same audio decoded whole. Made once, outside every timed part; the streaming thread is never
    started, its queue is served here. */
struct Fixture
{
    Fixture()
    {
        juce::AudioBuffer<float> audio (2, fixtureFrames);

        for (int frame = 0; frame < fixtureFrames; ++frame)
        {
            const auto value = (float) std::sin (frame * 0.01) * 0.5f;
            audio.setSample (0, frame, value);
            audio.setSample (1, frame, -value);
        }

        {
            juce::FlacAudioFormat flac;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                flac.createWriterFor (new juce::FileOutputStream (file.getFile()), 48000.0, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, fixtureFrames);
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto reader = velmora::engine::SampleReaderFactory::createReader (formats, file.getFile());
        juce::AudioBuffer<float> head (2, headFrames);
        reader->read (&head, 0, headFrames, 0, true, true);

        manager = std::make_shared<velmora::engine::SampleStreamingManager>();
        manager->getPageCache().setBudgetBytes (1ull << 30);
        streamed = std::make_shared<StreamingSampleData> (file.getFile(), std::move (reader), std::move (head), 48000.0,
                                                          fixtureFrames, 2, manager);

        for (int page = 0; page * StreamingSampleData::pageFrames < fixtureFrames; ++page)
            streamed->requestPage (page, false);

        while (manager->serveWaitingRequests() > 0)
        {
        }

        preloaded = std::make_shared<SampleData> (file.getFile(), std::move (audio), 48000.0);
    }

    juce::TemporaryFile file{ ".flac" };
    std::shared_ptr<velmora::engine::SampleStreamingManager> manager;
    std::shared_ptr<StreamingSampleData> streamed;
    std::shared_ptr<SampleData> preloaded;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// The audio-thread read path of a streamed sample whose pages are loaded (the first frames from the head), reported as
// a ratio to the same reads from the whole decoded buffer, measured in the same run.
void BM_StreamingSampleDataRead (benchmark::State& state)
{
    const auto kind = (ReadKind) state.range (0);
    const auto& data = *fixture().streamed;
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
BENCHMARK (BM_StreamingSampleDataRead)->ArgName ("kind")->DenseRange (linearInterpolation, readSpan)->UseManualTime();

void BM_StreamingSampleDataPreloadedReference (benchmark::State& state)
{
    const auto kind = (ReadKind) state.range (0);
    const auto& data = *fixture().preloaded;

    for (auto _ : state)
        benchmark::DoNotOptimize (readPass (data, kind, fixtureFrames));

    state.SetItemsProcessed (state.iterations() * framesPerPass);
}
BENCHMARK (BM_StreamingSampleDataPreloadedReference)->ArgName ("kind")->DenseRange (linearInterpolation, readSpan);
} // namespace
