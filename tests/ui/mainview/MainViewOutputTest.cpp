/*
 * Checks the view's output controls for volume, pan and pitch bend, from text conversion to the
 * callbacks they send. The first tests call the static formatters and parsers, which translate
 * between a normalised value from 0 to 1 and the shown text. The fixture tests then move the
 * controls by user edit, double click, MIDI controller or processor update, and a recorder
 * attached to the view's callbacks shows what was published. User and MIDI changes publish unless
 * publishing is blocked; values coming from the processor are shown without being sent back.
 */
#include "tests/ui/mainview/MainViewComponentFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace velmora::ui::test
{
namespace
{
using Parser = std::optional<float> (*) (const juce::String&);

// An expectation of nullopt means that the parser must refuse the text, which differs from reading
// it as 0.
struct ParseCase
{
    const char* text;
    std::optional<float> expected;
};

void expectParses (Parser parse, std::initializer_list<ParseCase> cases)
{
    for (const auto& c : cases)
    {
        // Adds the text being parsed to a failure message, as the checks below would otherwise not
        // say which case failed.
        SCOPED_TRACE (c.text);
        const auto value = parse (c.text);
        // Stops here on a mismatch, so the line below never reads an empty expectation. It leaves
        // this helper alone, and the cases after it in the list are not run.
        ASSERT_EQ (value.has_value(), c.expected.has_value());
        if (value)
            EXPECT_NEAR (*value, *c.expected, 1.0e-5f);
    }
}

TEST (MainViewOutputText, FormattersShowDecibelsSidesAndSemitones)
{
    // Decibels are value * 102 - 96, so 0.5 gives -45.0 and 96/102 gives 0.0. Values below 0.001
    // read as -inf, while 0.001 itself still shows -95.9dB. Input above 1 is held at 6.0dB.
    const std::pair<float, const char*> volumes[] = {
        { 0.0f, "-inf" }, { 0.0009f, "-inf" }, { 0.001f, "-95.9dB" }, { 96.0f / 102.0f, "0.0dB" }, { 1.0f, "6.0dB" },
        { 0.5f, "-45.0dB" }, { 2.0f, "6.0dB" },
    };
    for (const auto& [value, expected] : volumes)
        EXPECT_EQ (MainView::volumeText (value), expected) << value;

    // The pan is value * 200 - 100, with negative results on the left: 0.25 gives -50, shown as
    // 50L. The last value stands for -0.4, which rounds to 0 and must show C, not 0L.
    const std::pair<float, const char*> pans[] = {
        { 0.5f, "C" }, { 0.25f, "50L" }, { 0.0f, "100L" }, { 1.0f, "100R" }, { (-0.4f + 100.0f) / 200.0f, "C" },
    };
    for (const auto& [value, expected] : pans)
        EXPECT_EQ (MainView::panText (value), expected) << value;

    // Shown texts, and the inline editor's first texts.
    const std::tuple<float, bool, const char*, const char*> bends[] = {
        { 0.0f, true, "0st", "0" },  { 0.5f, false, "6st", "6" },     { 0.5f, true, "-6st", "-6" },
        { 1.0f, true, "-12st", "-12" }, { 1.0f / 6.0f, false, "2st", "2" },
    };
    // Twelve semitones make the full range, so 1/6 shows 2. The flag for bending down adds a minus
    // sign, except at 0, which must not become -0.
    for (const auto& [value, down, shown, editor] : bends)
    {
        EXPECT_EQ (MainView::pitchBendText (value, down), shown) << value;
        EXPECT_EQ (MainView::pitchBendEditorText (value, down), editor) << value;
    }
}

TEST (MainViewOutputText, VolumeParserReadsDecibelsAndRefusesTextWithoutANumber)
{
    // The inverse of the formatter, (dB + 96) / 102, held between 0 and 1: -6 gives 90/102, +10
    // ends at 1 and -120 at 0. Units may be missing or in either case, and infinity counts as
    // silence with or without its sign.
    expectParses (&MainView::parseVolumeNormalised,
                  { { "-6 dB", 90.0f / 102.0f },
                    { "+10", 1.0f },
                    { "-120", 0.0f },
                    { "-Inf", 0.0f },
                    { "inf", 0.0f },
                    { "3db", 99.0f / 102.0f },
                    { " 0 DB ", 96.0f / 102.0f },
                    { "", std::nullopt },
                    { "   ", std::nullopt },
                    // A typo keeps the volume: neither 0 dB nor a NaN gain.
                    { "abc", std::nullopt },
                    { "nan", std::nullopt },
                    { "NaN dB", std::nullopt } });
}

TEST (MainViewOutputText, PanParserReadsSidesCentreAndPercent)
{
    // A side letter may stand before or after the number: L30 is -30, and (-30 + 100) / 200 is
    // 0.35. A bare number or a percentage is signed, so 50 % lies to the right at 0.75. Numbers
    // past 100 stop at the edge, and a side without a number is refused.
    expectParses (&MainView::parsePanNormalised,
                  { { "L30", 0.35f },
                    { "30L", 0.35f },
                    { "30R", 0.65f },
                    { "r30", 0.65f },
                    { "-20", 0.4f },
                    { "c", 0.5f },
                    { "Centre", 0.5f },
                    { "center", 0.5f },
                    { "50 %", 0.75f },
                    { "L 150", 0.0f },
                    { "250", 1.0f },
                    { "L30R", 0.35f }, // both sides: left wins
                    { "", std::nullopt },
                    { "abc", std::nullopt },
                    { "nan", std::nullopt },
                    { "L", std::nullopt } });
}

TEST (MainViewOutputText, PitchBendParserReadsTheWholeSemitonesWithoutSign)
{
    // The sign is ignored because each control has a fixed direction. Fractions are cut off, not
    // rounded, so 3.9 gives 3/12. Numbers above 12, even ones too long for an integer, end at 1.
    expectParses (&MainView::parsePitchBendNormalised,
                  { { "-7", 7.0f / 12.0f },
                    { "7", 7.0f / 12.0f },
                    { "7st", 7.0f / 12.0f },
                    { " 3.9", 3.0f / 12.0f },
                    { "24", 1.0f },
                    { "99999999999999999999", 1.0f },
                    { "", std::nullopt },
                    { "x", std::nullopt },
                    { "nan", std::nullopt },
                    { "-", std::nullopt } });
}

struct MainViewOutputTest : MainViewComponentTest
{
    // Attaches to the view during construction, so the base fixture must already have created the
    // view by then.
    MainViewCallbackRecorder recorder{ *view };

    /** A user edit of a control, as a drag or typed value reports it. */
    static void userSets (EnvelopeParameterControl& control, float value)
    {
        control.setValue (value);
        // An unset callback would throw when called, so the test fails here with a clear message
        // first.
        ASSERT_TRUE (control.onValueChange);
        control.onValueChange (value);
    }
    // Gain in decibels and pan from -100 to 100, in the order in which the callback passes them.
    std::pair<double, double> lastTrim() const
    {
        const auto& call = recorder.last ("onOutputTrimChanged");
        return { call.argument<double> (0), call.argument<double> (1) };
    }
};

// Volume and pan travel in one callback, so changing one must resend the other's current value:
// the volume edit still reports pan -50. The bend ranges use a callback of their own.
TEST_F (MainViewOutputTest, AUserChangeSendsBothTrimValuesAndTheBendRangesAlone)
{
    userSets (view->getPanControl(), 0.25f);
    EXPECT_EQ (view->getPanControl().getValueText(), "50L");
    ASSERT_EQ (recorder.count ("onOutputTrimChanged"), 1);
    EXPECT_NEAR (lastTrim().first, 0.0, 1.0e-4);
    EXPECT_NEAR (lastTrim().second, -50.0, 1.0e-4);

    userSets (view->getVolumeControl(), 1.0f);
    EXPECT_EQ (view->getVolumeControl().getValueText(), "6.0dB");
    EXPECT_NEAR (lastTrim().first, 6.0, 1.0e-4);
    EXPECT_NEAR (lastTrim().second, -50.0, 1.0e-4);

    userSets (view->getPitchBendUpControl(), 7.0f / 12.0f);
    EXPECT_EQ (view->getPitchBendUpControl().getValueText(), "7st");
    ASSERT_EQ (recorder.count ("onGlobalRuntimeSettingsChanged"), 1);
    // Compared as a whole, so apart from the two bend ranges the sent settings must equal the
    // defaults. The 2 is the starting range of the untouched down control.
    GroupRuntimeSettings expected;
    expected.bendUp = 7.0;
    expected.bendDown = 2.0;
    EXPECT_TRUE (recorder.last ("onGlobalRuntimeSettingsChanged").argument<GroupRuntimeSettings> (0) == expected);
}

TEST_F (MainViewOutputTest, BendControlsStartOnTwoSemitonesAndDoubleClickToNone)
{
    auto& down = view->getPitchBendDownControl();
    EXPECT_NEAR (down.getValue(), 1.0f / 6.0f, 1.0e-6f);
    // Built by hand as a click at 5, 5 on the control; the 2 near the end is the number of clicks.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 1.0f, 0.0f, 0.0f,
                              0.0f, 0.0f, &down, &down, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                              juce::Time::getCurrentTime(), 2, false);
    down.mouseDoubleClick (e);
    EXPECT_EQ (down.getValue(), 0.0f);
    EXPECT_EQ (down.getValueText(), "0st");
    EXPECT_EQ (recorder.last ("onGlobalRuntimeSettingsChanged").argument<GroupRuntimeSettings> (0).bendDown, 0.0);
}

// Blocking stops the callbacks and nothing else. Controls and texts still follow both user edits
// and MIDI, here down to 100L for a pan controller value of 0.
TEST_F (MainViewOutputTest, BlockedPublishingMovesTheControlsAndSendsNothing)
{
    state().publishingBlocked = true;
    userSets (view->getVolumeControl(), 0.0f);
    userSets (view->getPitchBendDownControl(), 1.0f);
    view->handleMidiControllerEvent (10, 0);
    EXPECT_EQ (view->getVolumeControl().getValueText(), "-inf");
    EXPECT_EQ (view->getPitchBendDownControl().getValueText(), "-12st");
    EXPECT_EQ (view->getPanControl().getValueText(), "100L");
    EXPECT_TRUE (recorder.getCalls().empty());
}

// Volume divides by 127, so 64 gives 0.50394. Pan maps 64 exactly to the centre and scales each
// side separately: 32 gives 0.25, and 96 gives 0.5 + 32/63 * 0.5 = 0.75397. Values outside 0 to
// 127 are held at the ends.
TEST_F (MainViewOutputTest, MidiControllersSevenAndTenFollowWithinTheMidiRange)
{
    struct Case
    {
        int controller, value;
        float expected;
    };
    const Case cases[] = {
        { 7, 0, 0.0f },    { 7, 64, 0.50394f }, { 7, 127, 1.0f },    { 7, 200, 1.0f },  { 7, -5, 0.0f },
        { 10, 0, 0.0f },   { 10, 32, 0.25f },   { 10, 64, 0.5f },    { 10, 96, 0.75397f }, { 10, 127, 1.0f },
        { 10, 200, 1.0f }, { 10, -5, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.controller) + " " + juce::String (c.value));
        auto& control = c.controller == 7 ? view->getVolumeControl() : view->getPanControl();
        // From the far side, so every case is a change.
        const auto start = c.expected > 0.5f ? 0.1f : 0.9f;
        control.setValue (start);
        // Drops earlier calls, so the count below belongs to this one controller event.
        recorder.clear();
        view->handleMidiControllerEvent (c.controller, c.value);
        EXPECT_NEAR (control.getValue(), c.expected, 1.0e-5f);
        ASSERT_EQ (recorder.count ("onOutputTrimChanged"), 1);
        const auto [gain, pan] = lastTrim();
        EXPECT_NEAR (c.controller == 7 ? gain : pan,
                     c.controller == 7 ? c.expected * 102.0 - 96.0 : c.expected * 200.0 - 100.0, 1.0e-3);
    }
    // The last case sent -5 to controller 10, and the text must have followed it to the left end.
    EXPECT_EQ (view->getPanControl().getValueText(), "100L");
}

// A repeated controller value must not publish again, yet it still rewrites the text. The stale
// text is planted to make that rewrite visible.
TEST_F (MainViewOutputTest, AnUnchangedControllerValueRefreshesTheTextsAndPublishesNothing)
{
    view->handleMidiControllerEvent (7, 127);
    recorder.clear();
    view->getVolumeControl().setValueText ("stale");
    view->handleMidiControllerEvent (7, 127);
    EXPECT_TRUE (recorder.getCalls().empty());
    EXPECT_EQ (view->getVolumeControl().getValueText(), "6.0dB");

    // Other controllers do not even touch the texts.
    view->getVolumeControl().setValueText ("stale");
    view->handleMidiControllerEvent (11, 0);
    EXPECT_EQ (view->getVolumeControl().getValueText(), "stale");
    EXPECT_TRUE (recorder.getCalls().empty());
}

// Both values of the flag must behave alike. The two settings alternate, so each call changes the
// controls and would show up if it published. A gain of -200 lies below the range and shows as
// -inf.
TEST_F (MainViewOutputTest, ProcessorTrimIsShownSilently)
{
    for (const auto flag : { false, true })
    {
        view->setOutputTrimSettings (-200.0, 0.0, flag);
        EXPECT_EQ (view->getVolumeControl().getValueText(), "-inf");
        EXPECT_EQ (view->getPanControl().getValueText(), "C");
        view->setOutputTrimSettings (6.0, 100.0, flag);
        EXPECT_EQ (view->getVolumeControl().getValueText(), "6.0dB");
        EXPECT_EQ (view->getPanControl().getValueText(), "100R");
    }
    EXPECT_TRUE (recorder.getCalls().empty());
}
} // namespace
} // namespace velmora::ui::test
