// Imported SoundFonts and DecentSampler presets rendered through the audio processor as a host plays
// them: stereo sides, levels, release envelopes, release samples and round robin as their sources
// say, and the real General MIDI SoundFonts of this machine when they are installed.
#include "importers/sf2/Sf2SampleMapImporter.h"
#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"
#include "tests/support/Sf2Writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace velmora::plugin::test
{
namespace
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
    double rmsAt (double seconds) const
    {
        const auto start = (std::size_t) (seconds * rate);
        const auto length = (std::size_t) (0.02 * rate);
        double sum = 0.0;
        for (const auto& x : channels)
            for (std::size_t i = start; i < start + length && i < x.size(); ++i)
                sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) (2 * length));
    }
};

double decibels (double ratio)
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
        return [file, preset] (engine::SamplerEngine& engine, auto& prepared, juce::String* error, juce::String* warnings)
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
            add (note.on, noteOn (note.key, (std::uint8_t) note.velocity));
            if (note.off < seconds)
                add (note.off, noteOff (note.key));
        }
        std::stable_sort (score.events.begin(), score.events.end(),
                          [] (const auto& a, const auto& b) { return a.samplePosition < b.samplePosition; });
        score.lengthInSamples = (std::int64_t) (seconds * rate);

        const auto result = renderer.render (score,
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
Sf2Spec::Sample constantSample (std::vector<std::int16_t>& pool, const char* name, std::int16_t value,
                                std::uint16_t link, std::uint16_t type, std::uint32_t frames = 1000)
{
    const auto first = (std::uint32_t) pool.size();
    pool.insert (pool.end(), frames, value);
    pool.insert (pool.end(), 46, 0); // the format's silent guard frames
    return { name, first, first + frames, first + 10, first + frames - 10, (std::uint32_t) rate, 60, 0, link, type };
}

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
        // Half of a 2 s release is 50 dB down the format's 100 dB line.
        if (c.audibleAfterOneSecond)
            EXPECT_GT (decibels (later / held), -60.0);
        else
            EXPECT_LT (decibels (later / held), -80.0);
    }
}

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

// A SoundFont's decay and release are the times of a 100 dB fall, straight in decibels: the level along
// them follows that line, the sustain comes after decay x sustain / 100, and the release falls at the
// same rate. The zone holds a looped constant at full scale, so its level is read off the samples.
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
        // 1200 timecents: 2 s for the whole 100 dB; a sustain of 1000 cB is silence.
        { "a decay to silence, at 10, 40 and 70 % of its time",
          { G::gen (36, 1200), G::gen (37, 1000) },
          9.0,
          { { 0.2, -10.0 }, { 0.8, -40.0 }, { 1.4, -70.0 } },
          1.0 },
        // 5171 timecents: 19.8 s; 30 dB of sustain comes after 5.94 s and holds.
        { "a decay to 30 dB sustain reaches it after decay x 30 / 100",
          { G::gen (36, 5171), G::gen (37, 300) },
          9.0,
          { { 0.594, -3.0 }, { 2.97, -15.0 }, { 5.94, -30.0 }, { 8.0, -30.0 } },
          1.0 },
        // The release from full level: 2 s for 100 dB, -40 dB at 0.4 of it. The steepest bend the envelope
        // has follows the line to within 1.1 dB at these points.
        { "a release from full level, at 10, 40 and 70 % of its time",
          { G::gen (38, 1200) },
          0.6,
          { { 0.8, -10.0 }, { 1.4, -40.0 }, { 2.0, -70.0 } },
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
    // 0.3 s after the note-off: 300 dB down the short release's line, 15 dB down the long one's.
    EXPECT_LT (decibels (shortRelease.levelAt (0.9) / shortRelease.levelAt (0.5)), -60.0);
    EXPECT_NEAR (decibels (longRelease.levelAt (0.9) / longRelease.levelAt (0.5)), -15.0, 1.5);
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
// high zone each fall at their own rate after the key is let go, 100 dB in their release time.
TEST_F (ImportedInstrumentRenderTest, TheZonesOfARealPianoKeepTheirOwnReleases)
{
    const auto piano = installedPreset ("FluidR3_GM.sf2", 0, 0);
    if (! piano.font.existsAsFile())
        GTEST_SKIP() << piano.font.getFullPathName() << " is not installed (Debian's fluid-soundfont-gm)";
    ASSERT_GE (piano.presetIndex, 0);
    const auto& imported = piano.imported;
    ASSERT_EQ (imported.error, "");

    // The zones with the shortest and the longest release, and a key and velocity each plays at. The
    // flex release is 0.806 of the format's time for the whole 100 dB.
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
                               block.getLastOpcodeValue ("eg01_time5").getDoubleValue() / 0.806 });
    ASSERT_FALSE (zones.empty());
    const auto byRelease = [] (const Zone& a, const Zone& b) { return a.releaseSeconds < b.releaseSeconds; };
    const auto shortest = *std::min_element (zones.begin(), zones.end(), byRelease);
    const auto longest = *std::max_element (zones.begin(), zones.end(), byRelease);
    ASSERT_GT (longest.releaseSeconds, 1.5 * shortest.releaseSeconds);

    for (const auto& zone : { shortest, longest })
    {
        SCOPED_TRACE (zone.key);
        // Measured from 0.1 s after the note-off on, once the tone mode's filter envelope (the SoundFont
        // sets no filter of its own) has closed with its release.
        constexpr double off = 0.6, from = off + 0.1, to = off + 0.2;
        const auto r =
            render (soundFont (piano.font, piano.presetIndex), { { zone.key, 0.1, off, zone.velocity } }, 1.0);
        ASSERT_TRUE (r.loaded);
        ASSERT_GT (r.rmsAt (to), 0.0);
        const auto dbPerSecond = decibels (r.rmsAt (to) / r.rmsAt (from)) / (to - from);
        EXPECT_NEAR (dbPerSecond, -100.0 / zone.releaseSeconds, 20.0 / zone.releaseSeconds)
            << zone.releaseSeconds << " s";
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
