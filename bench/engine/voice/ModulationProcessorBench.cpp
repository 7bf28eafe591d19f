#include "engine/voice/ModulationProcessor.h"
#include "sfz/settings/GroupRuntimeSettings.h"

#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

namespace
{
using velmora::ModulationDestination;
using velmora::ModulationMatrix;
using velmora::engine::ModulationProcessor;
namespace source = velmora::modulation_source;

constexpr int blocksPerStep = 16;

/** The four matrices of a voice, as the settings give them. */
struct VoiceMatrices
{
    ModulationMatrix amp, filter1, filter2, pitch;
};

/** Every row of every matrix in use, with the costly sources and destinations among them: velocity
    curves, logarithmic cutoff pushes, LFO controls. */
VoiceMatrices fullMatrices()
{
    VoiceMatrices m;
    m.amp.routes = { { { source::velocity, ModulationDestination::volume, 0.8 },
                       { source::lfo1, ModulationDestination::pan, 0.3 },
                       { source::modulationWheel, ModulationDestination::ampEnvelopeAttack, 0.2 },
                       { source::keytrack1, ModulationDestination::ampEnvelopeSustain2, -0.4 },
                       { source::velocity, ModulationDestination::lfo1Depth, 0.5 },
                       { source::channelAftertouch, ModulationDestination::lfo4Rate, 0.5 } } };
    m.filter1.routes = { { { source::velocity, ModulationDestination::filter1Cutoff, 0.6 },
                           { source::lfo2, ModulationDestination::filter1Cutoff, 0.5 },
                           { source::modulationWheel, ModulationDestination::filter1Resonance, 0.3 },
                           { source::pitchBend, ModulationDestination::filter1EnvelopeDepth, 0.4 },
                           { source::keytrack2, ModulationDestination::filterEnvelopeDecay1, 0.2 },
                           { source::modulationWheel, ModulationDestination::lfo2Rate, 0.5 } } };
    m.filter2 = m.filter1;
    m.filter2.routes[0].destination = ModulationDestination::filter2Cutoff;
    m.filter2.routes[2].destination = ModulationDestination::filter2Resonance;
    m.pitch.routes = { { { source::lfo3, ModulationDestination::pitch, 0.5 },
                         { source::modulationWheel, ModulationDestination::lfo3Depth, 0.5 },
                         { source::velocity, ModulationDestination::pitchEnvelopeDepth, 0.3 },
                         { source::lfo5, ModulationDestination::pitchEnvelopeRelease, 0.2 },
                         { 107, ModulationDestination::lfo3Rate, 0.4 },
                         { source::polyAftertouch, ModulationDestination::lfo5Depth, 0.5 } } };
    return m;
}

/** What one voice computes per block: its five LFOs, amplitude, both filter pairs and pitch. */
struct VoiceBlock
{
    VoiceMatrices matrices;
    velmora::GroupRuntimeSettings settings;
    velmora::engine::MidiModulationState midi;
    ModulationProcessor::LfoValues lfoValues{ 0.1f, -0.2f, 0.3f, 0.4f, -0.5f };

    void run (int block) noexcept
    {
        const auto& m = matrices;
        const auto& s = settings;
        lfoValues[0] = static_cast<float> (block % 64) / 64.0f; // keeps the inputs moving between blocks
        benchmark::DoNotOptimize (lfoValues.data());

        const ModulationMatrix* lfoMatrices[5][4] = { { &m.amp, nullptr, nullptr, nullptr },
                                                      { &m.filter1, nullptr, nullptr, nullptr },
                                                      { &m.pitch, nullptr, nullptr, nullptr },
                                                      { &m.amp, &m.filter1, &m.filter2, &m.pitch },
                                                      { &m.amp, &m.filter1, &m.filter2, &m.pitch } };

        for (int i = 0; i < 5; ++i)
        {
            auto lfo = ModulationProcessor::applyLfoMatrices (s.lfos[(size_t) i], i, lfoMatrices[i][0],
                                                              lfoMatrices[i][1], lfoMatrices[i][2], lfoMatrices[i][3],
                                                              midi, lfoValues, s.keytracks, 90, 64);
            benchmark::DoNotOptimize (lfo);
        }

        auto amp = ModulationProcessor::applyAmpMatrix (s.volumeDb, s.pan, s.ampEnvelope, m.amp, midi, lfoValues,
                                                        s.keytracks, 90, 64);
        benchmark::DoNotOptimize (amp);

        // Region and group filter pairs, each with its own matrix.
        for (int pair = 0; pair < 2; ++pair)
        {
            for (int f = 0; f < 2; ++f)
            {
                auto filter = ModulationProcessor::applyFilterMatrix (s.filterEnvelopes[(size_t) f], s.filters[0],
                                                                      s.filters[1], f == 0 ? m.filter1 : m.filter2, f,
                                                                      midi, lfoValues, s.keytracks, 90, 64);
                benchmark::DoNotOptimize (filter);
            }
        }

        auto pitch = ModulationProcessor::applyPitchMatrix (s.tuneCents, s.pitchEnvelopeDepthCents, s.pitchEnvelope,
                                                            m.pitch, midi, lfoValues, s.keytracks, 90, 64);
        benchmark::DoNotOptimize (pitch);
        benchmark::ClobberMemory();
    }
};

VoiceBlock makeVoiceBlock (bool isFull)
{
    VoiceBlock voice;
    voice.settings.filters[0] = { 1, 2000.0, 6.0, 1200.0 };
    voice.settings.filters[1] = { 4, 400.0, 3.0, -600.0 };
    voice.midi.controllers[1] = 0.6f;
    voice.midi.controllers[7] = 0.8f;
    voice.midi.pitchBend = 0.25f;

    if (isFull)
        voice.matrices = fullMatrices();

    return voice;
}

void BM_ModulationProcessorFullMatrixBlock (benchmark::State& state)
{
    auto voice = makeVoiceBlock (true);
    auto emptyVoice = makeVoiceBlock (false);
    velmora::bench::PairedTiming timing (state);
    int block = 0;

    // Each step runs several blocks, so the clock reads are a small part of what is timed.
    for (auto _ : state)
    {
        timing.reference (
            [&]
            {
                for (int i = 0; i < blocksPerStep; ++i)
                    emptyVoice.run (block + i);
            });
        timing.measure (
            [&]
            {
                for (int i = 0; i < blocksPerStep; ++i)
                    voice.run (block + i);
            });
        block += blocksPerStep;
    }

    state.SetItemsProcessed (state.iterations() * blocksPerStep);
    state.counters["timesEmptyMatrix"] = timing.ratio(); // full matrices against none in use
}
BENCHMARK (BM_ModulationProcessorFullMatrixBlock)->UseManualTime();

void BM_ModulationProcessorEmptyMatrixBlock (benchmark::State& state)
{
    auto voice = makeVoiceBlock (false);
    int block = 0;

    for (auto _ : state)
        voice.run (block++);

    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_ModulationProcessorEmptyMatrixBlock);
} // namespace
