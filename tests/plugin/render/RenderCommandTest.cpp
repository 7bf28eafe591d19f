#include "plugin/render/RenderCommand.h"
#include "tests/plugin/render/OfflineRenderFixture.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/ReplacementTargets.h"
#include "tests/support/Sf2Writer.h"
#include "tests/support/TestWav.h"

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
        ASSERT_GE (lines.size(), 3);
        EXPECT_THAT (lines[lines.size() - 3].toStdString(), ::testing::MatchesRegex ("load: [0-9]+\\.[0-9]{3} s"));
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

// Asked for help or its version, the command answers on the standard output and succeeds, rendering
// nothing, even beside other arguments.
TEST_F (RenderCommandTest, HelpAndVersionAnswerAndSucceed)
{
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        const char* phrase;
    };
    const Case cases[]{
        { "help", { "--help" }, "usage: velmora-render --sfz FILE" },
        { "short help", { "-h" }, "usage: velmora-render --sfz FILE" },
        { "help among others", { "--sfz", sfz.getFullPathName(), "--help" }, "usage: velmora-render" },
        { "version", { "--version" }, "velmora-render 0." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ran = run (c.arguments);
        EXPECT_EQ (ran.exitCode, 0);
        EXPECT_THAT (ran.out, ::testing::HasSubstr (c.phrase));
        EXPECT_EQ (ran.err, "");
        EXPECT_FALSE (wav.exists());
    }
}

TEST_F (RenderCommandTest, RefusesBadArgumentsAndInputsWithOneLineAndNoWav)
{
    const auto garbage = folder.writeText ("garbage.mid", "not a MIDI file");
    const auto noFolder = folder.getFolder().getChildFile ("missing/out.wav").getFullPathName();
    const auto missing = folder.getFolder().getChildFile ("missing.sfz").getFullPathName();
    const auto s = sfz.getFullPathName(), m = midi.getFullPathName(), w = wav.getFullPathName();
    const auto notes = folder.writeText ("notes.txt", "<region> sample=loop.wav").getFullPathName();
    const auto archive = folder.writeText ("Lib.sfzlib", "not opened").getFullPathName();
    velmora::test::Sf2Spec spec;
    spec.pool = velmora::test::sinePool (2100, 100.0);
    spec.samples.push_back ({ "Tone", 0, 2000, 0, 0, 44100, 60, 0, 0, 1 });
    spec.instruments.push_back ({ "Tone", { { velmora::test::Sf2Spec::gen (53, 0) } } });
    spec.presets.push_back ({ "Tone", 0, 0, { { velmora::test::Sf2Spec::gen (41, 0) } } });
    const auto sf2Bytes = velmora::test::writeSf2 (spec);
    const auto soundFont = folder.writeBytes ("tone.sf2", sf2Bytes.data(), sf2Bytes.size()).getFullPathName();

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
        { "SFZ missing", { "--sfz", missing, "--midi", m, "--wav", w }, "cannot read the instrument file" },
        { "SFZ a folder",
          { "--sfz", folder.getFolder().getFullPathName(), "--midi", m, "--wav", w },
          "cannot read the instrument file" },
        { "unknown extension", { "--sfz", notes, "--midi", m, "--wav", w }, "notes.txt: not an instrument file" },
        { "a library archive itself", { "--sfz", archive, "--midi", m, "--wav", w }, "name an instrument inside" },
        { "preset out of range",
          { "--sfz", soundFont, "--midi", m, "--wav", w, "--preset", "3" },
          "Selected SF2 preset is out of range." },
        { "preset not a number", { "--sfz", soundFont, "--midi", m, "--wav", w, "--preset", "x" }, "--preset must be" },
        { "preset of an SFZ file", { "--sfz", s, "--midi", m, "--wav", w, "--preset", "0" }, "--preset picks" },
        { "strict given a value", { "--sfz", s, "--midi", m, "--wav", w, "--strict", "1" }, "unknown argument \"1\"" },
        { "presets listed with more", { "--list-presets", soundFont, "--wav", w }, "--list-presets takes no other" },
        { "presets of an SFZ file", { "--list-presets", s }, "--list-presets reads SoundFont" },
        { "presets of a missing file", { "--list-presets", missing + ".sf2" }, "cannot read the SoundFont file" },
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

// The WAV never goes into a device, FIFO, socket or folder at its path; a link is followed to the file it
// names; a read-only file or a missing folder is refused before the instrument is loaded.
TEST_F (RenderCommandTest, WritesTheWavOnlyOverRegularFiles)
{
    velmora::test::checkReplacementTargets (
        [this] (const juce::File& target, juce::String& reason)
        {
            const auto result = run ({ "--sfz", sfz.getFullPathName(), "--midi", midi.getFullPathName(), "--wav",
                                       target.getFullPathName() });
            reason = result.err;
            if (result.exitCode != 0)
                EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            return result.exitCode == 0;
        },
        true, ".wav");
}

// A missing sample is named and the render goes on with what loaded; --strict refuses with the same
// lines and writes nothing.
TEST_F (RenderCommandTest, MissingSamplesAreNamedAndOnlyStrictRefuses)
{
    const auto gaps = folder.writeText ("gaps.sfz", "// Velmora: Tone\n<control>\ndefault_path=samples/\n<group>\n"
                                                    "<region> sample=loop.wav key=60 loop_mode=loop_continuous\n"
                                                    "<region> sample=gone.wav key=62\n");
    const auto gone = folder.getFolder().getChildFile ("samples/gone.wav").getFullPathName().toStdString();
    const juce::StringArray arguments{ "--sfz", gaps.getFullPathName(), "--midi", midi.getFullPathName(), "--wav",
                                       wav.getFullPathName() };

    const auto lenient = run (arguments);
    ASSERT_EQ (lenient.exitCode, 0) << lenient.err;
    EXPECT_THAT (lenient.err, HasSubstr (gone));
    ASSERT_TRUE (wav.existsAsFile());
    wav.deleteFile();

    auto strictArguments = arguments;
    strictArguments.add ("--strict");
    const auto strict = run (strictArguments);
    EXPECT_EQ (strict.exitCode, 1);
    EXPECT_EQ (strict.out, "");
    EXPECT_THAT (strict.err, ::testing::StartsWith (lenient.err)) << "the same warnings first";
    EXPECT_THAT (strict.err, HasSubstr ("--strict: 1 sample is missing or unreadable"));
    EXPECT_FALSE (wav.exists());
    EXPECT_EQ (folder.getFolder().findChildFiles (juce::File::findFiles, false, "*.wav").size(), 0);

    // With every sample there, --strict renders.
    strictArguments.set (1, sfz.getFullPathName());
    EXPECT_EQ (run (strictArguments).exitCode, 0);
    EXPECT_TRUE (wav.existsAsFile());
}

TEST_F (RenderCommandTest, APipeAsInstrumentMidiOrSampleEndsAtOnceWithExitOne)
{
    using namespace std::chrono_literals;
    const auto pipe = folder.getFolder().getChildFile ("pipe.sfz");
    const auto midiPipe = folder.getFolder().getChildFile ("pipe.mid");
    const auto samplePipe = folder.getFolder().getChildFile ("pipe.wav");
    const auto usesPipe = folder.writeText ("uses-pipe.sfz", "<region> sample=pipe.wav key=60\n");
    for (const auto& p : { pipe, midiPipe, samplePipe })
        ASSERT_TRUE (velmora::test::makeNamedPipe (p));

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        juce::File pipe;
        const char* error;
    };
    const Case cases[] = {
        { "instrument", { "--sfz", pipe.getFullPathName(), "--midi", midi.getFullPathName(), "--wav", wav.getFullPathName() },
          pipe, "pipe.sfz" },
        { "MIDI file", { "--sfz", sfz.getFullPathName(), "--midi", midiPipe.getFullPathName(), "--wav", wav.getFullPathName() },
          midiPipe, "pipe.mid" },
        { "sample, strict", { "--sfz", usesPipe.getFullPathName(), "--midi", midi.getFullPathName(), "--wav",
          wav.getFullPathName(), "--strict" }, samplePipe, "1 sample is missing or unreadable" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (velmora::test::endsWithin (1s, c.pipe,
                                                [&]
                                                {
                                                    const auto result = run (c.arguments);
                                                    EXPECT_EQ (result.exitCode, 1);
                                                    EXPECT_THAT (result.err, HasSubstr (c.error));
                                                }));
        EXPECT_FALSE (wav.exists());
    }
}

TEST_F (RenderCommandTest, ASampleThatIsThereButDoesNotDecodeIsNamedOnceAsSuch)
{
    // Before the mend the render also said "Samples not found." and "missing sample: <path>" of it.
    folder.writeText ("bad.wav", "not audio at all");
    const auto bad = folder.writeText ("bad.sfz", "<region> sample=bad.wav key=60\n");
    const auto result = run ({ "--sfz", bad.getFullPathName(), "--midi", midi.getFullPathName(), "--wav",
                               wav.getFullPathName() });

    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_THAT (result.err, HasSubstr ("bad.wav (could not be read)"));
    const auto err = juce::String (result.err);
    EXPECT_EQ (err.indexOf ("bad.wav"), err.lastIndexOf ("bad.wav")) << result.err;
    EXPECT_THAT (result.err, ::testing::Not (HasSubstr ("not found")));
    EXPECT_THAT (result.err, ::testing::Not (HasSubstr ("missing sample")));

    const auto strict = run ({ "--sfz", bad.getFullPathName(), "--midi", midi.getFullPathName(), "--wav",
                               wav.getFullPathName(), "--strict" });
    EXPECT_EQ (strict.exitCode, 1);
    EXPECT_THAT (strict.err, HasSubstr ("--strict: 1 sample is missing or unreadable"));
}

// A FLAC header with no audio behind it (a 32 KB file claiming 268 million frames) is an unreadable
// sample: --strict refuses it, and nothing was decoded for the frames it claims.
TEST_F (RenderCommandTest, StrictRefusesACompressedSampleWithNoAudio)
{
    velmora::test::TestWavSpec spec;
    spec.format = velmora::test::TestAudioFormat::flac;
    juce::MemoryBlock bytes;
    ASSERT_TRUE (velmora::test::writeTestWav (folder, "src/real.flac", spec).loadFileAsData (bytes));
    bytes.setSize (42);
    bytes[4] = (char) (bytes[4] | 0x80); // the stream info is the last metadata block
    bytes.setSize (32 * 1024, true);
    folder.writeBytes ("samples/empty.flac", bytes.getData(), bytes.getSize());

    const auto empty = writeInstrument ("empty.sfz", "empty.flac");
    const auto strict = run ({ "--sfz", empty.getFullPathName(), "--midi", midi.getFullPathName(), "--wav",
                               wav.getFullPathName(), "--strict" });
    EXPECT_EQ (strict.exitCode, 1);
    EXPECT_THAT (strict.err, HasSubstr ("empty.flac"));
    EXPECT_THAT (strict.err, HasSubstr ("--strict: 1 sample is missing or unreadable"));
    EXPECT_FALSE (wav.exists());
}
} // namespace
} // namespace velmora::plugin::test
