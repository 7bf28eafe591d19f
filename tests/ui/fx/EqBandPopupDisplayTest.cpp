#include "ui/fx/SfzEqCurveComponent.h"

#include "ui/widgets/ValueEditDialog.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using L = fx::EqParameterLayout;

// In a real window the popup hears outside clicks as a global mouse listener: a click inside a box's
// typed-entry dialog keeps it, a click anywhere else closes it.
TEST (EqBandPopupDisplay, OutsideClicksCloseItButTheValueDialogDoesNot)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display to open a window on";

    juce::Component content;
    content.setSize (700, 360);
    SfzEqCurveComponent curve;
    curve.setBounds (20, 20, 600, 200);
    content.addAndMakeVisible (curve);
    content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    content.setVisible (true);
    content.toFront (true);
    pumpMessages (150);
    auto* peer = content.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto node = curve.getPlot().nodeOf (L::readBand (curve.getParameterValues(), 1));
    SyntheticMouse::clickThroughPeer (*peer, content.getLocalPoint (&curve, node), SyntheticMouse::right);
    pumpMessages (80);
    juce::Component::SafePointer<SfzEqCurveComponent::ParameterEditor> popup (curve.getParameterEditor());
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (popup->isVisible());

    // A click on the popup itself keeps it.
    SyntheticMouse::clickThroughPeer (*peer, popup->getBounds().getTopLeft().toFloat() + juce::Point<float> (4, 4));
    pumpMessages (50);
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (popup->isVisible());

    // Open the Gain box's typed entry and click inside that dialog: the popup stays.
    popup->getControl (1).showValueEditor();
    auto* dialog = ValueEditDialog::getCurrent();
    ASSERT_NE (dialog, nullptr);
    pumpMessages (80);
    SyntheticMouse::clickThroughPeer (*peer, content.getLocalPoint (dialog, dialog->getLocalBounds().getCentre()).toFloat());
    pumpMessages (50);
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (popup->isVisible());
    snapshot (content, "with_dialog");

    // Typed text goes through the strict parser: "3k" is refused for Gain, "-3 dB" sets -3.
    ASSERT_NE (ValueEditDialog::getCurrent(), nullptr);
    ValueEditDialog::getCurrent()->getEditor().setText ("-3 dB", false);
    ValueEditDialog::getCurrent()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (50);
    EXPECT_EQ (curve.getParameterValues()[(size_t) L::gainIndex (1)], -3.0f);
    ASSERT_NE (popup, nullptr);

    // A click in empty window space outside both closes it, and it is destroyed soon after.
    SyntheticMouse::clickThroughPeer (*peer, { 680.0f, 340.0f });
    pumpMessages (80);
    EXPECT_EQ (popup, nullptr);
    EXPECT_EQ (curve.getParameterEditor(), nullptr);

    content.removeFromDesktop();
}
} // namespace
} // namespace velmora::ui::test
