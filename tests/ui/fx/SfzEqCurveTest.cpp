/*
 * Drives the EQ curve with synthetic mouse, wheel and key events and checks the stored band
 * values, the reports, the popup and the painted pixels. Mouse positions come from the curve's own
 * plot mapping and are worked out again after each change, because the nodes move with the values.
 * Gestures change the values and report them, while setParameterValues changes them silently and
 * refreshes an open popup. A popup dismissed by key is hidden at once but destroyed later by a
 * queued message, so such tests have to pump messages before checking that it is gone.
 */
#include "ui/fx/SfzEqCurveComponent.h"

#include "fx/FxSlotDefaults.h"
#include "ui/kit/Theme.h"
#include "ui/widgets/ValueEditDialog.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::ui::test
{
namespace
{
using L = fx::EqParameterLayout;

/** A 601 x 201 curve in a window-like parent, its reports recorded. */
struct CurveFixture
{
    // The popup becomes a child of this outermost component, so its bounds are in window
    // coordinates and not in those of the curve.
    juce::Component window;
    SfzEqCurveComponent curve;
    std::vector<SfzEqCurveComponent::Values> reports;
    // Stays empty unless a test sets onContextMenuRequested itself.
    std::vector<juce::Point<int>> menus;
    SyntheticMouse mouse;

    CurveFixture()
    {
        window.setSize (700, 300);
        // 201 px high leaves 200 steps for the 48 dB range, so 50 px are 12 dB. The offset of 40
        // keeps curve and window coordinates distinct.
        curve.setBounds (40, 40, 601, 201);
        window.addAndMakeVisible (curve);
        curve.setAccentColour (brevont::ui::Theme::accentSendFx);
        curve.onParametersChanged = [this] (const auto& v) { reports.push_back (v); };
    }

    // Closes a dialog left open by a test that stopped early, then runs queued calls while the
    // curve is still alive.
    ~CurveFixture()
    {
        if (auto* dialog = ValueEditDialog::getCurrent())
            dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessages();
    }

    // Read from the current values on each call and given in curve coordinates. A stored result
    // goes stale once the band moves.
    juce::Point<float> nodeOf (int band) const { return curve.getPlot().nodeOf (L::readBand (curve.getParameterValues(), band)); }
};

TEST (SfzEqCurve, DragsPinToTheEdgesAndShowTheReadout)
{
    CurveFixture f;
    const struct
    {
        juce::Point<float> to;
        float hz, db;
    } cases[]{ { { 2000.0f, -500.0f }, 20000.0f, 24.0f }, { { -300.0f, 900.0f }, 20.0f, -24.0f } };
    // The second round grabs the node in the corner where the first one left it, so a node on the
    // very edge must still be reachable.
    for (const auto& c : cases)
    {
        f.mouse.press (f.curve, f.nodeOf (3));
        f.mouse.drag (c.to);
        // Compared exactly: a drag past the edge has to land on the limit itself, not on a value
        // that rounding puts beside it.
        EXPECT_EQ (f.curve.getParameterValues()[(size_t) L::frequencyIndex (3)], c.hz);
        EXPECT_EQ (f.curve.getParameterValues()[(size_t) L::gainIndex (3)], c.db);
        EXPECT_TRUE (f.curve.isReadoutVisible());
        f.mouse.release (c.to);
        EXPECT_FALSE (f.curve.isReadoutVisible());
    }
    // One report for each press, drag and release.
    EXPECT_EQ (f.reports.size(), 2u);
    EXPECT_EQ (f.curve.getSelectedBand(), 3);

    // The top-right corner: the read-out stays 2 px inside.
    f.mouse.press (f.curve, f.nodeOf (3));
    f.mouse.drag ({ 600.0f, 0.0f });
    EXPECT_EQ (f.curve.getReadoutText(), "20.0kHz  +24.0dB  Q 0.63");
    const auto readout = f.curve.getReadoutBounds();
    // 601 - 2 = 599. At this corner the read-out has to be held back both on the right and at the
    // top.
    EXPECT_FLOAT_EQ (readout.getRight(), 601.0f - 2.0f);
    EXPECT_FLOAT_EQ (readout.getY(), 2.0f);
    snapshot (f.curve, "readout");
    f.mouse.release ({ 600.0f, 0.0f });

    // A band that is off still drags and stays off.
    auto values = f.curve.getParameterValues();
    values[(size_t) L::onIndex (0)] = 0.0f;
    f.curve.setParameterValues (values);
    f.mouse.press (f.curve, f.nodeOf (0));
    f.mouse.drag (f.nodeOf (0) + juce::Point<float> (30.0f, -30.0f));
    f.mouse.release ({});
    EXPECT_EQ (f.curve.getParameterValues()[(size_t) L::onIndex (0)], 0.0f);
    EXPECT_GT (f.curve.getParameterValues()[(size_t) L::gainIndex (0)], 0.0f);
}

TEST (SfzEqCurve, OutputDragWheelAndDoubleClick)
{
    CurveFixture f;
    const auto box = f.curve.getPlot().outBox (1.0f);
    f.mouse.press (f.curve, box.getCentre());
    f.mouse.drag (box.getCentre() + juce::Point<float> (0.0f, -50.0f));
    // 50 of 200 px is a quarter of the height, and 48 / 4 = 12 dB above the initial 0. The
    // read-out belongs to band drags and stays hidden here.
    EXPECT_NEAR (f.curve.getParameterValues()[L::outputIndex], 12.0f, 1e-4f) << "a plot height is 48 dB";
    EXPECT_FALSE (f.curve.isReadoutVisible());
    f.mouse.release ({});

    auto values = f.curve.getParameterValues();
    // 10 is the upper limit of Q, so a notch up has to leave it there.
    values[(size_t) L::qIndex (2)] = 10.0f;
    f.curve.setParameterValues (values);
    f.reports.clear();
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = 1.0f;
    f.curve.mouseWheelMove (f.mouse.event (f.curve, f.nodeOf (2)), wheel);
    EXPECT_EQ (f.curve.getParameterValues()[(size_t) L::qIndex (2)], 10.0f);
    wheel.deltaY = -1.0f;
    f.curve.mouseWheelMove (f.mouse.event (f.curve, f.nodeOf (2)), wheel);
    // One notch divides by 1.35: 10 / 1.35 is about 7.41.
    EXPECT_NEAR (f.curve.getParameterValues()[(size_t) L::qIndex (2)], 10.0f / 1.35f, 1e-4f);
    const auto before = f.curve.getParameterValues();
    f.curve.mouseWheelMove (f.mouse.event (f.curve, { 300.0f, 20.0f }), wheel);
    EXPECT_EQ (f.curve.getParameterValues(), before) << "empty space";
    // The notch up at the limit reports even though Q did not change, and the notch down is the
    // second report. The one over empty space adds none.
    EXPECT_EQ (f.reports.size(), 2u);

    // A band that is off: a double-click turns it on at its defaults.
    values = f.curve.getParameterValues();
    values[(size_t) L::onIndex (4)] = 0.0f;
    values[(size_t) L::gainIndex (4)] = 9.0f;
    values[(size_t) L::qIndex (4)] = 3.0f;
    // Gain and Q are moved off their defaults, so the reset below is visible in every field
    // checked.
    f.curve.setParameterValues (values);
    f.curve.mouseDoubleClick (f.mouse.event (f.curve, f.nodeOf (4)));
    const auto& reset = f.curve.getParameterValues();
    EXPECT_EQ (reset[(size_t) L::onIndex (4)], 1.0f);
    EXPECT_EQ (reset[(size_t) L::frequencyIndex (4)], 3500.0f);
    EXPECT_EQ (reset[(size_t) L::gainIndex (4)], 0.0f);
    EXPECT_EQ (reset[(size_t) L::qIndex (4)], 0.63f);

    // Disabled: no gesture takes effect, the double-click reset included.
    values[(size_t) L::gainIndex (4)] = 9.0f;
    // The local copy still has band 4 off. With the gain at 9 dB, a reset that got through would
    // show up as 0 dB.
    f.curve.setParameterValues (values);
    f.reports.clear();
    f.curve.setEnabled (false);
    f.curve.mouseDoubleClick (f.mouse.event (f.curve, f.nodeOf (4)));
    f.mouse.press (f.curve, f.nodeOf (4));
    f.mouse.drag ({ 10.0f, 10.0f });
    f.mouse.release ({});
    f.curve.mouseWheelMove (f.mouse.event (f.curve, f.nodeOf (4)), wheel);
    EXPECT_TRUE (f.reports.empty());
    EXPECT_EQ (f.curve.getParameterValues()[(size_t) L::gainIndex (4)], 9.0f);
}

TEST (SfzEqCurve, RightClicksOpenThePopupOrAskForTheMenu)
{
    CurveFixture f;
    f.curve.onContextMenuRequested = [&f] (juce::Point<int> p) { f.menus.push_back (p); };

    f.mouse.click (f.curve, f.nodeOf (1), SyntheticMouse::right);
    auto* popup = f.curve.getParameterEditor();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), &f.window) << "in the outermost component";
    EXPECT_EQ (popup->getBand(), 1);
    EXPECT_EQ (popup->getWidth(), 308);
    EXPECT_EQ (popup->getHeight(), 63);
    EXPECT_EQ (popup->getControl (0).getName(), "Freq");
    EXPECT_EQ (popup->getControl (0).getValueText(), "200Hz");
    EXPECT_EQ (f.curve.getSelectedBand(), 1);

    // A popup edit writes the band back whole: a stored on of 0.7 becomes exactly 1.
    auto values = f.curve.getParameterValues();
    values[(size_t) L::onIndex (1)] = 0.7f;
    // Done while the popup is open, so that its next edit starts from the stored 0.7.
    f.curve.setParameterValues (values);
    // The control works on a position and not in hertz, so the frequency is converted first.
    // Calling the callback directly stands for a user edit.
    popup->getControl (0).onValueChange (eqcurve::positionFromValue (eqcurve::BoxKind::frequency, 1250.0f));
    ASSERT_EQ (f.reports.size(), 1u);
    EXPECT_EQ (f.reports.back()[(size_t) L::onIndex (1)], 1.0f);
    EXPECT_EQ (f.reports.back()[(size_t) L::frequencyIndex (1)], 1250.0f);
    EXPECT_EQ (popup->getControl (0).getValueText(), "1.25kHz");

    // setParameterValues refreshes the open popup without a report.
    values = f.curve.getParameterValues();
    values[(size_t) L::gainIndex (1)] = -6.0f;
    f.curve.setParameterValues (values);
    // The same popup object is updated in place, so the earlier pointer may still be used here.
    EXPECT_EQ (popup->getControl (1).getValueText(), "-6.0dB");
    EXPECT_EQ (f.reports.size(), 1u);

    // Near the right edge of the window the popup keeps 2 px inside it.
    values[(size_t) L::frequencyIndex (5)] = 20000.0f;
    f.curve.setParameterValues (values);
    f.mouse.click (f.curve, f.nodeOf (5), SyntheticMouse::right);
    // A right-click on another node opens a new popup, so the pointer has to be fetched again.
    popup = f.curve.getParameterEditor();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getRight(), f.window.getWidth() - 2);
    // Node y in the curve, plus 40 for the curve's top in the window, plus a 16 px gap below the
    // node.
    EXPECT_EQ (popup->getY(), juce::roundToInt (f.nodeOf (5).y) + 40 + 16);

    // The OUT box opens the single output box.
    f.mouse.click (f.curve, f.curve.getPlot().outBox (1.0f).getCentre(), SyntheticMouse::right);
    popup = f.curve.getParameterEditor();
    ASSERT_NE (popup, nullptr);
    // -1 stands for the output, which is not a band.
    EXPECT_EQ (popup->getBand(), -1);
    EXPECT_EQ (popup->getControl (0).getName(), "Output");
    EXPECT_EQ (popup->getWidth(), 92 + 16);

    // Empty space: the popup goes and the owner's menu is asked for at the screen position.
    f.mouse.click (f.curve, { 300.0f, 150.0f }, SyntheticMouse::right);
    EXPECT_EQ (f.curve.getParameterEditor(), nullptr);
    ASSERT_EQ (f.menus.size(), 1u);
    // Converted to screen coordinates, so the owner can place its menu without knowing where the
    // curve is.
    EXPECT_EQ (f.menus[0], f.curve.localPointToGlobal (juce::Point<int> (300, 150)));

    // Hiding or disabling the curve closes the popup; so does a new scale.
    for (int way = 0; way < 3; ++way)
    {
        // Undoes the hiding or disabling of the round before, so the click can open a popup again.
        // The scale change comes last because nothing here restores it.
        f.curve.setVisible (true);
        f.curve.setEnabled (true);
        f.mouse.click (f.curve, f.nodeOf (2), SyntheticMouse::right);
        ASSERT_NE (f.curve.getParameterEditor(), nullptr);
        if (way == 0)
            f.curve.setVisible (false);
        else if (way == 1)
            f.curve.setEnabled (false);
        else
            f.curve.setUiScale (1.5f);
        // Gone at once, without a pump, unlike a popup dismissed by key.
        EXPECT_EQ (f.curve.getParameterEditor(), nullptr) << way;
    }
}

TEST (SfzEqCurve, PopupKeysDismissAndItDiesOnTheNextPass)
{
    CurveFixture f;
    f.mouse.click (f.curve, f.nodeOf (0), SyntheticMouse::right);
    auto* popup = f.curve.getParameterEditor();
    ASSERT_NE (popup, nullptr);

    // Escape with a modifier and ordinary letters return false, which leaves them for other key
    // handlers.
    EXPECT_FALSE (popup->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys (SyntheticMouse::command), 0)));
    EXPECT_FALSE (popup->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (popup->isVisible());
    EXPECT_TRUE (popup->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (popup->isVisible()) << "hidden at once";
    // The popup is still inside its own key handler when it is dismissed. Deleting it there would
    // destroy the object whose method is running, so deletion waits for the message loop.
    EXPECT_NE (f.curve.getParameterEditor(), nullptr);
    pumpMessages();
    EXPECT_EQ (f.curve.getParameterEditor(), nullptr) << "destroyed on the next pass";

    // Dismissed and then replaced before the pass: the late call leaves the new popup alone.
    f.mouse.click (f.curve, f.nodeOf (0), SyntheticMouse::right);
    // This queues the removal, and the next click puts a new popup in place before the queue runs.
    // The queued call has to recognise that its popup is no longer the current one, or it would
    // close the popup of band 1.
    f.curve.getParameterEditor()->dismiss();
    f.mouse.click (f.curve, f.nodeOf (1), SyntheticMouse::right);
    pumpMessages();
    ASSERT_NE (f.curve.getParameterEditor(), nullptr);
    EXPECT_EQ (f.curve.getParameterEditor()->getBand(), 1);
}

TEST (SfzEqCurve, PaintsTheCurveInTheAccentAndNodesWithTheirNumbers)
{
    CurveFixture f;
    auto values = fx::getDefaultParameterValues (fx::EffectType::eq);
    values[(size_t) L::frequencyIndex (3)] = 1000.0f;
    values[(size_t) L::gainIndex (3)] = 12.0f;
    values[(size_t) L::frequencyIndex (3)] = 1000.0f;
    values[(size_t) L::onIndex (5)] = 0.0f;
    f.curve.setParameterValues (values);
    const auto image = snapshot (f.curve, "peak");

    // The curve at 1 kHz, half-way between the node and the curve's top: 12 dB is 50 px above 0 dB.
    const auto plot = f.curve.getPlot();
    // The node is drawn over the curve, so the sample is taken 16 px to its right.
    const int x = juce::roundToInt (plot.xOf (1000.0f)) + 16; // beside the node
    // Turns the pixel back into a frequency on the log axis: x = 0 gives 20 Hz and x = w1 gives 20
    // x 1000 = 20000 Hz. The expected y then comes from the response at that frequency, not from
    // the 12 dB peak.
    const auto y = plot.yOf (eqcurve::responseDb (values, 20.0 * std::pow (1000.0, (x / plot.w1))));
    const auto pixel = juce::Colour (argbAt (image, x, juce::roundToInt (y)));
    EXPECT_TRUE (nearlyEqual (pixel, brevont::ui::Theme::accentSendFx, 24)) << hexArgb (pixel.getARGB());

    // The selection ring goes round the chosen node.
    f.mouse.press (f.curve, f.nodeOf (3));
    f.mouse.release (f.nodeOf (3));
    const auto selected = snapshot (f.curve, "selected");
    const auto node = f.nodeOf (3);
    // Samples 10 px above the node's centre, where the ring is drawn.
    const auto ring = juce::Colour (argbAt (selected, juce::roundToInt (node.x), juce::roundToInt (node.y - 10.0f)));
    EXPECT_TRUE (nearlyEqual (ring, brevont::ui::Theme::accentSendFx, 40)) << hexArgb (ring.getARGB());

    f.curve.setSize (300, 60);
    snapshot (f.curve, "short_no_labels");
}
} // namespace
} // namespace velmora::ui::test
