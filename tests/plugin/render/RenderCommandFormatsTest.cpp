#include "plugin/render/RenderCommand.h"
#include "tests/importers/decent/DecentZipFixture.h"
#include "tests/importers/yamaha/YamahaTestFiles.h"
#include "tests/plugin/render/OfflineRenderFixture.h"
#include "tests/support/Sf2Writer.h"

#include <gmock/gmock.h>

#include <sstream>

namespace velmora::plugin::test
{
namespace
{
using ::testing::HasSubstr;
using velmora::test::Sf2Spec;

/** Renders instruments of the imported formats: two notes, 60 at 0.5 s and 72 at 1 s, 0.25 s each. */
class RenderCommandFormatsTest : public OfflineRenderTest
{
protected:
    RenderCommandFormatsTest()
    {
        midi = writeMidi (
            "two.mid",
            { { { 480, noteOn (60) }, { 720, noteOff (60) }, { 960, noteOn (72) }, { 1200, noteOff (72) } } });
        wav = folder.getFolder().getChildFile ("out.wav");
    }

    Run render (const juce::File& instrument, const juce::StringArray& extra = {})
    {
        wav.deleteFile();
        juce::StringArray arguments{ "--sfz", instrument.getFullPathName(), "--midi", midi.getFullPathName(),
                                     "--wav", wav.getFullPathName() };
        arguments.addArray (extra);
        return run (arguments);
    }

    juce::AudioBuffer<float> readWav() const
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new juce::FileInputStream (wav), true));
        juce::AudioBuffer<float> audio;
        if (reader == nullptr)
            return audio;
        audio.setSize (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    /** The left channel's frequency from its rising zero crossings between two times (48 kHz). */
    static double frequencyBetween (const juce::AudioBuffer<float>& audio, double from, double to)
    {
        const auto first = (int) (from * 48000.0), last = std::min (audio.getNumSamples(), (int) (to * 48000.0));
        int crossings = 0, firstCrossing = -1, lastCrossing = -1;
        for (int i = first + 1; i < last; ++i)
            if (audio.getSample (0, i - 1) < 0.0f && audio.getSample (0, i) >= 0.0f)
            {
                ++crossings;
                lastCrossing = i;
                if (firstCrossing < 0)
                    firstCrossing = i;
            }
        return crossings < 2 ? 0.0 : (crossings - 1) * 48000.0 / (lastCrossing - firstCrossing);
    }

    /** Two zones: keys 0-65 a 441 Hz sine recorded at key 60, keys 66-127 a 735 Hz sine recorded at 72;
        played at their recorded keys each sounds at its own pitch (a wrong zone at key 72 would give
        882 Hz). A second preset, "Other", sits at header index 1. */
    juce::File writeSoundFont()
    {
        Sf2Spec spec;
        auto low = velmora::test::sinePool (44100, 100.0), high = velmora::test::sinePool (44100, 60.0);
        spec.pool = low;
        spec.pool.resize (low.size() + 46, 0);
        spec.pool.insert (spec.pool.end(), high.begin(), high.end());
        spec.pool.resize (spec.pool.size() + 46, 0);
        spec.samples.push_back ({ "Low", 0, 44100, 0, 0, 44100, 60, 0, 0, 1 });
        spec.samples.push_back ({ "High", 44146, 88246, 0, 0, 44100, 72, 0, 0, 1 });
        spec.instruments.push_back ({ "Keys Inst",
                                      { { Sf2Spec::range (43, 0, 65), Sf2Spec::gen (53, 0) },
                                        { Sf2Spec::range (43, 66, 127), Sf2Spec::gen (53, 1) } } });
        spec.presets.push_back ({ "Keys", 5, 0, { { Sf2Spec::gen (41, 0) } } });
        spec.presets.push_back ({ "Other", 7, 1, { { Sf2Spec::gen (41, 0) } } });
        const auto bytes = velmora::test::writeSf2 (spec);
        return folder.writeBytes ("sf2/keys.sf2", bytes.data(), bytes.size());
    }

    /** The items of the instrument's folder (the instruments lie in folders of their own, away from the
        settings folder), for telling that a render wrote nothing beside its instrument. */
    juce::StringArray itemsBeside (const juce::File& instrument) const
    {
        juce::StringArray names;
        for (const auto& item :
             instrument.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (item != wav)
                names.add (item.getFileName());
        names.sort (false);
        return names;
    }

    juce::File midi, wav;
};

TEST_F (RenderCommandFormatsTest, RendersASoundFontPresetAtItsZonesPitches)
{
    const auto soundFont = writeSoundFont();
    const auto before = itemsBeside (soundFont);

    for (const auto& extra : { juce::StringArray(), juce::StringArray{ "--preset", "0" } })
    {
        SCOPED_TRACE (extra.joinIntoString (" "));
        const auto result = render (soundFont, extra);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto audio = readWav();
        ASSERT_GT (audio.getNumSamples(), 60000);
        EXPECT_GT (audio.getMagnitude (0, 24000, 12000), 0.05f);
        EXPECT_GT (audio.getMagnitude (0, 48000, 12000), 0.05f);
        EXPECT_NEAR (frequencyBetween (audio, 0.52, 0.72), 441.0, 441.0 * 0.02);
        EXPECT_NEAR (frequencyBetween (audio, 1.02, 1.22), 735.0, 735.0 * 0.02);
        EXPECT_LT (audio.getMagnitude (0, 0, 23000), 1.0e-4f) << "silent before the first note";
    }

    EXPECT_EQ (itemsBeside (soundFont), before) << "nothing is written beside the SoundFont";
}

TEST_F (RenderCommandFormatsTest, ListsASoundFontsPresets)
{
    const auto listed = run ({ "--list-presets", writeSoundFont().getFullPathName() });
    ASSERT_EQ (listed.exitCode, 0) << listed.err;
    EXPECT_EQ (listed.out, "index\tbank\tprogram\tname\n0\t0\t5\tKeys\n1\t1\t7\tOther\n");
    EXPECT_EQ (listed.err, "");
    EXPECT_FALSE (wav.exists());
}

// A DecentSampler preset reads its samples where they lie; a library would unpack beside itself and a
// Yamaha file would write its keybanks there as WAV files: the renderer lets neither write there.
TEST_F (RenderCommandFormatsTest, RendersDecentSamplerAndYamahaFilesWritingNothingBesideThem)
{
    velmora::test::TestWavSpec sine;
    sine.numFrames = 48000;
    sine.waveform = velmora::test::TestWaveform::sine; // 750 Hz at 48 kHz
    const auto sample = velmora::test::writeTestWav (folder, "decent/Samples/sine.wav", sine);
    const juce::String preset =
        "<DecentSampler><groups><group><sample path='Samples/sine.wav' rootNote='60' loNote='0' hiNote='127'/>"
        "</group></groups></DecentSampler>";

    const auto presetFile = folder.writeText ("decent/Sine.dspreset", preset);
    const auto library = folder.getFolder().getChildFile ("library/Sine.dslibrary");
    // The archive holds the sample file under its own name at the top, where its preset looks.
    decent::test::ZipFixture zip;
    zip.add ("Sine.dspreset", preset.replace ("Samples/sine.wav", "sine.wav")).files.push_back (sample);
    zip.writeTo (library);

    velmora::test::YsfcWriter ysfc;
    std::vector<std::int16_t> block (48000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] =
            (std::int16_t) std::lround (16000.0 * std::sin (2.0 * juce::MathConstants<double>::pi * (double) i / 64.0));
    velmora::test::YsfcWriter::Keybank keybank;
    keybank.sampleRate = 48000;
    ysfc.waveforms.push_back ({ "Init:Sine", "", { keybank }, { block } });
    const auto ysfcBytes = ysfc.bytes();
    const auto yamaha = folder.writeBytes ("yamaha/Sine.x8u", ysfcBytes.data(), ysfcBytes.size());

    for (const auto& instrument : { presetFile, library, yamaha })
    {
        SCOPED_TRACE (instrument.getFileName());
        const auto before = itemsBeside (instrument);
        const auto result = render (instrument);
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto audio = readWav();
        EXPECT_NEAR (frequencyBetween (audio, 0.52, 0.72), 750.0, 750.0 * 0.02);
        EXPECT_NEAR (frequencyBetween (audio, 1.02, 1.22), 1500.0, 1500.0 * 0.02);
        EXPECT_EQ (itemsBeside (instrument), before);
    }
}
} // namespace
} // namespace velmora::plugin::test
