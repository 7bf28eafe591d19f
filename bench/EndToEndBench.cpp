#include "bench/support/BenchWorkloads.h"
#include "bench/support/ChildTask.h"
#include "engine/voice/ProcessorFeatures.h"
#include "fx/FxState.h"
#include "plugin/render/OfflineRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

namespace
{
using velmora::engine::MidiScore;
using velmora::plugin::OfflineRenderer;

/** The send effects of the renderer's processor taken out (each send slot empty), as a file that
    states no effects played before a loaded file got the mode's default send reverb. */
void removeSendEffects (OfflineRenderer& renderer)
{
    auto& effects = renderer.getProcessor().getFxEngine();
    auto state = effects.getState();
    for (int slot = 0; slot < velmora::fx::FxState::numSlotsPerRack; ++slot)
        state.slots[(size_t) velmora::fx::FxState::slotIndex (velmora::fx::RackType::send, slot)] = {};
    effects.applyPreparedInstrumentState (state, effects.getGroupStates());
    effects.requestReset();
}

/** While it lives, the voices take kernels no wider than VELMORA_BENCH_KERNELS names ("sse2", "avx" or
    "avx2"; unset or anything else: the processor's widest). Instruction-counting profilers that do not
    know the 512-bit instructions run the dense renders with "avx2". */
struct BenchKernelLimit
{
    BenchKernelLimit()
    {
        const auto* name = std::getenv ("VELMORA_BENCH_KERNELS");
        if (name == nullptr)
            return;
        if (std::strcmp (name, "sse2") == 0)
            limit (velmora::engine::VectorKernels::sse2);
        else if (std::strcmp (name, "avx") == 0)
            limit (velmora::engine::VectorKernels::avx);
        else if (std::strcmp (name, "avx2") == 0)
            limit (velmora::engine::VectorKernels::avx2Fma);
    }

    ~BenchKernelLimit()
    {
        if (limited)
            velmora::engine::restoreVectorKernels();
    }

    void limit (velmora::engine::VectorKernels widest)
    {
        velmora::engine::limitVectorKernels (widest);
        limited = true;
    }

    bool limited = false;
};

/** Keeps the score's first seconds (at 48 kHz), for profilers that run the render far slower than it
    plays: VELMORA_BENCH_SCORE_SECONDS. No positive number of seconds keeps it whole. */
void keepScoreStart (MidiScore& score, double seconds)
{
    if (! (seconds > 0.0))
        return;
    const auto end = (std::int64_t) (seconds * 48000.0);
    std::erase_if (score.events, [end] (const MidiScore::Event& event) { return event.samplePosition >= end; });
    score.lengthInSamples = std::min (score.lengthInSamples, end);
}

void renderDenseWorkload (benchmark::State& state, bool withSendEffects)
{
    const BenchKernelLimit kernelLimit;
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
    if (! withSendEffects)
        removeSendEffects (renderer);

    auto score = MidiScore::readFile (folder.getChildFile ("dense60.mid"), 48000.0);
    if (! score.success)
    {
        state.SkipWithError (score.error.toRawUTF8());
        return;
    }
    if (const auto* seconds = std::getenv ("VELMORA_BENCH_SCORE_SECONDS"))
        keepScoreStart (score.score, std::atof (seconds));

    double audioSeconds = 0.0, cpuSeconds = 0.0;
    int peakVoices = 0;
    const auto countsBefore = renderer.getProcessor().getEngine().getVoiceRenderCounts();

    for (auto _ : state)
    {
        const auto result = renderer.render (score.score, {});
        state.SetIterationTime (result.cpuSeconds);
        audioSeconds += result.audioSeconds;
        cpuSeconds += result.cpuSeconds;
        peakVoices = std::max (peakVoices, result.peakVoices);
    }

    // The share of voice render calls that worked their control part out afresh. Goal: below 0.05.
    const auto countsAfter = renderer.getProcessor().getEngine().getVoiceRenderCounts();
    const auto calls = (double) (countsAfter.renderCalls - countsBefore.renderCalls);
    state.counters["realTimeFactor"] = cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0;
    state.counters["peakVoices"] = peakVoices;
    state.counters["controlShare"] =
        calls > 0.0 ? (double) (countsAfter.controlPreparations - countsBefore.controlPreparations) / calls : 0.0;
}

// The shared workload end to end, as the offline renderer plays it: dense60.mid (60 s of eight-note
// chords under a pedal, about 130 voices at once) on synth352.sfz (its group carries polyphony=128)
// through the audio processor at 48 kHz in 512-frame blocks, non-realtime, the samples the score
// reaches decoded whole before the first block, with the mode's default send reverb the loaded file
// gets.
// realTimeFactor: seconds of audio per CPU second of the whole process, loading excluded, the figure
// velmora-render prints. Goal: at least 14 on one core.
void BM_EndToEndDense60Synth352 (benchmark::State& state)
{
    renderDenseWorkload (state, true);
}
BENCHMARK (BM_EndToEndDense60Synth352)->UseManualTime()->Unit (benchmark::kSecond);

// The same render with the send effects taken out, as the workload played before a loaded file got
// the default send reverb: the voices and the rest of the processor alone, to compare with figures
// measured then.
void BM_EndToEndDense60Synth352NoSend (benchmark::State& state)
{
    renderDenseWorkload (state, false);
}
BENCHMARK (BM_EndToEndDense60Synth352NoSend)->UseManualTime()->Unit (benchmark::kSecond);

/** The shared workload with the opcodes added to every region, saved beside it as fileName, rendered in
    turn with the plain instrument in each iteration; ratioName: the modulated render's CPU time over
    the plain one's. VELMORA_BENCH_KERNELS and VELMORA_BENCH_SCORE_SECONDS hold here too. */
void renderAgainstPlain (benchmark::State& state, const char* fileName, const juce::String& regionOpcodes,
                         const char* ratioName)
{
    const BenchKernelLimit kernelLimit;
    const auto folder = velmora::bench::benchWorkloadFolder();
    if (folder == juce::File())
    {
        state.SkipWithError ("the shared bench workloads (or python3 to generate them) are not present");
        return;
    }

    const auto modulatedFile = folder.getChildFile (fileName);
    const auto text = folder.getChildFile ("synth352.sfz").loadFileAsString();
    if (! modulatedFile.replaceWithText (text.replace ("<region>", "<region> " + regionOpcodes)))
    {
        state.SkipWithError ("the modulated instrument could not be written");
        return;
    }

    OfflineRenderer plain ({ 48000.0, 512, 10.0 }), modulated ({ 48000.0, 512, 10.0 });
    juce::String error;
    if (! plain.loadSfzFile (folder.getChildFile ("synth352.sfz"), &error, nullptr) ||
        ! modulated.loadSfzFile (modulatedFile, &error, nullptr))
    {
        state.SkipWithError (("an instrument did not load: " + error).toRawUTF8());
        return;
    }

    auto score = MidiScore::readFile (folder.getChildFile ("dense60.mid"), 48000.0);
    if (! score.success)
    {
        state.SkipWithError (score.error.toRawUTF8());
        return;
    }
    if (const auto* seconds = std::getenv ("VELMORA_BENCH_SCORE_SECONDS"))
        keepScoreStart (score.score, std::atof (seconds));

    double plainSeconds = 0.0, modulatedSeconds = 0.0, audioSeconds = 0.0;
    for (auto _ : state)
    {
        const auto reference = plain.render (score.score, {});
        const auto result = modulated.render (score.score, {});
        state.SetIterationTime (result.cpuSeconds);
        plainSeconds += reference.cpuSeconds;
        modulatedSeconds += result.cpuSeconds;
        audioSeconds += reference.audioSeconds;
    }

    state.counters["plainRealTimeFactor"] = plainSeconds > 0.0 ? audioSeconds / plainSeconds : 0.0;
    state.counters[ratioName] = plainSeconds > 0.0 ? modulatedSeconds / plainSeconds : 0.0;
}

// The same workload with eight controller routes on every region (levels, pan, tuning, filter,
// velocity tracking and two envelope stages, one of them smoothed). routesRatio: the routed render's
// CPU time over the plain one's. Goal: at most 1.3.
void BM_EndToEndDense60Synth352Routes (benchmark::State& state)
{
    renderAgainstPlain (state, "synth352-routes.sfz",
                        "volume_oncc1=-6 volume_smoothcc1=10 pan_oncc10=20 tune_oncc2=50 "
                        "cutoff_oncc74=1200 resonance_oncc71=3 amp_veltrack_oncc99=20 "
                        "ampeg_attack_oncc73=0.01 ampeg_release_oncc72=0.2",
                        "routesRatio");
}
BENCHMARK (BM_EndToEndDense60Synth352Routes)->UseManualTime()->Unit (benchmark::kSecond);

// The same workload with one equaliser band on every region (a 6 dB cut an octave wide at 1 kHz).
// eqRatio: the equalised render's CPU time over the plain one's.
void BM_EndToEndDense60Synth352Eq (benchmark::State& state)
{
    renderAgainstPlain (state, "synth352-eq.sfz", "eq1_freq=1000 eq1_bw=1 eq1_gain=-6", "eqRatio");
}
BENCHMARK (BM_EndToEndDense60Synth352Eq)->UseManualTime()->Unit (benchmark::kSecond);

// The same workload with two LFOs, one on the pitch and one on the volume, and one equaliser band on
// every region. modulatedRatio: the modulated render's CPU time over the plain one's. Goal: at most 1.3.
void BM_EndToEndDense60Synth352Modulated (benchmark::State& state)
{
    renderAgainstPlain (state, "synth352-modulated.sfz",
                        "lfo01_freq=5.5 lfo01_pitch=20 lfo02_freq=3 lfo02_volume=2 eq1_freq=1000 eq1_bw=1 eq1_gain=-6",
                        "modulatedRatio");
}
BENCHMARK (BM_EndToEndDense60Synth352Modulated)->UseManualTime()->Unit (benchmark::kSecond);

// The same workload with eight LFOs on every region: the program's five on the pitch, volume, pan,
// amplitude and width, and three past them on the pitch, volume and pan. No cutoff, whose filter would
// cost more than every LFO together. eightLfosRatio: the render's CPU time over the plain one's.
void BM_EndToEndDense60Synth352EightLfos (benchmark::State& state)
{
    renderAgainstPlain (state, "synth352-eight-lfos.sfz",
                        "lfo1_freq=5.5 lfo1_pitch=20 lfo2_freq=3 lfo2_volume=2 lfo3_freq=2 lfo3_pan=20 "
                        "lfo4_freq=4 lfo4_amplitude=20 lfo5_freq=1 lfo5_width=30 lfo6_freq=6 lfo6_pitch=10 "
                        "lfo7_freq=0.5 lfo7_volume=1 lfo8_freq=7 lfo8_pan=10",
                        "eightLfosRatio");
}
BENCHMARK (BM_EndToEndDense60Synth352EightLfos)->UseManualTime()->Unit (benchmark::kSecond);

double processCpuSeconds() noexcept
{
    timespec now{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

// In a process of its own, as velmora-render runs: the renderer made, synth352.sfz loaded, light60.mid
// rendered; the process's CPU time from its start to the end of the render, the load's share of it and
// its peak resident memory. The argument is the workload folder.
const velmora::bench::ChildTask lightRenderTask (
    "end-to-end-light",
    [] (const juce::String& path)
    {
        const juce::File folder (path);
        const auto score = MidiScore::readFile (folder.getChildFile ("light60.mid"), 48000.0);
        if (! score.success)
            return 1;

        OfflineRenderer renderer ({ 48000.0, 512, 10.0 });
        juce::String error;
        if (! renderer.loadSfzFile (folder.getChildFile ("synth352.sfz"), &error, nullptr))
            return 1;

        const auto result = renderer.render (score.score, {});
        if (! result.success)
            return 1;

        std::cout << "audioSeconds " << result.audioSeconds << "\n"
                  << "cpuSeconds " << processCpuSeconds() << "\n"
                  << "loadSeconds " << renderer.getLoadCpuSeconds() << "\n"
                  << "peakBytes " << velmora::bench::peakResidentBytes() << std::endl;
        return 0;
    });

// The light workload end to end, load included, each iteration a fresh process: light60.mid (60 s of
// one to three voices) on synth352.sfz (352 samples, 130 MB of 16-bit WAV) through the offline
// renderer. realTimeFactor: seconds of audio per CPU second of the whole process (start, load and
// render); peakRssMb: the process's peak resident memory; loadShare: the load's part of its CPU time.
void BM_EndToEndLight60Synth352 (benchmark::State& state)
{
    const auto folder = velmora::bench::benchWorkloadFolder();
    if (folder == juce::File())
    {
        state.SkipWithError ("the shared bench workloads (or python3 to generate them) are not present");
        return;
    }

    double audioSeconds = 0.0, cpuSeconds = 0.0, loadSeconds = 0.0, peakBytes = 0.0;

    for (auto _ : state)
    {
        const auto output = velmora::bench::runChildTask ("end-to-end-light", folder.getFullPathName());
        if (! output)
        {
            state.SkipWithError ("the light render in a child process failed");
            return;
        }

        const auto cpu = velmora::bench::figureOf (*output, "cpuSeconds");
        state.SetIterationTime (cpu);
        audioSeconds += velmora::bench::figureOf (*output, "audioSeconds");
        cpuSeconds += cpu;
        loadSeconds += velmora::bench::figureOf (*output, "loadSeconds");
        peakBytes = std::max (peakBytes, velmora::bench::figureOf (*output, "peakBytes"));
    }

    state.counters["realTimeFactor"] = cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0;
    state.counters["loadShare"] = cpuSeconds > 0.0 ? loadSeconds / cpuSeconds : 0.0;
    state.counters["peakRssMb"] = peakBytes / (1024.0 * 1024.0);
}
BENCHMARK (BM_EndToEndLight60Synth352)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (3);
} // namespace
