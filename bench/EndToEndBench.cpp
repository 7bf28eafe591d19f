#include "bench/support/BenchWorkloads.h"
#include "plugin/render/OfflineRenderer.h"

#include <benchmark/benchmark.h>

namespace
{
using velmora::engine::MidiScore;
using velmora::plugin::OfflineRenderer;

// The shared workload end to end, as the offline renderer plays it: dense60.mid (60 s of eight-note
// chords under a pedal, about 130 voices at once) on synth352.sfz (its group carries polyphony=128)
// through the audio processor at 48 kHz in 512-frame blocks, non-realtime, samples loaded whole.
// realTimeFactor: seconds of audio per CPU second of the whole process, loading excluded, the figure
// velmora-render prints. Goal: at least 14 on one core.
void BM_EndToEndDense60Synth352 (benchmark::State& state)
{
    const auto folder = velmora::bench::benchWorkloadFolder();
    if (folder == juce::File())
    {
        state.SkipWithError ("the shared bench workloads (or python3 to generate them) are not present");
        return;
    }

    OfflineRenderer renderer ({ 48000.0, 512, 10.0 });
    juce::String error;
    if (! renderer.loadSfzFile (folder.getChildFile ("synth352.sfz"), &error, nullptr))
    {
        state.SkipWithError (("synth352.sfz did not load: " + error).toRawUTF8());
        return;
    }

    const auto score = MidiScore::readFile (folder.getChildFile ("dense60.mid"), 48000.0);
    if (! score.success)
    {
        state.SkipWithError (score.error.toRawUTF8());
        return;
    }

    double audioSeconds = 0.0, cpuSeconds = 0.0;
    int peakVoices = 0;

    for (auto _ : state)
    {
        const auto result = renderer.render (score.score, {});
        state.SetIterationTime (result.cpuSeconds);
        audioSeconds += result.audioSeconds;
        cpuSeconds += result.cpuSeconds;
        peakVoices = std::max (peakVoices, result.peakVoices);
    }

    state.counters["realTimeFactor"] = cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0;
    state.counters["peakVoices"] = peakVoices;
}
BENCHMARK (BM_EndToEndDense60Synth352)->UseManualTime()->Unit (benchmark::kSecond);
} // namespace
