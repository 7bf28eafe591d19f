// Instruments that state MIDI programs ("loprog", "hiprog"), rendered through the audio processor: the
// regions of the current program sound, program 0 until a program change arrives, and a program change
// switches among the file's programs instead of reaching the library's patches.
#include "tests/plugin/render/ForeignSfzRenderFixture.h"
#include "tests/support/VoiceFixtures.h"

namespace velmora::plugin::test
{
namespace
{
constexpr int slotFrames = 12000; // a quarter of a second per note
constexpr int heldFrom = 960;     // measured from 20 ms into each note
constexpr int heldFrames = 4800;  // for 0.1 s, before its note-off

class SfzProgramRenderTest : public ForeignSfzRenderTest
{
protected:
    struct Played
    {
        std::vector<double> hz, level; // per note: its frequency (0 when silent) and mean magnitude
        std::vector<VelmoraAudioProcessor::MidiProgramChangeUiEvent> editorProgramChanges;
    };

    static constexpr int allSoundOff = 1000; // in programs: controller 120 instead of a program change

    /** Plays key 60 once per slot; before the note of slot i comes the program change programs[i], if any. */
    Played play (const juce::File& sfz, const std::vector<int>& programs)
    {
        OfflineRenderer renderer ({ rate, 512, 0.0 }, processorOptions());
        juce::String error, warnings;
        EXPECT_TRUE (renderer.loadSfzFile (sfz, &error, &warnings)) << error;
        EXPECT_FALSE (warnings.contains ("prog")) << warnings;

        std::vector<Event> events;
        for (std::size_t i = 0; i < programs.size(); ++i)
        {
            const auto start = (int) i * slotFrames;
            if (programs[i] == allSoundOff)
                events.push_back ({ start, controller (120, 0) });
            else if (programs[i] >= 0)
                events.push_back ({ start, juce::MidiMessage::programChange (1, programs[i]) });
            events.push_back ({ start + 10, noteOn (60) });
            events.push_back ({ start + slotFrames / 2, noteOff (60) });
        }

        std::vector<float> left, right;
        EXPECT_TRUE (renderer.render (scoreOf (events, (double) programs.size() * slotFrames / rate),
                                      appendTo (left, right)).success);

        Played played;
        for (std::size_t i = 0; i < programs.size(); ++i)
        {
            const auto* held = left.data() + i * slotFrames + heldFrom;
            double sum = 0.0;
            for (int f = 0; f < heldFrames; ++f)
                sum += std::abs (held[f]);
            const auto level = sum / heldFrames;
            played.level.push_back (level);
            played.hz.push_back (level > 1.0e-4 ? velmora::test::estimateHz (held, heldFrames, rate) : 0.0);
        }
        played.editorProgramChanges = renderer.getProcessor().drainMidiProgramChangeUiEvents();
        return played;
    }

    juce::File writeBank (const juce::String& name, const juce::String& text)
    {
        return writeSfz (name, text.replace ("sample=sine.wav",
                                             "sample=sine.wav loop_mode=loop_continuous loop_start=0 loop_end=47 "
                                             "lokey=0 hikey=127 pitch_keycenter=60"));
    }
};

TEST_F (SfzProgramRenderTest, AProgramChangeSelectsAmongTheFilesPrograms)
{
    const auto bank = writeBank ("bank.sfz", "<group> loprog=0 hiprog=0\n<region> sample=sine.wav\n"
                                             "<group> loprog=1 hiprog=1\n<region> sample=sine.wav transpose=12\n"
                                             "<group> loprog=2 hiprog=2\n<region> sample=sine.wav transpose=-12\n");
    const auto single = writeBank ("single.sfz", "<group>\n<region> sample=sine.wav\n");

    // No program change: program 0 alone sounds, at the level of a file of that one region.
    const auto reference = play (single, { -1 });
    // A host's all-sound-off (its transport stopping) keeps the program.
    const auto played = play (bank, { -1, 1, 2, -1, allSoundOff, 5, 0 });
    const std::vector<double> expectedHz{ 1000.0, 2000.0, 500.0, 500.0, 500.0, 0.0, 1000.0 };
    for (std::size_t i = 0; i < expectedHz.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (played.hz[i], expectedHz[i], expectedHz[i] * 0.002);
        if (expectedHz[i] > 0.0)
            EXPECT_NEAR (decibels (played.level[i] / reference.level[0]), 0.0, 0.5);
    }
    EXPECT_TRUE (played.editorProgramChanges.empty()) << "the library's patches are not asked for";

    expectSaveRendersTheSame (bank, { { 0, noteOn (60) }, { 6000, juce::MidiMessage::programChange (1, 2) },
                                      { 6010, noteOn (62) } },
                              0.3);
}

// The program holds for the instrument loaded: the next one starts from program 0.
TEST_F (SfzProgramRenderTest, ANewInstrumentStartsFromTheFirstProgram)
{
    const auto bank = writeBank ("bank.sfz", "<group> loprog=0 hiprog=0\n<region> sample=sine.wav\n"
                                             "<group> loprog=2 hiprog=2\n<region> sample=sine.wav transpose=-12\n");
    OfflineRenderer renderer ({ rate, 512, 0.0 }, processorOptions());
    const auto hzOfNote = [&] (std::vector<Event> events)
    {
        events.push_back ({ 10, noteOn (60) });
        events.push_back ({ 2 * heldFrames, noteOff (60) });
        std::vector<float> left, right;
        EXPECT_TRUE (renderer.render (scoreOf (events, 0.25), appendTo (left, right)).success);
        return velmora::test::estimateHz (left.data() + heldFrames, heldFrames, rate);
    };

    for (const auto loads : { 1, 2 })
    {
        SCOPED_TRACE (loads);
        juce::String error, warnings;
        ASSERT_TRUE (renderer.loadSfzFile (bank, &error, &warnings)) << error;
        EXPECT_NEAR (hzOfNote ({}), 1000.0, 2.0);
        EXPECT_NEAR (hzOfNote ({ { 0, juce::MidiMessage::programChange (1, 2) } }), 500.0, 1.0);
        EXPECT_NEAR (hzOfNote ({}), 500.0, 1.0);
    }
}

TEST_F (SfzProgramRenderTest, FilesWithoutProgramsPassProgramChangesToTheLibrary)
{
    const auto single = writeBank ("single.sfz", "<group>\n<region> sample=sine.wav\n");
    const auto played = play (single, { -1, 7, 3 });
    for (const auto hz : played.hz)
        EXPECT_NEAR (hz, 1000.0, 2.0);

    ASSERT_EQ (played.editorProgramChanges.size(), 2u);
    EXPECT_EQ (played.editorProgramChanges[0].program, 7);
    EXPECT_EQ (played.editorProgramChanges[1].program, 3);
}
} // namespace
} // namespace velmora::plugin::test
