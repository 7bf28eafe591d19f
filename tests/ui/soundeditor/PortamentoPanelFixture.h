#pragma once

#include "ui/soundeditor/PortamentoPanel.h"

#include "tests/ui/support/SyntheticMouse.h"

#include <vector>

namespace velmora::ui::test
{
/** A portamento page at a usual size that records every state it reports. */
struct PortamentoPanelFixture
{
    PortamentoPanelFixture()
    {
        panel.setSize (1000, 700);
        panel.onStateChanged = [this] (const PortamentoControlState& s) { reports.push_back (s); };
    }

    void click (SfzHeaderCommandButton& button) { SyntheticMouse().click (button, { 4.0f, 4.0f }); }

    /** A value change as the knob reports one after a drag or typed entry. */
    static void turn (SFZKnob& knob, double value) { knob.setValueInternal (value, juce::sendNotificationSync); }

    static void doubleClick (SFZKnob& knob)
    {
        SyntheticMouse mouse;
        knob.getSlider().mouseDoubleClick (mouse.event (knob.getSlider(), { 10, 10 }, 0, nullptr, 2));
    }

    PortamentoPanel panel;
    std::vector<PortamentoControlState> reports;
};
} // namespace velmora::ui::test
