// Files written for other players play by SFZ's voice rules: "note_selfmask" keeps a softer note of a key
// from stopping a louder one, and a round robin counts the notes that reach each region, so a region that
// states no sequence plays every time. Rendered through the audio processor, asserting on the samples; each
// file saved and reopened (this program's own then) plays the same, and a second save writes it alike.
#include "tests/plugin/render/ForeignSfzRenderFixture.h"

#include <array>

namespace velmora::plugin::test
{
namespace
{
class SfzVoiceRulesRenderTest : public ForeignSfzRenderTest
{
protected:
    SfzVoiceRulesRenderTest()
    {
        // A quarter of dc.wav's level, so that the two lanes of a round robin are told apart.
        writeMonoWav ("samples/quarter.wav", 64, rate, [] (int) { return 0.125f; });
    }

    static int frameAt (double seconds) { return (int) std::lround (seconds * rate); }

    /** The instrument as writeSfz writes it, or with this program's header comment when ownFile. */
    juce::File writeFile (const juce::String& name, const juce::String& text, bool ownFile)
    {
        const auto file = writeSfz (name, text);
        if (ownFile)
            EXPECT_TRUE (file.replaceWithText ("// Velmora: Tone\n" + file.loadFileAsString()));
        return file;
    }

    /** The file saved and reopened renders the events as it did; a file for other players, this program's
        own once saved, also saves again to the same text and names none of its opcodes in the load warning. */
    void expectSavedAndReopenedPlaysTheSame (const juce::File& sfz, const std::vector<Event>& events, double seconds,
                                             bool ownFile)
    {
        expectSaveRendersTheSame (sfz, events, seconds);
        if (ownFile)
            return;
        const auto saved = render (sfz, {}, 0.01, true).saved;
        const auto reopened = render (folder.writeText ("saved-" + sfz.getFileName(), saved), {}, 0.01, true);
        EXPECT_EQ (reopened.saved, saved);
        EXPECT_FALSE (reopened.warnings.contains ("brevont_")) << reopened.warnings;
    }
};

TEST_F (SfzVoiceRulesRenderTest, ASofterRepeatedNoteLeavesTheLouderOneSounding)
{
    struct Case
    {
        const char* name;
        const char* opcodes;
        int firstVelocity, secondVelocity;
        bool firstSoundsOn;
        bool ownFile = false;
    };
    const Case cases[]{
        { "softer note, one voice a key", "note_polyphony=1", 127, 40, true },
        { "softer note, the mask turned off", "note_polyphony=1 note_selfmask=off", 127, 40, false },
        { "louder note, one voice a key", "note_polyphony=1", 40, 127, false },
        { "equal note, one voice a key", "note_polyphony=1", 100, 100, false },
        { "softer note, the mask stated on", "note_selfmask=on", 127, 40, true },
        { "a file of this program keeps one voice a key", "note_polyphony=1", 127, 40, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz =
            writeFile ("mask.sfz", juce::String ("<group> ") + c.opcodes + "\n<region> sample=dc.wav\n", c.ownFile);
        const auto first = render (sfz, { { 0, noteOn (60, c.firstVelocity) } }, 0.5);
        const auto second = render (sfz, { { frameAt (0.2), noteOn (60, c.secondVelocity) } }, 0.5);
        const std::vector<Event> events{ { 0, noteOn (60, c.firstVelocity) },
                                         { frameAt (0.2), noteOn (60, c.secondVelocity) } };
        const auto both = render (sfz, events, 0.5);
        ASSERT_TRUE (both.loaded);

        const auto firstLevel = first.levelAt (frameAt (0.3)), secondLevel = second.levelAt (frameAt (0.3));
        ASSERT_GT (firstLevel, 0.001);
        ASSERT_GT (secondLevel, 0.001);
        const auto expected = c.firstSoundsOn ? firstLevel + secondLevel : secondLevel;
        EXPECT_NEAR (both.levelAt (frameAt (0.3)) / expected, 1.0, 0.02);
        expectSavedAndReopenedPlaysTheSame (sfz, events, 0.5, c.ownFile);
    }
}

// Key 60 alternates between two lanes of a sequence; key 61 beside it, in the same group, states none
// and sounds on every one of its notes however the notes on key 60 have gone. A file of this program
// keeps one cycle for the group, where a region without a lane plays on its first step alone.
TEST_F (SfzVoiceRulesRenderTest, ARoundRobinCountsTheNotesThatReachEachRegion)
{
    struct Case
    {
        const char* name;
        bool ownFile;
        std::array<double, 7> levels; // of each note, against the first
    };
    const Case cases[]{ { "a file for other players", false, { 1.0, 1.0, 0.25, 1.0, 1.0, 1.0, 0.25 } },
                        { "a file of this program", true, { 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz =
            writeFile ("sequence.sfz",
                       "<group>\n"
                       "<region> sample=dc.wav key=60 seq_length=2 seq_position=1\n"
                       "<region> sample=quarter.wav loop_mode=loop_continuous loop_start=0 loop_end=63 key=60 "
                       "seq_length=2 seq_position=2\n"
                       "<region> sample=dc.wav key=61 pitch_keycenter=61\n",
                       c.ownFile);

        // Notes of 0.1 s every 0.3 s: 60, 61, 60, 61, 60, 61, 60.
        const int notes[]{ 60, 61, 60, 61, 60, 61, 60 };
        std::vector<Event> events;
        for (int i = 0; i < (int) std::size (notes); ++i)
        {
            events.push_back ({ frameAt (0.3 * i), noteOn (notes[i]) });
            events.push_back ({ frameAt (0.3 * i + 0.1), noteOff (notes[i]) });
        }
        const auto rendered = render (sfz, events, 0.3 * (double) std::size (notes));
        ASSERT_TRUE (rendered.loaded);

        const auto full = rendered.levelAt (frameAt (0.05));
        ASSERT_GT (full, 0.01);
        for (int i = 0; i < (int) std::size (notes); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_NEAR (rendered.levelAt (frameAt (0.3 * i + 0.05)) / full, c.levels[(size_t) i], 0.02);
        }
        expectSavedAndReopenedPlaysTheSame (sfz, events, 0.3 * (double) std::size (notes), c.ownFile);
    }
}
// Sequences a group's lanes would not hold: stated on the group, two keys of one group counting apart, a
// position past the length, a limit per key beside them, and a drum layout. Each plays the same saved and
// reopened as it did from the file for other players.
TEST_F (SfzVoiceRulesRenderTest, SequencesOfEveryShapePlayTheSameSavedAndReopened)
{
    struct Case
    {
        const char* name;
        const char* text;
        InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone;
    };
    const char* const twoKeys = "<group> seq_length=2\n"
                                "<region> sample=dc.wav key=60 seq_position=1\n"
                                "<region> sample=quarter.wav key=60 seq_position=2\n"
                                "<region> sample=quarter.wav key=62 pitch_keycenter=62 seq_position=1\n"
                                "<region> sample=dc.wav key=62 pitch_keycenter=62 seq_position=2\n"
                                "<region> sample=dc.wav key=61 pitch_keycenter=61 note_polyphony=1\n";
    const Case cases[]{
        { "two keys of one group, the length on the group", twoKeys },
        { "a position past the length",
          "<group>\n<region> sample=dc.wav key=60 seq_length=2 seq_position=3\n"
          "<region> sample=quarter.wav key=60 seq_length=3 seq_position=1\n"
          "<region> sample=dc.wav key=62 pitch_keycenter=62\n" },
        { "a drum layout", twoKeys, InstrumentPlaybackMode::drums },
    };

    // Notes of 0.1 s every 0.2 s over keys 60 to 62, some twice in a row, with two velocities on key 61.
    const int notes[]{ 60, 62, 60, 61, 60, 62, 62, 61, 60, 60, 62 };
    std::vector<Event> events;
    for (int i = 0; i < (int) std::size (notes); ++i)
    {
        events.push_back ({ frameAt (0.2 * i), noteOn (notes[i], i % 2 == 0 ? 100 : 50) });
        events.push_back ({ frameAt (0.2 * i + 0.1), noteOff (notes[i]) });
    }
    const auto seconds = 0.2 * (double) std::size (notes);

    // Saved through the engine, the instrument goes on playing what the save wrote, as it did before.
    {
        const auto sfz = writeFile ("in-place.sfz", juce::String (twoKeys).replace ("sample=quarter.wav",
                                                                                 "sample=quarter.wav loop_mode=loop_continuous "
                                                                                 "loop_start=0 loop_end=63"),
                                    false);
        OfflineRenderer renderer ({ rate, 512, 0.0 }, processorOptions());
        juce::String error;
        ASSERT_TRUE (renderer.loadSfzFile (sfz, &error, nullptr, InstrumentPlaybackMode::tone)) << error;
        auto& processor = renderer.getProcessor();
        const auto groupFx = processor.getFxEngine().getGroupStates();
        const auto saveTo = folder.getFolder().getChildFile ("in-place saved.sfz");
        ASSERT_TRUE (processor.getEngine().saveCanonicalFile (saveTo, processor.getFxEngine().getState(), &groupFx,
                                                              &error))
            << error;

        Rendered afterSave;
        ASSERT_TRUE (renderer.render (scoreOf (events, seconds), appendTo (afterSave.left, afterSave.right)).success);
        const auto original = render (sfz, events, seconds);
        ASSERT_EQ (afterSave.left.size(), original.left.size());
        double largest = 0.0;
        for (size_t i = 0; i < original.left.size(); ++i)
            largest = std::max (largest, (double) std::abs (original.left[i] - afterSave.left[i]));
        EXPECT_LT (largest, 1.0e-6) << saveTo.loadFileAsString();
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = writeFile ("shapes.sfz", juce::String (c.text).replace ("sample=quarter.wav",
                                                                              "sample=quarter.wav loop_mode=loop_continuous "
                                                                              "loop_start=0 loop_end=63"),
                                    false);
        const auto original = render (sfz, events, seconds, true, c.mode);
        ASSERT_TRUE (original.loaded);
        EXPECT_GT (original.levelAt (frameAt (0.05)), 0.01);
        expectSaveRendersTheSame (sfz, events, seconds, c.mode);
    }
}
} // namespace
} // namespace velmora::plugin::test
