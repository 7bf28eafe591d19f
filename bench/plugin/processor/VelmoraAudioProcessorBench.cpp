#include "bench/support/PairedTiming.h"
#include "bench/support/TemporaryConfiguration.h"
#include "plugin/processor/VelmoraAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace
{
using velmora::bench::TemporaryConfiguration;

// A host restarting its device with unchanged settings takes the cheap path; its cost is reported as a
// fraction of the full preparation's, timed in the same iterations.
void BM_VelmoraAudioProcessorCheapPrepare (benchmark::State& state)
{
    TemporaryConfiguration configuration;
    auto processor = std::make_unique<velmora::plugin::VelmoraAudioProcessor>();
    velmora::bench::PairedTiming timing (state);
    bool alternate = false;

    for (auto _ : state)
    {
        // Each reference call changes the rate, so it prepares fully; the measured call repeats it.
        const auto rate = (alternate = ! alternate) ? 48000.0 : 44100.0;
        timing.reference ([&] { processor->prepareToPlay (rate, 512); });
        timing.measure ([&] { processor->prepareToPlay (rate, 512); });
    }

    if (processor->getPreparedBlockSize() != 512)
        state.SkipWithError ("the processor was not prepared");

    state.counters["fractionOfFull"] = timing.ratio();
}
BENCHMARK (BM_VelmoraAudioProcessorCheapPrepare)->UseManualTime();

// One MIDI event's trip through an activity ring: its push on the audio thread and its share of a drain
// on the message thread, against one relaxed atomic store (the least a lock-free hand-over costs).
void BM_VelmoraAudioProcessorActivityRingPerEvent (benchmark::State& state)
{
    using Ring = velmora::plugin::MidiActivityRecorder::NoteRing;
    constexpr int eventsPerStep = Ring::capacity;
    auto ring = std::make_unique<Ring>();
    std::atomic<std::uint32_t> plain{ 0 };
    velmora::bench::PairedTiming timing (state);
    std::int64_t drained = 0;

    for (auto _ : state)
    {
        timing.reference (
            [&]
            {
                for (int i = 0; i < eventsPerStep; ++i)
                    plain.store (static_cast<std::uint32_t> (i), std::memory_order_relaxed);
                benchmark::DoNotOptimize (plain);
            });
        timing.measure (
            [&]
            {
                for (int i = 0; i < eventsPerStep; ++i)
                    ring->push ({ i & 127, (i & 1) != 0 });
                drained += ring->drainInto ([] (const auto& event) { benchmark::DoNotOptimize (event); });
            });
    }

    if (drained != eventsPerStep * static_cast<std::int64_t> (state.iterations()))
        state.SkipWithError ("the drains lost events");

    state.SetItemsProcessed (state.iterations() * eventsPerStep);
    state.counters["timesAtomicStore"] = timing.ratio();
}
BENCHMARK (BM_VelmoraAudioProcessorActivityRingPerEvent)->UseManualTime();
} // namespace
