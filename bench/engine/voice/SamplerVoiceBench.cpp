#include "engine/samples/ImportedSampleData.h"
#include "engine/samples/SampleReaderFactory.h"
#include "engine/samples/SampleStreamingManager.h"
#include "engine/samples/StreamingSampleData.h"
#include "engine/voice/ProcessorFeatures.h"
#include "engine/voice/SamplerVoice.h"
#include "engine/voice/SamplerVoiceKernels.h"

#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace
{
using namespace velmora;
using namespace velmora::engine;

/** CPU seconds of this thread: the machine may be shared, and a descheduled thread must not count. */
double threadSeconds() noexcept
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int sampleFrames = 96000; // 2 s, looped so that no voice ends during a run

/** The open-source peer renders about 128 general-path voices at about 7x real time on one core, some
    26 ns per voice and output sample. */
constexpr double peerSecondsPerVoiceSample = 26.0e-9;

enum class VoicePath
{
    copying,
    blockLinear,
    blockCubic,
    general
};

juce::AudioBuffer<float> decayingSine()
{
    juce::AudioBuffer<float> buffer (2, sampleFrames);
    for (int f = 0; f < sampleFrames; ++f)
    {
        const auto value = 0.5f * (float) std::exp (-f / (0.6 * rate)) * (float) std::sin (0.0572 * f);
        buffer.setSample (0, f, value);
        buffer.setSample (1, f, value * 0.9f);
    }
    return buffer;
}

std::shared_ptr<const SampleData> makeDecayingSine()
{
    return std::make_shared<ImportedSampleData> (juce::File ("/bench.wav"), decayingSine(), rate);
}

/** The same audio streamed from a FLAC file behind a short head, with every page loaded: the reads
    go through page spans. The streaming thread is never started; its queue is served here. */
struct StreamedSine
{
    StreamedSine()
    {
        const auto audio = decayingSine();
        {
            juce::FlacAudioFormat flac;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                flac.createWriterFor (new juce::FileOutputStream (file.getFile()), rate, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, sampleFrames);
        }

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto reader = SampleReaderFactory::createReader (formats, file.getFile());
        constexpr int headFrames = 1024;
        juce::AudioBuffer<float> head (2, headFrames);
        reader->read (&head, 0, headFrames, 0, true, true);

        manager = std::make_shared<SampleStreamingManager>();
        manager->getPageCache().setBudgetBytes (1ull << 30);
        sample = std::make_shared<StreamingSampleData> (file.getFile(), std::move (reader), std::move (head), rate,
                                                        sampleFrames, 2, manager);
        for (int page = 0; page * StreamingSampleData::pageFrames < sampleFrames; ++page)
            sample->requestPage (page, false);
        while (manager->serveWaitingRequests() > 0)
        {
        }
    }

    juce::TemporaryFile file{ ".flac" };
    std::shared_ptr<SampleStreamingManager> manager;
    std::shared_ptr<StreamingSampleData> sample;
};

/** 160 voices over one instrument, each on the path the benchmark measures, started at spread positions. */
struct VoiceRig
{
    VoiceRig (VoicePath path, int numVoices, std::shared_ptr<const SampleData> sample = makeDecayingSine())
        : voices ((size_t) numVoices)
    {
        PlaybackRegion region;
        region.sampleData = std::move (sample);
        region.region.groupId = "Group 1";
        region.region.pitchKeycenter = 60;
        region.region.loopEnabled = true;
        region.region.loopStart = 0;
        region.region.loopEnd = sampleFrames;

        if (path == VoicePath::general)
        {
            region.region.filters[0].type = 1; // lpf_2p
            region.region.filters[0].cutoff = 2000.0;
            region.region.filters[0].resonance = 3.0;
            region.region.ampEnvelope.attack = 0.005;
            region.region.ampEnvelope.decay1 = 1.5;
            region.region.ampEnvelope.sustain1 = 0.4;
            region.region.ampEnvelope.sustain2 = 0.4;
            region.region.ampEnvelope.release = 0.4;
            region.region.pan = 30.0;
        }

        auto built = std::make_shared<PlaybackInstrument>();
        built->regions.push_back (region);
        instrument = built;

        interpolation =
            path == VoicePath::blockLinear ? SampleInterpolationMode::normal : SampleInterpolationMode::high;
        const auto note = path == VoicePath::copying ? 60 : 61;

        for (size_t v = 0; v < voices.size(); ++v)
        {
            auto& voice = voices[v];
            voice.prepare (rate);
            voice.start (instrument, 0, note, 100, v + 1, {}, false, 1.0f, false);
            voice.position = (double) ((v * 577) % (sampleFrames - blockSize));
        }
    }

    /** Blocks per timing: enough voice blocks that reading the thread clock costs next to nothing. */
    int blocksPerTiming() const noexcept { return std::max (1, 160 / (int) voices.size()); }

    double renderBlock() noexcept
    {
        const auto start = threadSeconds();
        for (int b = 0; b < blocksPerTiming(); ++b)
            for (auto& voice : voices)
                voice.render (output, nullptr, 0, blockSize, state, midi, interpolation);
        return threadSeconds() - start;
    }

    /** The floor: one vector multiply-add per channel and voice over the same source frames. */
    double renderReference() noexcept
    {
        const auto& buffer = referenceAudio;
        const auto start = threadSeconds();
        for (int b = 0; b < blocksPerTiming(); ++b)
            for (size_t v = 0; v < voices.size(); ++v)
            {
                const auto from = (int) ((v * 577 + (size_t) b * blockSize) % (sampleFrames - blockSize));
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::addWithMultiply (output.getWritePointer (c),
                                                                  buffer.getReadPointer (c, from), 0.7f, blockSize);
            }
        return threadSeconds() - start;
    }

    std::shared_ptr<const PlaybackInstrument> instrument;
    juce::AudioBuffer<float> referenceAudio = decayingSine();
    std::vector<SamplerVoice> voices;
    juce::AudioBuffer<float> output{ 2, blockSize };
    std::shared_ptr<const GroupPlaybackState> state = std::make_shared<GroupPlaybackState>();
    MidiModulationState midi;
    SampleInterpolationMode interpolation = SampleInterpolationMode::normal;
};

void runVoices (benchmark::State& state, VoicePath path)
{
    const auto numVoices = (int) state.range (0);
    VoiceRig rig (path, numVoices);
    rig.renderBlock(); // the first block settles gains and caches

    double voiceSeconds = 0.0, referenceSeconds = 0.0;
    for (auto _ : state)
    {
        referenceSeconds += rig.renderReference();
        const auto seconds = rig.renderBlock();
        voiceSeconds += seconds;
        state.SetIterationTime (seconds);
        benchmark::DoNotOptimize (rig.output.getReadPointer (0));
    }

    const auto voiceSamples = (double) state.iterations() * rig.blocksPerTiming() * blockSize * numVoices;
    state.SetItemsProcessed ((std::int64_t) voiceSamples);
    state.counters["timesAddWithMultiply"] = voiceSeconds / referenceSeconds;
    state.counters["nsPerVoiceSample"] = 1.0e9 * voiceSeconds / voiceSamples;
    state.counters["timesPeerSpeed"] = peerSecondsPerVoiceSample / (voiceSeconds / voiceSamples);
    if (numVoices >= 160)
        state.counters["realTimeFactor"] =
            (double) state.iterations() * rig.blocksPerTiming() * blockSize / rate / voiceSeconds;

    for (const auto& voice : rig.voices)
        if (! voice.active)
            state.SkipWithError ("a voice ended during the run");
}

void BM_SamplerVoiceCopying (benchmark::State& state)
{
    runVoices (state, VoicePath::copying);
}
void BM_SamplerVoiceBlockLinear (benchmark::State& state)
{
    runVoices (state, VoicePath::blockLinear);
}
void BM_SamplerVoiceBlockCubic (benchmark::State& state)
{
    runVoices (state, VoicePath::blockCubic);
}
void BM_SamplerVoiceGeneral (benchmark::State& state)
{
    runVoices (state, VoicePath::general);
}

/** The same voices over a streamed sample, against the preloaded ones rendered in the same iterations:
    the span reads keep a paged voice near a preloaded one. */
void runPagedVoices (benchmark::State& state, VoicePath path)
{
    static StreamedSine streamed;
    const auto numVoices = (int) state.range (0);
    VoiceRig paged (path, numVoices, streamed.sample);
    VoiceRig preloaded (path, numVoices);
    paged.renderBlock();
    preloaded.renderBlock();

    double pagedSeconds = 0.0, preloadedSeconds = 0.0;
    for (auto _ : state)
    {
        preloadedSeconds += preloaded.renderBlock();
        const auto seconds = paged.renderBlock();
        pagedSeconds += seconds;
        state.SetIterationTime (seconds);
        benchmark::DoNotOptimize (paged.output.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * paged.blocksPerTiming() * blockSize * numVoices);
    state.counters["timesPreloaded"] = pagedSeconds / preloadedSeconds;
}

void BM_SamplerVoicePagedBlockCubic (benchmark::State& state)
{
    runPagedVoices (state, VoicePath::blockCubic);
}
void BM_SamplerVoicePagedGeneral (benchmark::State& state)
{
    runPagedVoices (state, VoicePath::general);
}

/** The interpolated reads alone, as the voices' sample loops make them (runs of 128 positions at a
    constant step, worked out by the reads from the first one and the step where the kernels do that),
    for 160 voices at spread positions: with the processor's widest kernels against the 256-bit ones
    with fused multiply-adds (for the linear reads the 128-bit ones) in the same iterations. Arguments:
    the mode (0 linear, 1 cubic), the rate in thousandths and, where given, 1 for the same audio kept
    as 16-bit values. */
template <typename Reader>
void readVoices (benchmark::State& state, Reader& reader)
{
    using namespace velmora::engine::voice_detail;
    const auto cubic = state.range (0) != 0;
    const auto step = (double) state.range (1) / 1000.0;
    const SampleReadRange range{ sampleFrames, true, 0, sampleFrames };
    constexpr int voices = 160, chunk = 128;
    std::vector<double> starts (voices);
    for (int v = 0; v < voices; ++v)
        starts[(size_t) v] = (double) ((v * 577) % (sampleFrames / 2)) + 0.37;
    std::vector<float> left (chunk), right (chunk);

    const auto readAll = [&]
    {
        for (auto& start : starts)
        {
            auto position = start;
            for (int done = 0; done < blockSize; done += chunk)
            {
                double positions[chunk];
                auto n = chunk;
                auto run = PositionRun::any;
                const auto fused = cubic ? readsFused<SampleInterpolationMode::high>()
                                         : readsFused<SampleInterpolationMode::normal>();
                constantStepPositions (position, step, range, positions, n, run, false, ! fused);
                if (cubic)
                    readFrames<SampleInterpolationMode::high> (reader, range,
                                                               InteriorZones::of<SampleInterpolationMode::high> (range),
                                                               positions, n, left.data(), right.data(), run, 0.8f,
                                                               fused ? step : 0.0);
                else
                    readFrames<SampleInterpolationMode::normal> (
                        reader, range, InteriorZones::of<SampleInterpolationMode::normal> (range), positions, n,
                        left.data(), right.data(), run, 0.8f, fused ? step : 0.0);
                benchmark::DoNotOptimize (left.data());
                benchmark::DoNotOptimize (right.data());
            }
            start = position >= sampleFrames - 2 * blockSize ? position - sampleFrames / 2 : position;
        }
    };

    velmora::bench::PairedTiming timing (state);
    for (auto _ : state)
    {
        timing.measure (readAll);
        limitVectorKernels (VectorKernels::avx2Fma);
        timing.reference (readAll);
        restoreVectorKernels();
    }

    const auto frames = (double) state.iterations() * voices * blockSize;
    state.SetItemsProcessed ((std::int64_t) frames);
    state.counters["nsPerFrame"] = 1.0e9 * timing.getMeasuredSeconds() / frames;
    state.counters["timesAvx2Fma"] = timing.ratio();
}

void BM_SamplerVoiceReads (benchmark::State& state)
{
    using namespace velmora::engine::voice_detail;
    const auto audio = decayingSine();
    if (state.range (2) == 0)
    {
        DirectFrames reader{ audio.getReadPointer (0), audio.getReadPointer (1) };
        readVoices (state, reader);
        return;
    }

    std::vector<std::int16_t> values ((size_t) (2 * sampleFrames));
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < sampleFrames; ++f)
            values[(size_t) (c * sampleFrames + f)] =
                (std::int16_t) std::lround (audio.getSample (c, f) * 32767.0f);
    CompactFrames reader ({ values.data(), values.data() + sampleFrames }, sampleFrames);
    readVoices (state, reader);
}

BENCHMARK (BM_SamplerVoiceReads)
    ->Args ({ 0, 1059, 0 })
    ->Args ({ 0, 3000, 0 })
    ->Args ({ 1, 1059, 0 })
    ->Args ({ 1, 919, 0 })
    ->Args ({ 1, 1782, 0 })
    ->Args ({ 1, 2000, 0 })
    ->Args ({ 1, 3000, 0 })
    ->Args ({ 0, 1059, 1 })
    ->Args ({ 0, 3000, 1 })
    ->Args ({ 1, 1059, 1 })
    ->Args ({ 1, 1012, 1 })
    ->Args ({ 1, 988, 1 })
    ->Args ({ 1, 1000, 1 })
    ->Args ({ 1, 1040, 1 })
    ->Args ({ 0, 1012, 1 })
    ->Args ({ 1, 3000, 1 })
    ->UseManualTime();
BENCHMARK (BM_SamplerVoicePagedBlockCubic)->Arg (160)->UseManualTime();
BENCHMARK (BM_SamplerVoicePagedGeneral)->Arg (160)->UseManualTime();
BENCHMARK (BM_SamplerVoiceCopying)->Arg (1)->Arg (160)->UseManualTime();
BENCHMARK (BM_SamplerVoiceBlockLinear)->Arg (1)->Arg (160)->UseManualTime();
BENCHMARK (BM_SamplerVoiceBlockCubic)->Arg (1)->Arg (160)->UseManualTime();
BENCHMARK (BM_SamplerVoiceGeneral)->Arg (1)->Arg (160)->UseManualTime();
} // namespace
