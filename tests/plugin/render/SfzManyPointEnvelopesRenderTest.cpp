// Files written for other players that state many flex envelopes, or many controller forms on one:
// eight point envelopes per scope beside the program's own envelopes and 32 controller forms on each
// play, what lies past them is named in the load warning. Rendered through the audio processor.
#include "tests/plugin/render/ForeignSfzRenderFixture.h"

#include <gmock/gmock.h>

namespace velmora::plugin::test
{
namespace
{
class SfzManyPointEnvelopesRender : public ForeignSfzRenderTest
{
protected:
    /** A held envelope of the number: at its level 1 from the start, on the target by the depth. */
    static juce::String heldEnvelope (int number, const juce::String& target, const juce::String& depth)
    {
        const auto prefix = "eg" + juce::String (number).paddedLeft ('0', 2) + "_";
        return prefix + target + "=" + depth + " " + prefix + "level0=1 " + prefix + "time1=0.01 " + prefix +
               "level1=1 " + prefix + "sustain=1 ";
    }

    Rendered sine (const juce::String& opcodes, const std::vector<Event>& before = {}, bool keepSave = false)
    {
        auto events = before;
        events.push_back ({ 64, noteOn (60) });
        return render (writeSfz ("many.sfz", "<region> sample=sine.wav loop_mode=loop_continuous loop_start=0 "
                                             "loop_end=47 " + opcodes + "\n"),
                       events, 0.5, keepSave);
    }
};

// Ten envelopes of 100 cents each on the pitch, each starting at its full level (which the program's
// pitch envelope, starting from 0, cannot hold): eight play as point envelopes, together 800 cents,
// and the ninth and tenth are named.
TEST_F (SfzManyPointEnvelopesRender, EightPointEnvelopesPlayBesideThePitchEnvelope)
{
    juce::String opcodes;
    for (int n = 1; n <= 10; ++n)
        opcodes << heldEnvelope (n, "pitch", "100");
    const auto rendered = sine (opcodes);
    ASSERT_TRUE (rendered.loaded);
    EXPECT_NEAR (rendered.centsAbove1kHzAt (0.3), 800.0, 10.0);
    EXPECT_THAT (rendered.warnings.toStdString(), ::testing::HasSubstr ("eg09_pitch"));
    EXPECT_THAT (rendered.warnings.toStdString(), ::testing::HasSubstr ("eg10_pitch"));
    EXPECT_THAT (rendered.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg08_")));
}

// An envelope's pan depth on 32 controllers, each 3 % at full reach: with all of them up it pans as a
// stated depth of 96 % does; a 33rd form is named.
TEST_F (SfzManyPointEnvelopesRender, ThirtyTwoControllerFormsMoveOneEnvelope)
{
    juce::String forms;
    std::vector<Event> controllers;
    for (int n = 20; n <= 52; ++n)
    {
        forms << "eg01_pan_oncc" << n << "=3 ";
        controllers.push_back ({ 0, controller (n, 127) });
    }
    const auto formed = sine (heldEnvelope (1, "pan", "0") + forms, controllers);
    const auto stated = sine (heldEnvelope (1, "pan", "96"), controllers);
    ASSERT_TRUE (formed.loaded);
    const auto frame = (int) (0.3 * rate);
    ASSERT_GT (stated.levelAt (frame, true), 0.1);
    for (const auto right : { false, true })
    {
        SCOPED_TRACE (right);
        EXPECT_NEAR (formed.levelAt (frame, right), stated.levelAt (frame, right), 0.002);
    }
    EXPECT_THAT (formed.warnings.toStdString(), ::testing::HasSubstr ("eg01_pan_oncc52"));
    EXPECT_THAT (formed.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg01_pan_oncc51")));
}

// Eight point envelopes with their controller forms save in this program's form and play back the same.
TEST_F (SfzManyPointEnvelopesRender, ManyEnvelopesSaveAndPlayBackTheSame)
{
    juce::String opcodes;
    for (int n = 1; n <= 8; ++n)
        opcodes << heldEnvelope (n, n % 2 == 0 ? "pan" : "pitch", juce::String (n % 2 == 0 ? 10 : 10 * n));
    for (int n = 20; n <= 45; ++n)
        opcodes << "eg03_pitch_oncc" << n << "=2 ";
    std::vector<Event> controllers;
    for (int n = 20; n <= 45; ++n)
        controllers.push_back ({ 0, controller (n, n * 3) });

    const auto original = sine (opcodes, controllers, true);
    ASSERT_TRUE (original.loaded);
    EXPECT_THAT (original.warnings.toStdString(), ::testing::Not (::testing::HasSubstr ("eg0")));
    ASSERT_TRUE (original.saved.startsWith ("// Velmora: Tone")) << original.saved;
    EXPECT_TRUE (original.saved.contains ("brevont_eg8_")) << original.saved;

    auto events = controllers;
    events.push_back ({ 64, noteOn (60) });
    const auto reopened = render (folder.writeText ("saved-many.sfz", original.saved), events, 0.5);
    ASSERT_EQ (reopened.left.size(), original.left.size());
    double largest = 0.0;
    for (std::size_t i = 0; i < original.left.size(); ++i)
        largest = std::max ({ largest, (double) std::abs (original.left[i] - reopened.left[i]),
                              (double) std::abs (original.right[i] - reopened.right[i]) });
    EXPECT_GT (original.levelAt ((int) (0.3 * rate)), 0.01);
    EXPECT_LT (largest, 1.0e-6) << original.saved;
}

} // namespace
} // namespace velmora::plugin::test
