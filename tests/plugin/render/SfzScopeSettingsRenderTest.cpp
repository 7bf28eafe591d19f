// SFZ files written by other programs, played as their authors hear them: SFZ v1 envelopes, group
// settings written on every region, and <master> headers, rendered through the audio processor as
// velmora-render plays them, and the canonical save of each reloaded and rendered alike.
#include "plugin/render/OfflineRenderer.h"
#include "tests/plugin/render/OfflineRenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::plugin::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int onFrame = 4800;     // 0.1 s
constexpr int offFrame = 1200000; // far away unless a case says otherwise

struct Rendered
{
    bool loaded = false;
    juce::String warnings;
    std::vector<float> left;

    /** The mean magnitude over 10 ms from the time (seconds after the note-on) on. */
    double levelAt (double seconds) const
    {
        const auto start = (std::size_t) (onFrame + seconds * rate);
        const auto length = (std::size_t) (0.01 * rate);
        double sum = 0.0;
        for (std::size_t i = start; i < start + length && i < left.size(); ++i)
            sum += std::abs (left[i]);
        return sum / (double) length;
    }
};

double decibels (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}

class SfzScopeSettingsRenderTest : public OfflineRenderTest
{
protected:
    SfzScopeSettingsRenderTest()
    {
        // 64 frames of a constant level and four cycles of 4 kHz, both looped whole, so a note sounds for
        // as long as the test needs and its level is read straight off the samples.
        writeLoop ("samples/dc.wav", 64, [] (int) { return 0.5f; });
        writeLoop ("samples/tone4k.wav", 48,
                   [] (int frame) { return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frame / 12.0); });
    }

    void writeLoop (const juce::String& path, int frames, const std::function<float (int)>& value)
    {
        writeMonoWav (path, frames, rate, value);
    }

    /** An instrument of another program (no header comment of this one): the text follows a control
        header naming the samples folder. */
    juce::File writeSfz (const juce::String& name, const juce::String& text)
    {
        return folder.writeText (name, "<control> default_path=samples/\n" + text);
    }

    Rendered render (const juce::File& sfz, int note = 60, int releaseFrame = offFrame, double seconds = 2.5,
                     juce::String* savedText = nullptr, int velocity = 127)
    {
        Rendered rendered;
        OfflineRenderer renderer ({ rate, 512, 0.0 }, processorOptions());
        juce::String error;
        rendered.loaded = renderer.loadSfzFile (sfz, &error, &rendered.warnings);
        EXPECT_TRUE (rendered.loaded) << error;

        if (savedText != nullptr)
            *savedText = renderer.getProcessor().getEngine().capturePluginDocument (fx::FxState(), {}, nullptr);

        engine::MidiScore score;
        const auto add = [&score] (int frame, const juce::MidiMessage& message)
        {
            engine::MidiScore::Event event;
            event.samplePosition = frame;
            event.numBytes = message.getRawDataSize();
            std::copy_n (message.getRawData(), event.numBytes, event.bytes.begin());
            score.events.push_back (event);
        };
        add (onFrame, noteOn (note, velocity));
        if (releaseFrame < onFrame + (int) (seconds * rate))
            add (releaseFrame, noteOff (note));
        score.lengthInSamples = onFrame + (std::int64_t) (seconds * rate);

        const auto result = renderer.render (score,
                                             [&rendered] (const juce::AudioBuffer<float>& block, int numSamples)
                                             {
                                                 const auto* l = block.getReadPointer (0);
                                                 rendered.left.insert (rendered.left.end(), l, l + numSamples);
                                                 return true;
                                             });
        EXPECT_TRUE (result.success) << result.error;
        return rendered;
    }

    /** The file's canonical save, reloaded from a file of its own, renders the same samples. */
    void expectSaveRendersTheSame (const juce::File& sfz, int note, int releaseFrame, double seconds,
                                   int velocity = 127)
    {
        juce::String saved;
        const auto original = render (sfz, note, releaseFrame, seconds, &saved, velocity);
        ASSERT_TRUE (saved.startsWith ("// Velmora: Tone")) << saved;

        const auto copy = folder.writeText ("saved-" + sfz.getFileName(), saved);
        const auto reloaded = render (copy, note, releaseFrame, seconds, nullptr, velocity);
        ASSERT_EQ (reloaded.left.size(), original.left.size()) << saved;

        double largest = 0.0;
        for (std::size_t i = 0; i < original.left.size(); ++i)
            largest = std::max (largest, (double) std::abs (original.left[i] - reloaded.left[i]));
        EXPECT_LT (largest, 1.0e-6) << saved;
    }
};

constexpr int releaseAt = onFrame + 24000; // note-off 0.5 s after the note-on

// "ampeg_release=1" keeps the note sounding for about a second after the key is let go, wherever the
// file writes it; without it the mode's own short release has it silent within 0.3 s.
TEST_F (SfzScopeSettingsRenderTest, AnSfzV1ReleaseHoldsTheNoteWhereverItIsWritten)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool longRelease;
    };

    const Case cases[]{
        { "group", "<group> ampeg_release=1\n<region> sample=dc.wav lokey=0 hikey=127 pitch_keycenter=60 "
                   "loop_mode=loop_continuous loop_start=0 loop_end=63\n",
          true },
        { "every region of an ungrouped file",
          "<region> sample=dc.wav lokey=0 hikey=59 pitch_keycenter=60 ampeg_release=1 loop_mode=loop_continuous "
          "loop_start=0 loop_end=63\n<region> sample=dc.wav lokey=60 hikey=127 pitch_keycenter=60 ampeg_release=1 "
          "loop_mode=loop_continuous loop_start=0 loop_end=63\n",
          true },
        { "global", "<global> ampeg_release=1\n<group>\n<region> sample=dc.wav lokey=0 hikey=127 pitch_keycenter=60 "
                    "loop_mode=loop_continuous loop_start=0 loop_end=63\n",
          true },
        { "master", "<master> ampeg_release=1\n<group>\n<region> sample=dc.wav lokey=0 hikey=127 pitch_keycenter=60 "
                    "loop_mode=loop_continuous loop_start=0 loop_end=63\n",
          true },
        { "nowhere", "<group>\n<region> sample=dc.wav lokey=0 hikey=127 pitch_keycenter=60 "
                     "loop_mode=loop_continuous loop_start=0 loop_end=63\n",
          false },
        { "the program's own amplitude envelope wins",
          "<group> ampeg_release=1 eg01_amplitude=100 eg01_points=6 eg01_sustain=4 eg01_time1=0 eg01_time3=0 "
          "eg01_level3=1 eg01_time4=0 eg01_level4=1 eg01_time5=0.02\n<region> sample=dc.wav lokey=0 hikey=127 "
          "pitch_keycenter=60 loop_mode=loop_continuous loop_start=0 loop_end=63\n",
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = writeSfz ("release.sfz", c.text);
        const auto rendered = render (sfz, 60, releaseAt);
        ASSERT_TRUE (rendered.loaded);

        const auto held = rendered.levelAt (0.45);
        ASSERT_GT (held, 0.01);
        if (c.longRelease)
        {
            EXPECT_GT (decibels (rendered.levelAt (0.5 + 0.5) / held), -40.0);
            EXPECT_LT (decibels (rendered.levelAt (0.5 + 1.5) / held), -60.0);
        }
        else
        {
            EXPECT_LT (decibels (rendered.levelAt (0.5 + 0.3) / held), -60.0);
        }

        expectSaveRendersTheSame (sfz, 60, releaseAt, 2.5);
    }
}

TEST_F (SfzScopeSettingsRenderTest, AnSfzV1AttackAndSustainShapeTheHeldNote)
{
    const juce::String region = "<region> sample=dc.wav lokey=0 hikey=127 pitch_keycenter=60 "
                                "loop_mode=loop_continuous loop_start=0 loop_end=63\n";
    const auto plain = render (writeSfz ("plain.sfz", "<group>\n" + region));
    const auto full = plain.levelAt (0.6);
    ASSERT_GT (full, 0.01);

    // A linear half-second attack is half way up after a quarter of a second, and full after it.
    const auto attackFile = writeSfz ("attack.sfz", "<group> ampeg_attack=0.5\n" + region);
    const auto attack = render (attackFile);
    EXPECT_NEAR (attack.levelAt (0.245) / full, 0.5, 0.05);
    EXPECT_NEAR (attack.levelAt (0.6) / full, 1.0, 0.01);
    EXPECT_LT (attack.levelAt (0.05) / full, 0.15);

    // A 50 % sustain holds the note 6 dB down once its (immediate) decay is over.
    const auto sustainFile = writeSfz ("sustain.sfz", "<group> ampeg_sustain=50\n" + region);
    const auto sustain = render (sustainFile);
    EXPECT_NEAR (decibels (sustain.levelAt (0.6) / full), -6.02, 0.2);

    expectSaveRendersTheSame (attackFile, 60, releaseAt, 1.0);
    expectSaveRendersTheSame (sustainFile, 60, releaseAt, 1.0);
}

// A file without groups that writes its low-pass on every region filters every note with it.
TEST_F (SfzScopeSettingsRenderTest, AFilterWrittenOnEveryRegionFiltersTheirGroup)
{
    const auto fileWith = [this] (const juce::String& name, const juce::String& filter)
    {
        return writeSfz (name, "<region> sample=tone4k.wav lokey=0 hikey=59 pitch_keycenter=60 " + filter +
                                   " loop_mode=loop_continuous loop_start=0 loop_end=47\n"
                                   "<region> sample=tone4k.wav lokey=60 hikey=127 pitch_keycenter=60 " +
                                   filter + " loop_mode=loop_continuous loop_start=0 loop_end=47\n");
    };

    const auto open = render (fileWith ("open.sfz", "fil_type=lpf_2p cutoff=20000"));
    const auto filteredFile = fileWith ("filtered.sfz", "fil_type=lpf_2p cutoff=500");
    const auto filtered = render (filteredFile);
    ASSERT_GT (open.levelAt (0.5), 0.01);
    EXPECT_LT (decibels (filtered.levelAt (0.5) / open.levelAt (0.5)), -20.0);
    EXPECT_TRUE (filtered.warnings.isEmpty()) << filtered.warnings;

    expectSaveRendersTheSame (filteredFile, 60, releaseAt, 1.0);
}

// Regions of one group that disagree on a group setting become groups of their own, each playing its
// own value, and the load says so once.
TEST_F (SfzScopeSettingsRenderTest, RegionsThatDisagreeOnAGroupSettingEachPlayTheirOwn)
{
    const juce::String looped = " loop_mode=loop_continuous loop_start=0 loop_end=63";
    const auto sfz = writeSfz ("disagree.sfz", "<group>\n<region> sample=dc.wav key=50\n"
                                               "<group>\n"
                                               "<region> sample=dc.wav key=60 ampeg_release=0.1" + looped + "\n"
                                               "<region> sample=dc.wav key=61 pitch_keycenter=60 ampeg_release=0.5" +
                                                   looped + "\n"
                                               "<region> sample=dc.wav key=62 pitch_keycenter=60 ampeg_release=1" +
                                                   looped + "\n");

    struct Case
    {
        int note;
        double lowestDb, highestDb; // of the held level, 0.3 s after the note-off
    };
    // A release falls 78 dB over its time: 0.3 s into one of 0.5 s is 47 dB down, into one of 1 s 23.5 dB.
    const Case cases[]{ { 60, -1000.0, -60.0 }, { 61, -50.0, -44.0 }, { 62, -26.0, -21.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        const auto rendered = render (sfz, c.note, releaseAt, 1.5);
        ASSERT_TRUE (rendered.loaded);
        const juce::String warning ("Regions of Group 2 set different ampeg_release values; split into 3 groups.");
        EXPECT_EQ (juce::StringArray::fromLines (rendered.warnings).indexOf (warning), 0) << rendered.warnings;
        EXPECT_EQ (rendered.warnings.indexOf (warning), rendered.warnings.lastIndexOf (warning)) << rendered.warnings;
        EXPECT_FALSE (rendered.warnings.contains ("the group plays")) << rendered.warnings;

        const auto held = rendered.levelAt (0.45);
        ASSERT_GT (held, 0.01);
        const auto released = decibels (rendered.levelAt (0.5 + 0.3) / held);
        EXPECT_GT (released, c.lowestDb);
        EXPECT_LT (released, c.highestDb);

        expectSaveRendersTheSame (sfz, c.note, releaseAt, 1.5);
    }
}

// A master's volume sets the groups after it, up to the next master; the tone mode's own level applies
// to every group alike, so the groups under the master play its -12 dB against the rest.
TEST_F (SfzScopeSettingsRenderTest, AMasterVolumeSetsTheGroupsAfterIt)
{
    const auto sfz = writeSfz ("master.sfz", "<master> volume=-12\n"
                                             "<group>\n<region> sample=dc.wav key=60 loop_mode=loop_continuous "
                                             "loop_start=0 loop_end=63\n"
                                             "<group>\n<region> sample=dc.wav key=61 pitch_keycenter=61 "
                                             "loop_mode=loop_continuous loop_start=0 loop_end=63\n"
                                             "<master>\n"
                                             "<group>\n<region> sample=dc.wav key=62 pitch_keycenter=62 "
                                             "loop_mode=loop_continuous loop_start=0 loop_end=63\n");

    const auto under = render (sfz, 60, offFrame, 1.0);
    const auto alsoUnder = render (sfz, 61, offFrame, 1.0);
    const auto after = render (sfz, 62, offFrame, 1.0);
    ASSERT_GT (after.levelAt (0.5), 0.01);
    EXPECT_NEAR (decibels (under.levelAt (0.5) / after.levelAt (0.5)), -12.0, 0.1);
    EXPECT_NEAR (decibels (alsoUnder.levelAt (0.5) / after.levelAt (0.5)), -12.0, 0.1);
    EXPECT_TRUE (under.warnings.isEmpty()) << under.warnings;

    expectSaveRendersTheSame (sfz, 60, releaseAt, 1.0);
    expectSaveRendersTheSame (sfz, 62, releaseAt, 1.0);
}

const char* const loopedDc = "sample=dc.wav lokey=0 hikey=127 pitch_keycenter=60 loop_mode=loop_continuous "
                             "loop_start=0 loop_end=63";

// What a region states of its release wins over its group, master and global, also in a file of this
// program whose group holds the program's own envelope (a hand edit): a 0.1 s release is over 105 ms
// after the note-off, where the outer scope's 1 s one still sounds.
TEST_F (SfzScopeSettingsRenderTest, ARegionsReleaseWinsOverItsGroupsMastersAndGlobals)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool ownFile = false;
    };

    const juce::String region = juce::String ("<region> ") + loopedDc + " ampeg_release=0.1\n";
    const Case cases[]{
        { "group", "<group> ampeg_release=1\n" + region },
        { "master", "<master> ampeg_release=1\n<group>\n" + region },
        { "global", "<global> ampeg_release=1\n<group>\n" + region },
        { "the program's own envelope of the group",
          "<group> eg01_amplitude=100 eg01_points=6 eg01_sustain=4 eg01_time0=0 eg01_level0=0 eg01_time1=0 "
          "eg01_level1=1 eg01_time2=0 eg01_level2=1 eg01_time3=0 eg01_level3=1 eg01_time4=0 eg01_level4=1 "
          "eg01_time5=1 eg01_level5=0\n" + region,
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = c.ownFile ? folder.writeText ("region-release.sfz",
                                                       "// Velmora: Tone\n<control> default_path=samples/\n" + c.text)
                                   : writeSfz ("region-release.sfz", c.text);
        const auto rendered = render (sfz, 60, releaseAt, 1.0);
        ASSERT_TRUE (rendered.loaded);

        const auto held = rendered.levelAt (0.45);
        ASSERT_GT (held, 0.01);
        EXPECT_GT (decibels (rendered.levelAt (0.5 + 0.04) / held), -40.0);
        EXPECT_LT (decibels (rendered.levelAt (0.5 + 0.105) / held), -60.0);
        EXPECT_TRUE (rendered.warnings.isEmpty()) << rendered.warnings;

        expectSaveRendersTheSame (sfz, 60, releaseAt, 1.0);
    }
}

// A region's own loop mode wins over a one-shot loop mode of the group: the 64-frame sample loops on
// under the held key, where the group's one-shot would end it after 1.3 ms, and a second-long sample
// that says "no_loop" ends at its note-off (0.5 s), where the one-shot would play it to its end.
TEST_F (SfzScopeSettingsRenderTest, ARegionsLoopModeWinsOverItsGroupsOneShot)
{
    writeLoop ("samples/long.wav", 48000, [] (int) { return 0.5f; });

    struct Case
    {
        const char* name;
        const char* text;
        double seconds; // after the note-on
        bool sounding;
    };

    const Case cases[]{
        { "the region loops", "<group> loop_mode=one_shot\n<region> sample=dc.wav key=60 loop_mode=loop_continuous "
                              "loop_start=0 loop_end=63\n",
          0.4, true },
        { "a master's one-shot", "<master> loop_mode=one_shot\n<group>\n<region> sample=dc.wav key=60 "
                                 "loop_mode=loop_continuous loop_start=0 loop_end=63\n",
          0.4, true },
        { "the region says nothing", "<group> loop_mode=one_shot\n<region> sample=dc.wav key=60 loop_start=0 "
                                     "loop_end=63\n",
          0.4, false },
        { "no loop: the note-off ends it", "<group> loop_mode=one_shot\n<region> sample=long.wav key=60 "
                                           "loop_mode=no_loop\n",
          0.8, false },
        { "the one-shot plays past the note-off", "<group> loop_mode=one_shot\n<region> sample=long.wav key=60\n",
          0.8, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = writeSfz ("one-shot.sfz", c.text);
        const auto rendered = render (sfz, 60, releaseAt, 1.0);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_EQ (rendered.levelAt (c.seconds) > 0.01, c.sounding) << rendered.levelAt (c.seconds);

        expectSaveRendersTheSame (sfz, 60, releaseAt, 1.0);
    }
}

// A release sample that plays once to its end ("trigger=release loop_mode=one_shot") sounds only after
// the note-off, before and after a save: the save keeps its trigger beside the one-shot loop mode.
TEST_F (SfzScopeSettingsRenderTest, AOneShotReleaseSampleStaysAReleaseSampleWhenSaved)
{
    writeLoop ("samples/long.wav", 48000, [] (int) { return 0.5f; });

    for (const auto* text : { "<group>\n<region> sample=long.wav key=60 trigger=release loop_mode=one_shot\n",
                              "<group> trigger=release loop_mode=one_shot\n<region> sample=long.wav key=60\n" })
    {
        SCOPED_TRACE (text);
        const auto sfz = writeSfz ("release-one-shot.sfz", text);
        const auto rendered = render (sfz, 60, releaseAt, 1.2);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_LT (rendered.levelAt (0.3), 1.0e-4);
        EXPECT_GT (rendered.levelAt (0.8), 0.01);

        expectSaveRendersTheSame (sfz, 60, releaseAt, 1.2);
    }
}

// "amp_veltrack" replaces the mode's velocity route: 0 plays velocity 32 as loud as 127, 100 plays the
// square of velocity / 127 (-23.98 dB at 32), as SFZ's standard curve does without it.
TEST_F (SfzScopeSettingsRenderTest, AnAmpVelocityTrackIsTheWholeVelocityCurve)
{
    struct Case
    {
        const char* name;
        const char* global;
        const char* group;
        double dbAt32;
    };

    const Case cases[]{
        { "0", "", "amp_veltrack=0", 0.0 },
        { "100", "", "amp_veltrack=100", 40.0 * std::log10 (32.0 / 127.0) },
        { "0 on the global", "amp_veltrack=0", "", 0.0 },
        { "the standard curve", "", "", 40.0 * std::log10 (32.0 / 127.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = writeSfz ("veltrack.sfz", juce::String ("<global> ") + c.global + "\n<group> " + c.group +
                                                       "\n<region> " + loopedDc + "\n");
        const auto loud = render (sfz, 60, offFrame, 0.6);
        const auto soft = render (sfz, 60, offFrame, 0.6, nullptr, 32);
        ASSERT_GT (loud.levelAt (0.5), 0.01);
        EXPECT_NEAR (decibels (soft.levelAt (0.5) / loud.levelAt (0.5)), c.dbAt32, 0.1);

        expectSaveRendersTheSame (sfz, 60, releaseAt, 0.6, 32);
    }
}

// A default path from the root names that folder when it exists; one that does not exist there is still
// read as a folder beside the file, as before.
TEST_F (SfzScopeSettingsRenderTest, AnAbsoluteDefaultPathNamesItsFolder)
{
    const auto elsewhere = folder.getFolder().getChildFile ("library/Kit Samples");
    writeMonoWav ("library/Kit Samples/hit.wav", 64, rate, [] (int) { return 0.5f; });
    writeMonoWav ("sfz/beside/hit.wav", 64, rate, [] (int) { return 0.5f; });

    const juce::String region = "<region> sample=hit.wav lokey=0 hikey=127 pitch_keycenter=60 "
                                "loop_mode=loop_continuous loop_start=0 loop_end=63\n";
    for (const auto& defaultPath : { elsewhere.getFullPathName() + "/", elsewhere.getFullPathName(),
                                     juce::String ("/beside/") })
    {
        SCOPED_TRACE (defaultPath);
        const auto sfz = folder.writeText ("sfz/absolute.sfz", "<control> default_path=" + defaultPath + "\n" + region);
        const auto rendered = render (sfz, 60, offFrame, 0.6);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_FALSE (rendered.warnings.contains ("skipped")) << rendered.warnings;
        EXPECT_GT (rendered.levelAt (0.5), 0.01);
    }
}
} // namespace
} // namespace velmora::plugin::test
