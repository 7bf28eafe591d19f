/*
 * Presents one effect slot: an effect box, an amount, an on/off button, and either an EQ curve or
 * one control per parameter row. parameterValues holds the current set in each parameter's own
 * unit, and the controls are views of it, rebuilt by updateParameterControls whenever the effect
 * or the set changes. User edits update that set and leave through the callbacks; owner writes run
 * under guard flags that hold those callbacks back. Picking an effect only reports it, so the
 * owner must answer with setParameterValues before the controls follow. Copy and paste go through
 * the shared FxParameterClipboard.
 */
#include "ui/fx/FxSlotComponent.h"

#include "fx/FxParameterTables.h"
#include "fx/FxSlotDefaults.h"
#include "ui/fx/FxParameterClipboard.h"
#include "ui/fx/FxParameterText.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;
using fx::EffectType;

// The order must follow the numbering of EffectType, because a text's position gives its item id
// and the id is cast back to the type.
constexpr const char* effectBoxTexts[]{ "None", "Reverb", "Delay", "Equalizer", "Phaser", "Chorus", "Compressor", "Amplifier" };

// Ids are the type's number plus 1, since JUCE keeps id 0 for "nothing selected": id 2 is type 1
// and id 8 is type 7. Id 0 and unknown ids count as none.
EffectType typeOfItemId (int id)
{
    return id >= 2 && id <= 8 ? static_cast<EffectType> (id - 1) : EffectType::none;
}

int itemIdOf (EffectType type)
{
    const auto index = static_cast<std::uint32_t> (type);
    return index <= 7 ? (int) index + 1 : 1;
}

/** Saves a guard, sets it, and restores the saved state on the way out, so nested setters keep the
    outer state. */
struct GuardScope
{
    explicit GuardScope (bool& flag) : flag (flag), saved (flag) { flag = true; }
    ~GuardScope() { flag = saved; }
    bool& flag;
    bool saved;
};

// Full transparency hides the controls' labels and leaves only the values. The cast selects the 0
// to 255 form of withAlpha, not the 0 to 1 form.
const juce::Colour boxLabelColour = Theme::interfaceText.withAlpha ((juce::uint8) 0);
const juce::Colour boxValueColour = Theme::interfaceText.withAlpha ((juce::uint8) 0xF0);
} // namespace

FxSlotComponent::FxSlotComponent()
    : accentColour (Theme::accentModNeutral), headerColour (Theme::accentPrimary)
{
    // The controls must exist before the loop below and updateParameterControls, both of which
    // dereference them.
    for (auto& control : parameterControls)
        control = std::make_unique<EnvelopeParameterControl> (juce::String());

    comboLookAndFeel.setAccentColour (accentColour);
    effectBox.setLookAndFeel (&comboLookAndFeel);
    for (int i = 0; i < 8; ++i)
        effectBox.addItem (effectBoxTexts[i], i + 1);
    effectBox.setSelectedId (1, juce::dontSendNotification);
    effectBox.setJustificationType (juce::Justification::centred);
    effectBox.onChange = [this] {
        // Reads the type from the box, because selectedEffect still holds the previous one until
        // the owner answers.
        if (! updatingEffect && onEffectChanged)
            onEffectChanged (getEffectBoxType());
    };
    addAndMakeVisible (effectBox);

    amountControl.setAccentColour (accentColour);
    amountControl.setTextColours (boxLabelColour, boxValueColour);
    amountControl.setValue (0.0f);
    amountControl.setDefaultValue (0.0f);
    amountControl.setValueTextEditor ([] (float v) { return formatFxAmount (v); },
                                      [] (const juce::String& text) { return parseFxAmountEntry (text); });
    amountControl.setValueText (formatFxAmount (0.0f));
    amountControl.onValueChange = [this] (float v) {
        // The text is refreshed for guarded writes as well; only the report to the owner is held
        // back.
        amountControl.setValueText (formatFxAmount (v));
        if (! updatingAmount && onAmountChanged)
            onAmountChanged (v);
    };
    addAndMakeVisible (amountControl);

    insertButton.setAccentColour (accentColour);
    insertButton.onClick = [this] { setInsertEnabled (! insertEnabled, juce::sendNotificationSync); };
    // Added hidden; setInsertEnableVisible brings it up in the racks that use it.
    addChildComponent (insertButton);

    eqCurve.onParametersChanged = [this] (const Values& values) {
        // The curve hands over a complete set, so it replaces all the values and not a single
        // parameter.
        parameterValues = values;
        if (! updatingParameters && onParameterValuesChanged)
            onParameterValuesChanged (parameterValues);
    };
    // mouseDown answers only clicks on the slot's own area, so the curve has to ask for the menu
    // through this callback.
    eqCurve.onContextMenuRequested = [this] (juce::Point<int> screen) { showParameterContextMenu (screen); };
    addChildComponent (eqCurve);

    for (int i = 0; i < (int) fx::numFxParameters; ++i)
    {
        auto& box = *parameterControls[(size_t) i];
        box.setDragPixelsPerRange (1200.0f);
        box.setAccentColour (accentColour);
        box.setTextColours (boxLabelColour, boxValueColour);
        box.onValueChange = [this, i] (float p) { parameterBoxChanged (i, p); };
        box.setValueTextEditor (
            [this, i] (float) {
                // The row is looked up on each call because box i stands for a different parameter
                // after every change of effect. The text comes from the stored value, so the
                // position passed in is not needed.
                const auto rows = fx::getParameterDefinitions (selectedEffect);
                return i < (int) rows.size() ? formatParameterValue (rows[(size_t) i], parameterValues[(size_t) i]) : juce::String();
            },
            [this, i] (const juce::String& text) -> std::optional<float> {
                const auto rows = fx::getParameterDefinitions (selectedEffect);
                if (i >= (int) rows.size())
                    return std::nullopt;
                return parseFxParameterEntry (rows[(size_t) i], text);
            });
        addAndMakeVisible (box);

        auto& choice = choiceBoxes[(size_t) i];
        choice.setLookAndFeel (&comboLookAndFeel);
        choice.setJustificationType (juce::Justification::centred);
        choice.onChange = [this, i] { choiceBoxChanged (i); };
        addAndMakeVisible (choice);
    }

    // The loop made every box visible; this hides those that the current effect has no row for.
    updateParameterControls();
}

// The effect box and the choice boxes point at comboLookAndFeel, a member of this slot, and JUCE
// requires a look-and-feel to outlive its use. Detaching here removes any dependence on the order
// in which members are destroyed.
FxSlotComponent::~FxSlotComponent()
{
    effectBox.setLookAndFeel (nullptr);
    for (auto& choice : choiceBoxes)
        choice.setLookAndFeel (nullptr);
}

// Gives what the box shows, which differs from selectedEffect between a user's pick and the
// owner's answer.
EffectType FxSlotComponent::getEffectBoxType() const
{
    return typeOfItemId (effectBox.getSelectedId());
}

int FxSlotComponent::rowCount() const noexcept
{
    return (int) fx::getParameterDefinitions (selectedEffect).size();
}

juce::String FxSlotComponent::formatParameterValue (const fx::FxParameterDefinition& row, float value) const
{
    return formatFxParameterValue (row, value);
}

// Brings the visible controls in line with selectedEffect and parameterValues, so both must be set
// before the call. The EQ is edited on the curve alone; other effects show a choice box or a value
// box for each row.
void FxSlotComponent::updateParameterControls()
{
    const auto rows = fx::getParameterDefinitions (selectedEffect);

    if (selectedEffect == EffectType::eq)
    {
        eqCurve.setVisible (true);
        eqCurve.setParameterValues (parameterValues);
        for (int i = 0; i < (int) fx::numFxParameters; ++i)
        {
            parameterControls[(size_t) i]->setVisible (false);
            choiceBoxes[(size_t) i].setVisible (false);
        }
    }
    else
    {
        eqCurve.setVisible (false);
        for (int i = 0; i < (int) fx::numFxParameters; ++i)
        {
            auto& box = *parameterControls[(size_t) i];
            auto& choice = choiceBoxes[(size_t) i];
            // Both controls are hidden first, so an index beyond the effect's rows stays empty and
            // a change of row kind leaves no old control behind.
            box.setVisible (false);
            choice.setVisible (false);
            if (i >= (int) rows.size())
                continue;

            const auto& row = rows[(size_t) i];
            const auto value = parameterValues[(size_t) i];
            if (row.kind == fx::FxParameterKind::choice)
            {
                // The list belongs to the previous effect's row and is rebuilt. Item ids start at
                // 1 because JUCE does not accept 0 as an id.
                choice.clear (juce::dontSendNotification);
                for (int j = 0; j < (int) row.choiceCount; ++j)
                    choice.addItem (row.choices != nullptr && row.choices[j] != nullptr ? juce::String (row.choices[j]) : juce::String (j), j + 1);
                const auto n = std::max (1, (int) row.choiceCount);
                // Rounds and limits as formatFxParameterValue does, so the list and the text
                // agree: with three choices a value of 7 selects index 2.
                const auto rounded = std::isfinite (value) ? roundHalfAway (value) : 0;
                choice.setSelectedItemIndex (rounded < 0 ? 0 : std::min (rounded, n - 1), juce::dontSendNotification);
                choice.setVisible (true);
            }
            else
            {
                // The control works in positions, so the row's default is limited to its range and
                // converted before it is handed over.
                box.setDefaultValue (normaliseFxParameterValue (row, std::clamp (row.defaultValue, row.minimum, row.maximum)));
                const auto position = normaliseFxParameterValue (row, value);
                if (! approxEqual (position, box.getValue()))
                    box.setValue (position);
                // Set even when the position is unchanged, since the text is formatted from the
                // value itself.
                box.setValueText (formatParameterValue (row, value));
                box.setVisible (true);
            }
        }
    }

    resized();
    repaint();
}

void FxSlotComponent::setSelectedEffect (EffectType type, juce::NotificationType)
{
    GuardScope guard (updatingEffect);
    // The box is set even when the effect is unchanged, because a user's pick may have moved it
    // away from selectedEffect.
    effectBox.setSelectedId (itemIdOf (type), juce::dontSendNotification);
    if (type == selectedEffect)
        return;

    selectedEffect = type;
    // A new effect starts from its own defaults, as the old numbers would mean something else in
    // its rows. The owner sends stored values afterwards.
    parameterValues = fx::getDefaultParameterValues (type);
    updateParameterControls();
}

// Shared by setParameterValues and pasting. The guard stops control changes made here from being
// reported as edits, so a caller that wants the owner to know has to report them itself.
void FxSlotComponent::applyValues (EffectType type, const Values& values)
{
    GuardScope guard (updatingParameters);
    selectedEffect = type;
    parameterValues = values;
    eqCurve.setParameterValues (values);
    updateParameterControls();
}

void FxSlotComponent::setParameterValues (EffectType type, const Values& values)
{
    // The owner selects the type in the box first (setSelectedEffect); a mismatch leaves the box
    // showing one effect over another's controls.
    jassert (type == getEffectBoxType() || static_cast<std::uint32_t> (type) > 7);
    applyValues (type, values);
}

void FxSlotComponent::setAmount (float amount, juce::NotificationType)
{
    // std::clamp would pass NaN on, so it becomes 0 first; 1.7 is limited to 1.
    const auto v = std::isnan (amount) ? 0.0f : std::clamp (amount, 0.0f, 1.0f);
    GuardScope guard (updatingAmount);
    if (! approxEqual (v, amountControl.getValue()))
        amountControl.setValue (v);
    amountControl.setValueText (formatFxAmount (v));
}

void FxSlotComponent::setInsertEnabled (bool enabled, juce::NotificationType notification)
{
    // An unchanged state returns early, so it neither refreshes the label nor reports anything.
    if (enabled == insertEnabled)
        return;

    insertEnabled = enabled;
    insertButton.setVisible (insertEnableVisible);
    insertButton.setLabel (enabled ? "On" : "Off");
    updateControlEnablement();
    // Reported last, when the slot already shows the new state. The button's click asks for this
    // report, while the rack panel's writes suppress it.
    if (notification != juce::dontSendNotification && onInsertEnabledChanged)
        onInsertEnabledChanged (enabled);
}

void FxSlotComponent::setInsertEnableVisible (bool shouldShow)
{
    if (shouldShow == insertEnableVisible)
        return;

    insertEnableVisible = shouldShow;
    insertButton.setVisible (shouldShow);
    // The label is refreshed here too, because setInsertEnabled skips it when the state does not
    // change.
    insertButton.setLabel (insertEnabled ? "On" : "Off");
    updateControlEnablement();
    resized();
}

void FxSlotComponent::setAmountVisible (bool shouldShow)
{
    if (shouldShow == amountVisible)
        return;

    amountVisible = shouldShow;
    amountControl.setVisible (shouldShow);
    resized();
}

void FxSlotComponent::updateControlEnablement()
{
    // A slot is inactive only when its button is showing and off. With the button hidden the
    // stored state is ignored, so a send slot stays usable even if it was stored as off.
    const bool active = ! (insertEnableVisible && ! insertEnabled);
    const float alpha = active ? 1.0f : 0.34f;
    const auto apply = [&] (juce::Component& c) {
        c.setEnabled (active);
        c.setAlpha (alpha);
    };

    apply (effectBox);
    apply (amountControl);
    apply (eqCurve);
    for (int i = 0; i < (int) fx::numFxParameters; ++i)
    {
        apply (*parameterControls[(size_t) i]);
        apply (choiceBoxes[(size_t) i]);
    }
    // The button stays enabled and fully opaque while the rest is dimmed; otherwise a slot that
    // was switched off could not be switched on again.
    insertButton.setEnabled (insertEnableVisible || active);
    insertButton.setAlpha (1.0f);
    repaint();
}

void FxSlotComponent::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    eqCurve.setAccentColour (colour);
    comboLookAndFeel.setAccentColour (colour);
    amountControl.setAccentColour (colour);
    for (auto& box : parameterControls)
        box->setAccentColour (colour);
    insertButton.setAccentColour (colour);
    // The combo boxes take their colour from the shared look-and-feel, and changing that does not
    // repaint them, so each is repainted by hand.
    effectBox.repaint();
    for (auto& choice : choiceBoxes)
        choice.repaint();
    repaint();
}

void FxSlotComponent::setHeaderColour (juce::Colour colour)
{
    // std::exchange stores the new colour and returns the old one, so a repaint happens only on a
    // real change.
    if (std::exchange (headerColour, colour) != colour)
        repaint();
}

void FxSlotComponent::setTitle (const juce::String& newTitle)
{
    if (title != newTitle)
    {
        title = newTitle;
        repaint();
    }
}

void FxSlotComponent::setUiScale (float scale)
{
    if (! setLimitedUiScale (uiScale, scale))
        return;

    // Combo boxes have their own lower limit of 0.5; the other controls take uiScale unchanged.
    comboLookAndFeel.controlScale = std::max (0.5f, uiScale);
    amountControl.setUiScale (uiScale);
    insertButton.setUiScale (uiScale);
    for (auto& box : parameterControls)
        box->setUiScale (uiScale);
    eqCurve.setUiScale (uiScale);
    resized();
    repaint();
}

// Converts the box position to the parameter's unit, stores it and writes the matching text. On a
// toggle row a position of 0.6 is stored as 1 and shows "On". Positions for an index without a row
// are ignored.
void FxSlotComponent::parameterBoxChanged (int index, float position)
{
    const auto rows = fx::getParameterDefinitions (selectedEffect);
    if (index >= (int) rows.size())
        return;

    const auto& row = rows[(size_t) index];
    parameterValues[(size_t) index] = denormaliseFxParameterValue (row, position);
    parameterControls[(size_t) index]->setValueText (formatParameterValue (row, parameterValues[(size_t) index]));
    if (! updatingParameters && onParameterValuesChanged)
        onParameterValuesChanged (parameterValues);
}

void FxSlotComponent::choiceBoxChanged (int index)
{
    const auto rows = fx::getParameterDefinitions (selectedEffect);
    if (index >= (int) rows.size() || rows[(size_t) index].kind != fx::FxParameterKind::choice)
        return;

    const auto& row = rows[(size_t) index];
    // The item index itself is the value. JUCE returns -1 when nothing is selected, and the limits
    // of the row then raise it to the minimum.
    const auto k = (float) choiceBoxes[(size_t) index].getSelectedItemIndex();
    parameterValues[(size_t) index] = std::clamp (k, row.minimum, row.maximum);
    if (! updatingParameters && onParameterValuesChanged)
        onParameterValuesChanged (parameterValues);
}

void FxSlotComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && e.eventComponent == this)
        showParameterContextMenu (e.getScreenPosition());
}

void FxSlotComponent::showParameterContextMenu (juce::Point<int> screenPosition)
{
    // The type is fixed when the menu opens and travels with the callback, so the result can be
    // checked against the effect it was meant for.
    const auto type = getEffectBoxType();
    if (type == EffectType::none)
        return;

    juce::PopupMenu menu;
    menu.addItem (1, "Copy", true, false);
    menu.addItem (2, "Paste", FxParameterClipboard::shared().get (type).hasValues, false);
    menu.setLookAndFeel (&getLookAndFeel());

    // The menu answers later, and the slot may be gone by then; the safe pointer becomes null in
    // that case.
    juce::Component::SafePointer<FxSlotComponent> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                        [safe, type] (int result) { handleContextMenuResult (safe.getComponent(), type, result); });
}

void FxSlotComponent::handleContextMenuResult (FxSlotComponent* slot, EffectType type, int itemId)
{
    // The result is dropped if the slot was deleted or its effect changed while the menu was open,
    // so one effect's values never reach another's parameters.
    if (slot == nullptr || slot->getEffectBoxType() != type)
        return;

    auto& clipboard = FxParameterClipboard::shared();
    if (itemId == 1)
        clipboard.store (type, slot->parameterValues);
    else if (itemId == 2 && clipboard.get (type).hasValues)
    {
        slot->applyValues (slot->getEffectBoxType(), clipboard.get (type).values);
        // applyValues keeps its changes silent, so the paste is reported here, once and with the
        // complete set.
        if (slot->onParameterValuesChanged)
            slot->onParameterValuesChanged (slot->parameterValues);
    }
}
} // namespace velmora::ui
