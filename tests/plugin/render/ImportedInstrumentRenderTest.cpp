// Imported SoundFonts and DecentSampler presets rendered through the audio processor as a host plays
// them: stereo sides, levels, release envelopes, release samples and round robin as their sources
// say, and the real General MIDI SoundFonts of this machine when they are installed.
#include "tests/plugin/render/ImportedInstrumentRenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>

namespace velmora::plugin::test
{
namespace
{
// The left side plays +0.5, the right -0.25: played as one mono mix both channels would carry +0.25.
TEST_F (ImportedInstrumentRenderTest, SoundFontStereoSidesPlayOnTheirOwnChannels)
{
    struct Case
    {
        const char* name;
        std::uint16_t leftLink, rightLink;
    };
    const Case cases[] = {
        { "a linked pair, one two-channel region", 1, 0 },
        { "links that do not point back, two regions", 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sf2Spec spec;
        spec.samples.push_back (constantSample (spec.pool, "Pad L", 16384, c.leftLink, 4));
        spec.samples.push_back (constantSample (spec.pool, "Pad R", -8192, c.rightLink, 2));
        spec.instruments.push_back ({ "Pad", { { G::gen (54, 1), G::gen (17, -500), G::gen (53, 0) },
                                               { G::gen (54, 1), G::gen (17, 500), G::gen (53, 1) } } });
        spec.presets.push_back ({ "Pad", 0, 0, { { G::gen (41, 0) } } });

        const auto r = render (soundFont (writeSoundFont ("pad.sf2", spec)), { {} }, 0.6);
        ASSERT_TRUE (r.loaded);
        const auto left = r.meanAt (0, 0.4), right = r.meanAt (1, 0.4);
        EXPECT_GT (left, 0.05);
        EXPECT_LT (right, -0.02);
        EXPECT_NEAR (decibels (-right / left), decibels (0.5), 1.0);
    }
}

TEST_F (ImportedInstrumentRenderTest, SoundFontAttenuationOf100CentibelsPlaysFourDecibelsLower)
{
    Sf2Spec spec;
    // A kit plays its hits once to their end, loops or not: the hit lasts a second.
    spec.samples.push_back (constantSample (spec.pool, "Hit", 16384, 0, 1, (std::uint32_t) rate));
    spec.instruments.push_back ({ "Kit",
                                  { { G::range (43, 36, 36), G::gen (54, 1), G::gen (53, 0) },
                                    { G::range (43, 38, 38), G::gen (48, 100), G::gen (54, 1), G::gen (53, 0) } } });
    spec.presets.push_back ({ "Kit", 0, 128, { { G::gen (41, 0) } } });
    const auto file = writeSoundFont ("kit.sf2", spec);

    const auto loud = render (soundFont (file), { { 36 } }, 0.5);
    const auto quiet = render (soundFont (file), { { 38 } }, 0.5);
    ASSERT_TRUE (loud.loaded && quiet.loaded);
    EXPECT_GT (loud.levelAt (0.3), 0.05);
    EXPECT_NEAR (decibels (quiet.levelAt (0.3) / loud.levelAt (0.3)), -4.0, 0.1);
}

TEST_F (ImportedInstrumentRenderTest, SoundFontReleaseSoundsAfterTheKeyIsLetGo)
{
    struct Case
    {
        const char* name;
        int releaseTimecents; // 1200: 2 s; the format's default -12000: about 1 ms
        bool audibleAfterOneSecond;
    };
    const Case cases[] = { { "a 2 s release", 1200, true }, { "the default release", -12000, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sf2Spec spec;
        spec.samples.push_back (constantSample (spec.pool, "Pluck", 16384, 0, 1));
        spec.instruments.push_back ({ "Pluck", { { G::gen (54, 1), G::gen (38, c.releaseTimecents), G::gen (53, 0) } } });
        spec.presets.push_back ({ "Pluck", 0, 0, { { G::gen (41, 0) } } });

        const auto r = render (soundFont (writeSoundFont ("pluck.sf2", spec)), { { 60, 0.1, 0.6 } }, 2.0);
        ASSERT_TRUE (r.loaded);
        const auto held = r.levelAt (0.5);
        const auto later = r.levelAt (1.6);
        EXPECT_GT (held, 0.05);
        // Half of a 2 s release is 48 dB down the format's 96 dB line.
        if (c.audibleAfterOneSecond)
            EXPECT_GT (decibels (later / held), -60.0);
        else
            EXPECT_LT (decibels (later / held), -80.0);
    }
}

// The format's default velocity modulator (960 cB, concave, on the attenuation) is SFZ's amp_veltrack=100:
// a note is 40 log10 (velocity / 127) dB below velocity 127, in a melodic preset and in a kit alike. An
// instrument's modulator in its place replaces it, a preset's adds to it.
TEST_F (ImportedInstrumentRenderTest, SoundFontVelocityFollowsTheVelocityModulator)
{
    using Modulators = std::vector<std::vector<Sf2Spec::Modulator>>;
    struct Case
    {
        const char* name;
        std::uint16_t bank;
        Modulators instrument, preset;
        double share; // of 40 log10 (velocity / 127)
    };
    const Case cases[] = {
        { "melodic, the default", 0, {}, {}, 1.0 },
        { "kit, the default", 128, {}, {}, 1.0 },
        { "half of it in the instrument", 0, { { G::velocityAttenuation (480) } }, {}, 0.5 },
        { "none in the kit's instrument", 128, { { G::velocityAttenuation (0) } }, {}, 0.0 },
        { "the preset takes off half", 0, {}, { { G::velocityAttenuation (-480) } }, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sf2Spec spec;
        spec.samples.push_back (constantSample (spec.pool, "Hit", 16384, 0, 1, (std::uint32_t) rate));
        spec.instruments.push_back ({ "Hit", { { G::gen (54, 1), G::gen (53, 0) } }, c.instrument });
        spec.presets.push_back ({ "Hit", 0, c.bank, { { G::gen (41, 0) } }, c.preset });
        const auto file = writeSoundFont ("velocity.sf2", spec);

        const auto levelAt = [&] (int velocity)
        {
            const auto r = render (soundFont (file), { { 60, 0.1, 1.0e9, velocity } }, 0.5);
            EXPECT_TRUE (r.loaded);
            EXPECT_FALSE (r.warnings.contains ("modulators")) << r.warnings;
            return r.levelAt (0.3);
        };

        const auto full = levelAt (127);
        ASSERT_GT (full, 0.05);
        for (const auto velocity : { 30, 70, 110 })
            EXPECT_NEAR (decibels (levelAt (velocity) / full), c.share * 40.0 * std::log10 (velocity / 127.0), 0.5)
                << velocity;
    }
}

// Debian's General MIDI SoundFonts: the grand piano's middle C and the standard kit's kick follow the
// same curve (their energy over 0.4 s, both channels).
TEST_F (ImportedInstrumentRenderTest, RealSoundFontsFollowTheirVelocityModulator)
{
    for (const auto* path : { "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2" })
    {
        const juce::File font (path);
        if (! font.existsAsFile())
        {
            std::cout << "[  SKIPPED ] " << path << " is not installed (Debian's General MIDI SoundFonts)\n";
            continue;
        }

        const auto list = sf2::SampleMapImporter().listPresets (font);
        for (const auto& [bank, key] : { std::pair{ 0, 60 }, std::pair{ 128, 36 } })
        {
            SCOPED_TRACE (juce::String (path) + " bank " + juce::String (bank));
            const auto preset = std::find_if (list.presets.begin(), list.presets.end(), [bank = bank] (const auto& row)
                                              { return row.bank == bank && row.presetNumber == 0; });
            ASSERT_NE (preset, list.presets.end());

            const auto energyAt = [&, key = key] (int velocity)
            {
                const auto r = render (soundFont (font, preset->presetIndex), { { key, 0.1, 1.0e9, velocity } }, 0.6);
                EXPECT_TRUE (r.loaded);
                double sum = 0.0;
                for (const auto& channel : r.channels)
                    for (auto i = (std::size_t) (0.1 * rate); i < (std::size_t) (0.5 * rate) && i < channel.size(); ++i)
                        sum += (double) channel[i] * channel[i];
                return sum;
            };

            const auto full = energyAt (127);
            ASSERT_GT (full, 0.0);
            for (const auto velocity : { 30, 70, 110 })
                EXPECT_NEAR (10.0 * std::log10 (energyAt (velocity) / full), 40.0 * std::log10 (velocity / 127.0), 0.5)
                    << velocity;
        }
    }
}

// Debian's General MIDI SoundFont (fluid-soundfont-gm) has a stereo grand piano whose sides link to
// nothing: played as one mono mix both channels would be the same.
TEST_F (ImportedInstrumentRenderTest, TheStereoPianoOfARealSoundFontPlaysInStereo)
{
    const juce::File fluid ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    if (! fluid.existsAsFile())
        GTEST_SKIP() << fluid.getFullPathName() << " is not installed (Debian's fluid-soundfont-gm)";

    const auto list = sf2::SampleMapImporter().listPresets (fluid);
    const auto piano = std::find_if (list.presets.begin(), list.presets.end(),
                                     [] (const auto& row) { return row.bank == 0 && row.presetNumber == 0; });
    ASSERT_NE (piano, list.presets.end());

    const auto r = render (soundFont (fluid, piano->presetIndex), { { 60, 0.1, 0.9 } }, 1.0);
    ASSERT_TRUE (r.loaded);
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (auto i = (std::size_t) (0.15 * rate); i < (std::size_t) (0.85 * rate); ++i)
    {
        const double a = r.channels[0][i], b = r.channels[1][i];
        lr += a * b, ll += a * a, rr += b * b;
    }
    ASSERT_GT (ll, 0.0);
    EXPECT_LT (lr / std::sqrt (ll * rr), 0.99);
}

class DecentSamplerRenderTest : public ImportedInstrumentRenderTest
{
protected:
    DecentSamplerRenderTest()
    {
        for (const auto& [name, value] : { std::pair{ "a.wav", 0.1f }, { "b.wav", 0.2f }, { "c.wav", 0.3f } })
            writeMonoWav (name, 64, rate, [value = value] (int) { return value; });
        writeMonoWav ("release.wav", 24000, rate, [] (int) { return -0.4f; });
    }

    juce::File writePreset (const juce::String& groups)
    {
        return folder.writeText ("Preset.dspreset", "<DecentSampler><groups>" + groups + "</groups></DecentSampler>");
    }

    static juce::String loopedSample (const char* path, const juce::String& more = {})
    {
        return juce::String ("<sample path='") + path + "' loopEnabled='true' loopStart='0' loopEnd='63' " + more + "/>";
    }
};

// The held sample is positive, the release sample negative: at note-on (as before) they would cancel.
TEST_F (DecentSamplerRenderTest, ReleaseSamplesSoundOnlyAfterNoteOff)
{
    const auto preset = writePreset ("<group release='0.005'>" + loopedSample ("c.wav") +
                                     "</group><group trigger='release'><sample path='release.wav'/></group>");
    const auto r = render (decentPreset (preset), { { 60, 0.1, 0.6 } }, 1.0);
    ASSERT_TRUE (r.loaded);
    EXPECT_GT (r.meanAt (0, 0.4), 0.1);
    EXPECT_LT (r.meanAt (0, 0.7), -0.1);
}

TEST_F (DecentSamplerRenderTest, GroupLevelPanAndRoundRobin)
{
    struct Case
    {
        const char* name;
        const char* group; // attributes besides the round robin
        double levelDb;    // against the plain group
        bool right;        // louder on the right
    };
    const Case cases[] = {
        { "plain", "", 0.0, false },
        { "volume -6 dB", "volume='-6dB' groupTuning='0.25'", -6.0, false },
        { "pan 50", "pan='50'", 0.0, true },
    };

    std::vector<double> plain;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto preset = writePreset (juce::String ("<group seqMode='round_robin' seqLength='3' ") + c.group + ">" +
                                         loopedSample ("a.wav", "seqPosition='1'") +
                                         loopedSample ("b.wav", "seqPosition='2'") +
                                         loopedSample ("c.wav", "seqPosition='3'") + "</group>");
        std::vector<Note> notes;
        for (int i = 0; i < 4; ++i)
            notes.push_back ({ 60, 0.1 + 0.5 * i, 0.4 + 0.5 * i });
        const auto r = render (decentPreset (preset), notes, 2.2);
        ASSERT_TRUE (r.loaded);

        std::vector<double> levels;
        for (int i = 0; i < 4; ++i)
            levels.push_back (r.levelAt (0.3 + 0.5 * i));
        // The turns cycle 1, 2, 3, 1: levels 1 : 2 : 3 : 1.
        EXPECT_NEAR (levels[1] / levels[0], 2.0, 0.05);
        EXPECT_NEAR (levels[2] / levels[0], 3.0, 0.05);
        EXPECT_NEAR (levels[3] / levels[0], 1.0, 0.05);

        if (plain.empty())
            plain = levels;
        else if (! c.right)
            EXPECT_NEAR (decibels (levels[0] / plain[0]), c.levelDb, 0.1);
        EXPECT_EQ (r.meanAt (1, 0.3) > 1.5 * r.meanAt (0, 0.3), c.right);
    }
}
} // namespace
} // namespace velmora::plugin::test
