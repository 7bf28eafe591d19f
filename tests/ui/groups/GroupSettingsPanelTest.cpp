/*
 * Drives a GroupSettingsPanel in two directions: records go in through setState and are read back
 * with getState, and edits on the child controls must reach the right callback. The fixture
 * connects the callbacks to counters and lists, so a test acts on the panel and then looks at what
 * arrived. Value boxes changed through the fixture's edit helper hold positions from 0 to 1, which
 * is why tests pass fractions such as 3/128. Drum mode changes where an edit is reported and which
 * fields are enabled, so the tests that depend on it set the mode before they act.
 */
#include "ui/groups/GroupSettingsPanel.h"
#include "tests/ui/support/Snapshot.h"

#include "ui/kit/Theme.h"

#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::ui::test
{
namespace
{
using State = GroupSettingsPanel::State;
using DrumCcChange = GroupSettingsPanel::DrumCcChange;

/** A panel at a wide size with every callback recorded. */
struct GroupSettingsPanelFixture : ::testing::Test
{
    GroupSettingsPanel panel;
    int settingsChanges = 0;
    // Keeps the state handed to the callback beside its flags, so a test can check that the state
    // already held the new bounds when the callback ran.
    std::vector<std::pair<State, DrumCcChange>> drumChanges;
    std::vector<int> positions;
    std::vector<PortamentoControlState> portamento;
    std::vector<bool> toggles;

    GroupSettingsPanelFixture()
    {
        panel.setSize (800, 140);
        panel.onSettingsChanged = [this] { ++settingsChanges; };
        panel.onDrumLayerCcChanged = [this] (const State& s, DrumCcChange c) { drumChanges.emplace_back (s, c); };
        panel.onRoundRobinPositionChanged = [this] (int p) { positions.push_back (p); };
        panel.onPortamentoStateChanged = [this] (const PortamentoControlState& p) { portamento.push_back (p); };
        panel.onPortamentoEditorToggled = [this] (bool v) { toggles.push_back (v); };
    }

    // Leaves out the portamento list: setState reports the portamento state by itself, so counting
    // it would make a silent setState look like a user edit.
    int userNotifications() const
    {
        return settingsChanges + (int) drumChanges.size() + (int) positions.size() + (int) toggles.size();
    }

    /** What a user edit of a value box does. */
    static void edit (EnvelopeParameterControl& control, float value)
    {
        // Setting the value reports nothing to the panel's listeners, so the callback is invoked
        // by hand. It gets the value the control now holds, not the argument.
        control.setValue (value);
        control.onValueChange (control.getValue());
    }
};

TEST_F (GroupSettingsPanelFixture, AFreshPanelReadsTheDefaultRecord)
{
    EXPECT_EQ (panel.getState(), State{});
    EXPECT_EQ (panel.getState().voiceCount, 32);
    EXPECT_EQ (panel.getPortamentoState(), PortamentoControlState{});
    EXPECT_EQ (panel.portamentoToggle.getButtonText(), "Show");
    EXPECT_EQ (panel.portamentoToggle.getComponentID(), "portamentoToggle");
}

TEST_F (GroupSettingsPanelFixture, SetStateShowsEveryFieldAndReadsItBackUnchanged)
{
    State s;
    s.triggerId = 4;
    s.repeatId = 3;
    s.polyphonyId = 3;
    s.voiceCount = 4;
    s.roundRobinId = 2;
    s.roundRobinPosition = 3;
    s.exclusiveGroupId = 5;
    s.centerKey = 48;
    s.keyLow = 36;
    s.keyHigh = 72;
    s.ccTrigger = 11;
    s.ccRangeLow = 20;
    s.ccRangeHigh = 90;
    s.ccCrossfadePercent = 42.5f;
    s.ccCrossfadeCurve = 0;
    s.ccFadeInEnabled = true;
    s.ccFadeInLow = 3;
    s.ccFadeInHigh = 9;
    s.velocityLow = 10;
    s.velocityHigh = 100;
    s.transpose = -7;
    s.portamentoTypeId = 2;
    s.portamentoMs = 120.0f;
    s.portamentoLimit = 12;
    s.portamentoReferenceManual = true;
    s.portamentoReferenceMs = 25.0f;
    s.sendLevels = { 0.1f, 0.2f, 0.3f, 0.4f };
    panel.setState (s);

    // The percentage may pick up a float rounding error on its way through the control. It is
    // compared with a tolerance and then overwritten, so that the exact comparison can cover the
    // whole record.
    auto back = panel.getState();
    EXPECT_NEAR (back.ccCrossfadePercent, 42.5f, 1e-4f);
    back.ccCrossfadePercent = s.ccCrossfadePercent;
    EXPECT_EQ (back, s);
    // Key 36 reads as C2 because octaves count from -1: 36 / 12 - 1 = 2.
    EXPECT_EQ (panel.keyRangeField.lowControl.getValueText(), "C2");
    EXPECT_EQ (panel.ccTriggerField.control.getValueText(), "11");
    // The text rounds 42.5 up to 43, while getState keeps the fraction.
    EXPECT_EQ (panel.crossfadeField.percentControl.getValueText(), "43%");
    EXPECT_EQ (panel.crossfadeField.shapeBox.getText(), "Gain");
    EXPECT_EQ (panel.transposeField.control.getValueText(), "-7");
    EXPECT_EQ (panel.roundRobinPositionField.control.getValue(), 3);
}

TEST_F (GroupSettingsPanelFixture, SetStateFiresOnlyThePortamentoCallbackWithTheCanonicalRecord)
{
    State s;
    // Time, type and limit all lie outside what the panel accepts, and the key range is crossed.
    // Correcting these values must not look like a user edit.
    s.portamentoMs = 0.5f;
    s.portamentoTypeId = 7;
    s.portamentoLimit = 40;
    s.triggerId = 2;
    s.ccTrigger = 3;
    s.transpose = 5;
    s.keyLow = 70;
    s.keyHigh = 20;
    // The same record is set once in each mode. Both calls report the portamento state, even
    // though the second brings no new values.
    panel.setDrumModeActive (true);
    panel.setState (s);
    panel.setDrumModeActive (false);
    panel.setState (s);

    EXPECT_EQ (userNotifications(), 0);
    ASSERT_EQ (portamento.size(), 2u);
    EXPECT_FLOAT_EQ (portamento[0].timeMs, 0.001f); // "Mono", as the portamento page shows it
    // An unknown type 7 becomes 2, and the limit 40 becomes 127. The callback receives these
    // corrected values, not the ones passed in.
    EXPECT_EQ (portamento[0].type, 2);
    EXPECT_EQ (portamento[0].limit, 127);
    EXPECT_FLOAT_EQ (panel.getState().portamentoMs, 0.001f);
}

TEST_F (GroupSettingsPanelFixture, PolyphonyFollowsTheVoiceCount)
{
    // The voice count decides and the id follows it. A count in the list gets its list id, so 16
    // voices give id 5 whatever id came in, while 12 has no entry and gets the custom id 1012.
    // Counts are held to 1..128: 500 becomes 128 with id 8, and 0 becomes 1, shown as Mono.
    const struct
    {
        int id, voices;
        int expectedId, expectedVoices;
        const char* shown;
    } cases[] = {
        { 1012, 12, 1012, 12, "12" },
        { 3, 12, 1012, 12, "12" },  // a stale id does not turn 12 voices into 4
        { 3, 16, 5, 16, "16" },
        { 1012, 4, 3, 4, "4" },
        { 7, 64, 7, 64, "64" },
        { 1000, 1, 1, 1, "Mono" },
        { 6, 500, 8, 128, "128" },
        { 999, 0, 1, 1, "Mono" },
    };
    for (const auto& c : cases)
    {
        State s;
        s.polyphonyId = c.id;
        s.voiceCount = c.voices;
        panel.setState (s);
        EXPECT_EQ (panel.getState().polyphonyId, c.expectedId) << c.id << "/" << c.voices;
        EXPECT_EQ (panel.getState().voiceCount, c.expectedVoices) << c.id << "/" << c.voices;
        EXPECT_EQ (panel.polyphonyField.comboBox.getText(), c.shown) << c.id << "/" << c.voices;
    }
    // The custom item was appended once, however often it was shown.
    EXPECT_EQ (panel.polyphonyField.comboBox.getNumItems(), 9);
    // Index 8 is the ninth item, behind the eight fixed ones. It is still there although later
    // cases selected other counts.
    EXPECT_EQ (panel.polyphonyField.comboBox.getItemText (8), "12");
    EXPECT_EQ (panel.polyphonyField.comboBox.getItemId (8), 1012);
}

TEST_F (GroupSettingsPanelFixture, RangesKeepTheirOrderOnlyForKeys)
{
    State s;
    s.keyLow = 60;
    s.keyHigh = 40;
    s.ccRangeLow = 20;
    s.ccRangeHigh = 10;
    s.velocityLow = 90;
    s.velocityHigh = 30;
    panel.setState (s);
    // Key high is raised to key low, so 60/40 becomes 60/60. The CC range 20/10 and the velocity
    // range 90/30 come back crossed, as they were given.
    const auto back = panel.getState();
    EXPECT_EQ (back.keyLow, 60);
    EXPECT_EQ (back.keyHigh, 60);
    EXPECT_EQ (panel.keyRangeField.highControl.getValueText(), "C4");
    EXPECT_EQ (back.ccRangeLow, 20);
    EXPECT_EQ (back.ccRangeHigh, 10);
    EXPECT_EQ (back.velocityLow, 90);
    EXPECT_EQ (back.velocityHigh, 30);
}

TEST_F (GroupSettingsPanelFixture, ValuesBeyondTheControlsComeBackUntilTheUserEditsThem)
{
    // Each of these values is outside what its control can select, so reading the controls back
    // would lose it. The panel has to return the given value for a field until that field is
    // edited.
    State s;
    s.transpose = 36;
    s.exclusiveGroupId = 20;
    s.triggerId = 9;
    s.roundRobinId = 7;
    s.ccTrigger = 300;
    panel.setState (s);
    EXPECT_EQ (panel.transposeField.control.getValueText(), "36");
    EXPECT_EQ (panel.ccTriggerField.control.getValueText(), "300");

    // An edit elsewhere hands the out-of-range values back as they were.
    edit (panel.velocityRangeField.lowControl, 0.5f);
    auto back = panel.getState();
    EXPECT_EQ (back.transpose, 36);
    EXPECT_EQ (back.exclusiveGroupId, 20);
    EXPECT_EQ (back.triggerId, 9);
    EXPECT_EQ (back.roundRobinId, 7);
    EXPECT_EQ (back.ccTrigger, 300);
    // Velocity runs from 1 to 127, so position 0.5 is 1 + 0.5 * 126 = 64.
    EXPECT_EQ (back.velocityLow, 64);

    // Fields the user edits report what their control shows.
    edit (panel.transposeField.control, 0.75f);
    panel.exclusiveGroupField.comboBox.setSelectedId (3, juce::sendNotificationSync);
    // Position 0 is Off and controller n sits at (n + 1) / 128, so 11/128 is controller 10.
    edit (panel.ccTriggerField.control, 11.0f / 128.0f);
    back = panel.getState();
    EXPECT_EQ (back.transpose, 12);
    EXPECT_EQ (back.exclusiveGroupId, 3);
    EXPECT_EQ (back.ccTrigger, 10);
    // The trigger box was never touched, so its unknown id 9 outlives the edits to other fields.
    EXPECT_EQ (back.triggerId, 9);
    // One report for each of the four edits: velocity, transpose, exclusive group and CC trigger.
    // The setState before them added none.
    EXPECT_EQ (settingsChanges, 4);

    // A new state forgets the edits.
    s.transpose = -30;
    panel.setState (s);
    EXPECT_EQ (panel.getState().transpose, -30);
}

TEST_F (GroupSettingsPanelFixture, DrumCcLowDraggedAboveHighIsOneChangeNamingBothBounds)
{
    juce::Component window;
    window.setSize (900, 300);
    window.addAndMakeVisible (panel);
    // In drum mode CC edits go to onDrumLayerCcChanged, and the CC trigger and crossfade shape
    // stay disabled until the layer CC switch is on, so both are set before the drag.
    panel.setDrumModeActive (true);
    panel.setDrumLayerCcEnabled (true);
    State s;
    s.ccTrigger = 5;
    s.ccRangeLow = 10;
    s.ccRangeHigh = 40;
    panel.setState (s);

    SyntheticMouse mouse;
    auto& low = panel.ccRangeField.lowControl;
    mouse.press (low, { 5, 5 });
    mouse.drag ({ 5, 5.0f - 180.0f }); // the whole range in one step
    mouse.release ({ 5, 5.0f - 180.0f });

    // The low bound jumps from 10 to 127 and pushes the high bound from 40 to 127. Both moves must
    // arrive as one change, and releasing the mouse must not add another.
    ASSERT_EQ (drumChanges.size(), 1u);
    const auto& [state, change] = drumChanges.front();
    EXPECT_TRUE (change.ccLowChanged);
    EXPECT_TRUE (change.ccHighChanged);
    EXPECT_FALSE (change.ccTriggerChanged || change.crossfadeCurveChanged || change.crossfadePercentChanged);
    EXPECT_EQ (state.ccRangeLow, 127);
    EXPECT_EQ (state.ccRangeHigh, 127);
    EXPECT_EQ (panel.ccRangeField.highControl.getValueText(), "127");
    EXPECT_EQ (settingsChanges, 0);

    // A high bound moved without crossing names only itself.
    edit (panel.ccRangeField.highControl, 1.0f);
    ASSERT_EQ (drumChanges.size(), 2u);
    // The flags stand in the order trigger, low, high, curve, percent. Position 1.0 is 127, level
    // with the low bound, so the low flag stays clear.
    EXPECT_EQ (drumChanges[1].second, (DrumCcChange { false, false, true, false, false }));
    // The panel is a fixture member and outlives the local window, so it is detached before the
    // window is destroyed.
    window.removeChildComponent (&panel);
}

TEST_F (GroupSettingsPanelFixture, EachEditReachesItsCallbackInEachMode)
{
    // Switches the mode, clears the records, performs one edit and returns the number of settings
    // reports with the flags of the last drum change. Clearing comes after the switch so that
    // nothing from the switch is counted. Empty flags stand for no drum change.
    const auto run = [this] (bool drum, auto&& act)
    {
        panel.setDrumModeActive (drum);
        panel.setDrumLayerCcEnabled (true);
        settingsChanges = 0;
        drumChanges.clear();
        act();
        return std::pair (settingsChanges, drumChanges.empty() ? DrumCcChange{} : drumChanges.back().second);
    };
    using Flags = DrumCcChange;
    const auto ccTrigger = [&] { edit (panel.ccTriggerField.control, 3.0f / 128.0f); };
    const auto shape = [&] { panel.crossfadeField.shapeBox.setSelectedId (2, juce::sendNotificationSync); };
    const auto percent = [&] { edit (panel.crossfadeField.percentControl, 0.6f); };
    const auto key = [&] { edit (panel.keyRangeField.lowControl, 0.3f); };
    const auto velocity = [&] { edit (panel.velocityRangeField.highControl, 0.3f); };

    EXPECT_EQ (run (false, ccTrigger), std::pair (1, Flags{}));
    EXPECT_EQ (run (true, ccTrigger), std::pair (0, (Flags { true, false, false, false, false })));
    EXPECT_EQ (run (false, shape), std::pair (1, Flags{}));
    // A JUCE combo box does not notify when the selected id stays the same. The previous run left
    // id 2 selected, so the box is moved silently to 1, or the next run would report nothing.
    panel.crossfadeField.shapeBox.setSelectedId (1, juce::dontSendNotification);
    EXPECT_EQ (run (true, shape), std::pair (0, (Flags { false, false, false, true, false })));
    EXPECT_EQ (run (true, percent), std::pair (0, (Flags { false, false, false, false, true })));
    EXPECT_EQ (run (false, key), std::pair (1, Flags{}));
    EXPECT_EQ (run (true, key), std::pair (0, Flags{})); // key edits in drum mode notify nothing
    // Velocity is not part of the drum CC set, so its edit reaches onSettingsChanged in drum mode
    // too.
    EXPECT_EQ (run (true, velocity), std::pair (1, Flags{}));

    // The RR position reports itself first, then the settings.
    std::vector<juce::String> order;
    // Both callbacks are replaced by ones that write to a single list, because the fixture's
    // separate records cannot show which came first.
    panel.onRoundRobinPositionChanged = [&] (int p) { order.push_back ("position " + juce::String (p)); };
    panel.onSettingsChanged = [&] { order.push_back ("settings"); };
    panel.roundRobinPositionField.control.onValueChange (4);
    EXPECT_EQ (order, (std::vector<juce::String> { "position 4", "settings" }));
}

TEST_F (GroupSettingsPanelFixture, CcTriggerOffGreysTheCrossfadeFields)
{
    State s;
    s.ccTrigger = 5;
    panel.setState (s);
    EXPECT_TRUE (panel.crossfadeField.shapeBox.isEnabled());
    EXPECT_TRUE (panel.crossfadeField.percentControl.isEnabled());

    edit (panel.ccTriggerField.control, 0.0f);
    EXPECT_FALSE (panel.crossfadeField.shapeBox.isEnabled());
    EXPECT_FALSE (panel.crossfadeField.percentControl.isEnabled());
    EXPECT_FALSE (panel.crossfadeField.rangeLabel.isEnabled());
    EXPECT_EQ (panel.ccTriggerField.control.getValueText(), "Off");
    // Off is stored as -1, since 0 is a real controller number.
    EXPECT_EQ (panel.getState().ccTrigger, -1);

    // Position 1/128 is controller 0. The crossfade fields must come back for it, so a test for a
    // number above 0 would wrongly leave them grey.
    edit (panel.ccTriggerField.control, 1.0f / 128.0f);
    EXPECT_TRUE (panel.crossfadeField.percentControl.isEnabled());
    EXPECT_EQ (panel.getState().ccTrigger, 0);
}

TEST_F (GroupSettingsPanelFixture, APercentEditClearsTheExplicitFadesAShapeEditDoesNot)
{
    State s;
    s.ccTrigger = 1;
    s.ccFadeInEnabled = true;
    s.ccFadeInLow = 5;
    s.ccFadeInHigh = 50;
    s.ccFadeOutEnabled = true;
    panel.setState (s);

    // Item id 2 is the curve stored as 0. Changing the shape keeps the explicit fades, while the
    // percent edit below turns both off.
    panel.crossfadeField.shapeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (panel.getState().ccFadeInEnabled);
    EXPECT_TRUE (panel.getState().ccFadeOutEnabled);
    EXPECT_EQ (panel.getState().ccCrossfadeCurve, 0);

    edit (panel.crossfadeField.percentControl, 0.5f);
    const auto back = panel.getState();
    EXPECT_FALSE (back.ccFadeInEnabled);
    EXPECT_FALSE (back.ccFadeOutEnabled);
    EXPECT_EQ (back.ccFadeInLow, 5); // the ranges stay as given
    EXPECT_EQ (back.ccFadeInHigh, 50);
    EXPECT_FLOAT_EQ (back.ccCrossfadePercent, 50.0f);
    EXPECT_EQ (panel.crossfadeField.percentControl.getValueText(), "50%");
}

TEST_F (GroupSettingsPanelFixture, RoundRobinStateAndThePortamentoToggleNotifyNothingThemselves)
{
    panel.setRoundRobinState (RoundRobinKind::sequential, 4);
    EXPECT_EQ (panel.getState().roundRobinId, 2);
    EXPECT_EQ (panel.getState().roundRobinPosition, 4);

    panel.setRoundRobinPositionMixed (true);
    EXPECT_EQ (panel.roundRobinPositionField.control.getShownText(), "MUL");
    // A kind value of 5 ends up as id 2, and position 0 is shown as 1. The new state also removes
    // the MUL mark.
    panel.setRoundRobinState ((RoundRobinKind) 5, 0);
    EXPECT_EQ (panel.roundRobinField.comboBox.getSelectedId(), 2);
    EXPECT_EQ (panel.roundRobinPositionField.control.getShownText(), "1");
    EXPECT_EQ (userNotifications(), 0);

    // triggerClick posts a message instead of clicking at once, so the message loop has to run
    // before the callback can be seen.
    panel.portamentoToggle.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (toggles, (std::vector<bool> { true }));
    // A click only asks for the editor. The text stays Show until setPortamentoEditorVisible
    // confirms it, and that call must not fire the toggle callback again.
    EXPECT_EQ (panel.portamentoToggle.getButtonText(), "Show");
    panel.setPortamentoEditorVisible (true);
    EXPECT_EQ (panel.portamentoToggle.getButtonText(), "Hide");
    EXPECT_TRUE (panel.portamentoToggle.getToggleState());
    EXPECT_EQ (toggles.size(), 1u);
}

TEST_F (GroupSettingsPanelFixture, DrumLayerMixedMarksShowMulUntilTheNextState)
{
    State s;
    s.ccTrigger = 2;
    s.ccCrossfadeCurve = 0;
    panel.setDrumModeActive (true);
    panel.setState (s);
    // The marks stand for trigger, low, high, shape and percent. Low is left unmarked to show that
    // they are applied one by one.
    panel.setDrumLayerCcMixed ({ true, false, true, true, true });

    EXPECT_TRUE (panel.ccTriggerField.control.isMixed());
    EXPECT_FALSE (panel.ccRangeField.lowControl.isMixed());
    EXPECT_TRUE (panel.ccRangeField.highControl.isMixed());
    EXPECT_TRUE (panel.crossfadeField.percentControl.isMixed());
    // Id 0 means that no item is selected, which lets the box show MUL although that is not one of
    // its shapes.
    EXPECT_EQ (panel.crossfadeField.shapeBox.getSelectedId(), 0);
    EXPECT_EQ (panel.crossfadeField.shapeBox.getText(), "MUL");
    EXPECT_EQ (panel.getState().ccCrossfadeCurve, 0); // a mixed shape reads as the stored curve
    EXPECT_EQ (userNotifications(), 0);

    // The record is the same as before, so the marks must go even when no value changes.
    panel.setState (s);
    EXPECT_FALSE (panel.ccTriggerField.control.isMixed());
    EXPECT_FALSE (panel.ccRangeField.highControl.isMixed());
    EXPECT_EQ (panel.crossfadeField.shapeBox.getText(), "Gain");
}

TEST_F (GroupSettingsPanelFixture, EnableRulesFollowTheFlags)
{
    using brevont::ui::Theme;
    State s;
    // A trigger that is on keeps the crossfade fields from being greyed for a different reason
    // than the flags tested here.
    s.ccTrigger = 4;
    panel.setState (s);
    // The flags are listed as trigger, polyphony, round robin kind, round robin position, CC
    // trigger, crossfade shape, velocity low and portamento toggle.
    const auto enabled = [this]
    {
        return std::vector<bool> { panel.triggerField.comboBox.isEnabled(),
                                   panel.polyphonyField.comboBox.isEnabled(),
                                   panel.roundRobinField.comboBox.isEnabled(),
                                   panel.roundRobinPositionField.control.isEnabled(),
                                   panel.ccTriggerField.control.isEnabled(),
                                   panel.crossfadeField.shapeBox.isEnabled(),
                                   panel.velocityRangeField.lowControl.isEnabled(),
                                   panel.portamentoToggle.isEnabled() };
    };
    using V = std::vector<bool>;
    EXPECT_EQ (enabled(), (V { true, true, false, false, true, true, true, true }));

    panel.setRoundRobinAvailable (true);
    EXPECT_EQ (enabled(), (V { true, true, true, false, true, true, true, true }));
    // Kind and position have separate switches, so the position can be editable while the kind is
    // locked.
    panel.setRoundRobinPositionEditable (true);
    panel.setRoundRobinKindEditable (false);
    EXPECT_EQ (enabled(), (V { true, true, false, true, true, true, true, true }));

    panel.setDrumModeActive (true);
    // Drum mode turns polyphony off, and the CC fields too until the layer CC switch is set.
    EXPECT_EQ (enabled(), (V { true, false, false, true, false, false, true, true }));
    panel.setDrumLayerCcEnabled (true);
    EXPECT_EQ (enabled(), (V { true, false, false, true, true, true, true, true }));

    panel.setSettingsEnabled (false);
    EXPECT_EQ (enabled(), (V (8, false)));
    // Both start as true, so finding them false proves that the panel turned clicks off for itself
    // and its children.
    bool clicks = true, childClicks = true;
    panel.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);
    EXPECT_EQ (panel.triggerField.label.findColour (juce::Label::textColourId),
               Theme::disabledText.withAlpha ((juce::uint8) 0xEB));
    EXPECT_EQ (panel.roundRobinPositionField.control.getAccentColour(), Theme::disabledText);

    panel.setSettingsEnabled (true);
    // Disabling the panel does not forget the other flags: the result equals the one before it was
    // disabled, with polyphony still off.
    EXPECT_EQ (enabled(), (V { true, false, false, true, true, true, true, true }));
    EXPECT_EQ (panel.triggerField.comboBox.findColour (juce::ComboBox::outlineColourId),
               Theme::accentGroup.withAlpha ((juce::uint8) 0x9E));
}
TEST_F (GroupSettingsPanelFixture, ShowsItsTooltipsAsTheUserReadsThem)
{
    expectTooltipsShown (panel, { "Show or hide the portamento editor. Playback stays unchanged." });
}

} // namespace
} // namespace velmora::ui::test
