// Controller start values of an instrument's control header ("set_ccN", "set_hdccN"), rendered through
// the audio processor: the controller conditions, crossfades and group conditions read them before any
// MIDI arrives, and a reset of the controllers brings them back.
#include "tests/plugin/render/ForeignSfzRenderFixture.h"

namespace velmora::plugin::test
{
namespace
{
struct StartValueCase
{
    const char* name;
    const char* control; // opcodes of the control header, after default_path
    const char* text;    // the rest of the file
    bool sounds;
    double levelDb; // of the held note against a plain region's, when it sounds
};

class ControllerStartValuesRenderTest : public ForeignSfzRenderTest,
                                        public ::testing::WithParamInterface<StartValueCase>
{
};

constexpr int heldFrame = 12000; // 0.25 s into the note

TEST_P (ControllerStartValuesRenderTest, ConditionsReadTheStartValueBeforeAnyMidi)
{
    const auto& c = GetParam();
    const auto plain = renderNote (writeSfz ("plain.sfz", "<region> sample=dc.wav"));
    const auto sfz = writeSfz (juce::String (c.name) + ".sfz", c.text, c.control);
    const auto rendered = renderNote (sfz);

    const auto reference = plain.levelAt (heldFrame);
    ASSERT_GT (reference, 0.01);
    if (c.sounds)
        EXPECT_NEAR (decibels (rendered.levelAt (heldFrame) / reference), c.levelDb, 0.5);
    else
        EXPECT_LT (rendered.levelAt (heldFrame), reference * 1.0e-4);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ControllerStartValuesRenderTest,
    ::testing::Values (
        // Before any controller moves, a region selected by a controller above 0 plays from the start value.
        StartValueCase{ "RegionCondition", "set_cc42=100", "<region> sample=dc.wav locc42=64", true, 0.0 },
        StartValueCase{ "RegionConditionWithoutStartValue", "", "<region> sample=dc.wav locc42=64", false, 0.0 },
        StartValueCase{ "StartValueOutsideTheRange", "set_cc42=20", "<region> sample=dc.wav locc42=64", false, 0.0 },
        StartValueCase{ "HighResolutionForm", "set_hdcc42=0.8", "<region> sample=dc.wav locc42=64 hicc42=127", true, 0.0 },
        StartValueCase{ "HighResolutionFormOutside", "set_hdcc42=0.2", "<region> sample=dc.wav locc42=64", false, 0.0 },
        // A group's condition (the group's controller trigger) reads it too.
        StartValueCase{ "GroupCondition", "set_cc24=127", "<group> locc24=100\n<region> sample=dc.wav", true, 0.0 },
        StartValueCase{ "GroupConditionWithoutStartValue", "", "<group> locc24=100\n<region> sample=dc.wav", false, 0.0 },
        // A group's crossfade over controller 1 plays at full gain from a start value at its top, silent at 0.
        StartValueCase{ "CrossfadeAtItsTop", "set_cc1=127", "<group> xfin_locc1=0 xfin_hicc1=127\n<region> sample=dc.wav", true,
                        0.0 },
        StartValueCase{ "CrossfadeFromZero", "", "<group> xfin_locc1=0 xfin_hicc1=127\n<region> sample=dc.wav", false, 0.0 },
        // Half way up an equal-power fade-in: -3 dB.
        StartValueCase{ "CrossfadeHalfWay", "set_hdcc1=0.5", "<group> xfin_locc1=0 xfin_hicc1=127 xf_cccurve=power\n<region> sample=dc.wav",
                        true, -3.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Moving the controller away silences the region; a reset of the controllers (controller 121) brings the
// start value back, and the next note plays again.
TEST_F (ForeignSfzRenderTest, ControllerResetRestoresTheStartValue)
{
    const auto sfz = writeSfz ("reset.sfz", "<region> sample=dc.wav locc42=64 hicc42=127", "set_cc42=100");
    const auto rendered = render (sfz,
                                  { { 0, controller (42, 0) },
                                    { 100, noteOn (60) },
                                    { 12000, noteOff (60) },
                                    { 24000, controller (121, 0) },
                                    { 24100, noteOn (62) } },
                                  1.0);

    EXPECT_LT (rendered.levelAt (6000), 1.0e-5) << "controller 42 was moved to 0";
    EXPECT_GT (rendered.levelAt (30000), 0.1) << "the reset brings controller 42 back to 100";
}

// The canonical save keeps the start values: the saved file plays from them as the original does.
TEST_F (ForeignSfzRenderTest, SavedFilePlaysFromTheStartValues)
{
    const auto sfz = writeSfz ("saved-start.sfz", "<group> locc24=100\n<region> sample=dc.wav locc42=64 hicc42=127",
                               "set_cc42=100 set_hdcc24=0.9");
    expectSaveRendersTheSame (sfz, { { 0, noteOn (60) } }, 0.3);
    EXPECT_GT (renderNote (sfz).levelAt (6000), 0.05);
}

// The pedal let go by a reset releases the notes it held.
TEST_F (ForeignSfzRenderTest, ControllerResetLiftsTheSustainPedal)
{
    const auto sfz = writeSfz ("pedal.sfz", "<region> sample=dc.wav ampeg_release=0.01");
    const auto rendered = render (sfz,
                                  { { 0, controller (64, 127) },
                                    { 100, noteOn (60) },
                                    { 4800, noteOff (60) },
                                    { 12000, controller (121, 0) } },
                                  0.5);

    EXPECT_GT (rendered.levelAt (9600), 0.1) << "held by the pedal";
    EXPECT_LT (rendered.levelAt (19200), 1.0e-5) << "released by the reset";
}
} // namespace
} // namespace velmora::plugin::test
