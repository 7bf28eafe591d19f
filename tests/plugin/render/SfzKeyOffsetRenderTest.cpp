// The key offsets of a file's control header, rendered through the audio processor: the regions answer
// keys moved by 12 semitones per octave and one per note, and play at the pitch their written keys gave.
#include "tests/plugin/render/ForeignSfzRenderFixture.h"
#include "tests/support/VoiceFixtures.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
constexpr int heldFrame = 12000; // 0.25 s into the note

class SfzKeyOffsetRenderTest : public ForeignSfzRenderTest
{
protected:
    /** The note's frequency over 0.2 s from the held frame on, or 0 when it is silent there. */
    double frequencyOf (const juce::File& sfz, int note)
    {
        const auto rendered = renderNote (sfz, note);
        if (rendered.levelAt (heldFrame) < 1.0e-4)
            return 0.0;
        return velmora::test::estimateHz (rendered.left.data() + heldFrame, (int) (0.2 * rate), rate);
    }
};

TEST_F (SfzKeyOffsetRenderTest, RegionsAnswerMovedKeysAtTheirOwnPitch)
{
    struct Case
    {
        const char* name;
        const char* control;
        const char* regions;
        std::vector<std::pair<int, double>> notes; // note, frequency (0: silent)
    };

    const char* const oneKey = "<region> sample=sine.wav lokey=60 hikey=60 pitch_keycenter=60";
    const char* const ranged = "<group> lokey=48 hikey=72\n<region> sample=sine.wav";
    const Case cases[] = {
        { "no offset", "", oneKey, { { 60, 1000.0 }, { 72, 0.0 } } },
        { "octave_offset=1", "octave_offset=1", oneKey, { { 72, 1000.0 }, { 60, 0.0 } } },
        { "note_offset=12", "note_offset=12", oneKey, { { 72, 1000.0 }, { 60, 0.0 } } },
        { "both add up", "octave_offset=-1 note_offset=2", oneKey, { { 50, 1000.0 }, { 60, 0.0 } } },
        { "a key written as a name", "note_offset=3", "<region> sample=sine.wav key=c4", { { 63, 1000.0 }, { 60, 0.0 } } },
        { "the default centre moves with the keys", "octave_offset=1", ranged,
          { { 72, 1000.0 }, { 84, 2000.0 }, { 60, 500.0 }, { 59, 0.0 }, { 85, 0.0 } } },
        { "a later control header holds for what follows it", "",
          "<region> sample=sine.wav key=60\n<control> note_offset=12\n<region> sample=sine.wav key=62 tune=1200",
          { { 60, 1000.0 }, { 74, 2000.0 }, { 62, 0.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = writeSfz ("offsets.sfz", juce::String (c.regions).replace (
                                                      "sample=sine.wav", "sample=sine.wav loop_mode=loop_continuous loop_start=0 loop_end=47"),
                                   c.control);
        for (const auto& [note, hz] : c.notes)
        {
            SCOPED_TRACE (note);
            EXPECT_NEAR (frequencyOf (sfz, note), hz, hz * 0.001);
        }
    }

    // The save writes the keys that play, and the offsets no longer.
    const auto sfz = writeSfz ("ranged.sfz", juce::String (ranged).replace ("sample=sine.wav", "sample=sine.wav loop_mode=loop_continuous loop_start=0 loop_end=47"),
                               "octave_offset=1");
    const auto original = render (sfz, { { 0, noteOn (84) } }, 0.1, true);
    EXPECT_THAT (original.saved.toStdString(), testing::Not (testing::HasSubstr ("octave_offset")));
    EXPECT_THAT (original.warnings.toStdString(), testing::Not (testing::HasSubstr ("octave_offset")));
    EXPECT_THAT (original.saved.toStdString(), testing::HasSubstr ("pitch_keycenter=72\nlokey=60\nhikey=84\n"));
    expectSaveRendersTheSame (sfz, { { 0, noteOn (84) }, { 100, noteOn (60) } }, 0.3);
}
} // namespace
} // namespace velmora::plugin::test
