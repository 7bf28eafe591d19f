// Imported SoundFont envelopes rendered through the audio processor: decay and release in the format's
// own units as the reference SoundFont player plays them, zones of one instrument with envelopes of
// their own, a kit's looped cymbals ringing while held, what an export and a reopening keep of them,
// and the same on Debian's General MIDI fonts when they are installed.
#include "tests/plugin/render/ImportedInstrumentRenderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora::plugin::test
{
namespace
{
/** The level in dB of the held level at full scale: the mean magnitude over 4 ms centred on the time. */
double levelDbAt (const Rendered& r, double seconds, double fullLevel)
{
    const auto& x = r.channels[0];
    const auto centre = (std::size_t) (seconds * rate), half = (std::size_t) (0.002 * rate);
    double sum = 0.0;
    for (auto i = centre - half; i < centre + half && i < x.size(); ++i)
        sum += std::abs (x[i]);
    return decibels (sum / (double) (2 * half) / fullLevel);
}

// A SoundFont's decay and release are the times of a fall by the envelope's full range, straight in
// decibels, which the reference player (Debian's fluidsynth) plays as 96 dB: the level along them
// follows that line, a sustain of S cB lies 0.096 S dB down and comes after decay x S / 1000, and the
// release falls at the same rate. The zone holds a looped constant at full scale, so its level is read
// off the samples.
TEST_F (ImportedInstrumentRenderTest, SoundFontDecayAndReleaseFallStraightInDecibels)
{
    constexpr double noteOn = 0.1;
    struct Case
    {
        const char* name;
        std::vector<Sf2Spec::Generator> envelope;
        double noteOff;
        std::vector<std::pair<double, double>> expected; // seconds after the note-on, dB of the full level
        double toleranceDb;
    };
    const Case cases[] = {
        // 1200 timecents: 2 s for the whole 96 dB; a sustain of 1000 cB is silence.
        { "a decay to silence, at 10, 40 and 70 % of its time",
          { G::gen (36, 1200), G::gen (37, 1000) },
          9.0,
          { { 0.2, -9.6 }, { 0.8, -38.4 }, { 1.4, -67.2 } },
          0.5 },
        // 5171 timecents: 19.8 s; the sustain of 300 cB, 28.8 dB down, comes after 5.94 s and holds.
        { "a decay to a sustain of 300 cB reaches it after decay x 300 / 1000",
          { G::gen (36, 5171), G::gen (37, 300) },
          9.0,
          { { 0.594, -2.88 }, { 2.97, -14.4 }, { 5.94, -28.8 }, { 8.0, -28.8 } },
          0.5 },
        // The release from full level: 2 s for 96 dB, -38.4 dB at 0.4 of it. The steepest bend the
        // envelope has follows the line to within 1.2 dB down to 70 dB.
        { "a release from full level, at 10, 40 and 70 % of its time",
          { G::gen (38, 1200) },
          0.6,
          { { 0.8, -9.6 }, { 1.4, -38.4 }, { 2.0, -67.2 } },
          1.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sf2Spec spec;
        spec.samples.push_back (constantSample (spec.pool, "Tone", 16384, 0, 1));
        auto zone = c.envelope;
        zone.insert (zone.end(), { G::gen (54, 1), G::gen (53, 0) });
        spec.instruments.push_back ({ "Tone", { zone } });
        spec.presets.push_back ({ "Tone", 0, 0, { { G::gen (41, 0) } } });

        const auto r = render (soundFont (writeSoundFont ("tone.sf2", spec)), { { 60, noteOn, noteOn + c.noteOff } },
                               noteOn + 8.5);
        ASSERT_TRUE (r.loaded);
        const auto full = std::pow (10.0, levelDbAt (r, noteOn + 0.003, 1.0) / 20.0); // right at the start
        ASSERT_GT (full, 0.1);
        for (const auto& [at, db] : c.expected)
            EXPECT_NEAR (levelDbAt (r, noteOn + at, full), db, c.toleranceDb) << at << " s";
    }
}

// Zones of one instrument with different envelopes each keep their own: the instrument plays as two
// groups, and the load says so.
TEST_F (ImportedInstrumentRenderTest, SoundFontZonesKeepTheirOwnEnvelopes)
{
    Sf2Spec spec;
    spec.samples.push_back (constantSample (spec.pool, "Tone", 16384, 0, 1));
    // Releases of 0.1 s (-3986 timecents) below middle C and of 2 s from it.
    spec.instruments.push_back ({ "Keys",
                                  { { G::range (43, 0, 59), G::gen (38, -3986), G::gen (54, 1), G::gen (53, 0) },
                                    { G::range (43, 60, 127), G::gen (38, 1200), G::gen (54, 1), G::gen (53, 0) } } });
    spec.presets.push_back ({ "Keys", 0, 0, { { G::gen (41, 0) } } });
    const auto file = writeSoundFont ("keys.sf2", spec);

    const auto shortRelease = render (soundFont (file), { { 48, 0.1, 0.6 } }, 1.5);
    const auto longRelease = render (soundFont (file), { { 60, 0.1, 0.6 } }, 1.5);
    ASSERT_TRUE (shortRelease.loaded && longRelease.loaded);
    EXPECT_TRUE (
        longRelease.warnings.contains ("Regions of Keys set different amplitude envelope values; split into 2 groups."))
        << longRelease.warnings;

    for (const auto* r : { &shortRelease, &longRelease })
        ASSERT_GT (r->levelAt (0.5), 0.05);
    // 0.3 s after the note-off: 288 dB down the short release's line, 14.4 dB down the long one's.
    EXPECT_LT (decibels (shortRelease.levelAt (0.9) / shortRelease.levelAt (0.5)), -60.0);
    EXPECT_NEAR (decibels (longRelease.levelAt (0.9) / longRelease.levelAt (0.5)), -14.4, 1.5);
}

// An imported SoundFont exported with its samples and opened again plays the same: the zones' own
// envelopes, split into groups, and the kit's ringing loops are kept in what this program writes.
TEST_F (ImportedInstrumentRenderTest, SoundFontImportsPlayTheSameOnceExportedAndReopened)
{
    struct Case
    {
        const char* name;
        int bank;
        std::vector<Note> notes;
    };
    const Case cases[] = {
        { "two zones of their own releases", 0, { { 48, 0.1, 0.4 }, { 60, 0.6, 0.9 } } },
        { "a kit's looped hat and cymbal and its kick", 128, { { 46, 0.1, 0.4 }, { 49, 0.3, 0.9 }, { 36, 0.6, 0.7 } } }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sf2Spec spec;
        spec.samples.push_back (constantSample (spec.pool, "Tone", 16384, 0, 1));
        spec.samples.push_back (constantSample (spec.pool, "Kick", 8192, 0, 1, 12000));
        // A hit that does not loop, a short release and a decay to 60 dB with a one-second release; in
        // the kit each on a key of its own.
        const auto kit = c.bank == 128;
        spec.instruments.push_back (
            { "Keys",
              { { G::range (43, 0, kit ? 36 : 40), G::gen (53, 1) },
                { G::range (43, kit ? 46 : 41, kit ? 46 : 59), G::gen (38, -3986), G::gen (54, 1), G::gen (53, 0) },
                { G::range (43, kit ? 49 : 60, kit ? 49 : 127), G::gen (36, 1200), G::gen (37, 600), G::gen (38, 0),
                  G::gen (54, 1), G::gen (53, 0) } } });
        spec.presets.push_back ({ "Keys", 0, (std::uint16_t) c.bank, { { G::gen (41, 0) } } });

        const auto exported = folder.getFolder().getChildFile ("exported").getChildFile ("Keys.sfz");
        const auto imported = render (soundFont (writeSoundFont ("keys.sf2", spec)), c.notes, 1.5, &exported);
        const auto mode = c.bank == 128 ? InstrumentPlaybackMode::drums : InstrumentPlaybackMode::tone;
        const auto reopened = render (savedFile (exported, mode), c.notes, 1.5);
        ASSERT_TRUE (imported.loaded && reopened.loaded);
        ASSERT_GT (imported.levelAt (0.3), 0.05);

        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ (reopened.channels[ch].size(), imported.channels[ch].size());
            double largest = 0.0;
            for (std::size_t i = 0; i < imported.channels[ch].size(); ++i)
                largest = std::max (largest, (double) std::abs (imported.channels[ch][i] - reopened.channels[ch][i]));
            EXPECT_LT (largest, 1.0e-4) << exported.loadFileAsString();
        }
    }
}

// A kit's looped zone rings on under its envelope while the key is held and ends by its release; a zone
// that does not loop stays a hit that plays once to its end, whatever the key does.
TEST_F (ImportedInstrumentRenderTest, SoundFontKitLoopsRingWhileTheirKeyIsHeld)
{
    Sf2Spec spec;
    // 1000 frames: about 21 ms at 48 kHz.
    spec.samples.push_back (constantSample (spec.pool, "Hat", 16384, 0, 1));
    spec.samples.push_back (constantSample (spec.pool, "Kick", 16384, 0, 1, 24000));
    spec.instruments.push_back ({ "Kit",
                                  { { G::range (43, 46, 46), G::gen (38, -2400), G::gen (54, 1), G::gen (53, 0) },
                                    { G::range (43, 36, 36), G::gen (53, 1) } } });
    spec.presets.push_back ({ "Standard", 0, 128, { { G::gen (41, 0) } } });
    const auto file = writeSoundFont ("kit.sf2", spec);

    constexpr double on = 0.1, sampleSeconds = 1000.0 / rate;
    const auto hat = render (soundFont (file), { { 46, on, on + 0.5 } }, 1.0);
    const auto kick = render (soundFont (file), { { 36, on, on + 0.1 } }, 1.0);
    ASSERT_TRUE (hat.loaded && kick.loaded);

    const auto start = levelDbAt (hat, on + 0.003, 1.0);
    EXPECT_GT (levelDbAt (hat, on + 2.0 * sampleSeconds, 1.0) - start, -40.0);
    EXPECT_GT (levelDbAt (hat, on + 0.45, 1.0) - start, -1.0);
    // A quarter-second release (-2400 timecents): silent well within a second of the note-off.
    EXPECT_LT (levelDbAt (hat, on + 0.5 + 0.35, 1.0) - start, -80.0);

    // The kick plays its half second to the end past its note-off, then nothing.
    const auto kickStart = levelDbAt (kick, on + 0.003, 1.0);
    EXPECT_GT (levelDbAt (kick, on + 0.4, 1.0) - kickStart, -1.0);
    EXPECT_LT (levelDbAt (kick, on + 0.6, 1.0) - kickStart, -80.0);
}

/** Levels after a note-off as the reference SoundFont player (Debian's fluidsynth 2.3, rendered dry
    with its reverb and chorus off, to float) plays them: dB of the RMS over 10 ms centred 50, 100, 200
    and 500 ms after the note-off, against the RMS of the 20 ms before it. */
using ReleaseLevels = std::array<double, 4>;
constexpr double releaseTimes[]{ 0.05, 0.1, 0.2, 0.5 };
constexpr double silent = -240.0;

// Deeper than this below the note-off level both players fade out each in its own way (the reference
// goes on along its line to about 96 dB, the flex release bends down to silence from about 70 dB on):
// there the level need only be as deep, within the tolerance.
constexpr double fadedOutDb = -70.0;
constexpr double releaseToleranceDb = 3.0;

ReleaseLevels releaseLevelsOf (const Rendered& r, double noteOff)
{
    const auto atNoteOff = r.rmsOver (noteOff - 0.02, 0.02);
    ReleaseLevels levels{};
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = decibels (r.rmsOver (noteOff + releaseTimes[i] - 0.005, 0.01) / atNoteOff);
    return levels;
}

void expectReleaseLike (const ReleaseLevels& got, const ReleaseLevels& reference)
{
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << releaseTimes[i] * 1000.0 << " ms after the note-off");
        if (reference[i] > fadedOutDb)
            EXPECT_NEAR (got[i], reference[i], releaseToleranceDb);
        else
            EXPECT_LT (got[i], fadedOutDb + releaseToleranceDb);
    }
}

// A zone's release as the reference player plays it, from a font built here: one note held a second,
// its level after the note-off within 3 dB of the reference's at 50, 100, 200 and 500 ms. The zone
// holds a bright tone (12 kHz), so that what a filter does to it after the note-off shows: a zone that
// sets no filter of its own plays unfiltered before and after the note-off (no filter of the tone mode
// closes on it; that took the level 66 dB down in 50 ms), and one that sets a filter keeps it as it is.
TEST_F (ImportedInstrumentRenderTest, SoundFontReleasesFallAsTheReferencePlayerFalls)
{
    struct Case
    {
        const char* name;
        std::vector<Sf2Spec::Generator> zone;
        ReleaseLevels reference;
    };
    const Case cases[] = {
        { "a release of 1 s from full level", { G::gen (38, 0) }, { -4.6, -9.4, -19.0, -47.7 } },
        { "a release of a quarter second", { G::gen (38, -2400) }, { -18.4, -37.6, -75.9, silent } },
        { "a filter of the zone's own at 2.4 kHz", { G::gen (8, 9000), G::gen (38, 0) }, { -4.6, -9.4, -19.0, -47.7 } },
        { "a release of 2 s from a sustain 300 cB down",
          { G::gen (36, 0), G::gen (37, 300), G::gen (38, 1200) },
          { -2.3, -4.7, -9.5, -23.9 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sf2Spec spec;
        spec.samples.push_back (brightSample (spec.pool, "Bright", 16384));
        auto zone = c.zone;
        zone.insert (zone.end(), { G::gen (54, 1), G::gen (53, 0) });
        spec.instruments.push_back ({ "Bright", { zone } });
        spec.presets.push_back ({ "Bright", 0, 0, { { G::gen (41, 0) } } });

        constexpr double noteOff = 1.1;
        const auto r = render (soundFont (writeSoundFont ("bright.sf2", spec)), { { 60, 0.1, noteOff, 100 } }, 1.8);
        ASSERT_TRUE (r.loaded);
        ASSERT_GT (r.rmsOver (noteOff - 0.02, 0.02), 1.0e-4);
        expectReleaseLike (releaseLevelsOf (r, noteOff), c.reference);
    }
}

/** The region of an imported preset that a key plays at velocity 127, or null. */
const sfz::SfzBlock* regionPlaying (const sf2::ImportedInstrument& instrument, int key)
{
    const auto value = [] (const sfz::SfzBlock& block, const char* name, int fallback)
    { return block.hasOpcode (name) ? block.getLastOpcodeValue (name).getIntValue() : fallback; };

    for (const auto& block : instrument.document.blocks)
        if (block.type == sfz::SfzHeaderType::region && value (block, "lokey", 0) <= key &&
            key <= value (block, "hikey", 127) && value (block, "hivel", 127) == 127)
            return &block;
    return nullptr;
}

/** A preset of one of Debian's General MIDI SoundFonts, imported; presetIndex is -1 when the font is
    not installed or has no such preset. */
struct InstalledPreset
{
    juce::File font;
    int presetIndex = -1;
    sf2::SampleMapImporter::ImportResult imported;
};

InstalledPreset installedPreset (const char* fontName, int bank, int presetNumber)
{
    InstalledPreset found;
    found.font = juce::File ("/usr/share/sounds/sf2").getChildFile (fontName);
    if (! found.font.existsAsFile())
        return found;

    const auto list = sf2::SampleMapImporter().listPresets (found.font);
    for (const auto& row : list.presets)
        if (row.bank == bank && row.presetNumber == presetNumber)
        {
            found.presetIndex = row.presetIndex;
            found.imported = sf2::SampleMapImporter().importPreset (found.font, row.presetIndex);
            break;
        }
    return found;
}

// Debian's small General MIDI SoundFont (timgm6mb-soundfont) loops its open hi-hat, crash and ride
// cymbals: they ring while their key is held, past twice their sample's length.
TEST_F (ImportedInstrumentRenderTest, TheLoopedCymbalsOfARealKitRingWhileHeld)
{
    const auto kit = installedPreset ("TimGM6mb.sf2", 128, 0);
    if (! kit.font.existsAsFile())
        GTEST_SKIP() << kit.font.getFullPathName() << " is not installed (Debian's timgm6mb-soundfont)";
    ASSERT_GE (kit.presetIndex, 0);
    const auto& imported = kit.imported;
    ASSERT_EQ (imported.error, "");

    for (const int key : { 46, 49, 51 })
    {
        SCOPED_TRACE (key);
        const auto* region = regionPlaying (imported.instrument, key);
        ASSERT_NE (region, nullptr);
        ASSERT_TRUE (region->hasOpcode ("loop_mode"));
        const auto& samples = imported.instrument.samples;
        const auto sample =
            std::find_if (samples.begin(), samples.end(),
                          [region] (const auto& s) { return s.fileName == region->getLastOpcodeValue ("sample"); });
        ASSERT_NE (sample, samples.end());
        const auto keycenter =
            region->hasOpcode ("pitch_keycenter") ? region->getLastOpcodeValue ("pitch_keycenter").getIntValue() : 60;
        const auto speed =
            std::exp2 ((key - keycenter) / 12.0 + region->getLastOpcodeValue ("tune").getDoubleValue() / 1200.0);
        const auto sampleSeconds = sample->audio.getNumSamples() / (double) sample->sampleRate / speed;

        const auto r = render (soundFont (kit.font, kit.presetIndex), { { key, 0.1, 0.1 + 3.0 * sampleSeconds } },
                               0.2 + 3.0 * sampleSeconds);
        ASSERT_TRUE (r.loaded);
        const auto start = r.rmsAt (0.1);
        ASSERT_GT (start, 0.001);
        EXPECT_GT (decibels (r.rmsAt (0.1 + 2.0 * sampleSeconds) / start), -40.0) << sampleSeconds << " s";
    }
}

// Debian's General MIDI SoundFont gives its grand piano's zones releases of their own: the low and the
// high zone each fall at their own rate after the key is let go, 96 dB in their release time.
TEST_F (ImportedInstrumentRenderTest, TheZonesOfARealPianoKeepTheirOwnReleases)
{
    const auto piano = installedPreset ("FluidR3_GM.sf2", 0, 0);
    if (! piano.font.existsAsFile())
        GTEST_SKIP() << piano.font.getFullPathName() << " is not installed (Debian's fluid-soundfont-gm)";
    ASSERT_GE (piano.presetIndex, 0);
    const auto& imported = piano.imported;
    ASSERT_EQ (imported.error, "");

    // The zones with the shortest and the longest release, and a key and velocity each plays at. The
    // flex release is 0.839 of the format's time for the whole 96 dB.
    struct Zone
    {
        int key = 0, velocity = 0;
        double releaseSeconds = 0.0;
    };
    std::vector<Zone> zones;
    for (const auto& block : imported.instrument.document.blocks)
        if (block.type == sfz::SfzHeaderType::region && block.hasOpcode ("eg01_time5"))
            zones.push_back ({ (block.getLastOpcodeValue ("lokey").getIntValue() +
                                block.getLastOpcodeValue ("hikey").getIntValue()) /
                                   2,
                               block.hasOpcode ("hivel") ? block.getLastOpcodeValue ("hivel").getIntValue() : 127,
                               block.getLastOpcodeValue ("eg01_time5").getDoubleValue() / 0.839 });
    ASSERT_FALSE (zones.empty());
    const auto byRelease = [] (const Zone& a, const Zone& b) { return a.releaseSeconds < b.releaseSeconds; };
    const auto shortest = *std::min_element (zones.begin(), zones.end(), byRelease);
    const auto longest = *std::max_element (zones.begin(), zones.end(), byRelease);
    ASSERT_GT (longest.releaseSeconds, 1.5 * shortest.releaseSeconds);

    for (const auto& zone : { shortest, longest })
    {
        SCOPED_TRACE (zone.key);
        constexpr double off = 0.6, from = off + 0.1, to = off + 0.2;
        const auto r =
            render (soundFont (piano.font, piano.presetIndex), { { zone.key, 0.1, off, zone.velocity } }, 1.0);
        ASSERT_TRUE (r.loaded);
        ASSERT_GT (r.rmsAt (to), 0.0);
        const auto dbPerSecond = decibels (r.rmsAt (to) / r.rmsAt (from)) / (to - from);
        EXPECT_NEAR (dbPerSecond, -96.0 / zone.releaseSeconds, 20.0 / zone.releaseSeconds)
            << zone.releaseSeconds << " s";
    }
}
// Debian's General MIDI SoundFont against the reference player on the same notes: note 60 held 1 s at
// velocity 100, then at 127 and at 64. After the note-off the level stays within 3 dB of the reference's
// at 50, 100, 200 and 500 ms; the decay (at 0.3 and 0.95 s, against the note's loudest 20 ms) and the
// velocities (the RMS of 0.05 to 0.25 s after the start, against velocity 100's) within 0.5 dB.
TEST_F (ImportedInstrumentRenderTest, TheGeneralMidiFontPlaysAsTheReferencePlayer)
{
    struct Case
    {
        int program;
        ReleaseLevels release;
        std::array<double, 2> decay;      // dB at 0.3 and 0.95 s
        std::array<double, 2> velocities; // dB of velocity 127 and 64
    };
    // Measured from the reference player, rendered dry to float at 48 kHz.
    const Case cases[] = {
        { 56, { -16.1, -31.3, -62.4, silent }, { -1.89, -1.94 }, { 4.22, -8.81 } },   // trumpet
        { 32, { -25.5, -51.8, silent, silent }, { -7.23, -21.95 }, { 4.20, -7.70 } }, // acoustic bass
        { 24, { -4.4, -8.6, -16.9, -36.3 }, { -7.49, -20.26 }, { 4.20, -7.82 } },     // nylon guitar
        { 0, { -6.1, -12.0, -23.7, -59.2 }, { -2.76, -10.82 }, { 4.20, -7.70 } },     // grand piano
        { 4, { -25.9, -52.7, silent, silent }, { -0.97, -2.65 }, { 4.20, -7.70 } },   // electric piano
        { 33, { -23.2, -47.1, -96.3, silent }, { -2.21, -7.41 }, { 4.20, -7.70 } },   // fingered bass
        { 48, { -6.2, -9.5, -12.6, -29.3 }, { 2.93, 0.95 }, { 4.63, -8.31 } },        // strings
        { 73, { -8.8, -18.1, -41.5, silent }, { 0.10, -1.37 }, { 4.20, -7.70 } },     // flute
    };
    constexpr double decayToleranceDb = 0.5;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "program " << c.program);
        const auto preset = installedPreset ("FluidR3_GM.sf2", 0, c.program);
        if (! preset.font.existsAsFile())
            GTEST_SKIP() << preset.font.getFullPathName() << " is not installed (Debian's fluid-soundfont-gm)";
        ASSERT_GE (preset.presetIndex, 0);

        constexpr double on = 0.1, held = 1.0, apart = 3.0;
        const auto r = render (soundFont (preset.font, preset.presetIndex),
                               { { 60, on, on + held, 100 },
                                 { 60, on + apart, on + apart + held, 127 },
                                 { 60, on + 2.0 * apart, on + 2.0 * apart + held, 64 } },
                               on + 2.0 * apart + 1.4);
        ASSERT_TRUE (r.loaded);
        expectReleaseLike (releaseLevelsOf (r, on + held), c.release);

        double loudest = 0.0;
        for (int k = 0; k < 40; ++k)
            loudest = std::max (loudest, r.rmsOver (on + 0.005 * k, 0.02));
        EXPECT_NEAR (decibels (r.rmsOver (on + 0.29, 0.02) / loudest), c.decay[0], decayToleranceDb);
        EXPECT_NEAR (decibels (r.rmsOver (on + 0.94, 0.02) / loudest), c.decay[1], decayToleranceDb);

        const auto atHundred = r.rmsOver (on + 0.05, 0.2);
        EXPECT_NEAR (decibels (r.rmsOver (on + apart + 0.05, 0.2) / atHundred), c.velocities[0], decayToleranceDb);
        EXPECT_NEAR (decibels (r.rmsOver (on + 2.0 * apart + 0.05, 0.2) / atHundred), c.velocities[1],
                     decayToleranceDb);
    }
}
} // namespace
} // namespace velmora::plugin::test
