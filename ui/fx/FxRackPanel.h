#pragma once

#include "ui/fx/FxSlotComponent.h"

#include <array>
#include <functional>

namespace velmora::ui
{
/** The FX view of the sound editor: the four slots of one rack (send, group or master) at a time, with
    its own copy of all three racks' slot states so switching racks only re-shows stored values. Owner
    writes come in through setSlot* without callbacks; each user edit is stored and leaves as one
    callback carrying the rack type and the slot index. Message thread only. */
class FxRackPanel : public juce::Component
{
public:
    using Values = fx::FxParameterValues;
    static constexpr int numSlots = 4;

    FxRackPanel();
    ~FxRackPanel() override;

    std::function<void (fx::RackType, int, fx::EffectType)> onSlotEffectChanged;
    std::function<void (fx::RackType, int, float)> onSlotAmountChanged;
    std::function<void (fx::RackType, int, bool)> onSlotEnabledChanged;
    std::function<void (fx::RackType, int, const Values&)> onSlotParameterValuesChanged;

    void setUiScale (float);
    void setRackType (fx::RackType);
    /** An empty title stands for "Group FX"; the drum mode uses "Note FX". */
    void setGroupRackTitle (const juce::String&);

    /** Stores an effect; a changed type also resets the slot's stored parameters to the type's
        defaults, so a later edit never publishes the previous effect's values. */
    void setSlotEffect (fx::RackType, int slot, fx::EffectType);
    void setSlotAmount (fx::RackType, int slot, float);
    void setSlotEnabled (fx::RackType, int slot, bool);
    void setSlotParameterValues (fx::RackType, int slot, const Values&);

    fx::RackType getRackType() const noexcept { return rackType; }
    FxSlotComponent& getSlot (int k) noexcept { return slots[(size_t) k]; }
    const Values& getStoredParameters (fx::RackType, int slot) const noexcept;

    void resized() override;

private:
    static int rackIndex (fx::RackType) noexcept;
    void updateSlotLabels();
    void updateSlotColours();
    void updateSlotSelections (juce::NotificationType);
    void slotEffectPicked (int slot, fx::EffectType);

    float uiScale = 1.0f;
    fx::RackType rackType = fx::RackType::send;
    juce::String groupRackTitle{ "Group FX" };
    std::array<FxSlotComponent, numSlots> slots;
    std::array<std::array<fx::EffectType, numSlots>, 3> storedEffects{};
    std::array<std::array<float, numSlots>, 3> storedAmounts{};
    std::array<std::array<bool, numSlots>, 3> storedEnabled{ { { true, true, true, true }, { true, true, true, true }, { true, true, true, true } } };
    std::array<std::array<Values, numSlots>, 3> storedParameters{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxRackPanel)
};
} // namespace velmora::ui
