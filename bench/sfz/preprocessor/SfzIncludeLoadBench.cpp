#include "engine/sampler/SamplerEngine.h"
#include "sfz/document/SfzParser.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "bench/support/PairedTiming.h"

#include <memory>

namespace
{
using velmora::InstrumentPlaybackMode;
using velmora::engine::SamplerEngine;
using velmora::engine::SharedSamplePool;

constexpr int numRegions = 4000;
constexpr int numIncludedFiles = 16;
constexpr int numSamples = 8;

/** A folder of eight short WAV samples and one 4,000-region instrument written twice: as a main file of
    "#define" lines whose 16 groups each include a file of 250 regions naming their samples through a
    define, and flattened, the same text pasted in place with the names replaced. */
struct IncludedInstrument
{
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    juce::File included, flattened;

    IncludedInstrument()
    {
        folder.getChildFile ("parts").createDirectory();
        folder.getChildFile ("samples").createDirectory();

        for (int i = 0; i < numSamples; ++i)
        {
            juce::AudioBuffer<float> audio (1, 2048);
            for (int f = 0; f < audio.getNumSamples(); ++f)
                audio.setSample (0, f, 0.5f * std::sin ((float) f * 0.05f * (float) (i + 1)));

            auto stream = folder.getChildFile ("samples/s" + juce::String (i) + ".wav").createOutputStream();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
            if (writer != nullptr)
            {
                stream.release();
                writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            }
        }

        juce::String main ("#define $EXT wav\n#define $VELTRACK 80\n<control> default_path=samples/\n"), flat;
        flat << "<control> default_path=samples/\n";

        for (int file = 0; file < numIncludedFiles; ++file)
        {
            juce::String part;
            for (int r = 0; r < numRegions / numIncludedFiles; ++r)
            {
                const auto index = file * (numRegions / numIncludedFiles) + r;
                const auto key = 21 + index % 88;
                const auto layer = (index / 88) % 8;
                part << "<region> lokey=" << key << " hikey=" << key << " pitch_keycenter=" << key
                     << " lovel=" << (layer * 16 + 1) << " hivel=" << (layer * 16 + 16)
                     << " sample=s" << (index % numSamples) << ".$EXT\n";
            }

            const auto group = "<group> group_label=Part" + juce::String (file) + " amp_veltrack=$VELTRACK\n";
            main << group << "#include \"parts/part" << file << ".sfz\"\n";
            folder.getChildFile ("parts/part" + juce::String (file) + ".sfz").replaceWithText (part, false, false, "\n");
            flat << group.replace ("$VELTRACK", "80") << part.replace ("$EXT", "wav");
        }

        included = folder.getChildFile ("included.sfz");
        flattened = folder.getChildFile ("flattened.sfz");
        included.replaceWithText (main, false, false, "\n");
        flattened.replaceWithText (flat, false, false, "\n");
    }

    ~IncludedInstrument() { folder.deleteRecursively(); }
};

std::shared_ptr<velmora::engine::PreparedSfzLoad> prepare (SamplerEngine& engine, const juce::File& file)
{
    juce::String error;
    auto prepared = engine.prepareSfzLoad (file, InstrumentPlaybackMode::tone, &error, nullptr, {}, {}, {});
    benchmark::DoNotOptimize (prepared.get());
    return prepared;
}

// The engine's whole load of the 4,000-region instrument built from 16 included files against the load
// of its flattened copy, in turn in each iteration, the samples pooled already (the instrument plays).
// timesFlattened is the included load's time over the flattened one's. Goal: at most 1.2.
void BM_SfzIncludeLoad4000RegionsOver16Files (benchmark::State& state)
{
    const IncludedInstrument instrument;
    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    SamplerEngine::Options options;
    options.pool = &pool;
    options.temporaryRoot = instrument.folder.getChildFile ("Temp");
    SamplerEngine engine (std::move (options));
    engine.activatePreparedSfzLoad (prepare (engine, instrument.flattened), false);

    const auto loadsWhole = [] (const std::shared_ptr<velmora::engine::PreparedSfzLoad>& prepared)
    { return prepared != nullptr && prepared->instrument->regions.size() == (size_t) numRegions; };

    if (! loadsWhole (prepare (engine, instrument.included)))
    {
        state.SkipWithError ("the included instrument did not load to 4,000 regions");
        return;
    }

    velmora::bench::PairedTiming timing (state);
    bool allLoaded = true;

    for (auto _ : state)
    {
        // Both results are freed after the timings: neither step is charged for freeing what it made.
        std::shared_ptr<velmora::engine::PreparedSfzLoad> included, flattened;
        timing.measure ([&] { included = prepare (engine, instrument.included); });
        timing.reference ([&] { flattened = prepare (engine, instrument.flattened); });
        allLoaded = loadsWhole (included) && loadsWhole (flattened) && allLoaded;
    }

    if (! allLoaded)
        state.SkipWithError ("a load of the 4,000-region instrument failed");

    state.counters["timesFlattened"] = timing.ratio();
    state.SetItemsProcessed (state.iterations() * numRegions);
}
BENCHMARK (BM_SfzIncludeLoad4000RegionsOver16Files)->UseManualTime()->Unit (benchmark::kMillisecond);

// The parse alone of the same two files (reading the included ones, carrying out the directives), in
// turn in each iteration: timesFlattened is the included parse's time over the flattened one's, the
// part of the load the preprocessor adds to.
void BM_SfzIncludeParse4000RegionsOver16Files (benchmark::State& state)
{
    const IncludedInstrument instrument;
    const velmora::sfz::SfzParser parser;
    velmora::bench::PairedTiming timing (state);
    bool allParsed = true;

    for (auto _ : state)
    {
        velmora::sfz::SfzParser::Result included, flattened;
        timing.measure ([&] { included = parser.parseFile (instrument.included); });
        timing.reference ([&] { flattened = parser.parseFile (instrument.flattened); });
        allParsed = included.document.blocks.size() == flattened.document.blocks.size() && allParsed;
    }

    if (! allParsed)
        state.SkipWithError ("the two files did not parse to the same blocks");

    state.counters["timesFlattened"] = timing.ratio();
    state.SetItemsProcessed (state.iterations() * numRegions);
}
BENCHMARK (BM_SfzIncludeParse4000RegionsOver16Files)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
