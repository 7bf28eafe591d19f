#include "bench/support/ChildTask.h"
#include "bench/support/PairedTiming.h"
#include "engine/sampler/SamplerEngine.h"
#include "engine/samples/SampleLoadingProfile.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using velmora::InstrumentPlaybackMode;
using velmora::engine::SampleLoadingMode;
using velmora::engine::SamplerEngine;
using velmora::engine::SharedSamplePool;

// A drum kit as sample libraries ship them: stereo FLAC files of 2 s at 48 kHz and 24 bits, one region
// each. VELMORA_BENCH_QUICK=1 (the test command's run of every benchmark once) makes a kit of 200.
constexpr int fullKitSamples = 4000;
constexpr int quickKitSamples = 200;
constexpr int sampleRate = 48000;
constexpr int sampleFrames = 2 * sampleRate;
constexpr int encodeBatch = 200; // files per run of the flac tool
constexpr int encodeJobs = 3;    // runs of the flac tool at once

int kitSize()
{
    const auto* quick = std::getenv ("VELMORA_BENCH_QUICK");
    return quick != nullptr && std::string (quick) == "1" ? quickKitSamples : fullKitSamples;
}

juce::String sampleName (int index)
{
    return "hit" + juce::String (index).paddedLeft ('0', 4) + ".flac";
}

/** One hit: a decaying tone with a noisy attack over a noise floor, different for every sample (its
    pitch, its noise), so the encoder gets as little out of it as from a recorded drum. */
juce::AudioBuffer<float> hitAudio (int index)
{
    juce::AudioBuffer<float> audio (2, sampleFrames);
    juce::Random random (index + 1);
    const auto hz = 40.0 + (double) (index % 97) * 9.0;

    for (int frame = 0; frame < sampleFrames; ++frame)
    {
        const auto seconds = (double) frame / sampleRate;
        const auto decay = std::exp (-seconds / 0.35);
        const auto tone = std::sin (juce::MathConstants<double>::twoPi * hz * seconds);

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto noise = random.nextFloat() * 2.0f - 1.0f;
            const auto value = decay * (0.5 * tone + 0.3 * noise * std::exp (-seconds / 0.05)) + 2.0e-5 * noise;
            audio.setSample (channel, frame, (float) value);
        }
    }

    return audio;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;

    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** The kit's SFZ text: another player's file (no header comment), each region on a key and velocity
    layer of its own. */
juce::String kitText (int numSamples)
{
    juce::String text ("<control>\ndefault_path=samples/\n<group>\n");

    for (int i = 0; i < numSamples; ++i)
    {
        const auto key = i % 100, layer = i / 100;
        text << "<region> sample=" << sampleName (i) << " lokey=" << (key + 20) << " hikey=" << (key + 20)
             << " pitch_keycenter=" << (key + 20) << " lovel=" << (layer % 127 + 1)
             << " hivel=" << (layer % 127 + 1) << "\n";
    }

    return text;
}

/** Writes the kit into the folder: WAV files made here, encoded by the flac tool a batch at a time
    (several batches at once), each WAV deleted by the tool once encoded. */
bool writeKit (const juce::File& folder, int numSamples)
{
    const auto samples = folder.getChildFile ("samples");
    if (! samples.createDirectory())
        return false;

    std::vector<std::unique_ptr<juce::ChildProcess>> running;
    const auto finish = [&running]
    {
        auto ok = true;
        for (auto& process : running)
            ok = process->waitForProcessToFinish (600000) && process->getExitCode() == 0 && ok;
        running.clear();
        return ok;
    };

    auto ok = true;
    for (int first = 0; first < numSamples && ok; first += encodeBatch)
    {
        juce::StringArray command{ "flac", "--silent", "--force", "-5", "--delete-input-file" };
        for (int i = first; i < std::min (numSamples, first + encodeBatch); ++i)
        {
            const auto wav = samples.getChildFile (sampleName (i).replace (".flac", ".wav"));
            ok = ok && writeWav (wav, hitAudio (i));
            command.add (wav.getFullPathName());
        }

        auto process = std::make_unique<juce::ChildProcess>();
        ok = ok && process->start (command, 0);
        running.push_back (std::move (process));
        if ((int) running.size() == encodeJobs)
            ok = finish() && ok;
    }

    ok = finish() && ok;
    return ok && folder.getChildFile ("kit.sfz").replaceWithText (kitText (numSamples));
}

/** The kit of kitSize() samples, made once into the system's temporary folder and kept there for later
    runs; an empty File (said on stderr) when the flac tool is missing or fails. */
juce::File kitFolder()
{
    static const juce::File folder = []
    {
        const auto numSamples = kitSize();
        const auto kit = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("velmora-bench-flac-kit-" + juce::String (numSamples));
        const auto marker = kit.getChildFile ("complete");

        if (marker.existsAsFile())
            return kit;

        // Each program makes the kit in a folder of its own and moves it into place: programs started
        // side by side never see half a kit.
        const auto scratch = kit.getSiblingFile (kit.getFileName() + "-partial-" + juce::String ((int) ::getpid()));
        scratch.deleteRecursively();

        if (! writeKit (scratch, numSamples) || ! scratch.getChildFile ("complete").create())
        {
            std::cerr << "the FLAC kit could not be made (is the flac tool installed?)" << std::endl;
            scratch.deleteRecursively();
            return marker.existsAsFile() ? kit : juce::File();
        }

        if (! marker.existsAsFile())
        {
            kit.deleteRecursively();
            if (::rename (scratch.getFullPathName().toRawUTF8(), kit.getFullPathName().toRawUTF8()) == 0)
                return kit;
        }

        scratch.deleteRecursively();
        return marker.existsAsFile() ? kit : juce::File();
    }();

    return folder;
}

std::vector<juce::File> kitSamples (const juce::File& kit)
{
    std::vector<juce::File> files;
    for (int i = 0; i < kitSize(); ++i)
        files.push_back (kit.getChildFile ("samples").getChildFile (sampleName (i)));
    return files;
}

/** The floor a streamed load is compared with: every file's bytes read into memory, and its head (the
    fast-disk profile's preloaded frames) decoded from them. */
std::size_t readBytesAndDecodeHeads (const std::vector<juce::File>& files, int headFrames)
{
    juce::FlacAudioFormat flac;
    juce::AudioBuffer<float> head (2, headFrames);
    std::size_t total = 0;

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        if (! file.loadFileAsData (bytes))
            std::abort();
        total += bytes.getSize();

        std::unique_ptr<juce::AudioFormatReader> reader (
            flac.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        if (reader == nullptr || ! reader->read (&head, 0, headFrames, 0, true, true))
            std::abort();
        benchmark::DoNotOptimize (head.getReadPointer (1));
    }

    return total;
}

SamplerEngine::Options optionsFor (SharedSamplePool& pool)
{
    SamplerEngine::Options options;
    options.pool = &pool;
    options.temporaryRoot = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("velmora-bench");
    return options;
}

std::shared_ptr<velmora::engine::PreparedSfzLoad> load (SamplerEngine& engine, const juce::File& sfz)
{
    juce::String error;
    auto prepared = engine.prepareSfzLoad (sfz, InstrumentPlaybackMode::tone, &error, nullptr, {}, {}, {});
    benchmark::DoNotOptimize (prepared.get());
    return prepared;
}

// In a process of its own: the kit loaded through the engine in the profile named by the argument
// ("0" fast disk, "2" full load) with nothing pooled, its time, and the resident memory it added.
const velmora::bench::ChildTask kitLoadTask (
    "compressed-kit-load",
    [] (const juce::String& argument)
    {
        const auto kit = kitFolder();
        if (kit == juce::File())
            return 1;

        SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
        SamplerEngine engine (optionsFor (pool));
        engine.sampleStore.setLoadingProfile (velmora::engine::profileForMode ((SampleLoadingMode) argument.getIntValue()));

        const auto before = velmora::bench::currentResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        const auto prepared = load (engine, kit.getChildFile ("kit.sfz"));
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        if (prepared == nullptr)
            return 1;

        std::size_t loaded = 0;
        for (const auto& region : prepared->instrument->regions)
            loaded += region.sampleData != nullptr ? 1 : 0;

        std::cout << "loaded " << loaded << "\n"
                  << "loadMs " << seconds * 1000.0 << "\n"
                  << "addedBytes " << (velmora::bench::currentResidentBytes() - before) << std::endl;
        return 0;
    });

// The kit loaded in the fast-disk profile (a fresh pool each time: every file opened and its head
// decoded), against reading every file's bytes and decoding its head in the same iterations:
// timesReference is load time over that floor. Then, in a process of its own, the resident memory the
// load adds over the heads' own size (stereo floats of 4,096 frames a sample): residentOverHeads.
// Goals: timesReference at most 1.5, residentOverHeads at most 1.25.
void BM_CompressedKitLoadFastDisk (benchmark::State& state)
{
    const auto kit = kitFolder();
    if (kit == juce::File())
    {
        state.SkipWithError ("the FLAC kit could not be made (the flac tool is missing or failed)");
        return;
    }

    const auto sfz = kit.getChildFile ("kit.sfz");
    const auto files = kitSamples (kit);
    const auto profile = velmora::engine::profileForMode (SampleLoadingMode::fastDisk);
    velmora::bench::PairedTiming timing (state);
    auto allLoaded = true;

    for (auto _ : state)
    {
        SharedSamplePool pool (SharedSamplePool::ThreadMode::steppedByCaller);
        SamplerEngine engine (optionsFor (pool));
        engine.sampleStore.setLoadingProfile (profile);

        std::shared_ptr<velmora::engine::PreparedSfzLoad> prepared;
        timing.measure ([&] { prepared = load (engine, sfz); });
        timing.reference ([&] { benchmark::DoNotOptimize (readBytesAndDecodeHeads (files, profile.preloadFrames)); });
        allLoaded = prepared != nullptr && (int) prepared->instrument->regions.size() == kitSize() && allLoaded;
    }

    if (! allLoaded)
    {
        state.SkipWithError ("a load of the FLAC kit failed");
        return;
    }

    const auto output = velmora::bench::runChildTask ("compressed-kit-load", "0", 600 * 1000);
    if (! output || velmora::bench::figureOf (*output, "loaded") != (double) kitSize())
    {
        state.SkipWithError ("the load of the FLAC kit in a child process failed");
        return;
    }

    const auto headBytes = (double) kitSize() * profile.preloadFrames * 2 * sizeof (float);
    constexpr double mebibyte = 1024.0 * 1024.0;
    state.counters["timesReference"] = timing.ratio();
    state.counters["referenceMs"] = timing.getReferenceSeconds() * 1000.0 / (double) state.iterations();
    state.counters["residentMB"] = velmora::bench::figureOf (*output, "addedBytes") / mebibyte;
    state.counters["headsMB"] = headBytes / mebibyte;
    state.counters["residentOverHeads"] = velmora::bench::figureOf (*output, "addedBytes") / headBytes;
    state.SetItemsProcessed (state.iterations() * kitSize());
}
BENCHMARK (BM_CompressedKitLoadFastDisk)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);

// The same kit in the full-load profile, every sample decoded whole, in a process of its own: its load
// time and the resident memory it adds (for comparison with earlier builds; nothing streams here).
void BM_CompressedKitLoadFullLoad (benchmark::State& state)
{
    if (kitFolder() == juce::File())
    {
        state.SkipWithError ("the FLAC kit could not be made (the flac tool is missing or failed)");
        return;
    }

    double loadMs = 0.0, addedBytes = 0.0;
    for (auto _ : state)
    {
        const auto output = velmora::bench::runChildTask ("compressed-kit-load", "2", 600 * 1000);
        if (! output || velmora::bench::figureOf (*output, "loaded") != (double) kitSize())
        {
            state.SkipWithError ("the full load of the FLAC kit in a child process failed");
            return;
        }

        const auto ms = velmora::bench::figureOf (*output, "loadMs");
        state.SetIterationTime (ms / 1000.0);
        loadMs += ms;
        addedBytes = std::max (addedBytes, velmora::bench::figureOf (*output, "addedBytes"));
    }

    state.counters["loadMs"] = loadMs / (double) state.iterations();
    state.counters["residentMB"] = addedBytes / (1024.0 * 1024.0);
    state.SetItemsProcessed (state.iterations() * kitSize());
}
BENCHMARK (BM_CompressedKitLoadFullLoad)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
