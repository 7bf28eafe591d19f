#include "plugin/render/RenderCommand.h"
#include "tests/plugin/render/OfflineRenderFixture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gmock/gmock.h>

#include <sstream>

namespace velmora::plugin::test
{
namespace
{
using ::testing::HasSubstr;

class RenderCommandTest : public OfflineRenderTest
{
protected:
    RenderCommandTest()
    {
        // The sine at +12 dB goes past full scale.
        sfz = writeInstrument ("loud.sfz", "loop.wav",
                               "volume=12 loop_mode=loop_continuous loop_start=0 loop_end=63 ampeg_release=0.001");
        midi = writeMidi (
            "two.mid",
            { { { 480, noteOn (60) }, { 500, noteOff (60) }, { 960, noteOn (62) }, { 980, noteOff (62) } } });
        wav = folder.getFolder().getChildFile ("out.wav");
    }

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

    juce::StringArray standardArguments() const
    {
        return { "--sfz", sfz.getFullPathName(), "--midi", midi.getFullPathName(), "--wav", wav.getFullPathName() };
    }

    juce::File sfz, midi, wav;
};

TEST_F (RenderCommandTest, WritesTheProcessorsOutputAsAFloatWavAndEndsWithItsFigures)
{
    struct Case
    {
        const char* name;
        juce::StringArray extra;
        double rate;
    };
    const Case cases[] = {
        { "defaults", {}, 48000.0 },
        { "rate and block given", { "--rate", "44100", "--block", "128", "--voices", "160" }, 44100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        wav.deleteFile();
        auto arguments = standardArguments();
        arguments.addArray (c.extra);
        const auto result = run (arguments);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        auto lines = juce::StringArray::fromLines (juce::String (result.out).trimEnd());
        ASSERT_GE (lines.size(), 2);
        EXPECT_THAT (lines[lines.size() - 2].toStdString(),
                     ::testing::MatchesRegex ("real-time factor: [0-9]+\\.[0-9]+"));
        EXPECT_EQ (lines[lines.size() - 1], "peak voices: 1");

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new juce::FileInputStream (wav), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, c.rate);

        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

        // Notes at 0.5 s and 1 s (120 bpm), each starting a sine from its zero crossing; at +12 dB the
        // sine's 0.5 is kept past full scale.
        int firstSounding = -1;
        for (int i = 0; i < audio.getNumSamples() && firstSounding < 0; ++i)
            if (std::abs (audio.getSample (0, i)) > 1.0e-4f)
                firstSounding = i;
        EXPECT_GE (firstSounding, juce::roundToInt (0.5 * c.rate));
        EXPECT_LE (firstSounding, juce::roundToInt (0.5 * c.rate) + 1);
        EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 1.0f);
        EXPECT_LE (audio.getMagnitude (0, 0, audio.getNumSamples()), 2.0f);
    }
}

TEST_F (RenderCommandTest, RefusesBadArgumentsAndInputsWithOneLineAndNoWav)
{
    const auto garbage = folder.writeText ("garbage.mid", "not a MIDI file");
    const auto noFolder = folder.getFolder().getChildFile ("missing/out.wav").getFullPathName();
    const auto missing = folder.getFolder().getChildFile ("missing.sfz").getFullPathName();
    const auto s = sfz.getFullPathName(), m = midi.getFullPathName(), w = wav.getFullPathName();

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        const char* phrase;
    };
    const Case cases[] = {
        { "nothing", {}, "missing --sfz" },
        { "no output", { "--sfz", s, "--midi", m }, "missing --wav" },
        { "unknown option", { "--sfz", s, "--midi", m, "--wav", w, "--gain", "2" }, "unknown argument \"--gain\"" },
        { "value missing", { "--sfz", s, "--midi", m, "--wav", w, "--block" }, "--block needs a value" },
        { "given twice", { "--sfz", s, "--sfz", s, "--midi", m, "--wav", w }, "--sfz is given twice" },
        { "voices other than 160", { "--sfz", s, "--midi", m, "--wav", w, "--voices", "128" }, "--voices must be 160" },
        { "voices not a number", { "--sfz", s, "--midi", m, "--wav", w, "--voices", "lots" }, "--voices must be 160" },
        { "block zero", { "--sfz", s, "--midi", m, "--wav", w, "--block", "0" }, "--block must be a whole number" },
        { "block not a number",
          { "--sfz", s, "--midi", m, "--wav", w, "--block", "12x" },
          "--block must be a whole number" },
        { "block fractional",
          { "--sfz", s, "--midi", m, "--wav", w, "--block", "256.5" },
          "--block must be a whole number" },
        { "rate negative",
          { "--sfz", s, "--midi", m, "--wav", w, "--rate", "-48000" },
          "--rate must be a sample rate" },
        { "rate too high", { "--sfz", s, "--midi", m, "--wav", w, "--rate", "1e9" }, "--rate must be a sample rate" },
        { "rate not a number",
          { "--sfz", s, "--midi", m, "--wav", w, "--rate", "fast" },
          "--rate must be a sample rate" },
        { "SFZ missing", { "--sfz", missing, "--midi", m, "--wav", w }, "cannot read the SFZ file" },
        { "SFZ a folder",
          { "--sfz", folder.getFolder().getFullPathName(), "--midi", m, "--wav", w },
          "cannot read the SFZ file" },
        { "MIDI missing", { "--sfz", s, "--midi", m + ".gone", "--wav", w }, "does not exist" },
        { "MIDI not a MIDI file",
          { "--sfz", s, "--midi", garbage.getFullPathName(), "--wav", w },
          "is not a standard MIDI file" },
        { "output folder missing", { "--sfz", s, "--midi", m, "--wav", noFolder }, "cannot write the WAV file" },
        { "output a folder",
          { "--sfz", s, "--midi", m, "--wav", folder.getFolder().getFullPathName() },
          "cannot write the WAV file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = run (c.arguments);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_THAT (result.err, HasSubstr (c.phrase));
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ (result.out, "");
        EXPECT_FALSE (wav.exists());
        EXPECT_FALSE (juce::File (noFolder).exists());
    }

    EXPECT_EQ (folder.getFolder().findChildFiles (juce::File::findFiles, false, "*.wav").size(), 0)
        << "no temporary WAV is left behind";
}
} // namespace
} // namespace velmora::plugin::test
