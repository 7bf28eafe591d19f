/*
 * Creates a small SFZ instrument on disk and loads such a file into a processor in one call. The
 * path returned by the first function can be passed to the second, and the sample must stay beside
 * the SFZ file, because the regions name it without a folder.
 */
#include "bench/plugin/KeysInstrument.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace velmora::bench
{
juce::File writeKeysInstrument (const juce::File& folder)
{
    const auto sample = folder.getChildFile ("sine.wav");
    juce::AudioBuffer<float> audio (1, 4800);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * std::sin (0.06f * (float) i));
    juce::WavAudioFormat wav;
    if (auto stream = sample.createOutputStream())
        if (std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 16, {}, 0));
            writer != nullptr)
        {
            // The writer now owns the stream and deletes it, so keeping it here as well would free
            // it twice.
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

    juce::String text = "// Velmora: Tone\n<group> group_label=Keys\n";
    for (int key = 0; key < 128; ++key)
        text << "<region> sample=sine.wav key=" << key << "\n";
    const auto file = folder.getChildFile ("keys.sfz");
    file.replaceWithText (text);
    return file;
}

bool loadInstrumentDirectly (plugin::VelmoraAudioProcessor& processor, const juce::File& file, juce::String& error)
{
    juce::String warnings;
    // Activation runs only if preparation succeeded; the warnings are collected but not passed on.
    if (! processor.prepareSfzFileForDeferredActivation (file, InstrumentPlaybackMode::tone, &error, &warnings, {}, {},
                                                         {})
        || ! processor.activatePendingSfzLoadDirectly())
        return false;
    processor.consumeDeferredSfzActivationFlag();
    return true;
}
} // namespace velmora::bench
