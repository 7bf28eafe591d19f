/*
 * Builds a page of glide settings and keeps its knobs, buttons and graphs in step with one shared
 * PortamentoControlState. Data flows two ways: setState makes a whole state canonical and pushes
 * it into the controls, while a user edit writes the state from a control callback and ends in
 * commit, which refreshes the illustrations and reports. The updatingControls flag keeps the first
 * from being reported as the second. Construction order matters: controls are set up, then wired,
 * then filled from the state, then scaled.
 */
#include "ui/soundeditor/PortamentoPanel.h"

#include "ui/kit/DragCursor.h"
#include "ui/kit/Theme.h"
#include "ui/soundeditor/PortamentoValueText.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
const juce::String velocityTimeTitle = juce::CharPointer_UTF8 ("Vel \xe2\x86\x92 Time");

// Captions ignore the mouse, so a click on one reaches the component beneath it.
void setupLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setInterceptsMouseClicks (false, false);
}

// JUCE hands the format function the slider's own value, which for the time knob is a position and
// not milliseconds: 251 stands for 250 ms.
void setupKnob (SFZKnob& knob, const char* id, const juce::String& title, double minimum, double maximum,
                double interval, std::function<juce::String (double)> format,
                std::function<double (const juce::String&, double)> parse)
{
    knob.setComponentID (id);
    knob.setLabel (title);
    knob.getSlider().setRange (minimum, maximum, interval);
    knob.getSlider().textFromValueFunction = std::move (format);
    knob.valueFromText = std::move (parse);
}

/** Knob positions for a state: the time knob's 0 is Off, 1 Mono, else ms + 1; the limit's 24 is All. */
double timeKnobPosition (float timeMs)
{
    // The 0.001 ms stored for position 1 lies above this threshold, so it comes back as 1 and not
    // as 0.
    if (timeMs <= 0.0001f)
        return 0.0;
    // Times below 1 ms share position 1; above that the scale is shifted by one, so 1 ms gives 2
    // and 500 ms gives 501, the top of the knob's range.
    return timeMs < 1.0f ? 1.0 : (double) timeMs + 1.0;
}
} // namespace

PortamentoPanel::PortamentoPanel()
{
    setComponentID ("portamentoPanel");
    buildControls();
    wireControls();
    setState (state);
    setUiScale (1.0f);
}

PortamentoPanel::~PortamentoPanel() = default;

// No callbacks are attached yet, so setting ranges here cannot write to the state. The parent
// chosen for each control fixes the coordinates that the layout must use for it.
void PortamentoPanel::buildControls()
{
    setupLabel (titleLabel, "PORTAMENTO");
    addAndMakeVisible (titleLabel);

    typeSection.setComponentID ("portamentoTypeSection");
    modeSection.setComponentID ("portamentoModeSection");
    limitSection.setComponentID ("portamentoLimitSection");
    curveSection.setComponentID ("portamentoCurveSection");
    for (auto* section : { &typeSection, &modeSection, &limitSection, &curveSection })
        addAndMakeVisible (section);

    setupLabel (typeLabel, "Type");
    setupLabel (velocityLabel, "Velocity");
    retriggerButton.setComponentID ("portamentoRetrigger");
    repitchButton.setComponentID ("portamentoRepitch");
    velocityLastButton.setComponentID ("portamentoVelocityLatest");
    velocityFirstButton.setComponentID ("portamentoVelocityFirst");
    velocityNoteButton.setComponentID ("portamentoVelocityNote");
    velocityLastButton.setTooltip ("Velocity: latest Note On in this legato phrase, retained on held-note return.");
    velocityFirstButton.setTooltip ("Velocity: first Note On in this legato phrase.");
    velocityNoteButton.setTooltip ("Velocity: each note's original Note On, including held-note return.");
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &typeLabel, &velocityLabel, &retriggerButton,
                                                                       &repitchButton, &velocityLastButton,
                                                                       &velocityFirstButton, &velocityNoteButton,
                                                                       &typeGraph })
        typeSection.addAndMakeVisible (c);

    setupLabel (referenceLabel, "Reference Point");
    referenceAutoButton.setComponentID ("portamentoReferenceAuto");
    referenceManualButton.setComponentID ("portamentoReferenceManual");
    referenceBox.setComponentID ("portamentoReferenceMs");
    referenceBox.setName ("Reference Point milliseconds");
    referenceBox.setDefaultValue (0.0f);
    referenceBox.setValueTextEditor (portamentoText::referenceTextForNormalised, portamentoText::referenceFromText);
    // The reference controls keep the page's accent when greyed; they show it through their opacity.
    for (auto* button : { &referenceAutoButton, &referenceManualButton })
    {
        button->setAccentColour (brevont::ui::Theme::accentGroupFx);
        button->setTextColour (brevont::ui::Theme::interfaceText);
        button->setSelectedTextColour (brevont::ui::Theme::interfaceText);
    }
    referenceBox.setAccentColour (brevont::ui::Theme::accentGroupFx);
    // As children of the graph these are placed in its coordinates and count as disabled whenever
    // it is.
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &referenceLabel, &referenceAutoButton,
                                                                       &referenceManualButton, &referenceBox })
        typeGraph.addAndMakeVisible (c);

    setupLabel (modeLabel, "Mode");
    fixedButton.setComponentID ("portamentoFixed");
    scaledButton.setComponentID ("portamentoScaled");
    setupKnob (timeKnob, "portamentoTime", "Time", 0.0, 501.0, 1.0, portamentoText::timeText,
               portamentoText::timeFromText);
    // Must follow setRange, because JUCE works out the skew from the current limits. Position 101,
    // which is 100 ms, lands in the middle of the travel, leaving half of it for shorter times.
    timeKnob.getSlider().setSkewFactorFromMidPoint (101.0);
    setupKnob (velocityTimeKnob, "portamentoVelocityTime", velocityTimeTitle, -100.0, 100.0, 0.1,
               portamentoText::velocityTimeText, portamentoText::velocityTimeFromText);
    velocityTimeKnob.setBipolar (true);
    velocityTimeKnob.getSlider().setTooltip (
        "Velocity to Portamento Time. Positive: harder notes glide longer. Negative: harder notes glide faster.");
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &modeLabel, &fixedButton, &scaledButton,
                                                                       &timeKnob, &velocityTimeKnob, &modeGraph })
        modeSection.addAndMakeVisible (c);

    setupLabel (limitLabel, "Limit");
    setupKnob (limitKnob, "portamentoLimit", "Limit", 1.0, 24.0, 1.0, portamentoText::limitText,
               portamentoText::limitFromText);
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &limitLabel, &limitKnob, &limitGraph })
        limitSection.addAndMakeVisible (c);

    setupLabel (curveLabel, "Curve");
    setupKnob (curveKnob, "portamentoCurve", "Curve", -100.0, 100.0, 0.1, portamentoText::curveText,
               portamentoText::curveFromText);
    curveKnob.setBipolar (true);
    curveEditor.setComponentID ("portamentoCurveGraph");
    curveEditor.setTooltip ("Drag the curve. Double-click to reset to Linear.");
    curveEditor.setMouseCursor (dragCursor());
    curveEditor.curve = 0.0f;
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &curveLabel, &curveKnob, &curveEditor })
        curveSection.addAndMakeVisible (c);
}

// Buttons replace the state through setState; the knobs, the box and the curve graph write their
// one field in place. Both paths end in commit, without which an edit would not be reported.
void PortamentoPanel::wireControls()
{
    // A button edit goes through setState so the clamps, highlights and reference controls are
    // refreshed in one place; the commit after it reports, also when the button was already selected.
    const auto onButton = [this] (SfzHeaderCommandButton& button, auto edit)
    {
        button.onClick = [this, edit]
        {
            // The edit works on a copy so that setState can canonicalise the whole result. Its
            // guard is released when it returns, so the commit that follows can report.
            auto next = state;
            edit (next);
            setState (next);
            commit();
        };
    };
    onButton (retriggerButton, [] (PortamentoControlState& s) { s.type = 1; });
    onButton (repitchButton, [] (PortamentoControlState& s) { s.type = 2; });
    onButton (fixedButton, [] (PortamentoControlState& s) { s.mode = 1; });
    onButton (scaledButton, [] (PortamentoControlState& s) { s.mode = 2; });
    onButton (velocityLastButton, [] (PortamentoControlState& s) { s.velocityMode = 1; });
    onButton (velocityFirstButton, [] (PortamentoControlState& s) { s.velocityMode = 2; });
    onButton (velocityNoteButton, [] (PortamentoControlState& s) { s.velocityMode = 3; });
    onButton (referenceAutoButton, [] (PortamentoControlState& s) { s.referenceManual = false; });
    onButton (referenceManualButton, [] (PortamentoControlState& s) { s.referenceManual = true; });

    timeKnob.onValueChange = [this]
    {
        const auto p = timeKnob.getValue();
        // Inverse of timeKnobPosition: position 0 stores 0 ms, 1 stores 0.001 ms, 2 stores 1 ms
        // and 501 stores 500 ms.
        state.timeMs = p < 0.5 ? 0.0f : (p < 1.5 ? 0.001f : (float) (p - 1.0));
        commit();
    };
    curveKnob.onValueChange = [this]
    {
        state.curve = (float) curveKnob.getValue();
        // The graph's curve is a plain member, so the range is enforced here and the repaint is
        // requested by hand.
        curveEditor.curve = std::clamp (state.curve, -100.0f, 100.0f);
        curveEditor.repaint();
        commit();
    };
    curveEditor.onCurveChanged = [this] (float v)
    {
        state.curve = v;
        // Moves the knob silently; its own callback would commit again and report the same edit
        // twice.
        curveKnob.setValueInternal (v, juce::dontSendNotification);
        commit();
    };
    velocityTimeKnob.onValueChange = [this]
    {
        state.velocityTimePercent = (float) velocityTimeKnob.getValue();
        commit();
    };
    limitKnob.onValueChange = [this]
    {
        const auto n = (int) limitKnob.getValue();
        // Position 24 is stored as 127, and setState maps 127 back to 24. Positions 1 to 23 are
        // stored unchanged, so this knob cannot store a limit of 24.
        state.limit = n == 24 ? 127 : n;
        commit();
    };
    referenceBox.onValueChange = [this] (float n)
    {
        state.referenceMs = portamentoText::referenceMsFromNormalised (n);
        updateReferenceValue();
        commit();
    };
}

// Each graph keeps its own copy of the state, so a change stays unseen until it is copied here.
// The curve graph is not included, as it takes just the curve value.
void PortamentoPanel::refreshVisualisers()
{
    for (auto* graph : { &typeGraph, &modeGraph, &limitGraph })
    {
        graph->state = state;
        graph->repaint();
    }
}

void PortamentoPanel::commit()
{
    refreshVisualisers();
    // A report needs no setState in progress, an active page and a listener, since calling an
    // empty std::function throws. The listener receives a reference to the member itself, so
    // calling setState from inside it changes the values it is reading.
    if (! updatingControls && contentActive && onStateChanged)
        onStateChanged (state);
}

void PortamentoPanel::setState (const PortamentoControlState& newState)
{
    // Restores the earlier value on exit, so a nested call does not lift the guard too soon. It
    // holds back only the report: a control callback that ran would still write to the state.
    const juce::ScopedValueSetter<bool> guard (updatingControls, true);
    // The argument may be the member itself, as in the constructor, so the code below reads only
    // the canonical state.
    state = canonicalise (newState);

    updateReferenceValue();
    referenceAutoButton.setSelected (! state.referenceManual);
    referenceManualButton.setSelected (state.referenceManual);
    updateReferenceControls();

    velocityLastButton.setSelected (state.velocityMode == 1);
    velocityFirstButton.setSelected (state.velocityMode == 2);
    velocityNoteButton.setSelected (state.velocityMode == 3);
    retriggerButton.setSelected (state.type == 1);
    repitchButton.setSelected (state.type == 2);
    fixedButton.setSelected (state.mode == 1);
    scaledButton.setSelected (state.mode == 2);

    // Silent updates keep the knob's coarser scale out of the state: 0.5 ms would show at position
    // 1, and the callback would then store 0.001 ms.
    timeKnob.setValueInternal (timeKnobPosition (state.timeMs), juce::dontSendNotification);
    curveKnob.setValueInternal (state.curve, juce::dontSendNotification);
    velocityTimeKnob.setValueInternal (state.velocityTimePercent, juce::dontSendNotification);
    limitKnob.setValueInternal (state.limit == 127 ? 24.0 : (double) state.limit, juce::dontSendNotification);

    curveEditor.curve = std::clamp (state.curve, -100.0f, 100.0f);
    curveEditor.repaint();
    refreshVisualisers();
}

void PortamentoPanel::updateReferenceValue()
{
    // Value and text come from the same canonical time, so they agree; the state itself is not
    // changed.
    const auto ms = canonicalReferenceMs (state.referenceMs);
    referenceBox.setValue (portamentoText::normalisedFromReferenceMs (ms));
    referenceBox.setValueText (portamentoText::referenceText (ms));
}

// Reads type, referenceManual and contentActive, so it must run after a change to any of them.
void PortamentoPanel::updateReferenceControls()
{
    const auto retrigger = state.type == 1;
    referenceAutoButton.setLabel (retrigger ? "Start" : "Auto");
    referenceAutoButton.setTooltip (retrigger ? "Re-Trigger Start: restart from the normal sample start."
                                              : "Re-Pitch: continue from the current sample time.");
    referenceManualButton.setTooltip (retrigger ? "Re-Trigger: start the next legato sample at the selected time."
                                                : "Re-Pitch: start each incoming voice at the selected sample time.");

    referenceAutoButton.setEnabled (contentActive);
    referenceManualButton.setEnabled (contentActive);
    // The box has its own flag besides that of the graph around it, so re-enabling the graph does
    // not open the box while Manual is off.
    referenceBox.setEnabled (contentActive && state.referenceManual);

    const auto greyed = contentActive ? 1.0f : inactiveReferenceAlpha;
    referenceAutoButton.setAlpha (greyed);
    referenceManualButton.setAlpha (greyed);
    referenceLabel.setAlpha (greyed);
    referenceBox.setAlpha (contentActive && state.referenceManual ? 1.0f : inactiveReferenceAlpha);
}

void PortamentoPanel::setContentActive (bool active)
{
    // Stored first, because updateReferenceControls and applyColours both read it.
    contentActive = active;
    updateReferenceControls();
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             &timeKnob, &velocityTimeKnob, &limitKnob, &curveKnob, &retriggerButton, &repitchButton,
             &velocityLastButton, &velocityFirstButton, &velocityNoteButton, &fixedButton, &scaledButton,
             &curveEditor, &typeGraph, &modeGraph, &limitGraph })
        c->setEnabled (active);
    applyColours();
    repaint();
}

std::array<juce::Label*, 6> PortamentoPanel::getCaptionLabels() noexcept
{
    return { &typeLabel, &velocityLabel, &modeLabel, &limitLabel, &curveLabel, &referenceLabel };
}
} // namespace velmora::ui
