#include "bench/sfz/TenThousandRegionSfz.h"
#include "bench/support/PairedTiming.h"
#include "bench/support/TemporaryConfiguration.h"
#include "engine/state/PluginStateSerializer.h"
#include "plugin/processor/VelmoraAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using velmora::InstrumentPlaybackMode;
using velmora::engine::PluginStateSerializer;
using velmora::plugin::VelmoraAudioProcessor;

/** The 10,000-region instrument with its four samples (short sines) in the benchmark's temporary
    configuration folder. */
class TenThousandRegionFolder
{
public:
    TenThousandRegionFolder()
    {
        const auto samples = configuration.getFolder().getChildFile ("samples");
        samples.createDirectory();
        for (const auto* name : { "k048_v2.wav", "k060_v2.wav", "k072_v2.wav", "k084_v2.wav" })
            writeSine (samples.getChildFile (name));

        instrument = configuration.getFolder().getChildFile ("big10k.sfz");
        instrument.replaceWithText (velmora::bench::tenThousandRegionSfz());
    }

    juce::File instrument;

private:
    static void writeSine (const juce::File& file)
    {
        juce::AudioBuffer<float> buffer (1, 4800);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * (float) i / 64.0f));

        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
        if (writer == nullptr)
            return;
        stream.release(); // the writer owns it now
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    velmora::bench::TemporaryConfiguration configuration;
};

bool loadInstrument (VelmoraAudioProcessor& processor, const juce::File& file, InstrumentPlaybackMode mode)
{
    juce::String error;
    auto prepared = processor.getEngine().prepareSfzLoad (file, mode, &error, nullptr, {}, {}, {});
    if (prepared == nullptr)
        return false;
    processor.getEngine().activatePreparedSfzLoad (prepared, true);
    return true;
}

juce::MemoryBlock fileOnlyState (const juce::File& file, InstrumentPlaybackMode mode, const velmora::fx::FxState& fx)
{
    PluginStateSerializer::Snapshot snapshot;
    snapshot.sfzFile = file;
    snapshot.playbackMode = mode;
    snapshot.fxState = fx;
    juce::MemoryBlock block;
    PluginStateSerializer::writeToMemoryBlock (snapshot, block);
    return block;
}

// A host saving its project while the instrument is unchanged: the instrument text was captured after
// the load, so saving wraps it with the current effects and trim. Reported against one capture of the
// same instrument in the same iterations.
void BM_PluginStateSaveWithWarmCache (benchmark::State& state)
{
    TenThousandRegionFolder folder;
    auto processor = std::make_unique<VelmoraAudioProcessor>();
    if (! loadInstrument (*processor, folder.instrument, InstrumentPlaybackMode::tone))
    {
        state.SkipWithError ("the 10,000-region instrument did not load");
        return;
    }

    juce::MemoryBlock saved;
    processor->getStateInformation (saved); // warms the cache
    const auto fx = processor->getFxEngine().getState();
    velmora::bench::PairedTiming timing (state);

    for (auto _ : state)
    {
        timing.reference (
            [&]
            {
                auto text = processor->getEngine().capturePluginDocument (fx, {}, nullptr);
                benchmark::DoNotOptimize (text.getCharPointer().getAddress());
            });
        timing.measure ([&] { processor->getStateInformation (saved); });
    }

    if (saved.getSize() < 100000)
        state.SkipWithError ("the saved state carries no instrument text");

    state.counters["timesCapture"] = timing.ratio();
}

// A host restoring the state of the instrument that is already loaded, in its mode: only the effects
// are applied again. Reported against a restore of the same file that loads it (the other mode each
// time, so the instrument really is rebuilt), in the same iterations.
void BM_PluginStateSameFileRestore (benchmark::State& state)
{
    TenThousandRegionFolder folder;
    auto processor = std::make_unique<VelmoraAudioProcessor>();
    if (! loadInstrument (*processor, folder.instrument, InstrumentPlaybackMode::tone))
    {
        state.SkipWithError ("the 10,000-region instrument did not load");
        return;
    }

    const auto fx = processor->getFxEngine().getState();
    const juce::MemoryBlock states[] = { fileOnlyState (folder.instrument, InstrumentPlaybackMode::drums, fx),
                                         fileOnlyState (folder.instrument, InstrumentPlaybackMode::tone, fx) };
    velmora::bench::PairedTiming timing (state);
    int next = 0;
    auto reloads = 0;

    for (auto _ : state)
    {
        const auto& block = states[next];
        next = 1 - next;
        const auto before = processor->getEngine().getInstrument();
        timing.reference ([&] { processor->setStateInformation (block.getData(), (int) block.getSize()); });
        const auto loaded = processor->getEngine().getInstrument();
        reloads += loaded != before ? 1 : 0;
        timing.measure ([&] { processor->setStateInformation (block.getData(), (int) block.getSize()); });

        if (processor->getEngine().getInstrument() != loaded)
            state.SkipWithError ("the same-file restore loaded the instrument again");

        processor->getEngine().collectRetiredSnapshots();
    }

    if (reloads != (int) state.iterations())
        state.SkipWithError ("the reference restore did not load the instrument");

    state.counters["fractionOfLoad"] = timing.ratio();
}
} // namespace

BENCHMARK (BM_PluginStateSaveWithWarmCache)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_PluginStateSameFileRestore)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
