#pragma once

#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::plugin::test
{
/** SFZ files of other programs (no header comment of this one) rendered through the audio processor as
    velmora-render plays them, note by note, with the samples asserted on. "samples/dc.wav" is 64 frames
    of 0.5, "samples/noise.wav" a second of white noise and "samples/sine.wav" one 48-frame cycle of a sine
    (1 kHz at its own pitch, peak 0.5); writeSfz loops the first two whole, so that a held note sounds as
    long as a case needs. */
class ForeignSfzRenderTest : public OfflineRenderTest
{
protected:
    static constexpr double rate = 48000.0;

    struct Event
    {
        int frame = 0;
        juce::MidiMessage message;
    };

    struct Rendered
    {
        bool loaded = false;
        juce::String warnings, saved;
        std::vector<float> left, right;

        /** The mean magnitude of a channel over 10 ms from a frame on. */
        double levelAt (int frame, bool rightChannel = false) const
        {
            const auto& channel = rightChannel ? right : left;
            const auto length = (std::size_t) (0.01 * rate);
            double sum = 0.0;
            for (std::size_t i = (std::size_t) frame; i < (std::size_t) frame + length && i < channel.size(); ++i)
                sum += std::abs (channel[i]);
            return sum / (double) length;
        }

        /** The pitch of the left channel over 10 ms centred on a time, in cents above 1 kHz, from its
            rising zero crossings. */
        double centsAbove1kHzAt (double seconds) const
        {
            const auto from = (std::size_t) ((seconds - 0.005) * rate), to = (std::size_t) ((seconds + 0.005) * rate);
            double first = -1.0, last = -1.0;
            int cycles = -1;
            for (auto i = from + 1; i < to && i < left.size(); ++i)
            {
                const auto a = left[i - 1], b = left[i];
                if (a < 0.0f && b >= 0.0f)
                {
                    last = (double) (i - 1) + (double) a / (double) (a - b);
                    first = first < 0.0 ? last : first;
                    ++cycles;
                }
            }
            const auto hz = cycles > 0 ? rate * cycles / (last - first) : 1.0;
            return 1200.0 * std::log2 (hz / 1000.0);
        }

        /** The spectral centroid (Hz) of the left channel over 8192 frames from a frame on (a Hann window). */
        double centroidAt (int frame) const
        {
            constexpr int order = 13, size = 1 << order;
            std::vector<float> data (2 * size, 0.0f);
            for (int i = 0; i < size && (std::size_t) (frame + i) < left.size(); ++i)
                data[(std::size_t) i] =
                    left[(std::size_t) (frame + i)] *
                    (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size));

            juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data());
            double weighted = 0.0, total = 0.0;
            for (int bin = 1; bin < size / 2; ++bin)
            {
                const auto power = (double) data[(std::size_t) bin] * data[(std::size_t) bin];
                weighted += power * bin * rate / size;
                total += power;
            }
            return total > 0.0 ? weighted / total : 0.0;
        }
    };

    ForeignSfzRenderTest()
    {
        writeMonoWav ("samples/dc.wav", 64, rate, [] (int) { return 0.5f; });

        juce::Random random (90);
        std::vector<float> noise ((std::size_t) rate);
        for (auto& value : noise)
            value = random.nextFloat() - 0.5f;
        writeMonoWav ("samples/noise.wav", (int) noise.size(), rate, [&noise] (int i) { return noise[(std::size_t) i]; });
        writeMonoWav ("samples/sine.wav", 48, rate,
                      [] (int i) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * i / 48.0); });
    }

    /** The events as a score of the given length. */
    static engine::MidiScore scoreOf (const std::vector<Event>& events, double seconds)
    {
        engine::MidiScore score;
        for (const auto& [frame, message] : events)
        {
            engine::MidiScore::Event event;
            event.samplePosition = frame;
            event.numBytes = message.getRawDataSize();
            std::copy_n (message.getRawData(), event.numBytes, event.bytes.begin());
            score.events.push_back (event);
        }
        score.lengthInSamples = (std::int64_t) (seconds * rate);
        return score;
    }

    static double decibels (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-12)); }

    /** An instrument of another program: the text follows a control header naming the samples folder
        (and holding the control opcodes given), with every "dc.wav" and "noise.wav" looped whole. */
    juce::File writeSfz (const juce::String& name, const juce::String& text, const juce::String& control = {})
    {
        const auto looped = text.replace ("sample=dc.wav", "sample=dc.wav loop_mode=loop_continuous loop_start=0 loop_end=63")
                                .replace ("sample=noise.wav", "sample=noise.wav loop_mode=loop_continuous loop_start=0 loop_end=" +
                                                                  juce::String ((int) rate - 1));
        return folder.writeText (name, "<control> default_path=samples/ " + control + "\n" + looped);
    }

    /** Renders the events over the given length; with saved, the canonical save is kept in the result. */
    Rendered render (const juce::File& sfz, const std::vector<Event>& events, double seconds, bool keepSave = false,
                     InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone)
    {
        Rendered rendered;
        OfflineRenderer renderer ({ rate, 512, 0.0 }, processorOptions());
        juce::String error;
        rendered.loaded = renderer.loadSfzFile (sfz, &error, &rendered.warnings, mode);
        EXPECT_TRUE (rendered.loaded) << error;

        if (keepSave)
            rendered.saved = renderer.getProcessor().getEngine().capturePluginDocument (fx::FxState(), {}, nullptr);

        const auto result = renderer.render (scoreOf (events, seconds), appendTo (rendered.left, rendered.right));
        EXPECT_TRUE (result.success) << result.error;
        return rendered;
    }

    /** One note held from frame 0 on. */
    Rendered renderNote (const juce::File& sfz, int note = 60, int velocity = 127, double seconds = 0.5)
    {
        return render (sfz, { { 0, noteOn (note, velocity) } }, seconds);
    }

    static juce::MidiMessage controller (int number, int value)
    {
        return juce::MidiMessage::controllerEvent (1, number, value);
    }

    /** The file's canonical save, reloaded from a file of its own, renders the same samples (within 1e-6). */
    void expectSaveRendersTheSame (const juce::File& sfz, const std::vector<Event>& events, double seconds,
                                   InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone)
    {
        const auto original = render (sfz, events, seconds, true, mode);
        ASSERT_TRUE (original.saved.startsWith ("// Velmora: ")) << original.saved;

        const auto copy = folder.writeText ("saved-" + sfz.getFileName(), original.saved);
        const auto reloaded = render (copy, events, seconds, false, mode);
        ASSERT_EQ (reloaded.left.size(), original.left.size()) << original.saved;

        double largest = 0.0;
        for (std::size_t i = 0; i < original.left.size(); ++i)
            largest = std::max ({ largest, (double) std::abs (original.left[i] - reloaded.left[i]),
                                  (double) std::abs (original.right[i] - reloaded.right[i]) });
        EXPECT_LT (largest, 1.0e-6) << original.saved;
    }
};
} // namespace velmora::plugin::test
