/*
 * Exercises the portamento page as a control: records go in through setState, edits come in
 * through buttons, knobs, typed text and the curve graph, and complete records come out through
 * onStateChanged. The fixture collects those reports, so most tests check both what was reported
 * and how often. The central rule is that setState shows a record without reporting it, while a
 * user's edit reports the whole new record once. Values are brought into range on the way in, so
 * the stored record can differ from the one passed.
 */
#include "tests/ui/soundeditor/PortamentoPanelFixture.h"
#include "tests/ui/support/Snapshot.h"

#include "ui/kit/Theme.h"
#include "ui/soundeditor/PortamentoValueText.h"

#include "tests/ui/support/SyntheticMouse.h"
#include "tests/ui/support/ValueBoxTyping.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::ui::test
{
namespace
{
using F = PortamentoPanelFixture;

TEST (PortamentoPanel, StartsFromTheDefaultRecordWithItsControlsAndIds)
{
    F f;
    EXPECT_EQ (f.panel.getComponentID(), "portamentoPanel");
    // The panel holds the canonical form of a record, so the defaults have to go through
    // canonicalise before they can be compared with it.
    EXPECT_EQ (f.panel.getState(), canonicalise (PortamentoControlState()));
    EXPECT_EQ (f.panel.getState().referenceMs, 0.1f);
    EXPECT_TRUE (f.reports.empty());

    EXPECT_TRUE (f.panel.getRetriggerButton().isSelected());
    EXPECT_TRUE (f.panel.getFixedButton().isSelected());
    // Last is the default and has the value 1, although First stands above it on the page.
    EXPECT_TRUE (f.panel.getVelocityLastButton().isSelected());
    EXPECT_TRUE (f.panel.getReferenceAutoButton().isSelected());
    EXPECT_EQ (f.panel.getReferenceAutoButton().getLabel(), "Start");
    EXPECT_EQ (f.panel.getTimeKnob().getValueText(), "Off");
    EXPECT_EQ (f.panel.getLimitKnob().getValueText(), "All");
    EXPECT_EQ (f.panel.getCurveKnob().getValueText(), "Linear");
    EXPECT_EQ (f.panel.getReferenceBox().getValueText(), "0.1 ms");
    // The arrow is not ASCII, so its UTF-8 bytes have to be wrapped for juce::String to decode
    // them.
    EXPECT_EQ (f.panel.getVelocityTimeKnob().getLabel(), juce::String (juce::CharPointer_UTF8 ("Vel \xe2\x86\x92 Time")));

    // The ids the main view and the look-and-feel find the controls by.
    const char* ids[] = { "portamentoTypeSection", "portamentoModeSection", "portamentoLimitSection",
                          "portamentoCurveSection", "portamentoRetrigger", "portamentoRepitch",
                          "portamentoVelocityLatest", "portamentoVelocityFirst", "portamentoVelocityNote",
                          "portamentoReferenceAuto", "portamentoReferenceManual", "portamentoReferenceMs",
                          "portamentoFixed", "portamentoScaled", "portamentoTime", "portamentoVelocityTime",
                          "portamentoLimit", "portamentoCurve", "portamentoCurveGraph", "portamentoTypeGraph",
                          "portamentoModeGraph", "portamentoLimitGraph" };
    // Searches depth first and returns the first match, or null when no component has the id. The
    // lambda calls itself, which is why it is held in a std::function with its type written out
    // and captured by reference.
    const std::function<juce::Component*(juce::Component&, const juce::String&)> find =
        [&] (juce::Component& c, const juce::String& id) -> juce::Component*
    {
        if (c.getComponentID() == id)
            return &c;
        for (auto* child : c.getChildren())
            if (auto* found = find (*child, id))
                return found;
        return nullptr;
    };
    for (const auto* id : ids)
        EXPECT_NE (find (f.panel, id), nullptr) << id;
    // The reference controls live inside the type illustration, so they move and hide with it.
    EXPECT_EQ (f.panel.getReferenceBox().getParentComponent(), &f.panel.getTypeGraph());
    EXPECT_EQ (f.panel.getReferenceBox().getName(), "Reference Point milliseconds");
}

TEST (PortamentoPanel, SetStateClampsShowsAndNeverReports)
{
    // Each case changes one field of a default record and inspects the panel afterwards. Both
    // steps are plain function pointers, so the lambdas in the table cannot capture anything.
    struct Case
    {
        const char* name;
        void (*edit) (PortamentoControlState&);
        void (*check) (F&);
    };
    const Case cases[] = {
        { "type 0", [] (auto& s) { s.type = 0; }, [] (F& f) { EXPECT_TRUE (f.panel.getRetriggerButton().isSelected()); } },
        { "type -5", [] (auto& s) { s.type = -5; }, [] (F& f) { EXPECT_EQ (f.panel.getState().type, 1); } },
        { "type 7", [] (auto& s) { s.type = 7; },
          [] (F& f)
          {
              EXPECT_TRUE (f.panel.getRepitchButton().isSelected());
              EXPECT_FALSE (f.panel.getRetriggerButton().isSelected());
          } },
        { "mode 7", [] (auto& s) { s.mode = 7; }, [] (F& f) { EXPECT_TRUE (f.panel.getScaledButton().isSelected()); } },
        { "time 0.5", [] (auto& s) { s.timeMs = 0.5f; },
          [] (F& f)
          {
              // The time knob's positions are 0 for Off, 1 for Mono and n for n - 1 ms. Mono is
              // stored as 0.001 ms, and a time of 0.5, too short for the 1 ms position, becomes
              // Mono.
              EXPECT_EQ (f.panel.getState().timeMs, 0.001f);
              EXPECT_EQ (f.panel.getTimeKnob().getValue(), 1.0);
              EXPECT_EQ (f.panel.getTimeKnob().getValueText(), "Mono");
          } },
        { "time 0.00005", [] (auto& s) { s.timeMs = 0.00005f; },
          [] (F& f)
          {
              // A time this close to zero shows as Off but stays in the record as it was given; it
              // is not rewritten to 0.
              EXPECT_EQ (f.panel.getState().timeMs, 0.00005f);
              EXPECT_EQ (f.panel.getTimeKnob().getValueText(), "Off");
          } },
        { "time 900", [] (auto& s) { s.timeMs = 900.0f; },
          [] (F& f)
          {
              // The longest time, 500 ms, sits at position 501 because Off and Mono take the first
              // two.
              EXPECT_EQ (f.panel.getState().timeMs, 500.0f);
              EXPECT_EQ (f.panel.getTimeKnob().getValue(), 501.0);
          } },
        { "time -3", [] (auto& s) { s.timeMs = -3.0f; }, [] (F& f) { EXPECT_EQ (f.panel.getState().timeMs, 0.0f); } },
        { "time 100", [] (auto& s) { s.timeMs = 100.0f; },
          [] (F& f) { EXPECT_EQ (f.panel.getTimeKnob().getValueText(), "100 ms"); } },
        { "limit 60", [] (auto& s) { s.limit = 60; },
          [] (F& f)
          {
              // Position 24 means All and is stored as 127, so 23 semitones is the largest real
              // limit. That is why a limit of 24 in the next case is stored as 127 too.
              EXPECT_EQ (f.panel.getState().limit, 127);
              EXPECT_EQ (f.panel.getLimitKnob().getValue(), 24.0);
          } },
        { "limit 24", [] (auto& s) { s.limit = 24; }, [] (F& f) { EXPECT_EQ (f.panel.getState().limit, 127); } },
        { "limit 0", [] (auto& s) { s.limit = 0; },
          [] (F& f)
          {
              EXPECT_EQ (f.panel.getState().limit, 1);
              EXPECT_EQ (f.panel.getLimitKnob().getValueText(), "1 st");
          } },
        { "reference 0", [] (auto& s) { s.referenceMs = 0.0f; },
          [] (F& f) { EXPECT_EQ (f.panel.getState().referenceMs, 0.1f); } },
        { "reference 3.14159", [] (auto& s) { s.referenceMs = 3.14159f; },
          [] (F& f)
          {
              // Small reference times are rounded to a tenth, so 3.14159 becomes 3.1, while 12.5
              // below is rounded to a whole 13.
              EXPECT_EQ (f.panel.getState().referenceMs, 3.1f);
              // The box works on a logarithmic scale from 0.1 ms at position 0 to 5000 ms at
              // position 1. For 3.1 ms that is ln (3.1 / 0.1) / ln (5000 / 0.1), about 0.317.
              EXPECT_NEAR (f.panel.getReferenceBox().getValue(), std::log (31.0) / std::log (50000.0), 1e-6);
              EXPECT_EQ (f.panel.getReferenceBox().getValueText(), "3.1 ms");
          } },
        { "reference 12.5", [] (auto& s) { s.referenceMs = 12.5f; },
          [] (F& f)
          {
              EXPECT_EQ (f.panel.getState().referenceMs, 13.0f);
              EXPECT_EQ (f.panel.getReferenceBox().getValueText(), "13 ms");
          } },
        { "reference 9999", [] (auto& s) { s.referenceMs = 9999.0f; },
          [] (F& f) { EXPECT_EQ (f.panel.getReferenceBox().getValue(), 1.0f); } },
        { "velocity 9", [] (auto& s) { s.velocityMode = 9; },
          [] (F& f)
          {
              EXPECT_EQ (f.panel.getState().velocityMode, 3);
              EXPECT_TRUE (f.panel.getVelocityNoteButton().isSelected());
              EXPECT_FALSE (f.panel.getVelocityLastButton().isSelected());
          } },
        { "curve 250", [] (auto& s) { s.curve = 250.0f; },
          [] (F& f)
          {
              // The limited value has to reach the record, the graph and the knob alike, or the
              // two curve controls would show different curves.
              EXPECT_EQ (f.panel.getState().curve, 100.0f);
              EXPECT_EQ (f.panel.getCurveEditor().curve, 100.0f);
              EXPECT_EQ (f.panel.getCurveKnob().getValue(), 100.0);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new panel for each case, so neither a selection nor a report carries over from the one
        // before.
        F f;
        PortamentoControlState s;
        c.edit (s);
        f.panel.setState (s);
        c.check (f);
        EXPECT_TRUE (f.reports.empty());
        // The illustrations draw the stored record.
        EXPECT_EQ (f.panel.getModeGraph().state, f.panel.getState());
    }
}

// A click on a button that is already selected still reports, unlike a knob's double-click that
// changes nothing.
TEST (PortamentoPanel, ButtonsReportEveryClickAlsoOnTheSelectedOne)
{
    F f;
    f.click (f.panel.getFixedButton());
    f.click (f.panel.getFixedButton());
    ASSERT_EQ (f.reports.size(), 2u);
    EXPECT_EQ (f.reports[0], f.reports[1]);
    EXPECT_EQ (f.reports[1].mode, 1);

    // Pairs a button's getter with the record field it sets, both as member pointers, so one loop
    // can click any button and read back its own field.
    struct Case
    {
        SfzHeaderCommandButton& (PortamentoPanel::*button)();
        int PortamentoControlState::*field;
        int value;
    };
    const Case cases[] = { { &PortamentoPanel::getScaledButton, &PortamentoControlState::mode, 2 },
                           { &PortamentoPanel::getRepitchButton, &PortamentoControlState::type, 2 },
                           { &PortamentoPanel::getRetriggerButton, &PortamentoControlState::type, 1 },
                           { &PortamentoPanel::getVelocityLastButton, &PortamentoControlState::velocityMode, 1 },
                           { &PortamentoPanel::getVelocityFirstButton, &PortamentoControlState::velocityMode, 2 },
                           { &PortamentoPanel::getVelocityNoteButton, &PortamentoControlState::velocityMode, 3 } };
    // All clicks go to one panel, so the order of the table matters: Re-Pitch comes first so that
    // the Re-Trigger click is a real change. Last is already selected when clicked and reports all
    // the same.
    for (const auto& c : cases)
    {
        auto& button = (f.panel.*c.button)();
        f.click (button);
        EXPECT_EQ (f.reports.back().*c.field, c.value) << button.getLabel();
        EXPECT_TRUE (button.isSelected()) << button.getLabel();
        EXPECT_EQ (f.reports.back(), f.panel.getState());
    }
    // Two clicks on Fixed and one for each of the six cases.
    EXPECT_EQ (f.reports.size(), 8u);
}

TEST (PortamentoPanel, ReferenceControlsFollowTypeManualAndActivity)
{
    F f;
    auto& box = f.panel.getReferenceBox();
    auto& autoButton = f.panel.getReferenceAutoButton();
    EXPECT_FALSE (box.isEnabled());
    // JUCE keeps a component's opacity in 8 bits, in steps of about 0.004, so an exact comparison
    // could fail.
    EXPECT_NEAR (box.getAlpha(), PortamentoPanel::inactiveReferenceAlpha, 0.005f);

    f.click (f.panel.getReferenceManualButton());
    ASSERT_EQ (f.reports.size(), 1u);
    EXPECT_TRUE (f.reports.back().referenceManual);
    EXPECT_TRUE (box.isEnabled());
    EXPECT_FLOAT_EQ (box.getAlpha(), 1.0f);

    EXPECT_EQ (autoButton.getLabel(), "Start");
    EXPECT_EQ (autoButton.getTooltip(), "Re-Trigger Start: restart from the normal sample start.");
    // The automatic button is renamed with the type, even while Manual is the one selected.
    f.click (f.panel.getRepitchButton());
    EXPECT_EQ (autoButton.getLabel(), "Auto");
    EXPECT_EQ (autoButton.getTooltip(), "Re-Pitch: continue from the current sample time.");
    EXPECT_EQ (f.panel.getReferenceManualButton().getTooltip(),
               "Re-Pitch: start each incoming voice at the selected sample time.");
    EXPECT_TRUE (f.panel.getState().referenceManual); // kept across the type switch

    // Typed milliseconds and the box's double-click (0.1 ms).
    typeIntoValueBox (box, "7.77");
    // 7.77 is rounded to a tenth before it is reported, so the report, the record and the shown
    // text agree.
    EXPECT_EQ (f.reports.back().referenceMs, 7.8f);
    EXPECT_EQ (box.getValueText(), "7.8 ms");
    const auto before = f.reports.size();
    typeIntoValueBox (box, "later"); // no number: nothing changes
    EXPECT_EQ (f.reports.size(), before);
    EXPECT_EQ (f.panel.getState().referenceMs, 7.8f);
    SyntheticMouse().doubleClick (box, { 10, 10 });
    EXPECT_EQ (f.reports.back().referenceMs, 0.1f);
    EXPECT_EQ (box.getValueText(), "0.1 ms");
    closeValueBoxEntry();

    // Inactive: the box is off even in Manual, all four reference controls at the low opacity.
    f.panel.setContentActive (false);
    EXPECT_FALSE (box.isEnabled());
    EXPECT_FALSE (autoButton.isEnabled());
    // The controls have different types, so the list names juce::Component* explicitly; the
    // element type could not be deduced.
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &box, &autoButton,
                                                                       &f.panel.getReferenceManualButton(),
                                                                       &f.panel.getReferenceLabel() })
        EXPECT_NEAR (c->getAlpha(), PortamentoPanel::inactiveReferenceAlpha, 0.005f);
}

TEST (PortamentoPanel, KnobEditsSetTheirFields)
{
    F f;
    // The knob is turned by position, not by milliseconds: 1 gives Mono, 2 gives 1 ms and 251
    // gives 250 ms.
    F::turn (f.panel.getTimeKnob(), 1);
    EXPECT_EQ (f.reports.back().timeMs, 0.001f);
    F::turn (f.panel.getTimeKnob(), 2);
    EXPECT_EQ (f.reports.back().timeMs, 1.0f);
    F::turn (f.panel.getTimeKnob(), 251);
    EXPECT_EQ (f.reports.back().timeMs, 250.0f);
    F::turn (f.panel.getLimitKnob(), 23);
    EXPECT_EQ (f.reports.back().limit, 23);
    // One step past 23 leaves the semitones and selects All.
    F::turn (f.panel.getLimitKnob(), 24);
    EXPECT_EQ (f.reports.back().limit, 127);
    F::turn (f.panel.getVelocityTimeKnob(), -40.5);
    EXPECT_FLOAT_EQ (f.reports.back().velocityTimePercent, -40.5f);
    // One report for each turn so far, none doubled by the knob being updated from the new record.
    EXPECT_EQ (f.reports.size(), 6u);
    EXPECT_EQ (f.panel.getLimitGraph().state.limit, 127); // the illustrations follow each edit

    // Typed text: words and numbers, and text without a number changes nothing.
    auto& time = f.panel.getTimeKnob();
    // The words shown on the knob can be typed too, in lower case. A typed 2.5 ms is stored as 3.
    time.applyTypedText ("mono", {});
    EXPECT_EQ (f.reports.back().timeMs, 0.001f);
    time.applyTypedText ("2.5 ms", {});
    EXPECT_EQ (f.reports.back().timeMs, 3.0f);
    // The count is taken before three texts without a number, one for each kind of knob, so a
    // single report from any of them fails the check.
    const auto before = f.reports.size();
    time.applyTypedText ("whenever", {});
    f.panel.getLimitKnob().applyTypedText ("lots", {});
    f.panel.getCurveKnob().applyTypedText ("bendy", {});
    EXPECT_EQ (f.reports.size(), before);
    EXPECT_EQ (f.panel.getState().timeMs, 3.0f);
    // A number outside the range is limited rather than refused: 30 becomes position 24, which is
    // All.
    f.panel.getLimitKnob().applyTypedText ("30", {}); // kept inside the range: All
    EXPECT_EQ (f.reports.back().limit, 127);
}

// Every field starts away from its reset value, so each first double-click has something to
// change. The limit knob's range begins at 1, so its reset ends there and not at 0.
TEST (PortamentoPanel, KnobDoubleClicksGoToZeroWithinTheirRange)
{
    F f;
    PortamentoControlState s;
    s.timeMs = 120.0f;
    s.curve = 30.0f;
    s.velocityTimePercent = 50.0f;
    s.limit = 12;
    f.panel.setState (s);

    F::doubleClick (f.panel.getTimeKnob());
    EXPECT_EQ (f.reports.back().timeMs, 0.0f);
    EXPECT_EQ (f.panel.getTimeKnob().getValueText(), "Off");
    F::doubleClick (f.panel.getCurveKnob());
    EXPECT_EQ (f.reports.back().curve, 0.0f);
    EXPECT_EQ (f.panel.getCurveEditor().curve, 0.0f);
    F::doubleClick (f.panel.getVelocityTimeKnob());
    EXPECT_EQ (f.reports.back().velocityTimePercent, 0.0f);
    F::doubleClick (f.panel.getLimitKnob());
    EXPECT_EQ (f.reports.back().limit, 1);
    // Loading the record with setState added no report, so the four double-clicks account for all
    // of them.
    EXPECT_EQ (f.reports.size(), 4u);
    F::doubleClick (f.panel.getLimitKnob()); // already there: no report
    EXPECT_EQ (f.reports.size(), 4u);
}

TEST (PortamentoPanel, CurveKnobAndGraphFollowEachOtherWithOneReportPerGesture)
{
    F f;
    auto& editor = f.panel.getCurveEditor();
    F::turn (f.panel.getCurveKnob(), -50);
    EXPECT_EQ (editor.curve, -50.0f);
    ASSERT_EQ (f.reports.size(), 1u);

    // Press the graph's centre: linear again, the knob follows without a report of its own.
    SyntheticMouse mouse;
    // The middle of the plot lies on the diagonal, where the curve is 0. The plot starts 24 from
    // the top and leaves more room below than above, so its middle is not the middle of the
    // editor; sideways the two agree.
    const auto centre = juce::Point<float> ((float) editor.getWidth() / 2.0f,
                                            24.0f + PortamentoCurveEditor::plotFor (editor.getWidth(), editor.getHeight(), 1.0f).height / 2.0f);
    mouse.press (editor, centre);
    mouse.release (centre);
    // One report from the knob and one from the press. Moving the knob to match the graph adds
    // none, and neither does the release.
    EXPECT_EQ (f.reports.size(), 2u);
    EXPECT_NEAR (f.reports.back().curve, 0.0f, 0.5f);
    EXPECT_NEAR (f.panel.getCurveKnob().getValue(), 0.0, 0.5);
}

TEST (PortamentoPanel, InactiveReportsNothingAndReentrantSetStateReportsOnce)
{
    {
        F f;
        f.panel.setContentActive (false);
        f.click (f.panel.getScaledButton()); // disabled: no click at all
        // The fixture sets the knob's value directly instead of through the mouse, so this covers
        // value changes that no mouse handling could hold back.
        F::turn (f.panel.getTimeKnob(), 50);
        F::doubleClick (f.panel.getLimitKnob());
        SyntheticMouse().doubleClick (f.panel.getCurveEditor(), { 60, 60 });
        EXPECT_TRUE (f.reports.empty());
        EXPECT_EQ (f.panel.getState().mode, 1);
        f.panel.setContentActive (true);
        f.click (f.panel.getScaledButton());
        // Exactly one report also shows that the edits made while inactive were not kept back and
        // delivered later.
        EXPECT_EQ (f.reports.size(), 1u);
    }
    {
        // The main view pushes every reported record straight back.
        F f;
        int calls = 0;
        // Replaces the fixture's recording callback, so reports are counted here instead. Calling
        // setState from inside a report is only workable because setState does not report;
        // otherwise the two would call each other without end.
        f.panel.onStateChanged = [&] (const PortamentoControlState& s)
        {
            ++calls;
            f.panel.setState (s);
        };
        f.click (f.panel.getRepitchButton());
        F::turn (f.panel.getTimeKnob(), 80);
        EXPECT_EQ (calls, 2);
        EXPECT_EQ (f.panel.getState().type, 2);
        // Position 80 is 79 ms, and it survives being pushed back into the panel in the middle of
        // the edit.
        EXPECT_EQ (f.panel.getState().timeMs, 79.0f);
    }
}
TEST (PortamentoPanel, ShowsItsTooltipsAsTheUserReadsThem)
{
    F f;
    // Linear is also the word the curve knob shows at 0, so a new wording has to be changed in
    // both places.
    expectTooltipsShown (f.panel, { "Drag the curve. Double-click to reset to Linear." });
}

} // namespace
} // namespace velmora::ui::test
