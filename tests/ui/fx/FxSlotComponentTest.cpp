/*
 * Plays both the owner and the user of an effect slot and checks what it shows, what it reports
 * and where it places its children. Each test builds its own fixture, whose callbacks append to
 * vectors, so a test can check the order of reports as well as their absence. Values set by the
 * owner must stay silent, while edits by mouse, dialog or menu must come back through the
 * callbacks. The clipboard is the one state that slots of different fixtures share, so the last
 * test depends on the order of its copies and pastes.
 */
#include "ui/fx/FxSlotComponent.h"

#include "fx/FxSlotDefaults.h"
#include "ui/fx/FxParameterClipboard.h"
#include "ui/kit/Theme.h"
#include "ui/widgets/ValueEditDialog.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::ui::test
{
namespace
{
using fx::EffectType;

/** A 900 x 160 slot, every callback recorded in order. */
struct SlotFixture
{
    // Declared before the slot, so it is destroyed after it; addAndMakeVisible does not take
    // ownership.
    juce::Component window;
    FxSlotComponent slot;
    std::vector<std::string> calls;
    // One full set for each "parameters" entry in calls. The two vectors are cleared separately.
    std::vector<FxSlotComponent::Values> values;
    SyntheticMouse mouse;

    SlotFixture()
    {
        window.setSize (1000, 200);
        slot.setBounds (0, 0, 900, 160);
        window.addAndMakeVisible (slot);
        // The callbacks capture this, so the fixture must not be copied or moved.
        slot.onEffectChanged = [this] (EffectType e) { calls.push_back ("effect " + std::to_string ((int) e)); };
        slot.onAmountChanged = [this] (float a) { calls.push_back ("amount " + juce::String (a, 3).toStdString()); };
        slot.onInsertEnabledChanged = [this] (bool b) { calls.push_back (b ? "insert on" : "insert off"); };
        slot.onParameterValuesChanged = [this] (const auto& v) {
            calls.push_back ("parameters");
            values.push_back (v);
        };
    }

    // A test that stops on a failed ASSERT can leave a value dialog open. Escape closes it, and
    // the pump delivers pending messages while slot and window still exist, since members are
    // destroyed after this body.
    ~SlotFixture()
    {
        if (auto* dialog = ValueEditDialog::getCurrent())
            dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessages();
    }

    // Enters text the way a user does: open the dialog, replace its text, press Return, then let
    // queued messages run. A failed ASSERT here leaves this helper but not the calling test.
    void type (EnvelopeParameterControl& box, const juce::String& text)
    {
        box.showValueEditor();
        auto* dialog = ValueEditDialog::getCurrent();
        ASSERT_NE (dialog, nullptr);
        dialog->getEditor().setText (text, false);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
    }

    // The type has to go first: a change of type resets the values to that effect's defaults,
    // which would overwrite v.
    void show (EffectType type, const FxSlotComponent::Values& v)
    {
        slot.setSelectedEffect (type);
        slot.setParameterValues (type, v);
    }
};

// Each index has a value control and a choice box, and each visible one adds 1. An index showing
// both would count twice and break the expected totals.
int visibleValueBoxes (FxSlotComponent& slot)
{
    int n = 0;
    for (int i = 0; i < (int) fx::numFxParameters; ++i)
        n += slot.getParameterControl (i).isVisible() + slot.getChoiceBox (i).isVisible();
    return n;
}

TEST (FxSlotComponent, NewSlotAndOwnerSetters)
{
    SlotFixture f;
    EXPECT_EQ (f.slot.getEffectBox().getText(), "None");
    EXPECT_EQ (f.slot.getAmountControl().getValueText(), "0%");
    EXPECT_EQ (visibleValueBoxes (f.slot), 0);
    EXPECT_FALSE (f.slot.getEqCurve().isVisible());
    EXPECT_FALSE (f.slot.getInsertButton().isVisible());

    f.slot.setSelectedEffect (EffectType::reverb);
    EXPECT_EQ (f.slot.getEffectBox().getText(), "Reverb");
    EXPECT_EQ (f.slot.getParameterValues(), fx::getDefaultParameterValues (EffectType::reverb));
    EXPECT_EQ (visibleValueBoxes (f.slot), 6);
    EXPECT_EQ (f.slot.getParameterControl (1).getValueText(), "3.30s");
    EXPECT_EQ (f.slot.getParameterControl (2).getValueText(), "35%");

    // Entry 0 is moved to 120 so that keeping the values and resetting them give different
    // results.
    auto edited = f.slot.getParameterValues();
    edited[0] = 120.0f;
    f.slot.setParameterValues (EffectType::reverb, edited);
    f.slot.setSelectedEffect (EffectType::reverb);
    EXPECT_EQ (f.slot.getParameterValues()[0], 120.0f) << "the same type keeps the values";
    f.slot.setSelectedEffect (EffectType::delay);
    EXPECT_EQ (f.slot.getParameterValues(), fx::getDefaultParameterValues (EffectType::delay)) << "another type resets them";

    // The EQ is edited on the curve, so it shows no value boxes at all.
    f.slot.setSelectedEffect (EffectType::eq);
    EXPECT_TRUE (f.slot.getEqCurve().isVisible());
    EXPECT_EQ (visibleValueBoxes (f.slot), 0);
    EXPECT_EQ (f.slot.getEqCurve().getParameterValues(), fx::getDefaultParameterValues (EffectType::eq));

    // 0.125 is 12.5 %, which is rounded up to 13%.
    f.slot.setAmount (0.125f);
    EXPECT_EQ (f.slot.getAmountControl().getValueText(), "13%");
    // NaN compares false with everything, so a plain range check can let it through; the control
    // must fall back to 0.
    f.slot.setAmount (std::nanf (""));
    EXPECT_EQ (f.slot.getAmountControl().getValueText(), "0%");

    auto amp = fx::getDefaultParameterValues (EffectType::amplifier);
    // Models outside the list are pulled back into it: 7.3 shows Model F and -2 shows Model A.
    for (const auto& [model, text] : { std::pair { 7.3f, "Model F" }, std::pair { -2.0f, "Model A" } })
    {
        amp[0] = model;
        f.show (EffectType::amplifier, amp);
        EXPECT_TRUE (f.slot.getChoiceBox (0).isVisible());
        EXPECT_FALSE (f.slot.getParameterControl (0).isVisible());
        EXPECT_EQ (f.slot.getChoiceBox (0).getText(), text);
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE (f.calls.empty()) << f.calls.front();
}

TEST (FxSlotComponent, UserEditsReportThroughTheirCallbacks)
{
    SlotFixture f;
    // Picking an entry only reports; the controls follow the owner's answer.
    f.slot.getEffectBox().setSelectedId (4, juce::sendNotificationSync);
    // A ComboBox reserves id 0 for no selection, so ids start at 1 and id 4 reports effect value
    // 3.
    EXPECT_EQ (f.calls, std::vector<std::string> { "effect 3" });
    EXPECT_FALSE (f.slot.getEqCurve().isVisible());
    f.calls.clear();

    f.show (EffectType::reverb, fx::getDefaultParameterValues (EffectType::reverb));
    // The typed number is read in the displayed unit: 50 means 50 % and is stored as 0.5.
    f.type (f.slot.getParameterControl (2), "50");
    ASSERT_EQ (f.values.size(), 1u);
    EXPECT_FLOAT_EQ (f.values[0][2], 0.5f);
    EXPECT_EQ (f.slot.getParameterControl (2).getValueText(), "50%");
    f.type (f.slot.getParameterControl (2), "nan");
    f.type (f.slot.getParameterControl (2), "abc");
    EXPECT_EQ (f.values.size(), 1u) << "refused texts change nothing";

    // 150 is finite and is limited to 100 %, reported as 1.000. An infinite value is refused
    // instead of limited, so it adds no second amount entry.
    f.type (f.slot.getAmountControl(), "150");
    f.type (f.slot.getAmountControl(), "inf");
    EXPECT_EQ (f.calls, (std::vector<std::string> { "parameters", "amount 1.000" }));
    EXPECT_EQ (f.slot.getAmountControl().getValueText(), "100%");

    auto amp = fx::getDefaultParameterValues (EffectType::amplifier);
    f.show (EffectType::amplifier, amp);
    f.values.clear();
    // The stored value is the zero-based item index as a float, so index 4 gives 4.0.
    f.slot.getChoiceBox (0).setSelectedItemIndex (4, juce::sendNotificationSync);
    ASSERT_EQ (f.values.size(), 1u);
    EXPECT_EQ (f.values[0][0], 4.0f);

    f.show (EffectType::eq, fx::getDefaultParameterValues (EffectType::eq));
    f.values.clear();
    auto& curve = f.slot.getEqCurve();
    // The node position is worked out from the current values, so the press hits band 2 wherever
    // the layout puts it.
    const auto node = curve.getPlot().nodeOf (fx::EqParameterLayout::readBand (curve.getParameterValues(), 2));
    f.mouse.press (curve, node);
    // Component y grows downwards, so -20 moves the node up and raises the gain.
    f.mouse.drag (node + juce::Point<float> (0, -20));
    f.mouse.release (node);
    // The whole gesture gives one report. Releasing at the starting point does not take the gain
    // back.
    ASSERT_EQ (f.values.size(), 1u);
    EXPECT_GT (f.values[0][(size_t) fx::EqParameterLayout::gainIndex (2)], 0.0f);
    EXPECT_EQ (f.slot.getParameterValues(), f.values[0]);
}

TEST (FxSlotComponent, InsertSwitchDimsEverythingButItself)
{
    SlotFixture f;
    f.show (EffectType::delay, fx::getDefaultParameterValues (EffectType::delay));
    f.slot.setInsertEnableVisible (true);
    EXPECT_TRUE (f.slot.getInsertButton().isVisible());

    f.slot.setInsertEnabled (false, juce::dontSendNotification);
    f.slot.setInsertEnabled (false, juce::sendNotificationSync); // unchanged: nothing
    EXPECT_TRUE (f.calls.empty());
    EXPECT_EQ (f.slot.getInsertButton().getLabel(), "Off");
    // The curve is hidden for a delay but must be dimmed as well. The casts give the braced list
    // one common pointer type.
    for (juce::Component* c : { (juce::Component*) &f.slot.getEffectBox(), (juce::Component*) &f.slot.getAmountControl(),
                                (juce::Component*) &f.slot.getEqCurve(), (juce::Component*) &f.slot.getParameterControl (0),
                                (juce::Component*) &f.slot.getChoiceBox (3) })
    {
        EXPECT_FALSE (c->isEnabled());
        // 0.34 x 255 is 86.7, so the stored byte is 86 or 87; the tolerance of one step accepts
        // either.
        EXPECT_NEAR (c->getAlpha(), 0.34f, 1.0f / 255.0f); // kept as a byte
    }
    // isEnabled() also asks the parents, so the slot has to disable its children one by one.
    // Disabling the slot itself would take this button with it and leave no way to switch back on.
    EXPECT_TRUE (f.slot.getInsertButton().isEnabled());
    EXPECT_FLOAT_EQ (f.slot.getInsertButton().getAlpha(), 1.0f);

    f.mouse.click (f.slot.getInsertButton(), { 5, 5 });
    EXPECT_EQ (f.calls, std::vector<std::string> { "insert on" });
    EXPECT_TRUE (f.slot.getParameterControl (0).isEnabled());
    EXPECT_EQ (f.slot.getInsertButton().getLabel(), "On");

    // The scale is limited to 0.5 to 2.
    f.slot.setUiScale (3.0f);
    EXPECT_EQ (f.slot.getUiScale(), 2.0f);
    f.slot.setUiScale (0.2f);
    EXPECT_EQ (f.slot.getUiScale(), 0.5f);
}

TEST (FxSlotComponent, LayoutNumbers)
{
    SlotFixture f;
    f.show (EffectType::reverb, fx::getDefaultParameterValues (EffectType::reverb));
    // 900 x 160 at scale 1: margin 8, effect box 148 x 30 at y 54; amount 74 wide, right-aligned.
    EXPECT_EQ (f.slot.getEffectBox().getBounds(), juce::Rectangle<int> (8, 54, 148, 30));
    // Its right edge, 82 + 74 = 156, meets that of the effect box, 8 + 148.
    EXPECT_EQ (f.slot.getAmountControl().getBounds(), juce::Rectangle<int> (82, 94, 74, 30));
    // Row: left 172, available 720, c0 = (720 - 80) / 6 = 106, row 716 wide centred at 174.
    EXPECT_EQ (f.slot.getParameterControl (0).getBounds(), juce::Rectangle<int> (174, 54, 106, 28));
    // The pitch is 106 + 16 = 122, so the last box spans 784 to 890, inside the right margin at
    // 892.
    EXPECT_EQ (f.slot.getParameterControl (5).getBounds(), juce::Rectangle<int> (174 + 5 * 122, 54, 106, 28));

    f.show (EffectType::eq, fx::getDefaultParameterValues (EffectType::eq));
    EXPECT_EQ (f.slot.getEqCurve().getBounds(), juce::Rectangle<int> (174, 2, 716, 156));

    f.slot.setSize (300, 160); // narrow: columns never under 86
    // Only 300 - 172 - 8 = 120 is available, and (120 - 80) / 6 would give columns of 6. At 86 the
    // row is 596 wide and overflows, so it starts at 172; centring it would push it to a negative
    // x.
    f.show (EffectType::reverb, fx::getDefaultParameterValues (EffectType::reverb));
    EXPECT_EQ (f.slot.getParameterControl (0).getWidth(), 86);
    EXPECT_EQ (f.slot.getParameterControl (0).getX(), 172);
}

TEST (FxParameterClipboard, CopiesPasteIntoTheSameEffectOnly)
{
    SlotFixture sendReverb, masterReverb, delay;
    auto reverbValues = fx::getDefaultParameterValues (EffectType::reverb);
    reverbValues[1] = 7.5f;
    reverbValues[24] = 3.0f; // every entry travels, also past the table
    sendReverb.show (EffectType::reverb, reverbValues);
    masterReverb.show (EffectType::reverb, fx::getDefaultParameterValues (EffectType::reverb));
    delay.show (EffectType::delay, fx::getDefaultParameterValues (EffectType::delay));

    // Before any copy of a delay, Paste does nothing there.
    FxSlotComponent::handleContextMenuResult (&delay.slot, EffectType::delay, 2);
    // This needs a clipboard into which nothing earlier in the process has copied a delay.
    EXPECT_TRUE (delay.calls.empty());

    // Menu result 1 copies, 2 pastes, and 0 means the menu was dismissed.
    FxSlotComponent::handleContextMenuResult (&sendReverb.slot, EffectType::reverb, 1);
    EXPECT_TRUE (FxParameterClipboard::shared().get (EffectType::reverb).hasValues);
    EXPECT_FALSE (FxParameterClipboard::shared().get (EffectType::delay).hasValues);

    // A paste counts as a user edit: it changes the slot and also reports, unlike
    // setParameterValues.
    FxSlotComponent::handleContextMenuResult (&masterReverb.slot, EffectType::reverb, 2);
    ASSERT_EQ (masterReverb.values.size(), 1u);
    EXPECT_EQ (masterReverb.values[0], reverbValues);
    EXPECT_EQ (masterReverb.slot.getParameterControl (1).getValueText(), "7.50s");
    FxSlotComponent::handleContextMenuResult (&delay.slot, EffectType::delay, 2);
    EXPECT_TRUE (delay.values.empty());

    // Copying again replaces the set; a stale type or a gone slot is ignored; so is a dismissed menu.
    reverbValues[1] = 2.0f;
    sendReverb.slot.setParameterValues (EffectType::reverb, reverbValues);
    FxSlotComponent::handleContextMenuResult (&sendReverb.slot, EffectType::reverb, 1);
    EXPECT_EQ (FxParameterClipboard::shared().get (EffectType::reverb).values[1], 2.0f);
    // The type passed in must match the slot's present effect. Here a reverb set is on the
    // clipboard but the slot holds a delay, so pasting would put reverb values into it.
    FxSlotComponent::handleContextMenuResult (&delay.slot, EffectType::reverb, 2);
    FxSlotComponent::handleContextMenuResult (nullptr, EffectType::reverb, 2);
    FxSlotComponent::handleContextMenuResult (&masterReverb.slot, EffectType::reverb, 0);
    EXPECT_TRUE (delay.values.empty());
    EXPECT_EQ (masterReverb.values.size(), 1u);

    // An EQ paste moves the bands and refreshes an open band popup.
    SlotFixture eqA, eqB;
    auto eq = fx::getDefaultParameterValues (EffectType::eq);
    eq[(size_t) fx::EqParameterLayout::gainIndex (0)] = 6.0f;
    eqA.show (EffectType::eq, eq);
    eqB.show (EffectType::eq, fx::getDefaultParameterValues (EffectType::eq));
    FxSlotComponent::handleContextMenuResult (&eqA.slot, EffectType::eq, 1);
    auto& curve = eqB.slot.getEqCurve();
    // Opened before the paste, so the popup starts with the old gain and has to be refreshed to
    // show +6.0dB.
    curve.openParameterEditor (0, { 50, 50 });
    ASSERT_NE (curve.getParameterEditor(), nullptr);
    FxSlotComponent::handleContextMenuResult (&eqB.slot, EffectType::eq, 2);
    EXPECT_EQ (curve.getParameterValues(), eq);
    EXPECT_EQ (curve.getParameterEditor()->getControl (1).getValueText(), "+6.0dB");
    EXPECT_EQ (eqB.values.size(), 1u);
}
} // namespace
} // namespace velmora::ui::test
