#pragma once

#include "ui/widgets/EnvelopeParameterControl.h"
#include "ui/widgets/ValueEditDialog.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
/** Opens a value box's typed entry with a right-click and commits text with Return. */
inline void typeIntoValueBox (EnvelopeParameterControl& box, const juce::String& text)
{
    SyntheticMouse mouse;
    mouse.click (box, { 5, 5 }, SyntheticMouse::right);
    auto* dialog = ValueEditDialog::getCurrent();
    ASSERT_NE (dialog, nullptr);
    dialog->getEditor().setText (text, false);
    dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
}

/** Closes a typed entry a failed test left open. */
inline void closeValueBoxEntry()
{
    if (auto* dialog = ValueEditDialog::getCurrent())
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages();
}
} // namespace velmora::ui::test
