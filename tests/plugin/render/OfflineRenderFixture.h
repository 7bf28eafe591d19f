#pragma once

#include "engine/instrument/SharedSamplePool.h"
#include "plugin/processor/VelmoraAudioProcessor.h"
#include "plugin/render/OfflineRenderer.h"
#include "plugin/render/RenderCommand.h"
#include "settings/defaults/DefaultsStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TestMidi.h"
#include "tests/support/TestWav.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace velmora::plugin::test
{
/** A folder with a one-sample instrument and room for MIDI files, under a private configuration
    folder and sample pool, and the renderer's command line run against them. "impulse.wav" is 4096 stereo 16-bit frames holding one impulse at frame 0
    (0.5 left, -0.5 right); "loop.wav" is a 64-frame sine cycle. */
class OfflineRenderTest : public ::testing::Test
{
protected:
    OfflineRenderTest() : environment ({ { "XDG_CONFIG_HOME", folder.getFolder().getFullPathName() } })
    {
        velmora::test::TestWavSpec impulse;
        impulse.numFrames = 4096;
        impulse.numChannels = 2;
        impulse.waveform = velmora::test::TestWaveform::impulse;
        velmora::test::writeTestWav (folder, "samples/impulse.wav", impulse);

        velmora::test::TestWavSpec loop;
        loop.numFrames = 64;
        loop.numChannels = 2;
        loop.waveform = velmora::test::TestWaveform::sine;
        velmora::test::writeTestWav (folder, "samples/loop.wav", loop);

        // The renderer gives a loaded file the effects the processor gives it, the user's defaults for
        // its mode among them: the user here keeps no default effects, so that the renders show the
        // voices alone.
        for (const auto mode : { InstrumentPlaybackMode::tone, InstrumentPlaybackMode::drums })
        {
            auto dry = defaults_store::makeHardcodedDefaults (mode);
            dry.fx = {};
            EXPECT_TRUE (defaults_store::saveForMode (mode, dry));
        }
    }

    VelmoraAudioProcessor::Options processorOptions()
    {
        VelmoraAudioProcessor::Options options;
        options.pool = &pool;
        options.temporaryRoot = folder.getFolder().getChildFile ("Temp");
        return options;
    }

    /** What the command line printed and returned. */
    struct Run
    {
        int exitCode = -1;
        std::string out, err;
    };

    Run run (const juce::StringArray& arguments)
    {
        std::ostringstream out, err;
        Run result;
        result.exitCode = RenderCommand::run (arguments, out, err, processorOptions());
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    /** Writes an SFZ file of one region on every key, playing its sample at its own pitch on each. The
        file is marked as this program's own, so no mode defaults (filter, reverb send) colour it. */
    juce::File writeInstrument (const juce::String& name, const juce::String& sample, const juce::String& opcodes = {})
    {
        return folder.writeText (name, "// Velmora: Tone\n<control>\ndefault_path=samples/\n<group> " + opcodes +
                                           "\n<region> sample=" + sample +
                                           " lokey=0 hikey=127 pitch_keytrack=0 pitch_keycenter=60\n");
    }

    /** A mono 32-bit float WAV of the given frames at the rate, each frame's value from value. */
    juce::File writeMonoWav (const juce::String& path, int frames, double rate, const std::function<float (int)>& value)
    {
        return writeWav (path, frames, rate, 1, [&value] (int, int i) { return value (i); });
    }

    /** A 32-bit float WAV of the given frames and channels at the rate, each value from value (channel,
        frame). */
    juce::File writeWav (const juce::String& path, int frames, double rate, int channels,
                         const std::function<float (int, int)>& value)
    {
        juce::AudioBuffer<float> audio (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                audio.setSample (c, i, value (c, i));

        const auto file = folder.getFolder().getChildFile (path);
        file.getParentDirectory().createDirectory();
        auto stream = file.createOutputStream();
        EXPECT_NE (stream, nullptr) << path;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            stream != nullptr ? wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0) : nullptr);
        EXPECT_NE (writer, nullptr) << path;
        if (writer != nullptr)
        {
            stream.release();
            EXPECT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, frames)) << path;
        }
        return file;
    }

    juce::File writeMidi (const juce::String& name,
                          const std::vector<std::vector<velmora::test::TestMidiEvent>>& tracks)
    {
        const auto bytes = velmora::test::testMidiFileBytes (tracks);
        return folder.writeBytes (name, bytes.getData(), bytes.getSize());
    }

    /** A sink that appends each block's two channels to left and right. */
    static OfflineRenderer::BlockSink appendTo (std::vector<float>& left, std::vector<float>& right)
    {
        return [&left, &right] (const juce::AudioBuffer<float>& block, int numSamples)
        {
            const auto* l = block.getReadPointer (0);
            const auto* r = block.getReadPointer (1);
            left.insert (left.end(), l, l + numSamples);
            right.insert (right.end(), r, r + numSamples);
            return true;
        };
    }

    static juce::MidiMessage noteOn (int note, int velocity = 127)
    {
        return juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity);
    }
    static juce::MidiMessage noteOff (int note) { return juce::MidiMessage::noteOff (1, note); }

    velmora::test::TempFolder folder;
    engine::SharedSamplePool pool{ engine::SharedSamplePool::ThreadMode::steppedByCaller };

private:
    velmora::test::ScopedEnvironment environment;
};
} // namespace velmora::plugin::test
