#pragma once

#include "fx/FxState.h"
#include "fx/FxParameterDefinition.h"
#include "ui/fx/SfzEqCurveComponent.h"
#include "ui/header/SfzHeaderCommandButton.h"
#include "ui/kit/AccentComboBoxLookAndFeel.h"
#include "ui/widgets/EnvelopeParameterControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace velmora::ui
{
/** The editor of one FX slot: the effect box, the amount box (send racks) or the insert switch (group
    and master racks), and the effect's parameters: six value or choice boxes built from the effect's
    parameter table, or the EQ curve for the EQ. Owner state comes in through the setters without
    callbacks; every user edit leaves through one of the four callbacks. A right-click on the slot
    offers Copy and Paste of the whole parameter set. Message thread only. */
class FxSlotComponent : public juce::Component
{
public:
    using Values = fx::FxParameterValues;

    FxSlotComponent();
    ~FxSlotComponent() override;

    /** The user picked an entry of the effect box. The owner answers with setParameterValues or
        setSelectedEffect; until then the controls stay as they were. */
    std::function<void (fx::EffectType)> onEffectChanged;
    std::function<void (float)> onAmountChanged;
    std::function<void (bool)> onInsertEnabledChanged;
    /** Always all 25 values. */
    std::function<void (const Values&)> onParameterValuesChanged;

    /** Selects the type in the effect box; a changed type resets the values to its defaults. Never
        calls back. */
    void setSelectedEffect (fx::EffectType, juce::NotificationType = juce::dontSendNotification);
    /** Shows the values for type (the effect box is not touched: it must already show type). Never
        calls back. */
    void setParameterValues (fx::EffectType, const Values&);
    void setAmount (float amount, juce::NotificationType = juce::dontSendNotification);
    void setInsertEnabled (bool, juce::NotificationType);
    void setInsertEnableVisible (bool);
    void setAmountVisible (bool);
    void setAccentColour (juce::Colour);
    void setHeaderColour (juce::Colour);
    void setTitle (const juce::String&);
    void setUiScale (float);

    void updateParameterControls();
    void updateControlEnablement();

    juce::String formatParameterValue (const fx::FxParameterDefinition&, float value) const;

    /** Opens the Copy/Paste menu at a screen position (nothing for no effect); returns at once. */
    void showParameterContextMenu (juce::Point<int> screenPosition);
    /** What a chosen menu item does: 1 copies, 2 pastes; ignored when the slot is gone (null) or its
        effect box no longer shows type. */
    static void handleContextMenuResult (FxSlotComponent* slot, fx::EffectType type, int itemId);

    /** The type the effect box shows (ids 2 ... 8 give id - 1, anything else none). */
    fx::EffectType getEffectBoxType() const;
    fx::EffectType getSelectedEffect() const noexcept { return selectedEffect; }
    const Values& getParameterValues() const noexcept { return parameterValues; }
    const juce::String& getTitle() const noexcept { return title; }
    bool isInsertEnabled() const noexcept { return insertEnabled; }
    bool isAmountVisible() const noexcept { return amountVisible; }
    bool isInsertEnableVisible() const noexcept { return insertEnableVisible; }
    float getUiScale() const noexcept { return uiScale; }
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    /** The title's and the top line's colour (the title drawn at 82 % of it). */
    juce::Colour getHeaderColour() const noexcept { return headerColour; }

    juce::ComboBox& getEffectBox() noexcept { return effectBox; }
    EnvelopeParameterControl& getAmountControl() noexcept { return amountControl; }
    SfzHeaderCommandButton& getInsertButton() noexcept { return insertButton; }
    SfzEqCurveComponent& getEqCurve() noexcept { return eqCurve; }
    EnvelopeParameterControl& getParameterControl (int i) noexcept { return *parameterControls[(size_t) i]; }
    juce::ComboBox& getChoiceBox (int i) noexcept { return choiceBoxes[(size_t) i]; }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void parameterBoxChanged (int index, float position);
    void choiceBoxChanged (int index);
    void applyValues (fx::EffectType, const Values&);
    int rowCount() const noexcept;
    juce::Component& rowControl (int index);

    juce::String title;
    juce::Colour accentColour;
    juce::Colour headerColour;
    float uiScale = 1.0f;
    AccentComboBoxLookAndFeel comboLookAndFeel;
    juce::ComboBox effectBox;
    EnvelopeParameterControl amountControl{ juce::String() };
    SfzHeaderCommandButton insertButton{ "On" };
    SfzEqCurveComponent eqCurve;
    std::array<std::unique_ptr<EnvelopeParameterControl>, fx::numFxParameters> parameterControls;
    std::array<juce::ComboBox, fx::numFxParameters> choiceBoxes;
    Values parameterValues{};
    fx::EffectType selectedEffect = fx::EffectType::none;
    bool updatingEffect = false, updatingAmount = false, updatingParameters = false;
    bool amountVisible = true;
    bool insertEnableVisible = false;
    bool insertEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxSlotComponent)
};
} // namespace velmora::ui
