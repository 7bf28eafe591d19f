#include "bench/sfz/TenThousandRegionSfz.h"
#include "bench/support/PairedTiming.h"
#include "engine/sampler/SamplerEngine.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace
{
using velmora::InstrumentPlaybackMode;
using velmora::engine::SamplerEngine;
using velmora::engine::SharedSamplePool;

/** The 10,000-region instrument with every group labelled "G1" ... "G100" (a merge names groups by
    label), and its four samples as short WAV files in "samples/" beside it. */
juce::File writeLabelledTenThousandRegionInstrument (const juce::File& folder)
{
    folder.getChildFile ("samples").createDirectory();
    juce::WavAudioFormat wav;

    for (const auto* name : { "k048_v2.wav", "k060_v2.wav", "k072_v2.wav", "k084_v2.wav" })
    {
        juce::AudioBuffer<float> buffer (1, 4800);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));

        const auto file = folder.getChildFile ("samples").getChildFile (name);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    juce::StringArray lines;
    lines.addLines (velmora::bench::tenThousandRegionSfz());
    int group = 0;

    for (auto& line : lines)
        if (line.startsWith ("<group> "))
            line = "<group> group_label=G" + juce::String (++group) + line.substring (7);

    const auto file = folder.getChildFile ("labelled10k.sfz");
    file.replaceWithText (lines.joinIntoString ("\n"));
    return file;
}

// Merging two of the 10,000-region instrument's groups (its samples in the pool, the instrument loaded)
// against rebuilding the instrument from its document alone, in the same iterations: timesRebuild is how
// many plain rebuilds one merge costs (the document copy the transaction keeps, the merge itself, and a
// rebuild that reuses every sample). Goal: at most 1.5.
void BM_GroupStructureMergeTwoGroupsOfTenThousandRegions (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("velmora-group-structure-bench", {}, false);
    folder.createDirectory();
    const auto file = writeLabelledTenThousandRegionInstrument (folder);

    SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
    SamplerEngine::Options options;
    options.pool = &pool;
    options.temporaryRoot = folder.getChildFile ("Temp");
    auto engine = std::make_unique<SamplerEngine> (std::move (options));

    juce::String error;
    engine->activatePreparedSfzLoad (
        engine->prepareSfzLoad (file, InstrumentPlaybackMode::tone, &error, nullptr, {}, {}, {}), false);
    const auto loaded = engine->getInstrument();

    if (loaded == nullptr || loaded->regions.size() != (size_t) velmora::bench::tenThousandRegionCount ||
        loaded->regions.front().sampleData == nullptr)
    {
        state.SkipWithError (("the labelled 10,000-region instrument did not load: " + error).toRawUTF8());
        folder.deleteRecursively();
        return;
    }

    const auto original = engine->document;
    velmora::bench::PairedTiming timing (state);
    bool allMerged = true;

    for (auto _ : state)
    {
        engine->document = original;
        timing.measure (
            [&] {
                allMerged = engine->mergeGroups ({ "G10", "G20" }, "Merged", true, &error) && allMerged;
            });
        timing.reference (
            [&]
            {
                allMerged = engine->rebuildInstrumentFromCurrentDocument (InstrumentPlaybackMode::tone, &error, false,
                                                                          engine->getInstrument()) &&
                            allMerged;
            });
        engine->collectRetiredSnapshots();
    }

    if (! allMerged)
        state.SkipWithError (("a merge or rebuild failed: " + error).toRawUTF8());

    state.counters["timesRebuild"] = timing.ratio();
    engine.reset();
    folder.deleteRecursively();
}
BENCHMARK (BM_GroupStructureMergeTwoGroupsOfTenThousandRegions)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
