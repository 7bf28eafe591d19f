// "ampeg_dynamic=1" in a file written for other players: the amplitude envelope's stages follow their
// controllers while the note plays, where without it they are fixed at the note's start. Rendered through
// the audio processor, asserting on the samples; the canonical save of each file plays the same.
#include "tests/plugin/render/ForeignSfzRenderFixture.h"

namespace velmora::plugin::test
{
namespace
{
class SfzDynamicEnvelopeRenderTest : public ForeignSfzRenderTest
{
protected:
    static constexpr int changeFrame = 12000;  // 0.25 s into the note
    static constexpr int noteOffFrame = 24000; // 0.5 s into the note
};

TEST_F (SfzDynamicEnvelopeRenderTest, AReleaseFollowsItsControllerWhileTheNotePlaysOnlyWhenDynamic)
{
    struct Case
    {
        const char* name;
        bool dynamic;
        int ccAtNoteOn, ccWhileHeld;
        bool longRelease; // 1.1 s, against 0.1 s
    };
    const Case cases[]{
        { "fixed at note-on, raised while held", false, 0, 127, false },
        { "fixed at note-on, from the start", false, 127, 127, true },
        { "dynamic, raised while held", true, 0, 127, true },
        { "dynamic, lowered while held", true, 127, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto sfz = writeSfz ("dynamic.sfz", juce::String ("<region> sample=dc.wav ampeg_release=0.1 "
                                                                "ampeg_release_oncc1=1") +
                                                      (c.dynamic ? " ampeg_dynamic=1\n" : "\n"));
        const std::vector<Event> events{ { 0, controller (1, c.ccAtNoteOn) },
                                         { 0, noteOn (60) },
                                         { changeFrame, controller (1, c.ccWhileHeld) },
                                         { noteOffFrame, noteOff (60) } };
        const auto rendered = render (sfz, events, 1.5);
        ASSERT_TRUE (rendered.loaded);
        EXPECT_EQ (rendered.warnings.indexOf ("ampeg_dynamic"), -1) << rendered.warnings;

        const auto held = rendered.levelAt (noteOffFrame - (int) (0.02 * rate));
        ASSERT_GT (held, 0.1);
        // 0.2 s into the release: a 1.1 s one has fallen by e^(-9 0.2 / 1.1), 14.2 dB; a 0.1 s one has ended.
        const auto level = decibels (rendered.levelAt (noteOffFrame + (int) (0.195 * rate)) / held);
        if (c.longRelease)
            EXPECT_NEAR (level, -14.2, 1.5);
        else
            EXPECT_LT (level, -100.0);

        if (c.dynamic)
            expectSaveRendersTheSame (sfz, events, 1.5);
    }
}

// The controller moves the sustain level of a held note, and the level glides there from where it was.
TEST_F (SfzDynamicEnvelopeRenderTest, ASustainLevelFollowsItsControllerWhileHeld)
{
    const auto sfz = writeSfz ("sustain.sfz", "<region> sample=dc.wav ampeg_dynamic=1 ampeg_sustain=100 "
                                              "ampeg_sustain_oncc1=-50\n");
    const auto rendered = render (sfz, { { 0, noteOn (60) }, { changeFrame, controller (1, 127) } }, 0.5);
    ASSERT_TRUE (rendered.loaded);

    const auto before = rendered.levelAt (changeFrame - (int) (0.02 * rate));
    ASSERT_GT (before, 0.1);
    EXPECT_NEAR (decibels (rendered.levelAt (changeFrame + (int) (0.1 * rate)) / before), decibels (0.5), 0.2);
}
} // namespace
} // namespace velmora::plugin::test
