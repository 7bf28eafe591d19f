/*
 * Measures what a voice's five LFOs cost, as a multiple of five bare sine oscillators run in the
 * same iteration. Both kinds go through the same note loop, so the loop and the summing weigh on
 * both sides alike. Voices are kept between iterations and restarted at each note, while the real
 * LFOs are prepared once beforehand and take their settings again before every block.
 */
#include "engine/voice/LfoProcessor.h"

#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{

constexpr double sampleRate = 48000.0;
constexpr int lfosPerVoice = 5;
// A note lasts 4,096 samples (about 85 ms) at block size 64 and 32,768 (about 0.68 s) at 512.
constexpr int blocksPerNote = 64;

/** The least an LFO can be: a phase accumulator and one sine per block. */
class PlainSine
{
public:
    // Returns the value at the start of the block, then advances by the whole block. At 5 Hz, 512
    // samples move the phase by 512 * 5 / 48000, about 0.053 of a cycle.
    float processBlock (int numSamples) noexcept
    {
        const auto value = static_cast<float> (std::sin (6.283185307179586 * phase));
        phase += numSamples * increment;
        // Taking off the floor brings the phase back into 0 to 1 even when a block spans several
        // cycles: 2.3 becomes 0.3.
        phase -= std::floor (phase);
        return value;
    }

    void start (double frequency) noexcept
    {
        phase = 0.0;
        increment = frequency / sampleRate;
    }

private:
    // Counted in cycles, not radians; the increment is cycles per sample and stays zero until
    // start is called.
    double phase = 0.0;
    double increment = 0.0;
};

/** The five LFOs of a voice as a group might set them: a mix of waveforms, one note-synced and one
    free-running random, delay and fade-in on some. */
const std::array<velmora::LfoSettings, lfosPerVoice> voiceSettings = { {
    { .waveform = 0, .frequency = 5.0f, .attack = 0.2f },
    { .waveform = 8, .frequency = 20.0f },
    { .waveform = 8, .freeRunning = true, .frequency = 13.0f, .delay = 0.05f },
    { .waveform = 4, .bipolar = false, .freeRunning = true, .frequency = 0.3f },
    { .waveform = 7, .frequency = 9.0f },
} };

/** Every voice starts a note and runs its LFOs for a number of blocks, updating their settings each
    block as the voice does with the modulation routes' output. */
template <typename Voice, typename Start, typename Step>
void renderNotes (std::vector<Voice>& voices, int blockSize, Start&& start, Step&& step)
{
    auto sum = 0.0f;

    for (auto& voice : voices)
        start (voice);

    // All voices advance by one block before any takes its next, so 160 voices mean stepping
    // through 800 LFO states per block.
    for (int block = 0; block < blocksPerNote; ++block)
        for (auto& voice : voices)
            for (int i = 0; i < lfosPerVoice; ++i)
                sum += step (voice, i, blockSize);

    // Using the sum keeps the compiler from discarding the LFO calls as unused work.
    benchmark::DoNotOptimize (sum);
}

using LfoVoice = std::array<velmora::engine::LfoProcessor, lfosPerVoice>;
using SineVoice = std::array<PlainSine, lfosPerVoice>;

void renderSineNotes (std::vector<SineVoice>& voices, int blockSize)
{
    renderNotes (
        voices, blockSize,
        [] (SineVoice& v)
        {
            // Only the frequency is taken from the settings; waveform, delay and fade-in do not
            // affect the reference.
            for (int i = 0; i < lfosPerVoice; ++i)
                v[(size_t) i].start (voiceSettings[(size_t) i].frequency);
        },
        [] (SineVoice& v, int i, int n) { return v[(size_t) i].processBlock (n); });
}

void BM_LfoProcessorVoices (benchmark::State& state)
{
    const auto numVoices = static_cast<int> (state.range (0));
    const auto blockSize = static_cast<int> (state.range (1));
    std::vector<LfoVoice> voices ((size_t) numVoices);

    for (auto& voice : voices)
        for (auto& lfo : voice)
            lfo.prepare (sampleRate);

    std::vector<SineVoice> sineVoices ((size_t) numVoices);
    velmora::bench::PairedTiming timing (state);
    auto noteStart = 0.0;

    for (auto _ : state)
    {
        // Successive notes get start times of 0.25, 0.5, 0.75 and so on, so the LFOs are not
        // handed the same start time twice in a row.
        noteStart += 0.25;
        timing.reference ([&] { renderSineNotes (sineVoices, blockSize); });
        timing.measure (
            [&]
            {
                renderNotes (
                    voices, blockSize,
                    [noteStart] (LfoVoice& v)
                    {
                        for (int i = 0; i < lfosPerVoice; ++i)
                            v[(size_t) i].start (voiceSettings[(size_t) i], noteStart);
                    },
                    [] (LfoVoice& v, int i, int n)
                    {
                        auto& lfo = v[(size_t) i];
                        lfo.updateSettings (voiceSettings[(size_t) i]);
                        return lfo.processBlock (n);
                    });
            });
    }

    // One item is one LFO block whatever its length: 16 voices give 16 * 5 * 64 = 5,120 items per
    // iteration at either block size.
    state.SetItemsProcessed (state.iterations() * numVoices * lfosPerVoice * blocksPerNote);
    state.counters["timesPlainSine"] = timing.ratio(); // cost of the LFOs in plain-sine LFOs
}
BENCHMARK (BM_LfoProcessorVoices)
    ->ArgNames ({ "voices", "block" })
    ->ArgsProduct ({ { 1, 16, 160 }, { 64, 512 } })
    ->UseManualTime();

void BM_PlainSineLfoReference (benchmark::State& state)
{
    std::vector<SineVoice> voices ((size_t) state.range (0));

    for (auto _ : state)
        renderSineNotes (voices, static_cast<int> (state.range (1)));

    state.SetItemsProcessed (state.iterations() * state.range (0) * lfosPerVoice * blocksPerNote);
}
BENCHMARK (BM_PlainSineLfoReference)->ArgNames ({ "voices", "block" })->ArgsProduct ({ { 1, 16, 160 }, { 64, 512 } });
} // namespace
