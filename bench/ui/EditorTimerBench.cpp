#include "bench/plugin/KeysInstrument.h"
#include "bench/support/PairedTiming.h"
#include "bench/support/TemporaryConfiguration.h"
#include "plugin/processor/VelmoraAudioProcessor.h"
#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using velmora::plugin::VelmoraAudioProcessor;
using velmora::ui::VelmoraAudioProcessorEditor;

constexpr double frameSeconds = 0.033;
constexpr int blockSize = 512;

/** What a busy tick finds: 255 controller events (7 and 10) and 256 note events (128 keys pressed and
    released), whose note-ons trigger 128 regions, all played through one block before the tick. */
juce::MidiBuffer busyMidi()
{
    juce::MidiBuffer midi;
    for (int i = 0; i < 255; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, i % 2 == 0 ? 7 : 10, i % 128), i);
    for (int key = 0; key < 128; ++key)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 256 + key);
        midi.addEvent (juce::MidiMessage::noteOff (1, key), 384 + key);
    }
    return midi;
}

/** One tick of the editor's timer, idle (nothing arrived) or busy, against a plain fill of the window's
    1500 x 1006 image in the same run: timesFill is the tick over the fill, frameFraction the tick's
    share of the timer's 33 ms period. */
void editorTick (benchmark::State& state, bool busy)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const velmora::bench::TemporaryConfiguration configuration;
    {
        VelmoraAudioProcessor processor;
        processor.prepareToPlay (48000.0, blockSize);
        juce::String error;
        if (! velmora::bench::loadInstrumentDirectly (
                processor, velmora::bench::writeKeysInstrument (configuration.getFolder()), error))
        {
            state.SkipWithError (("the instrument did not load: " + error).toRawUTF8());
            return;
        }

        VelmoraAudioProcessorEditor::Options options;
        options.startTimer = false;
        options.displayArea = [] { return juce::Rectangle<int> (0, 0, 1920, 1200); };
        VelmoraAudioProcessorEditor editor (processor, options);
        editor.runTimerTick();

        juce::AudioBuffer<float> audio (2, blockSize);
        const auto midi = busyMidi();
        juce::Image image (juce::Image::ARGB, 1500, 1006, true);
        velmora::bench::PairedTiming timing (state);
        for (auto _ : state)
        {
            auto blockMidi = busy ? midi : juce::MidiBuffer{};
            processor.processBlock (audio, blockMidi);
            timing.reference (
                [&]
                {
                    juce::Graphics g (image);
                    g.fillAll (juce::Colour (0xFF141414));
                });
            timing.measure ([&] { editor.runTimerTick(); });
        }
        state.counters["timesFill"] = timing.ratio();
        if (state.iterations() > 0)
            state.counters["frameFraction"] = timing.getMeasuredSeconds() / (double) state.iterations() / frameSeconds;
    }
}

void BM_EditorTimerTickIdle (benchmark::State& state)
{
    editorTick (state, false);
}
void BM_EditorTimerTickBusy (benchmark::State& state)
{
    editorTick (state, true);
}
BENCHMARK (BM_EditorTimerTickIdle)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_EditorTimerTickBusy)->Unit (benchmark::kMicrosecond);
} // namespace
