/*
 * Drives an EditorSection of type amp, filter or pitch as the editor would and checks what its
 * widgets, its stored state and its two callbacks do. State goes in through setState and comes
 * back through getState, while typed text and synthetic mouse clicks stand for the user. The rule
 * behind most checks is that code-driven changes stay silent and a user edit that changes a value
 * reports once. The fixture holds the parent, the section and the counters, so a test can compare
 * the counts before and after an action. Several tests also run the message loop, because a late
 * notification would otherwise go unseen.
 */
#include "ui/soundeditor/EditorSection.h"

#include "ui/kit/Theme.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/SyntheticMouse.h"
#include "tests/ui/support/ValueBoxTyping.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using Type = EditorSection::Type;
using State = EditorSection::State;

/** A section with its controls in a parent, sized so clicks land, counting both callbacks. */
struct SectionFixture
{
    explicit SectionFixture (Type type) : section (type)
    {
        // Synthetic clicks use local coordinates, so the widgets need real bounds; the click
        // positions in the tests depend on the sizes given here.
        parent.setSize (800, 200);
        section.addTo (parent);
        for (int i = 0; i < 3; ++i)
            if (auto* knob = section.getKnob (i))
                knob->setBounds (10 + 70 * i, 10, 60, 80);
        // The getters give null for widgets a section type does not have, hence the checks. The
        // cast gives both entries of the braced list one type, which the loop needs to deduce its
        // element type.
        for (auto* toggle : { section.getFilterTypeToggle(), static_cast<FilterOptionToggle*> (section.getFilterSlopeToggle()) })
            if (toggle != nullptr)
                toggle->setSize (60, 20);
        if (auto* control = section.getPitchTrackControl())
            control->setBounds (300, 10, 60, 24);
        // The callbacks are set last, so setting up the fixture is not counted. They capture this,
        // so the fixture has to stay where it was built.
        section.setValueChangeCallback ([this] { ++valueChanges; });
        section.setEnvelopeChangeCallback ([this] { ++envelopeChanges; });
    }

    // Declared before the section so that it is destroyed after it: the section's widgets are
    // still children of a living parent when they go.
    juce::Component parent;
    EditorSection section;
    int valueChanges = 0;
    int envelopeChanges = 0;
};

TEST (EditorSection, NewSectionsReportTheirDefaultsAndNothingFiresAfterConstruction)
{
    struct Case
    {
        // Slots 0 to 2 of values belong to the knobs with the same index. Slot 3 is the slope for
        // a filter and the tracking percent for pitch, and slot 4 is the filter type id.
        Type type;
        std::array<double, 5> values;
        juce::Colour accent;
        ModulationMatrixEditorState matrix;
    };
    // Only amp starts with a filled matrix; the other two expect a value-initialised one. A filter
    // starts fully open at 20000 Hz with the 12 dB slope, and pitch starts at 100 percent
    // tracking.
    const Case cases[] = {
        { Type::amp, { -6, 0, 0, 0, 0 }, Theme::accentAmp, EditorPanelState::makeDefaultAmpMatrix() },
        { Type::filter, { 20000, 0, 0, 12, 0 }, Theme::accentFilter, {} },
        { Type::pitch, { 0, 0, 0, 100, 0 }, Theme::accentPitch, {} },
    };
    for (const auto& c : cases)
    {
        SectionFixture f (c.type);
        const auto s = f.section.getState();
        EXPECT_EQ (s.values, c.values) << (int) c.type;
        EXPECT_EQ (s.matrix, c.matrix) << (int) c.type;
        EXPECT_EQ (s.envelope, EnvelopeEditorShape{}) << (int) c.type;
        EXPECT_EQ (s.slotIndex, 0);
        EXPECT_TRUE (s.sustainEnabled);
        EXPECT_EQ (f.section.getAccentColour(), c.accent);
        EXPECT_EQ (f.section.getKnob (0)->getAccentColour(), c.accent);

        // The initial values were set silently: a message-loop run brings no phantom edit.
        pumpMessages (50);
        EXPECT_EQ (f.valueChanges, 0) << (int) c.type;
        EXPECT_EQ (f.envelopeChanges, 0) << (int) c.type;
    }
    // The temporary section lives until the end of the full expression, so the knob pointer is
    // still valid when its text is read. No parent is needed for the text.
    EXPECT_EQ (EditorSection (Type::amp).getKnob (0)->getValueText(), "-6.0 dB");
    EXPECT_EQ (EditorSection (Type::filter).getKnob (0)->getValueText(), "20.0 kHz");
    EXPECT_EQ (EditorSection (Type::pitch).getPitchTrackControl()->getValueText(), "Normal");

    // An unknown type builds nothing and adds nothing.
    EditorSection unknown (static_cast<Type> (7));
    juce::Component parent;
    unknown.addTo (parent);
    EXPECT_EQ (parent.getNumChildComponents(), 0);
    // With no type to choose by, the accent falls back to the amp colour.
    EXPECT_EQ (unknown.getAccentColour(), Theme::accentAmp);
    EXPECT_EQ (unknown.getKnob (0), nullptr);
    EXPECT_EQ (unknown.getState().values, (std::array<double, 5>{}));
    // These three calls have no expectation of their own. The check is that they return when there
    // are no widgets to act on.
    unknown.setState ({});
    unknown.setUiScale (1.5f);
    unknown.setVisualState (Theme::accentPitch, Theme::interfaceText);
}

TEST (EditorSection, AddToFollowsTheZOrderOfEachType)
{
    SectionFixture filter (Type::filter);
    auto& s = filter.section;
    // JUCE paints children in index order, so later entries lie in front of earlier ones. The
    // order in this list is therefore part of what is tested.
    const std::vector<juce::Component*> expected{
        s.getKnob (0), s.getKnob (1), s.getKnob (2), s.getFilterSlopeToggle(), s.getFilterTypeToggle(),
        s.getEnvelopePanel(), s.getMatrixPanel(), s.getSlotToggles()
    };
    // A wrong count ends the test here, since every index after a missing or extra child would
    // fail as well and hide the cause.
    ASSERT_EQ (filter.parent.getNumChildComponents(), (int) expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (filter.parent.getChildComponent ((int) i), expected[i]) << i;
        EXPECT_TRUE (expected[i]->isVisible());
    }

    SectionFixture amp (Type::amp);
    // Indices 0 to 2 are the knobs, so the type's own label and control follow at 3 and 4.
    EXPECT_EQ (amp.parent.getChildComponent (3), amp.section.getSustainLabel());
    EXPECT_EQ (amp.parent.getChildComponent (4), amp.section.getSustainBox());
    SectionFixture pitch (Type::pitch);
    EXPECT_EQ (pitch.parent.getChildComponent (3), pitch.section.getPitchTrackLabel());
    EXPECT_EQ (pitch.parent.getChildComponent (4), pitch.section.getPitchTrackControl());

    // Hiding the section has to reach every widget it added, because the parent is not hidden and
    // would go on showing any that was missed.
    pitch.section.setVisible (false);
    for (auto* child : pitch.parent.getChildren())
        EXPECT_FALSE (child->isVisible());
}

TEST (EditorSection, TypedKnobValuesUseTheSectionReadersAndTextWithoutANumberChangesNothing)
{
    struct Case
    {
        Type type;
        // Picks the knob and also the slot of State::values that the result is read from.
        int knob;
        const char* typed;
        double expected;
        const char* shown;
        int callbacks;
    };
    // The callback count follows the change of value, not the typing. For example, "20oct" is 240
    // semitones, limited to 120, and reports once because the knob stood at 0; "30k" is limited to
    // 20000, where the knob already stands, and reports nothing.
    const Case cases[] = {
        { Type::pitch, 2, "2oct", 24.0, "24.0 st", 1 }, // beyond the drag range, within the typed one
        { Type::pitch, 2, "200", 2.0, "2.0 st", 1 },    // read as cents
        { Type::pitch, 2, "20oct", 120.0, "120.0 st", 1 },
        { Type::filter, 0, "30k", 20000.0, "20.0 kHz", 0 }, // already at the top: nothing changes
        { Type::filter, 0, "440 hz", 440.0, "440 Hz", 1 },
        { Type::filter, 0, "800", 20000.0, "20.0 kHz", 0 }, // 800 kHz at 20 kHz, limited
        { Type::filter, 0, "abc", 20000.0, "20.0 kHz", 0 },
        { Type::filter, 0, "nan", 20000.0, "20.0 kHz", 0 },
        { Type::amp, 2, "250ms", 0.25, "250ms", 1 },
        { Type::amp, 2, "abc", 0.0, "0ms", 0 },
        { Type::amp, 0, "abc", -6.0, "-6.0 dB", 0 },
        { Type::amp, 1, "30 l", -30.0, "30% L", 1 },
    };
    for (const auto& c : cases)
    {
        // A new section for each row keeps the starting value at the default, which matters
        // because the reading of a bare number depends on the current value.
        SectionFixture f (c.type);
        auto& knob = *f.section.getKnob (c.knob);
        knob.applyTypedText (c.typed, {});
        EXPECT_DOUBLE_EQ (f.section.getState().values[(size_t) c.knob], c.expected) << c.typed;
        EXPECT_EQ (knob.getValueText(), c.shown) << c.typed;
        EXPECT_EQ (f.valueChanges, c.callbacks) << c.typed;
    }

    // Cutoff below 1 kHz reads a bare number in Hz.
    SectionFixture f (Type::filter);
    // Moves the knob down from its 20 kHz default first. Without this step "800" would be read as
    // 800 kHz and limited to 20 kHz, as in the table above.
    f.section.getKnob (0)->applyTypedText ("500 hz", {});
    EXPECT_DOUBLE_EQ (f.section.getState().values[0], 500.0);
    f.section.getKnob (0)->applyTypedText ("800", {});
    EXPECT_DOUBLE_EQ (f.section.getState().values[0], 800.0);
}

TEST (EditorSection, DoubleClickReturnsAKnobToZeroWithOneCallback)
{
    struct Case
    {
        Type type;
        int knob;
        double expected;
    };
    // Zero limited to the range, not the default: Volume 0 dB, Cutoff 20 Hz.
    const Case cases[] = { { Type::amp, 0, 0.0 }, { Type::filter, 0, 20.0 }, { Type::pitch, 2, 0.0 } };
    for (const auto& c : cases)
    {
        SectionFixture f (c.type);
        // The pitch depth already starts at 0, so without this edit the double-click would change
        // nothing and no callback could be expected.
        if (c.type == Type::pitch)
            f.section.getKnob (2)->applyTypedText ("2oct", {});
        // Drops the report from the typed edit, so that only the mouse actions are counted.
        f.valueChanges = 0;
        auto& slider = f.section.getKnob (c.knob)->getSlider();
        SyntheticMouse mouse;
        // A real double-click arrives after a first click. That click must not count as an edit,
        // since the total expected below is one.
        mouse.click (slider, { 30, 30 });
        mouse.doubleClick (slider, { 30, 30 });
        EXPECT_DOUBLE_EQ (f.section.getState().values[(size_t) c.knob], c.expected);
        EXPECT_EQ (f.valueChanges, 1) << (int) c.type;
        // A second notification posted to the message loop would arrive here and raise the count.
        pumpMessages();
        EXPECT_EQ (f.valueChanges, 1) << (int) c.type;
    }
}

TEST (EditorSection, BandPassExistsOnlyWithTheTwelveDecibelSlope)
{
    SectionFixture f (Type::filter);
    auto& types = *f.section.getFilterTypeToggle();
    auto& slopes = *f.section.getFilterSlopeToggle();
    // Reads the options afresh on every call, because the enabled flag changes with the slope.
    // Band-pass is at index 2 and also has id 2.
    const auto bandPassEnabled = [&types] { return types.getOptions()[2].enabled; };

    State s = f.section.getState();
    // Slope 24 with type 2 is a pair the section does not accept. The slope wins and the type
    // falls back to 0, low-pass, without a report.
    s.values[3] = 24.0;
    s.values[4] = 2.0;
    f.section.setState (s);
    EXPECT_EQ (types.getSelectedId(), 0);
    EXPECT_FALSE (bandPassEnabled());
    EXPECT_EQ (f.section.getState().values[3], 24.0);
    EXPECT_EQ (f.section.getState().values[4], 0.0);
    EXPECT_EQ (f.valueChanges, 0);

    // Back to 12 dB: band-pass is offered again and can be set.
    s.values[3] = 12.4;
    f.section.setState (s);
    EXPECT_TRUE (bandPassEnabled());
    s.values[4] = 2.0;
    f.section.setState (s);
    EXPECT_EQ (types.getSelectedId(), 2);
    EXPECT_EQ (f.valueChanges, 0);

    // The user picks 24 while band-pass is selected: low-pass, one report, after the switch.
    double typeSeen = -1.0;
    // Replaces the fixture's counter with one that also reads the state from inside the callback.
    // Seeing 0 there proves that the type had already fallen back when the report came; -1 would
    // mean that no call was made.
    f.section.setValueChangeCallback ([&] { ++f.valueChanges; typeSeen = f.section.getState().values[4]; });
    SyntheticMouse mouse;
    // The toggles are 60 wide, so x = 45 lands in the right half, on 24. Slope and type both
    // change, yet only one report may follow.
    mouse.click (slopes, { 45, 10 });
    EXPECT_EQ (slopes.getSelectedId(), 24);
    EXPECT_EQ (types.getSelectedId(), 0);
    EXPECT_FALSE (bandPassEnabled());
    EXPECT_EQ (f.valueChanges, 1);
    EXPECT_EQ (typeSeen, 0.0);

    // A disabled band-pass cannot be picked; high-pass can.
    mouse.click (types, { 55, 10 });
    EXPECT_EQ (types.getSelectedId(), 0);
    EXPECT_EQ (f.valueChanges, 1);
    // On the same 60 wide toggle x = 30 is in the middle third, high-pass, while 55 above was in
    // the last third, band-pass.
    mouse.click (types, { 30, 10 });
    EXPECT_EQ (types.getSelectedId(), 1);
    EXPECT_EQ (f.valueChanges, 2);
}

TEST (EditorSection, PitchTrackingMovesInWholePercent)
{
    struct Case
    {
        double stored;
        const char* shown;
        double readBack;
    };
    // Stored values are limited to 0 to 200 and rounded to whole percent: 250 gives 200, -5 gives
    // 0 and 0.6 gives 1. The text uses words at 0 and 100 and a bare number elsewhere.
    const Case cases[] = { { 250, "200", 200 }, { 100, "Normal", 100 }, { 0, "Fixed", 0 },
                           { -5, "Fixed", 0 },  { 150.4, "150", 150 },   { 0.6, "1", 1 } };
    for (const auto& c : cases)
    {
        SectionFixture f (Type::pitch);
        State s = f.section.getState();
        s.values[3] = c.stored;
        f.section.setState (s);
        EXPECT_EQ (f.section.getPitchTrackControl()->getValueText(), c.shown) << c.stored;
        EXPECT_EQ (f.section.getState().values[3], c.readBack) << c.stored;
        EXPECT_EQ (f.valueChanges, 0);
    }

    // 100.6 % of normal is 0.503: stored as 0.505 (101), one report.
    SectionFixture f (Type::pitch);
    auto& control = *f.section.getPitchTrackControl();
    typeIntoValueBox (control, "100.6");
    // The control works from 0 to 1 while the state holds percent, so 0.505 * 200 reads back as
    // 101.
    EXPECT_FLOAT_EQ (control.getValue(), 0.505f);
    EXPECT_EQ (control.getValueText(), "101");
    EXPECT_EQ (f.section.getState().values[3], 101.0);
    EXPECT_EQ (f.valueChanges, 1);

    // Text that cannot be read leaves the value alone and is not reported.
    typeIntoValueBox (control, "abc");
    EXPECT_FLOAT_EQ (control.getValue(), 0.505f);
    EXPECT_EQ (f.valueChanges, 1);
    typeIntoValueBox (control, "fixed");
    EXPECT_EQ (control.getValueText(), "Fixed");
    EXPECT_EQ (f.valueChanges, 2);
    closeValueBoxEntry();
}

TEST (EditorSection, DrumModeFixesSustainAndPitchTrackingWithoutLosingTheStoredValues)
{
    SectionFixture amp (Type::amp);
    auto& box = *amp.section.getSustainBox();
    State s = amp.section.getState();
    s.sustainEnabled = false;
    // Routes 1 and 2 get sources that drum mode does not offer. Route 0 keeps its default source
    // 5, to show that the remaining routes are left as they are.
    s.matrix.sources[1] = 2; // LFO 1 -> Volume
    s.matrix.destinations[1] = 1;
    s.matrix.sources[2] = 9; // Key 1 -> Volume
    s.matrix.destinations[2] = 1;
    amp.section.setState (s);
    // In this box id 1 means sustain on and id 2 means sustain off.
    EXPECT_EQ (box.getSelectedId(), 2);

    amp.section.setModeRestricted (true);
    // Id 0 means no selection in a JUCE combo box, which then shows its placeholder text.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Disabled");
    EXPECT_FALSE (box.isEnabled());
    EXPECT_FALSE (amp.section.getSustainLabel()->isEnabled());
    const auto restricted = amp.section.getState();
    // The box shows no choice now, so the stored setting has to come from the section and not from
    // the selected id.
    EXPECT_FALSE (restricted.sustainEnabled);
    // Both removed routes fall back to source 1, and this silent change is not counted as an edit.
    EXPECT_EQ (restricted.matrix.sources[1], 1); // the LFO and keytrack routes left the menu
    EXPECT_EQ (restricted.matrix.sources[2], 1);
    EXPECT_EQ (restricted.matrix.sources[0], 5);
    EXPECT_EQ (amp.valueChanges, 0);

    // Mixed is shown only outside drum mode, and the stored choice stands until the user picks.
    amp.section.setSustainMixed (true);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Disabled");
    amp.section.setModeRestricted (false);
    EXPECT_TRUE (box.isEnabled());
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Mixed");
    EXPECT_FALSE (amp.section.getState().sustainEnabled);
    // The synchronous notification runs the box's handler before the next line, so the state can
    // be checked at once, without the message loop.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (amp.section.getState().sustainEnabled);
    EXPECT_EQ (amp.valueChanges, 1);
    amp.section.setSustainMixed (false);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_TRUE (box.getTextWhenNothingSelected().isEmpty());

    SectionFixture pitch (Type::pitch);
    auto& control = *pitch.section.getPitchTrackControl();
    State p = pitch.section.getState();
    p.values[3] = 150;
    pitch.section.setState (p);
    pitch.section.setModeRestricted (true);
    // Flag 3 belongs to pitch tracking. It is set while the control is locked, so the lock has to
    // hide the mixed look without losing the flag.
    pitch.section.setMixedValueState ({ false, false, false, true, false }, {});
    EXPECT_FALSE (control.isEnabled());
    EXPECT_TRUE (control.isLocked());
    EXPECT_FALSE (control.isMixed());
    // The locked control displays normal tracking, but the state still returns the stored 150,
    // which comes back when the mode ends.
    EXPECT_EQ (control.getValueText(), "Normal");
    EXPECT_EQ (pitch.section.getState().values[3], 150.0);
    pitch.section.setModeRestricted (false);
    EXPECT_TRUE (control.isEnabled());
    EXPECT_FALSE (control.isLocked());
    EXPECT_TRUE (control.isMixed()); // kept while hidden
    EXPECT_EQ (control.getValueText(), "150");

    // Inactive sections disable the same widgets without locking them.
    pitch.section.setActive (false);
    EXPECT_FALSE (control.isEnabled());
    EXPECT_FALSE (control.isLocked());
    EXPECT_EQ (pitch.valueChanges, 0);
}

TEST (EditorSection, StateRoundTripsAndSetStateIsSilent)
{
    SectionFixture f (Type::filter);
    State s;
    // Each value lies inside its range, so it must return unchanged apart from the small error
    // that snapping may add. Slope 24 goes with type 1 because type 2 would be replaced.
    s.values = { 1500, 5.25, -40, 24, 1 };
    s.envelope.attack = 1.5f;
    s.envelope.sustain1 = 0.25f;
    s.envelope.decay2 = 2.0f;
    s.envelope.sustain2 = 0.5f;
    s.matrix.sources[0] = 3;
    s.matrix.destinations[0] = 1;
    s.matrix.depths[0] = 0.75f;
    s.slotIndex = 1;
    f.section.setState (s);
    auto got = f.section.getState();
    for (size_t i = 0; i < s.values.size(); ++i)
        EXPECT_NEAR (got.values[i], s.values[i], 1e-9) << i; // the knobs snap to their steps
    EXPECT_EQ (got.envelope, s.envelope);
    EXPECT_EQ (got.matrix, s.matrix);
    EXPECT_EQ (got.slotIndex, 1);

    // Values beyond the ranges are limited; envelope shapes as the editor limits them.
    s.values = { 1e6, -3, 500, 7, 9 };
    s.envelope.attack = 500.0f;
    s.envelope.decay2 = 0.0f;
    s.slotIndex = -4;
    f.section.setState (s);
    got = f.section.getState();
    EXPECT_EQ (got.values, (std::array<double, 5>{ 20000, 0, 100, 12, 0 }));
    EXPECT_EQ (got.envelope.attack, 100.0f);
    // With a second decay of 0 the second sustain takes the level of the first, although 0.5 and
    // 0.25 were set above.
    EXPECT_EQ (got.envelope.sustain2, got.envelope.sustain1);
    EXPECT_EQ (got.slotIndex, 0);

    pumpMessages();
    EXPECT_EQ (f.valueChanges, 0);
    EXPECT_EQ (f.envelopeChanges, 0);
}

TEST (EditorSection, ScaleLabelsMixedFlagsAndBypassedLook)
{
    SectionFixture f (Type::filter);
    // Scale 3 is beyond the limit, so the widgets checked below must all report 2.
    f.section.setUiScale (3.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (f.section.getKnob (i)->getUiScale(), 2.0f);
    EXPECT_EQ (f.section.getFilterTypeToggle()->getUiScale(), 2.0f);
    EXPECT_EQ (f.section.getFilterSlopeToggle()->getUiScale(), 2.0f);
    EXPECT_EQ (f.section.getSlotToggles()->getUiScale(), 2.0f);
    EXPECT_EQ (f.section.getSlotToggles()->getButton (1).getUiScale(), 2.0f);
    EXPECT_EQ (f.section.getEnvelopePanel()->getUiScale(), 2.0f);

    SectionFixture pitch (Type::pitch);
    pitch.section.setUiScale (1.5f);
    EXPECT_EQ (pitch.section.getPitchTrackControl()->getUiScale(), 1.5f);
    // The label's font follows the scale too: 14 * 1.5 = 21.
    EXPECT_FLOAT_EQ (pitch.section.getPitchTrackLabel()->getFont().getHeight(), 21.0f);

    // The corner caption is trimmed and repaints only when it changes.
    auto& panel = *f.section.getEnvelopePanel();
    auto& repaints = RepaintCounter::install (panel);
    f.section.setEnvelopeCornerLabel ("  SVF ");
    EXPECT_EQ (panel.getCornerLabel(), "SVF");
    const auto afterFirst = repaints.count;
    // One change may cause more than one repaint, so only a lower bound is checked here; the exact
    // comparison follows for the call that changes nothing.
    EXPECT_GE (afterFirst, 1);
    f.section.setEnvelopeCornerLabel ("SVF");
    EXPECT_EQ (repaints.count, afterFirst);

    // The first list has one flag for each slot of values. In the second, flag 1 marks the depth
    // control at index 1.
    f.section.setMixedValueState ({ true, false, true, false, false }, { false, true, false, false, false, false });
    EXPECT_TRUE (f.section.getKnob (0)->isMixedValue());
    EXPECT_FALSE (f.section.getKnob (1)->isMixedValue());
    EXPECT_TRUE (f.section.getMatrixPanel()->getEditor().getDepthControl (1).isMixed());
    // Clears the flags, so that the text checks below see ordinary values.
    f.section.setMixedValueState ({}, {});

    f.section.setFilterBypassedVisual (true);
    // Only the cutoff knob replaces its text with "Off". The resonance knob is dimmed but goes on
    // showing its value.
    EXPECT_EQ (f.section.getKnob (0)->getValueText(), "Off");
    EXPECT_TRUE (f.section.getKnob (1)->isInactive());
    EXPECT_EQ (f.section.getKnob (1)->getValueText(), "0.00 Q");
    // JUCE keeps a component's alpha in 8 bits, so 0.38 reads back as 97 / 255, about 0.3804. The
    // tolerance allows for that step.
    EXPECT_NEAR (panel.getEnvelopeEditor().getAlpha(), 0.38f, 0.005f);
    EXPECT_NEAR (f.section.getMatrixPanel()->getEditor().getAlpha(), 0.38f, 0.005f);
    EXPECT_FALSE (f.section.getFilterTypeToggle()->isLit());
    f.section.setFilterBypassedVisual (false);
    EXPECT_EQ (f.section.getKnob (0)->getValueText(), "20.0 kHz");
    EXPECT_FLOAT_EQ (panel.getEnvelopeEditor().getAlpha(), 1.0f);
    EXPECT_TRUE (f.section.getFilterTypeToggle()->isLit());

    // Other sections ignore the bypassed look.
    SectionFixture amp (Type::amp);
    amp.section.setFilterBypassedVisual (true);
    EXPECT_FALSE (amp.section.getKnob (0)->isInactive());
    EXPECT_FLOAT_EQ (amp.section.getEnvelopePanel()->getEnvelopeEditor().getAlpha(), 1.0f);
    // Neither counter can be negative, so a sum of 0 shows that both are 0.
    EXPECT_EQ (f.valueChanges + amp.valueChanges, 0);
}

TEST (EditorSection, VisualStateGreysTheDrumModeWidgets)
{
    SectionFixture amp (Type::amp);
    const auto text = juce::Colour (0xFFE0E0E0);
    amp.section.setVisualState (Theme::accentPitch, text);
    auto& box = *amp.section.getSustainBox();
    EXPECT_EQ (amp.section.getKnob (1)->getAccentColour(), Theme::accentPitch);
    // The box colours are the accent and text colours with fixed alpha bytes, compared exactly, so
    // a change to one of these bytes in the section must be made here too.
    EXPECT_EQ (box.findColour (juce::ComboBox::outlineColourId), Theme::accentPitch.withAlpha ((juce::uint8) 0x9E));
    EXPECT_EQ (box.findColour (juce::ComboBox::buttonColourId), Theme::accentPitch.withAlpha ((juce::uint8) 0x38));
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), text.withAlpha ((juce::uint8) 0xF0));
    EXPECT_EQ (amp.section.getSustainLabel()->findColour (juce::Label::textColourId), text.withAlpha ((juce::uint8) 0xC7));

    amp.section.setModeRestricted (true);
    // The mode is already restricted when the colours are set, so the sustain box must take the
    // disabled text colour as its base. The alpha bytes stay the same as in the normal look.
    amp.section.setVisualState (Theme::accentAmp, text);
    EXPECT_EQ (box.findColour (juce::ComboBox::outlineColourId), Theme::disabledText.withAlpha ((juce::uint8) 0x9E));
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId), Theme::disabledText.withAlpha ((juce::uint8) 0xF0));
    EXPECT_EQ (amp.section.getKnob (0)->getAccentColour(), Theme::accentAmp); // knobs keep the accent
    EXPECT_EQ (amp.section.getMatrixPanel()->getEditor().getAccentColour(), Theme::accentAmp);
    EXPECT_EQ (amp.valueChanges, 0);
}
} // namespace
} // namespace velmora::ui::test
