/*
 * Times a complete SFZ export of a 352-region instrument against copying the same WAV files with
 * plain streams. The samples and their SFZ text are synthesised on the first run and reused later;
 * the text is parsed and compiled once, before the timed loop. Each iteration then exports into
 * one subfolder of an emptied scratch folder and copies into another, and the outcome is checked
 * after the loop.
 */
#include "bench/support/PairedTiming.h"
#include "engine/instrument/SamplerInstrumentBuilder.h"
#include "engine/saving/SamplerSfzFileWriter.h"
#include "sfz/document/SfzParser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace velmora;

constexpr int sampleRate = 48000;
constexpr int framesPerSample = 2 * sampleRate;

// The shared workload's 352-region instrument: 88 keys by 4 velocity layers, each region its own 2 s
// 16-bit stereo 48 kHz decaying sine. Written once into a cache folder beside the benchmark program, in
// its build tree, and kept between runs.
juce::File getSynth352Folder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("velmora-bench-synth352");
    const auto sfz = folder.getChildFile ("synth352.sfz");
    // The text file is written after the last sample, so its presence shows that the loop below
    // ran to its end; a run stopped midway starts over. Changes to the generator have no effect
    // while a cached text file remains.
    if (sfz.existsAsFile())
        return folder;

    const int lowVelocity[] = { 1, 33, 65, 97 };
    const int highVelocity[] = { 32, 64, 96, 127 };
    const float amplitude[] = { 0.25f, 0.4f, 0.6f, 0.8f };

    juce::String text ("<control>\ndefault_path=samples/\n\n<global>\nvolume=-6\n\n<group>\n"
                       "ampeg_attack=0.005 ampeg_decay=1.5 ampeg_sustain=40 ampeg_release=0.4\n"
                       "fil_type=lpf_2p cutoff=2000 resonance=3 polyphony=128\n");
    juce::AudioBuffer<float> buffer (2, framesPerSample);
    juce::WavAudioFormat wav;
    for (int key = 21; key <= 108; ++key)
        for (int layer = 0; layer < 4; ++layer)
        {
            const auto name = juce::String::formatted ("k%03d_v%d.wav", key, layer + 1);
            // Radians per frame, with key 69 at 440 Hz: key 81 gives 2^(12/12) = 2, hence 880 Hz.
            // Dividing by 12.0 keeps the fractions that integer division would drop.
            const auto omega =
                juce::MathConstants<double>::twoPi * 440.0 * std::pow (2.0, (key - 69) / 12.0) / sampleRate;
            for (int n = 0; n < framesPerSample; ++n)
            {
                // The envelope falls to 1/e every 28,800 frames (0.6 s), leaving about 3.6% of the
                // layer's amplitude at the end of the file.
                const auto value = amplitude[layer] * std::exp (-n / (0.6 * sampleRate)) * std::sin (omega * n);
                buffer.setSample (0, n, static_cast<float> (value));
                buffer.setSample (1, n, static_cast<float> (value));
            }

            const auto file = folder.getChildFile ("samples").getChildFile (name);
            file.getParentDirectory().createDirectory();
            // FileOutputStream continues at the end of an existing file, so a sample left by an
            // interrupted run has to go first.
            file.deleteFile();
            // The writer owns the stream; its destruction at the end of each pass completes the
            // WAV header and closes the file.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 2, 16, {}, 0));
            if (writer != nullptr)
                writer->writeFromAudioSampleBuffer (buffer, 0, framesPerSample);

            text << "<region> sample=" << name << " lokey=" << key << " hikey=" << key << " pitch_keycenter=" << key
                 << " lovel=" << lowVelocity[layer] << " hivel=" << highVelocity[layer] << "\n";
        }

    sfz.replaceWithText (text);
    return folder;
}

// Regions keep the builder's order and are moved out of the compiled result, each paired with a
// null pointer where its audio would be.
engine::PlaybackInstrument compileWithoutAudio (const sfz::SfzDocument& document)
{
    auto compiled = engine::SamplerInstrumentBuilder().build (document, InstrumentPlaybackMode::tone, {}, false);
    engine::PlaybackInstrument instrument;
    instrument.structure = compiled.structure;
    for (auto& region : compiled.regions)
        instrument.regions.push_back ({ std::move (region), nullptr });
    return instrument;
}

void copyWithStreams (const juce::File& source, const juce::File& target)
{
    juce::FileInputStream input (source);
    juce::FileOutputStream output (target);
    // A negative length copies until the input is exhausted.
    output.writeFromInputStream (input, -1);
}

// "timesFileCopy": one export (the canonical document built and written, every sample copied into the
// samples folder) over copying the same files with plain streams, both into empty folders in every
// iteration.
void BM_SamplerSfzFileWriterSynth352 (benchmark::State& state)
{
    const auto folder = getSynth352Folder();
    const auto document =
        sfz::SfzParser()
            .parseText (folder.getChildFile ("synth352.sfz").loadFileAsString(), folder.getChildFile ("synth352.sfz"))
            .document;
    const auto instrument = compileWithoutAudio (document);
    const auto sources = folder.getChildFile ("samples").findChildFiles (juce::File::findFiles, false, "*.wav");

    const auto scratch = juce::File::createTempFile ("velmora-export");
    velmora::bench::PairedTiming timing (state);
    bool exported = true;
    juce::String error;

    for (auto _ : state)
    {
        // Emptying the folder stays outside both timed lambdas. Without it the plain copies would
        // append to those of the previous iteration.
        scratch.deleteRecursively();
        scratch.getChildFile ("copy").createDirectory();

        timing.measure (
            [&]
            {
                // The export gets its own copy of the document, so nothing it changes carries over
                // to the next iteration; making that copy counts as export time.
                auto copy = document;
                sfz::SfzDocumentEditor editor;
                // After one failure the short circuit skips all later exports, so the error text
                // stays that of the failed one.
                exported = exported && engine::SamplerSfzFileWriter().exportFile (
                                           scratch.getChildFile ("export/synth352.sfz"), copy, &instrument, nullptr,
                                           fx::FxState(), {}, editor, &error);
            });
        timing.reference (
            [&]
            {
                for (const auto& source : sources)
                    copyWithStreams (source, scratch.getChildFile ("copy").getChildFile (source.getFileName()));
            });
    }
    scratch.deleteRecursively();

    const auto failure = "the export failed: " + error;
    if (! exported || sources.size() != 352)
        state.SkipWithError (failure.toRawUTF8());

    state.SetItemsProcessed (state.iterations() * sources.size());
    state.counters["timesFileCopy"] = timing.ratio();
}
BENCHMARK (BM_SamplerSfzFileWriterSynth352)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
