#include "ui/widgets/SFZKnob.h"

#include "ui/kit/NumericKnobGestureState.h"
#include "ui/kit/Theme.h"
#include "ui/widgets/ValueEditDialog.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace velmora::ui::test
{
namespace
{
std::unique_ptr<SFZKnob> makeKnob (double minimum, double maximum, double interval, double value)
{
    auto knob = std::make_unique<SFZKnob>();
    knob->setSize (60, 80);
    knob->getSlider().setRange (minimum, maximum, interval);
    knob->setValueInternal (value, juce::dontSendNotification);
    return knob;
}

TEST (SFZKnob, TypedEntryFollowsTheShortcutsOnlyWhenTheyStandAfterTheNumber)
{
    struct Case
    {
        double minimum, maximum, interval, start;
        const char* typed;
        double expected;
        int notifications;
    };
    const Case cases[] = {
        { 0, 1, 0.01, 0.0, "2", 1.0, 1 },
        { 0, 1, 0.01, 0.0, "55.5", 1.0, 1 },
        { 0, 1, 0.01, 0.0, "0.554", 0.55, 1 },
        { 0, 1, 0.01, 0.0, "25%", 0.25, 1 }, // what the default formatter writes reads back
        { 0, 1, 0.01, 0.0, " 40 % ", 0.4, 1 },
        { 0, 1, 0.01, 0.0, "-0.3 r", 0.3, 1 },
        { 0, 1, 0.01, 0.5, "c", 0.5, 0 },    // c is no shortcut without a zero in the range
        { -100, 100, 1, 20, "c", 0.0, 1 },
        { -100, 100, 1, 0, "30 l", -30.0, 1 },
        { -100, 100, 1, 0, "30 R", 30.0, 1 },
        { -100, 100, 1, 0, "30 lr", -30.0, 1 },
        { -100, 100, 1, 0, "-50 % dry", -50.0, 1 }, // "dry" holds an r but is a word, not a shortcut
        { -100, 100, 1, 10, "l30", 10.0, 0 },       // no number first: nothing typed to set
        { -100, 100, 1, 10, "abc", 10.0, 0 },
        { -100, 100, 1, 10, "nan", 10.0, 0 },
        { -100, 100, 1, 10, "inf", 10.0, 0 },
        { -100, 100, 1, 10, "   ", 10.0, 0 },
    };
    for (const auto& c : cases)
    {
        auto knob = makeKnob (c.minimum, c.maximum, c.interval, c.start);
        int notifications = 0;
        knob->onValueChange = [&] { ++notifications; };
        knob->applyTypedText (c.typed, "initial");
        EXPECT_NEAR (knob->getValue(), c.expected, 1e-9) << '"' << c.typed << '"';
        EXPECT_EQ (notifications, c.notifications) << '"' << c.typed << '"';
    }
}

TEST (SFZKnob, CommittingTheShownTextUnchangedChangesNothing)
{
    auto knob = makeKnob (0, 1, 0.01, 0.25);
    int notifications = 0;
    knob->onValueChange = [&] { ++notifications; };
    const auto shown = knob->getSlider().getTextFromValue (knob->getValue());
    ASSERT_EQ (shown, "25%");
    knob->applyTypedText (shown, shown);
    knob->applyTypedText (" 25% ", shown);
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.25);
    EXPECT_EQ (notifications, 0);
}

TEST (SFZKnob, APanelParserComesFirstAndItsNonFiniteResultsAreIgnored)
{
    auto knob = makeKnob (-100, 100, 1, 10);
    double shownSeen = 0;
    knob->valueFromText = [&] (const juce::String& text, double shown)
    {
        shownSeen = shown;
        return text == "bad" ? std::numeric_limits<double>::quiet_NaN() : 77.0;
    };
    knob->applyTypedText ("30 l", "10");
    EXPECT_DOUBLE_EQ (knob->getValue(), 77.0);
    EXPECT_DOUBLE_EQ (shownSeen, 10.0);
    knob->applyTypedText ("bad", "77");
    EXPECT_DOUBLE_EQ (knob->getValue(), 77.0);
    knob->setValueInternal (std::numeric_limits<double>::infinity(), juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (knob->getValue(), 77.0);
}

TEST (SFZKnob, ExtendedRangeShowsAValueBeyondTheSliderUntilTheNextDrag)
{
    auto knob = makeKnob (-12, 12, 0.01, 0);
    knob->setExtendedRange (-120, 120);
    int notifications = 0;
    knob->onValueChange = [&] { ++notifications; };

    knob->applyTypedText ("48", "0");
    EXPECT_DOUBLE_EQ (knob->getSlider().getValue(), 12.0);
    EXPECT_DOUBLE_EQ (knob->getValue(), 48.0);
    EXPECT_EQ (knob->getValueText(), "4800%");
    EXPECT_EQ (notifications, 1);

    // Beyond the slider again: the slider cannot see the change, the knob reports it.
    knob->setValueInternal (60, juce::sendNotificationAsync);
    EXPECT_EQ (notifications, 2);
    knob->setValueInternal (200, juce::dontSendNotification);
    EXPECT_DOUBLE_EQ (knob->getValue(), 120.0);
    EXPECT_EQ (notifications, 2);

    // A drag that does not move the slider still drops the shown value back to it, and says so.
    SyntheticMouse mouse;
    mouse.press (knob->getSlider(), { 30, 30 });
    mouse.drag ({ 30, 30 });
    EXPECT_DOUBLE_EQ (knob->getValue(), 12.0);
    EXPECT_EQ (notifications, 3);
    mouse.release ({ 30, 30 });
}

TEST (SFZKnob, GestureRecordFollowsPressReleaseAndADeletedKnob)
{
    auto& gesture = numericKnobGestureState();
    SyntheticMouse mouse;
    for (const auto shift : { false, true })
    {
        auto knob = makeKnob (0, 1, 0.01, 0.5);
        mouse.press (knob->getSlider(), { 30, 30 }, shift ? SyntheticMouse::shift : 0);
        EXPECT_TRUE (gesture.active);
        EXPECT_EQ (gesture.relative, shift);
        mouse.drag ({ 30, 20 }); // 10 px up: +0.01
        EXPECT_NEAR (knob->getValue(), 0.51, 1e-9);
        mouse.release ({ 30, 20 });
        EXPECT_FALSE (gesture.active);
        EXPECT_FALSE (gesture.relative);
    }

    auto knob = makeKnob (0, 1, 0.01, 0.5);
    mouse.press (knob->getSlider(), { 30, 30 }, SyntheticMouse::shift);
    ASSERT_TRUE (gesture.active && gesture.relative);
    knob.reset();
    EXPECT_FALSE (gesture.active);
    EXPECT_FALSE (gesture.relative);

    // A right-click opens the typed-value field and starts no gesture.
    knob = makeKnob (0, 1, 0.01, 0.5);
    juce::Component window;
    window.setSize (300, 200);
    window.addAndMakeVisible (*knob);
    mouse.press (knob->getSlider(), { 30, 30 }, SyntheticMouse::right);
    EXPECT_FALSE (gesture.active);
    auto* dialog = ValueEditDialog::getCurrent();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getEditor().getText(), "50%");
    mouse.release ({ 30, 30 });
    EXPECT_FALSE (gesture.active);

    // The knob goes while its field is open: a commit then reaches nothing.
    dialog->getEditor().setText ("0.9", false);
    window.removeChildComponent (knob.get());
    knob.reset();
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (ValueEditDialog::getCurrent(), nullptr);
}

TEST (SFZKnob, MixedValueTextDuringARelativeDrag)
{
    struct Case
    {
        double delta;
        const char* formatted; // what the knob's formatter writes for |delta|
        const char* expected;
    };
    const Case cases[] = {
        { 0.0, "0%", "MUL" },
        { 0.05, "5%", "MUL +5%" },
        { -0.05, "5%", "MUL -5%" },
        { 12.0, "+12 st", "MUL +12 st" },
        { -30.0, " 30 L", "MUL -30" },
        { 30.0, "- 30 r", "MUL +30" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SFZKnob::relativeDeltaText (c.delta, [&] (double) { return juce::String (c.formatted); }), c.expected)
            << c.delta;

    auto knob = makeKnob (0, 1, 0.01, 0.5);
    knob->setMixedValue (true);
    EXPECT_EQ (knob->getValueText(), "MUL");
    SyntheticMouse mouse;
    mouse.press (knob->getSlider(), { 30, 30 }, SyntheticMouse::shift);
    EXPECT_EQ (knob->getValueText(), "MUL");
    mouse.drag ({ 30, 25 }); // +0.005 snaps to 0.5 or 0.51
    mouse.drag ({ 30, 10 });
    EXPECT_EQ (knob->getValueText(), "MUL +2%");
    snapshot (*knob, "relative");
    mouse.release ({ 30, 10 });
    EXPECT_EQ (knob->getValueText(), "MUL") << "the panel still says mixed";

    // A plain press clears the mixed look at once.
    mouse.press (knob->getSlider(), { 30, 30 });
    EXPECT_FALSE (knob->isMixedValue());
    mouse.release ({ 30, 30 });

    knob->setInactive (true, true);
    EXPECT_EQ (knob->getValueText(), "Off");
    knob->setMixedValue (true);
    EXPECT_EQ (knob->getValueText(), "MUL");
}

TEST (SFZKnob, DoubleClickResetsToZeroOrTheNearestBound)
{
    struct Case
    {
        double minimum, maximum, start, expected;
    };
    const Case cases[] = { { 0, 1, 0.7, 0.0 }, { -12, 12, 5, 0.0 }, { 20, 20000, 440, 20 }, { -60, -6, -20, -6 } };
    SyntheticMouse mouse;
    for (const auto& c : cases)
    {
        auto knob = makeKnob (c.minimum, c.maximum, 0, c.start);
        int notifications = 0;
        knob->onValueChange = [&] { ++notifications; };
        knob->getSlider().mouseDoubleClick (mouse.event (knob->getSlider(), { 30, 30 }, 0, nullptr, 2));
        EXPECT_DOUBLE_EQ (knob->getValue(), c.expected) << c.minimum << ".." << c.maximum;
        EXPECT_EQ (notifications, 1);
    }

    // Alt-click is the toolkit's own return to 0.0, only where 0.0 lies in the slider's range.
    for (const auto& c : cases)
    {
        auto knob = makeKnob (c.minimum, c.maximum, 0, c.start);
        mouse.click (knob->getSlider(), { 30, 30 }, SyntheticMouse::alt);
        const auto zeroInRange = c.minimum <= 0.0 && 0.0 <= c.maximum;
        EXPECT_DOUBLE_EQ (knob->getValue(), zeroInRange ? 0.0 : c.start) << "Alt-click on " << c.minimum << ".." << c.maximum;
    }
}

TEST (SFZKnob, ADisabledKnobTakesNoDoubleClickNorTypedEntry)
{
    // The toolkit delivers mouse events to disabled components too.
    juce::Component parent;
    auto knob = makeKnob (0, 1, 0.01, 0.7);
    parent.addAndMakeVisible (*knob);
    parent.setEnabled (false);
    int notifications = 0;
    knob->onValueChange = [&] { ++notifications; };
    SyntheticMouse mouse;
    knob->getSlider().mouseDoubleClick (mouse.event (knob->getSlider(), { 30, 30 }, 0, nullptr, 2));
    mouse.click (knob->getSlider(), { 30, 30 }, SyntheticMouse::right);
    EXPECT_EQ (ValueEditDialog::getCurrent(), nullptr);
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.7);
    EXPECT_EQ (notifications, 0);
    EXPECT_FALSE (knob->isDragging());
}

TEST (SFZKnob, ScaleIsLimitedAndRepaintsOnlyWhenItChanges)
{
    SFZKnob knob;
    knob.setSize (60, 80);
    auto& repaints = RepaintCounter::install (knob);
    struct Step
    {
        float requested, stored;
        int repaints;
    };
    const Step steps[] = { { 3.0f, 2.0f, 1 }, { 2.0f, 2.0f, 0 }, { 0.1f, 0.5f, 1 }, { 0.5f, 0.5f, 0 } };
    for (const auto& step : steps)
    {
        repaints.count = 0;
        knob.setUiScale (step.requested);
        EXPECT_FLOAT_EQ (knob.getUiScale(), step.stored);
        EXPECT_EQ (repaints.count > 0 ? 1 : 0, step.repaints) << step.requested;
    }
}

/** Paints knobs 60 x 80 on the panel colour: the ring, arcs and texts in their states. */
juce::Image render (SFZKnob& knob)
{
    juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (brevont::ui::Theme::panelBg);
    knob.paintEntireComponent (g, false);
    return image;
}

TEST (SFZKnob, PaintsItsStates)
{
    using brevont::ui::Theme;
    struct State
    {
        const char* name;
        double minimum, maximum, value;
        bool bipolar, mixed, inactive;
        juce::Colour accent;
    };
    const State states[] = {
        { "plain", 0, 1, 0.25, false, false, false, juce::Colour (0xFFFFB3B3) },
        { "bipolar", -100, 100, -50, true, false, false, Theme::accentPitch },
        { "bipolarZero", -100, 100, 0, true, false, false, Theme::accentPitch },
        { "mixed", 0, 1, 0.25, false, true, false, Theme::accentFilter.brighter (0.6f) },
        { "inactiveOff", 0, 1, 0.6, false, false, true, Theme::accentAmp.brighter (0.8f) },
        { "inactiveMixed", 0, 1, 0.0, false, true, true, Theme::accentFilter.brighter (0.6f) },
    };
    for (const auto& s : states)
    {
        auto knob = makeKnob (s.minimum, s.maximum, 1.0 / 100, s.value);
        knob->setLabel (s.name == juce::String ("plain") ? "Attack" : "Cutoff");
        knob->setBipolar (s.bipolar);
        if (s.bipolar)
            knob->getSlider().textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v)); };
        knob->setMixedValue (s.mixed);
        knob->setInactive (s.inactive, true);
        knob->setAccentColour (s.accent);
        for (const auto scale : { 1.0f, 2.0f })
        {
            knob->setUiScale (scale);
            knob->setSize ((int) (60 * scale), (int) (80 * scale));
            const auto image = render (*knob);
            saveSnapshot (image, std::string (s.name) + (scale > 1 ? "_x2" : ""));
        }
    }

    // Pixel checks at scale 1: the value arc's start (bottom left of the ring) is lit on a plain knob at
    // 25% and dark on a bipolar knob at 0, whose arc would run from the top.
    auto plain = makeKnob (0, 1, 0.01, 0.25);
    auto bipolar = makeKnob (-100, 100, 1, 0);
    bipolar->setBipolar (true);
    const auto startOf = [] (SFZKnob& k)
    {
        // d = min (max (62 - 6, 24), 60) = 56; centre (30, 31), r = 28; angle -3pi/4 from twelve o'clock.
        const auto a = -0.75f * juce::MathConstants<float>::pi;
        const auto image = render (k);
        return juce::Colour (argbAt (image, juce::roundToInt (30 + 28 * std::sin (a)), juce::roundToInt (31 - 28 * std::cos (a))));
    };
    EXPECT_TRUE (nearlyEqual (startOf (*plain), juce::Colour (0xFFFFB3B3), 40)) << hexArgb (startOf (*plain).getARGB());
    EXPECT_FALSE (nearlyEqual (startOf (*bipolar), juce::Colour (0xFFFFB3B3), 40)) << hexArgb (startOf (*bipolar).getARGB());

    // Mixed lights the whole ring, unless the knob is inactive (a bypassed row): then its ring is the
    // dim track an inactive knob at its minimum shows, and only "MUL" tells it apart.
    const auto ringOf = [&startOf] (bool mixed, bool inactive)
    {
        auto k = makeKnob (0, 1, 0.01, 0.0);
        k->setMixedValue (mixed);
        k->setInactive (inactive, false);
        return startOf (*k);
    };
    EXPECT_TRUE (nearlyEqual (ringOf (true, false), juce::Colour (0xFFFFB3B3), 40)) << hexArgb (ringOf (true, false).getARGB());
    EXPECT_EQ (ringOf (true, true).getARGB(), ringOf (false, true).getARGB()) << hexArgb (ringOf (true, true).getARGB());
}
} // namespace
} // namespace velmora::ui::test
