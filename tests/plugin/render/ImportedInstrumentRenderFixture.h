#pragma once

// What the render tests of imported instruments share: a fixture that imports a SoundFont or a
// DecentSampler preset as the editor does, swaps it in as a host's load does and renders notes through
// the audio processor, and the rendered channels with the levels the tests read off them.
#include "importers/sf2/Sf2SampleMapImporter.h"
#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"
#include "tests/support/Sf2Writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velmora::plugin::test
{
using velmora::test::Sf2Spec;
using G = Sf2Spec;

constexpr double rate = 48000.0;

struct Note
{
    int key = 60;
    double on = 0.1, off = 1.0e9; // seconds from the start of the render
    int velocity = 127;
};

struct Rendered
{
    bool loaded = false;
    juce::String error, warnings;
    std::array<std::vector<float>, 2> channels;

    /** The mean of a channel over 20 ms from the time on; signed, so a sample's sign tells it apart. */
    double meanAt (int channel, double seconds) const
    {
        const auto& x = channels[(std::size_t) channel];
        const auto start = (std::size_t) (seconds * rate);
        const auto length = (std::size_t) (0.02 * rate);
        double sum = 0.0;
        for (std::size_t i = start; i < start + length && i < x.size(); ++i)
            sum += x[i];
        return sum / (double) length;
    }

    double levelAt (double seconds) const { return std::abs (meanAt (0, seconds)) + std::abs (meanAt (1, seconds)); }

    /** The RMS of both channels over 20 ms from the time on: the level of real recordings. */
    double rmsAt (double seconds) const { return rmsOver (seconds, 0.02); }

    /** The RMS of both channels over the given seconds from the time on. */
    double rmsOver (double seconds, double lengthSeconds) const
    {
        const auto start = (std::size_t) (seconds * rate);
        const auto length = (std::size_t) (lengthSeconds * rate);
        double sum = 0.0;
        for (const auto& x : channels)
            for (std::size_t i = start; i < start + length && i < x.size(); ++i)
                sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) (2 * length));
    }
};

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}

using Loader = std::function<bool (engine::SamplerEngine&, std::shared_ptr<engine::PreparedSfzLoad>&, juce::String*,
                                   juce::String*)>;

class ImportedInstrumentRenderTest : public OfflineRenderTest
{
protected:
    juce::File writeSoundFont (const juce::String& name, const Sf2Spec& spec)
    {
        const auto bytes = velmora::test::writeSf2 (spec);
        return folder.writeBytes (name, bytes.data(), bytes.size());
    }

    static Loader soundFont (const juce::File& file, int preset = 0)
    {
        return
            [file, preset] (engine::SamplerEngine& engine, auto& prepared, juce::String* error, juce::String* warnings)
        { return engine.loadSf2Preset (file, preset, prepared, error, warnings, nullptr, {}); };
    }

    static Loader decentPreset (const juce::File& file)
    {
        return [file] (engine::SamplerEngine& engine, auto& prepared, juce::String* error, juce::String* warnings)
        { return engine.loadDecentSamplerPreset (file, prepared, error, warnings, nullptr, {}); };
    }

    /** A file this program saved, opened as the file loader does. */
    static Loader savedFile (const juce::File& file, InstrumentPlaybackMode mode)
    {
        return [file, mode] (engine::SamplerEngine& engine, auto& prepared, juce::String* error, juce::String* warnings)
        {
            prepared = engine.prepareSfzLoad (file, mode, error, warnings, {}, {}, {});
            return prepared != nullptr;
        };
    }

    /** Imports as the editor does, swaps the instrument in as a host's load does, then plays the notes
        for the given seconds. With exportTo, first exports the instrument there with its samples, as the
        Export command does. */
    Rendered render (const Loader& load, const std::vector<Note>& notes, double seconds,
                     const juce::File* exportTo = nullptr)
    {
        Rendered rendered;
        OfflineRenderer renderer ({ rate, 512, 0.0 }, processorOptions());
        auto& processor = renderer.getProcessor();

        std::shared_ptr<engine::PreparedSfzLoad> prepared;
        rendered.loaded = load (processor.getEngine(), prepared, &rendered.error, &rendered.warnings);
        EXPECT_TRUE (rendered.loaded) << rendered.error;
        if (! rendered.loaded)
            return rendered;

        processor.getEngine().retirePreparedLoad (processor.getEngine().pendingSfzLoad.exchange (std::move (prepared)));
        engine::MidiScore quiet;
        quiet.lengthInSamples = 4800;
        for (int i = 0; i < 8 && ! processor.consumeDeferredSfzActivationFlag(); ++i)
            renderer.render (quiet, {});
        renderer.render (quiet, {}); // past the fade back in

        if (exportTo != nullptr)
        {
            const auto exported = processor.getEngine().makeExportCopyTask (*exportTo, {}, {}, {})();
            EXPECT_TRUE (exported.wasOk()) << exported.getErrorMessage();
        }

        engine::MidiScore score;
        const auto add = [&score] (double at, const juce::MidiMessage& message)
        {
            engine::MidiScore::Event event;
            event.samplePosition = (std::int64_t) (at * rate);
            event.numBytes = message.getRawDataSize();
            std::copy_n (message.getRawData(), event.numBytes, event.bytes.begin());
            score.events.push_back (event);
        };
        for (const auto& note : notes)
        {
            add (note.on, noteOn (note.key, note.velocity));
            if (note.off < seconds)
                add (note.off, noteOff (note.key));
        }
        std::stable_sort (score.events.begin(), score.events.end(),
                          [] (const auto& a, const auto& b) { return a.samplePosition < b.samplePosition; });
        score.lengthInSamples = (std::int64_t) (seconds * rate);

        const auto result =
            renderer.render (score,
                             [&rendered] (const juce::AudioBuffer<float>& block, int numSamples)
                             {
                                 for (int ch = 0; ch < 2; ++ch)
                                 {
                                     const auto* x = block.getReadPointer (juce::jmin (ch, block.getNumChannels() - 1));
                                     rendered.channels[(std::size_t) ch].insert (
                                         rendered.channels[(std::size_t) ch].end(), x, x + numSamples);
                                 }
                                 return true;
                             });
        EXPECT_TRUE (result.success) << result.error;
        return rendered;
    }
};

/** A looped constant of the given 16-bit value, 1000 frames from the pool's frame first. */
inline Sf2Spec::Sample constantSample (std::vector<std::int16_t>& pool, const char* name, std::int16_t value,
                                       std::uint16_t link, std::uint16_t type, std::uint32_t frames = 1000)
{
    const auto first = (std::uint32_t) pool.size();
    pool.insert (pool.end(), frames, value);
    pool.insert (pool.end(), 46, 0); // the format's silent guard frames
    return { name, first, first + frames, first + 10, first + frames - 10, (std::uint32_t) rate, 60, 0, link, type };
}

/** A looped tone at a quarter of the rate (12 kHz), of the given peak and 1000 frames: what a low-pass
    takes away, where a constant passes any. */
inline Sf2Spec::Sample brightSample (std::vector<std::int16_t>& pool, const char* name, std::int16_t peak)
{
    const auto first = (std::uint32_t) pool.size();
    constexpr std::uint32_t frames = 1000;
    for (std::uint32_t i = 0; i < frames; ++i)
        pool.push_back (i % 2 == 1 ? 0 : (i % 4 == 0 ? peak : (std::int16_t) -peak));
    pool.insert (pool.end(), 46, 0);
    return { name, first, first + frames, first + 12, first + frames - 12, (std::uint32_t) rate, 60, 0, 0, 1 };
}
} // namespace velmora::plugin::test
