/*
 * Shows one rack's four slots and keeps the effect, amount, enabled state and parameters of all
 * three racks in arrays indexed by rackIndex and slot. User edits arrive through the slots'
 * callbacks, are stored under the current rackType and then reported. Owner writes always reach
 * the stored arrays but touch a slot component only when their rack is showing. Set a slot's
 * effect before its parameters, because a change of effect replaces them with defaults.
 */
#include "ui/fx/FxRackPanel.h"

#include "fx/FxSlotDefaults.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

namespace velmora::ui
{
using brevont::ui::Theme;

FxRackPanel::FxRackPanel()
{
    for (int k = 0; k < numSlots; ++k)
    {
        auto& slot = slots[(size_t) k];
        slot.setAccentColour (Theme::accentModNeutral);
        // The callbacks capture the slot index but read rackType when they run, so the same
        // component serves whichever rack is showing.
        slot.onEffectChanged = [this, k] (fx::EffectType e) { slotEffectPicked (k, e); };
        slot.onAmountChanged = [this, k] (float a) {
            // Stored before it is reported, so a later rack switch restores the edit.
            storedAmounts[(size_t) rackIndex (rackType)][(size_t) k] = a;
            if (onSlotAmountChanged)
                onSlotAmountChanged (rackType, k, a);
        };
        slot.onInsertEnabledChanged = [this, k] (bool b) {
            storedEnabled[(size_t) rackIndex (rackType)][(size_t) k] = b;
            if (onSlotEnabledChanged)
                onSlotEnabledChanged (rackType, k, b);
        };
        slot.onParameterValuesChanged = [this, k] (const Values& values) {
            storedParameters[(size_t) rackIndex (rackType)][(size_t) k] = values;
            if (onSlotParameterValuesChanged)
                onSlotParameterValuesChanged (rackType, k, values);
        };
        addAndMakeVisible (slot);
    }

    // setRackType does nothing when asked for the current type, so the initial rack has to be
    // shown here.
    updateSlotLabels();
    updateSlotColours();
    updateSlotSelections (juce::dontSendNotification);
}

FxRackPanel::~FxRackPanel() = default;

// Values above 2 are folded onto 2, which keeps the index inside the three-rack arrays. Slot
// indices get no such limit, so callers must pass 0 to 3.
int FxRackPanel::rackIndex (fx::RackType type) noexcept
{
    return (int) std::min<std::uint32_t> (static_cast<std::uint32_t> (type), 2);
}

const FxRackPanel::Values& FxRackPanel::getStoredParameters (fx::RackType type, int slot) const noexcept
{
    return storedParameters[(size_t) rackIndex (type)][(size_t) slot];
}

// The slot reports a pick without changing its own controls; passing the defaults back through
// setParameterValues is what switches them. The effect is reported before its values, so a
// listener knows the type by the time the values arrive.
void FxRackPanel::slotEffectPicked (int k, fx::EffectType e)
{
    const auto r = (size_t) rackIndex (rackType);
    storedEffects[r][(size_t) k] = e;
    storedParameters[r][(size_t) k] = fx::getDefaultParameterValues (e);
    slots[(size_t) k].setParameterValues (e, storedParameters[r][(size_t) k]);
    if (onSlotEffectChanged)
        onSlotEffectChanged (rackType, k, e);
    if (onSlotParameterValuesChanged)
        onSlotParameterValuesChanged (rackType, k, storedParameters[r][(size_t) k]);
}

void FxRackPanel::setUiScale (float scale)
{
    // setLimitedUiScale updates uiScale itself, and the slots are given that stored value, not the
    // raw argument.
    if (! setLimitedUiScale (uiScale, scale))
        return;
    for (auto& slot : slots)
        slot.setUiScale (uiScale);
    resized();
}

void FxRackPanel::setRackType (fx::RackType type)
{
    if (type == rackType)
        return;
    // Must be set first, because the three update methods read it to choose labels, colours and
    // stored states.
    rackType = type;
    updateSlotLabels();
    updateSlotColours();
    updateSlotSelections (juce::dontSendNotification);
}

void FxRackPanel::setGroupRackTitle (const juce::String& newTitle)
{
    const auto t = newTitle.isEmpty() ? juce::String ("Group FX") : newTitle;
    if (t == groupRackTitle)
        return;
    groupRackTitle = t;
    updateSlotLabels();
}

void FxRackPanel::setSlotEffect (fx::RackType type, int k, fx::EffectType e)
{
    const auto r = (size_t) rackIndex (type);
    // The comparison has to come before the new effect is stored. Setting the same effect again
    // leaves the slot's edited parameters alone.
    if (storedEffects[r][(size_t) k] != e)
        storedParameters[r][(size_t) k] = fx::getDefaultParameterValues (e);
    storedEffects[r][(size_t) k] = e;
    // The slot loads the same defaults itself when its effect changes, so the values need no
    // separate push.
    if (rackIndex (type) == rackIndex (rackType))
        slots[(size_t) k].setSelectedEffect (e);
}

void FxRackPanel::setSlotAmount (fx::RackType type, int k, float a)
{
    storedAmounts[(size_t) rackIndex (type)][(size_t) k] = a;
    if (rackIndex (type) == rackIndex (rackType))
        slots[(size_t) k].setAmount (a);
}

void FxRackPanel::setSlotEnabled (fx::RackType type, int k, bool b)
{
    storedEnabled[(size_t) rackIndex (type)][(size_t) k] = b;
    if (rackIndex (type) == rackIndex (rackType))
        slots[(size_t) k].setInsertEnabled (b, juce::dontSendNotification);
}

void FxRackPanel::setSlotParameterValues (fx::RackType type, int k, const Values& values)
{
    const auto r = (size_t) rackIndex (type);
    storedParameters[r][(size_t) k] = values;
    // Values are read against the stored effect, not one given by the caller, which is why the
    // effect has to be set first.
    if (rackIndex (type) == rackIndex (rackType))
        slots[(size_t) k].setParameterValues (storedEffects[r][(size_t) k], values);
}

void FxRackPanel::updateSlotLabels()
{
    const auto prefix = rackType == fx::RackType::send     ? juce::String ("Send FX")
                        : rackType == fx::RackType::group  ? groupRackTitle
                        : rackType == fx::RackType::master ? juce::String ("Master FX")
                                                           : juce::String ("FX");
    for (int k = 0; k < numSlots; ++k)
        slots[(size_t) k].setTitle (prefix + " " + juce::String (k + 1));
}

void FxRackPanel::updateSlotColours()
{
    const auto colour = rackType == fx::RackType::send    ? Theme::accentSendFx
                        : rackType == fx::RackType::group ? Theme::accentGroupFx
                                                          : Theme::accentInsertFx;
    // Only the group rack has a title colour of its own; the others reuse the accent.
    const auto title = rackType == fx::RackType::group ? Theme::accentGroupFxTitle : colour;
    for (auto& slot : slots)
    {
        slot.setAccentColour (colour);
        slot.setHeaderColour (title);
        // A slot shows either the amount or the on/off button: send racks have the amount, the
        // others the button.
        slot.setAmountVisible (rackType == fx::RackType::send);
        slot.setInsertEnableVisible (rackType != fx::RackType::send);
    }
}

void FxRackPanel::updateSlotSelections (juce::NotificationType)
{
    const auto r = (size_t) rackIndex (rackType);
    for (int k = 0; k < numSlots; ++k)
    {
        auto& slot = slots[(size_t) k];
        // Selecting comes first because a changed effect loads defaults, which the stored
        // parameters set below must replace. It also brings the box in line with the type that
        // setParameterValues checks.
        slot.setSelectedEffect (storedEffects[r][(size_t) k]);
        slot.setAmount (storedAmounts[r][(size_t) k]);
        slot.setInsertEnabled (storedEnabled[r][(size_t) k], juce::dontSendNotification);
        slot.setParameterValues (storedEffects[r][(size_t) k], storedParameters[r][(size_t) k]);
    }
}

void FxRackPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int mr = std::max (roundHalfAway (24.0 * uiScale), 1), ml = std::max (roundHalfAway (50.0 * uiScale), 1);
    const int w = W - ml - mr;
    if (w <= 0 || H <= 0)
        return;
    const int h = H / 4;
    for (int k = 0; k < 3; ++k)
        slots[(size_t) k].setBounds (ml, k * h, w, h);
    // The last slot takes the pixels lost by the integer division: a height of 403 gives 100, 100,
    // 100 and 103.
    slots[3].setBounds (ml, 3 * h, w, std::max (H - 3 * h, 0));
}
} // namespace velmora::ui
