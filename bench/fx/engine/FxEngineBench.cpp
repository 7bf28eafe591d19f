/*
 * Measures what the engine adds around a group's effects by timing a rack of four EQs run through
 * it against four directly called EQs with equal parameters. Setup must go in order: the engine is
 * prepared, racks are reserved, states applied, and the worker's passes run by hand to build the
 * processors. One untimed processGroup call then puts them into use, and the slots are checked
 * before any timing starts. Both sides refill and process the same buffer in alternating rounds.
 */
#include "fx/engine/FxEngine.h"

#include "bench/support/PairedTiming.h"
#include "fx/FxParameterTables.h"
#include "fx/engine/FxProcessorFactory.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace velmora::fx;

constexpr int blockSize = 512;
// 50 blocks of 512 are 25600 frames, about 0.53 s of audio, so the clock readings weigh little
// against a round.
constexpr int blocksPerRound = 50;
constexpr double sampleRate = 48000.0;

// Row i of the table fills params[i], and entries beyond the last row stay zero. Slots 0 to 3 get
// 3, 4, 5 and 6 at index 2, so the four EQs differ.
FxParameterValues eqParams (int slot)
{
    FxParameterValues params{};
    const auto rows = getParameterDefinitions (EffectType::eq);
    for (std::size_t i = 0; i < rows.size(); ++i)
        params[i] = rows[i].defaultValue;
    params[2] = 3.0f + static_cast<float> (slot); // band 1 gain, so every EQ filters
    params[6] = -2.0f;
    return params;
}

// Both buffers must hold blockSize frames, and source at least as many channels as buffer.
void copyInto (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& source) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::copy (buffer.getWritePointer (c), source.getReadPointer (c), blockSize);
}

/** A group rack of four prepared EQs found by name through the engine, 48 kHz stereo in 512-frame blocks,
    against the same four EQ processors' process called directly in the same iterations. timesDirect is
    the engine path's time over the direct calls' time. */
void BM_FxEngineGroupRack (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    auto worker =
        std::make_shared<FxPreparationWorker> ([] (EffectType type) { return createFxProcessor (type); }, false);
    FxEngine engine (worker);
    engine.prepare (sampleRate, blockSize, 2);

    std::array<FxParameterValues, 4> params;
    FxState group;
    for (int i = 0; i < 4; ++i)
    {
        params[static_cast<std::size_t> (i)] = eqParams (i);
        auto& slot = group.slots[static_cast<std::size_t> (FxState::slotIndex (RackType::group, i))];
        slot.type = EffectType::eq;
        slot.params = params[static_cast<std::size_t> (i)];
    }
    // Other groups share the buckets' chains, as in a real instrument.
    GroupFxStateMap groups{ { "Pad", group } };
    for (int i = 0; i < 40; ++i)
        groups.emplace ("Layer " + juce::String (i), FxState{});
    engine.reserveGroupRacks (groups);
    engine.applyPreparedGroupStates (groups);
    // The condition does the work: it stops at the first pass that returns false, and the cap of
    // 2000 keeps setup from looping forever.
    for (int pass = 0; pass < 2000 && worker->runPass(); ++pass)
    {
    }
    worker->runPass();

    std::array<std::unique_ptr<FxProcessor>, 4> direct;
    for (std::size_t i = 0; i < direct.size(); ++i)
    {
        direct[i] = createFxProcessor (EffectType::eq);
        direct[i]->prepare (sampleRate, blockSize, 2);
        // Same values as the rack's slot i, so both sides filter alike.
        direct[i]->prepareParameters (params[i]);
    }

    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random random (5);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

    const juce::String name ("Pad");
    copyInto (buffer, source);
    engine.processGroup (name, buffer); // takes the prepared EQs into use
    auto* entry = engine.findGroupEntry (name);
    for (int i = 0; i < 4; ++i)
    {
        // A missing entry yields null, which the next test catches before the key is read.
        const auto* active = entry != nullptr ? entry->rack->getSlot (i).getState().active.load() : nullptr;
        if (active == nullptr || effectTypeOfKey (active->key.load()) != EffectType::eq)
        {
            // Without this exit, an empty rack would be timed as if it were four EQs.
            state.SkipWithError ("the group rack's EQs were not taken into use");
            return;
        }
    }

    velmora::bench::PairedTiming timing (state);
    for (auto _ : state)
    {
        timing.measure (
            [&]
            {
                for (int b = 0; b < blocksPerRound; ++b)
                {
                    // The refill is timed here and in the reference alike, so its cost is on both
                    // sides of the ratio.
                    copyInto (buffer, source);
                    engine.processGroup (name, buffer);
                }
            });
        timing.reference (
            [&]
            {
                for (int b = 0; b < blocksPerRound; ++b)
                {
                    copyInto (buffer, source);
                    for (std::size_t i = 0; i < direct.size(); ++i)
                        direct[i]->process (buffer, params[i]);
                }
            });
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (static_cast<std::int64_t> (state.iterations()) * blocksPerRound * blockSize);
    state.counters["timesDirect"] = timing.ratio();
}
} // namespace

// With UseManualTime the library reports the iteration times set on the state instead of its own
// clock's.
BENCHMARK (BM_FxEngineGroupRack)->Unit (benchmark::kMillisecond)->UseManualTime();
