#include "bench/support/PairedTiming.h"
#include "engine/sampler/SamplerEngine.h"
#include "engine/state/PluginStateSerializer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
using velmora::InstrumentPlaybackMode;
using velmora::engine::PluginStateSerializer;
using velmora::engine::SamplerEngine;
using velmora::engine::SharedSamplePool;

constexpr int numRegions = 352;
constexpr int sampleFrames = 8192;

/** A host program of one instrument with 352 regions over 352 generated mono WAV files, published by a
    host manifest to a stepped pool whose preload pass has prepared it. Made once, outside every timed
    part; its status file lands beside the manifest in the fixture's folder. */
struct Fixture
{
    Fixture()
    {
        folder.createDirectory();
        juce::AudioBuffer<float> audio (1, sampleFrames);
        juce::WavAudioFormat wav;
        juce::String text;

        for (int i = 0; i < numRegions; ++i)
        {
            for (int frame = 0; frame < sampleFrames; ++frame)
                audio.setSample (0, frame, 0.5f * (float) std::sin (frame * (0.01 + 0.0001 * i)));

            const auto file = folder.getChildFile ("s" + juce::String (i) + ".wav");
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, sampleFrames);
            text << "<group> group_label=G" << (i / 32) << "\n<region> sample=" << file.getFullPathName()
                 << " key=" << (i % 88 + 21) << " lovel=" << (i / 88 * 32 + 1) << " hivel=" << (i / 88 * 32 + 32)
                 << "\n";
        }

        documentText = text;
        writeHostFiles();

        pool.registerUser();
        pool.configureQuillonHostPreload (
            manifest, velmora::engine::profileForMode (velmora::engine::SampleLoadingMode::fastDisk));
        pool.runIdlePass();

        SamplerEngine::Options options;
        options.pool = &pool;
        options.temporaryRoot = folder.getChildFile ("Temp");
        engine = std::make_unique<SamplerEngine> (std::move (options));
    }

    ~Fixture()
    {
        engine.reset();
        pool.unregisterUser();
        pool.runIdlePass();
        folder.deleteRecursively();
    }

    void writeHostFiles()
    {
        juce::XmlElement state ("VelmoraPluginState");
        state.setAttribute ("sfzPath", sfzFile.getFullPathName());
        state.createNewChildElement ("SfzDocument")->addTextElement (documentText);
        juce::MemoryBlock block;
        PluginStateSerializer::wrapDocument (state, block);

        juce::XmlElement record ("Program");
        record.createNewChildElement ("PluginSlotsState")
            ->createNewChildElement ("Slot")
            ->setAttribute ("state", juce::Base64::toBase64 (block.getData(), block.getSize()));
        auto* program = new juce::DynamicObject();
        program->setProperty ("pluginState", record.toString (juce::XmlElement::TextFormat().singleLine()));
        const auto programFile = folder.getChildFile ("Program.qprog");
        programFile.replaceWithText (juce::JSON::toString (juce::var (program)));

        auto* object = new juce::DynamicObject();
        object->setProperty ("type", "QUILLONSFZPreloadManifest");
        object->setProperty ("mode", "sampleStart");
        object->setProperty ("session", "bench");
        object->setProperty ("programFiles", juce::Array<juce::var>{ programFile.getFullPathName() });
        manifest.getParentDirectory().createDirectory();
        manifest.replaceWithText (juce::JSON::toString (juce::var (object)));
    }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("velmora-host-preload-bench-" + juce::Uuid().toString());
    juce::File sfzFile = folder.getChildFile ("Kit.sfz");
    juce::File otherFile = folder.getChildFile ("Other.sfz");
    juce::File manifest = folder.getChildFile ("Settings/SFZPreloadManifest.json");
    juce::String documentText;
    SharedSamplePool pool{ SharedSamplePool::ThreadMode::steppedByCaller };
    std::unique_ptr<SamplerEngine> engine;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

std::shared_ptr<velmora::engine::PreparedSfzLoad> restore (const juce::File& file)
{
    auto& f = fixture();
    juce::String error;
    auto prepared =
        f.engine->prepareSfzLoad (file, InstrumentPlaybackMode::tone, &error, nullptr, {}, {}, f.documentText);
    benchmark::DoNotOptimize (prepared.get());
    return prepared;
}

// A host program switch: the engine takes the pool's prepared load of the 352-region program (one key
// lookup and a copy), against preparing the same text on demand under another file name, with every
// sample already in the pool (parse, compile, 352 pool hits, settings). timesFasterPrepared is the
// on-demand time over the prepared time. Goal: at least 20. Each restore writes the host's one-line
// activation note to standard error, so the iterations are few.
void BM_HostPreloadPreparedAgainstOnDemand (benchmark::State& state)
{
    auto& f = fixture();

    if (f.pool.getNumPreparedPrograms() != 1)
    {
        state.SkipWithError ("the host program was not prepared");
        return;
    }

    velmora::bench::PairedTiming timing (state);
    bool allLoaded = true;

    for (auto _ : state)
    {
        std::shared_ptr<velmora::engine::PreparedSfzLoad> prepared, onDemand;
        timing.measure ([&] { prepared = restore (f.sfzFile); });
        timing.reference ([&] { onDemand = restore (f.otherFile); });
        allLoaded = allLoaded && prepared != nullptr && onDemand != nullptr &&
                    prepared->instrument->regions.size() == (size_t) numRegions &&
                    onDemand->instrument->regions.size() == (size_t) numRegions;
    }

    if (! allLoaded)
        state.SkipWithError ("a restore of the host program failed");

    const auto ratio = timing.ratio();
    state.counters["timesFasterPrepared"] = ratio > 0.0 ? 1.0 / ratio : 0.0;
}
BENCHMARK (BM_HostPreloadPreparedAgainstOnDemand)->UseManualTime()->Iterations (40)->Unit (benchmark::kMicrosecond);
} // namespace
