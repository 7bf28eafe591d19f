#include "engine/samples/ImportedSampleData.h"
#include "engine/voice/SamplerVoice.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
using namespace velmora;
using namespace velmora::engine;
using Clock = std::chrono::steady_clock;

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

std::shared_ptr<const SampleData> makeDecayingSine()
{
    juce::AudioBuffer<float> buffer (2, sampleFrames);
    for (int f = 0; f < sampleFrames; ++f)
    {
        const auto value = 0.5f * (float) std::exp (-f / (0.6 * rate)) * (float) std::sin (0.0572 * f);
        buffer.setSample (0, f, value);
        buffer.setSample (1, f, value * 0.9f);
    }
    return std::make_shared<ImportedSampleData> (juce::File ("/bench.wav"), std::move (buffer), rate);
}

/** 160 voices over one instrument, each on the path the benchmark measures, started at spread positions. */
struct VoiceRig
{
    VoiceRig (VoicePath path, int numVoices) : voices ((size_t) numVoices)
    {
        PlaybackRegion region;
        region.sampleData = makeDecayingSine();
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

        interpolation = path == VoicePath::blockLinear ? SampleInterpolationMode::normal : SampleInterpolationMode::high;
        const auto note = path == VoicePath::copying ? 60 : 61;

        for (size_t v = 0; v < voices.size(); ++v)
        {
            auto& voice = voices[v];
            voice.prepare (rate);
            voice.start (instrument, 0, note, 100, v + 1, {}, false, 1.0f, false);
            voice.position = (double) ((v * 577) % (sampleFrames - blockSize));
        }
    }

    double renderBlock() noexcept
    {
        output.clear();
        const auto start = Clock::now();
        for (auto& voice : voices)
            voice.render (output, nullptr, 0, blockSize, state, midi, interpolation);
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    /** The floor: one vector multiply-add per channel and voice over the same source frames. */
    double renderReference() noexcept
    {
        output.clear();
        const auto& buffer = instrument->regions[0].sampleData->getBuffer();
        const auto start = Clock::now();
        for (size_t v = 0; v < voices.size(); ++v)
        {
            const auto from = (int) ((v * 577) % (sampleFrames - blockSize));
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::addWithMultiply (output.getWritePointer (c),
                                                              buffer.getReadPointer (c, from), 0.7f, blockSize);
        }
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

    std::shared_ptr<const PlaybackInstrument> instrument;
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

    const auto voiceSamples = (double) state.iterations() * blockSize * numVoices;
    state.SetItemsProcessed ((std::int64_t) voiceSamples);
    state.counters["timesAddWithMultiply"] = voiceSeconds / referenceSeconds;
    state.counters["nsPerVoiceSample"] = 1.0e9 * voiceSeconds / voiceSamples;
    state.counters["timesPeerSpeed"] = peerSecondsPerVoiceSample / (voiceSeconds / voiceSamples);
    if (numVoices >= 160)
        state.counters["realTimeFactor"] = (double) state.iterations() * blockSize / rate / voiceSeconds;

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

BENCHMARK (BM_SamplerVoiceCopying)->Arg (1)->Arg (160)->UseManualTime();
BENCHMARK (BM_SamplerVoiceBlockLinear)->Arg (1)->Arg (160)->UseManualTime();
BENCHMARK (BM_SamplerVoiceBlockCubic)->Arg (1)->Arg (160)->UseManualTime();
BENCHMARK (BM_SamplerVoiceGeneral)->Arg (1)->Arg (160)->UseManualTime();
} // namespace
