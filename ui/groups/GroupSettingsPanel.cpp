/*
 * Builds the controls of the group settings panel, fills them from a State and reads a State back.
 * setState() writes the controls and keeps the whole State it was given; getState() then takes
 * some fields from the controls and others from that copy, as the takenFromControl bits set by the
 * edit handlers decide. The range, crossfade, controller and transpose boxes hold a normalised
 * position from 0 to 1, which the handlers turn into numbers and text. While updatingControls is
 * raised, handlers still refresh texts but report no edit. In drum mode controller and crossfade
 * edits go to onDrumLayerCcChanged instead of onSettingsChanged. Mixed marks must be set after
 * setState(), which clears them.
 */
#include "ui/groups/GroupSettingsPanel.h"

#include "ui/groups/GroupSettingsValueText.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include "sfz/structure/MidiNoteName.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora::ui
{
using brevont::ui::Theme;

namespace
{
// Position matters: item id n of the polyphony box stands for entry n - 1, so id 6 is 32 voices.
// The texts given to styleField() in the constructor must keep the same order.
constexpr int standardVoiceCounts[] = { 1, 2, 4, 8, 16, 32, 64, 128 };

bool isStandardVoiceCount (int v) noexcept
{
    return std::find (std::begin (standardVoiceCounts), std::end (standardVoiceCounts), v)
           != std::end (standardVoiceCounts);
}

// A combo box reports id 0 when nothing is selected; that is read as the first item, so a State
// never gets id 0 from a box.
int comboIdRead (const juce::ComboBox& box) noexcept
{
    return std::max (box.getSelectedId(), 1);
}

/** Selects id, or 1 when no item has it. */
void selectOrFirst (juce::ComboBox& box, int id)
{
    // Choosing item 1 for an unknown id changes what is shown, not what getState() returns for
    // fields that still come from the given State.
    box.setSelectedId (box.indexOfItemId (id) >= 0 ? id : 1, juce::dontSendNotification);
}

/** Writes a control's value only when it moved; the text always. */
void showValue (EnvelopeParameterControl& control, float value, const juce::String& text)
{
    if (! approxEqual (control.getValue(), value))
        control.setValue (value);
    // Two values can share a position and differ in text: controllers 127 and 200 both sit at 1.0,
    // so an unmoved control may still need new text.
    control.setValueText (text);
}
} // namespace

// Draws the background, then the text, then the outline. The text uses the label's own colour at
// full strength even when the label is disabled.
void GroupSettingsPanel::AccentLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // While the label is edited its text editor shows the text, so drawing it here as well would
    // put two copies on top of each other.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId));
        g.setFont (font);
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The line count is how many whole lines fit, and at least one: an area 30 high with a
        // font 14 high gives 2 lines, an area 10 high still gives 1.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          std::max (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
    }
    g.setColour (label.findColour (juce::Label::outlineColourId));
    g.drawRect (label.getLocalBounds());
}

// Order matters here: the accent colour is set before any box takes the look and feel, and
// setDrumModeActive() comes after the initialisers because it captions, shows and lays out the
// controls they configure.
GroupSettingsPanel::GroupSettingsPanel()
{
    title = "Group Settings";
    accentLookAndFeel.setAccentColour (Theme::accentGroup);

    styleField (triggerField, "Trigger", { "Attack", "Release", "First", "Legato", "One Shot" });
    styleField (repeatField, "Repeat", { "Overlap", "Stop Previous", "Fade Previous" });
    styleField (polyphonyField, "Polyphony", { "Mono", "2", "4", "8", "16", "32", "64", "128" });
    // Replaces the first item that styleField() selected; id 6 is "32".
    polyphonyField.comboBox.setSelectedId (6, juce::dontSendNotification);
    styleField (roundRobinField, "Round Robin", { "Off", "Sequential", "Random" });
    initialiseRrPositionField();
    styleField (exclusiveGroupField, "Exclusive Group",
                { "Off", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" });
    initialiseXfadeField();
    initialiseRangeFields();
    initialiseCenterKeyField();
    initialiseTransposeField();
    initialisePortamentoControls();

    for (auto* label : allLabels())
        label->setLookAndFeel (&accentLookAndFeel);
    // Needed even though it only asks for the normal mode: the captions of the range fields are
    // not set by initialiseRangeFields() but by applyCaptions(), which this call runs.
    setDrumModeActive (false);
    updateRoundRobinPositionState();
    updateVisualAccents();
}

// The boxes and labels point at accentLookAndFeel, a member of this panel, so they let go of it
// before members are destroyed. JUCE asserts when a LookAndFeel dies while components still refer
// to it. A box newly passed to styleComboBox() must be added to this list.
GroupSettingsPanel::~GroupSettingsPanel()
{
    for (auto* box : { &triggerField.comboBox, &repeatField.comboBox, &polyphonyField.comboBox,
                       &roundRobinField.comboBox, &exclusiveGroupField.comboBox, &crossfadeField.shapeBox })
        box->setLookAndFeel (nullptr);
    for (auto* label : allLabels())
        label->setLookAndFeel (nullptr);
}

void GroupSettingsPanel::styleComboBox (juce::ComboBox& box)
{
    box.setLookAndFeel (&accentLookAndFeel);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF1E1E1E));
    // Hides the arrow by making it fully transparent.
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::transparentBlack);
    applyComboColours (box, true);
}

// Gives the items ids from 1 in list order, so the order of the texts defines the ids stored in a
// State: "Release", second in the trigger list, is 2. Inserting a text in the middle would change
// the meaning of the ids after it. Ids start at 1 because JUCE reserves 0 for "nothing selected".
void GroupSettingsPanel::styleField (Field& field, const juce::String& text, std::initializer_list<const char*> items)
{
    GroupSettingsPanelStyle::configureLabel (field.label, text, uiScale);
    addAndMakeVisible (field.label);
    styleComboBox (field.comboBox);
    int id = 1;
    for (auto* item : items)
        field.comboBox.addItem (item, id++);
    field.comboBox.setSelectedId (1, juce::dontSendNotification);
    // The callback keeps this address, and onComboChanged() tells the boxes apart by address, so a
    // Field must stay where it is once styled.
    auto* box = &field.comboBox;
    field.comboBox.onChange = [this, box] { onComboChanged (*box); };
    addAndMakeVisible (field.comboBox);
}

void GroupSettingsPanel::initialiseRrPositionField()
{
    GroupSettingsPanelStyle::configureLabel (roundRobinPositionField.label, "RR Position", uiScale);
    auto& control = roundRobinPositionField.control;
    // Positions start at 1; the upper end is the largest 32-bit int, so there is no practical
    // limit.
    control.setRange (1, 2147483647);
    control.setValue (1);
    control.setUiScale (uiScale);
    control.onValueChange = [this] (int position)
    {
        if (updatingControls)
            return;
        // The specific callback runs before the general one, so a listener to both hears the new
        // position first.
        if (onRoundRobinPositionChanged)
            onRoundRobinPositionChanged (position);
        if (onSettingsChanged)
            onSettingsChanged();
    };
    addAndMakeVisible (roundRobinPositionField.label);
    addAndMakeVisible (control);
}

// The shape box gets its own handler rather than styleField()'s, because a shape edit must pass
// through notifyCcEdit() to reach the drum layer in drum mode. The labels and controls become
// children later, in initialisePortamentoControls().
void GroupSettingsPanel::initialiseXfadeField()
{
    auto& x = crossfadeField;
    GroupSettingsPanelStyle::configureLabel (x.shapeLabel, "Xfade Shape", uiScale);
    GroupSettingsPanelStyle::configureLabel (x.rangeLabel, "Xfade Range", uiScale);
    styleComboBox (x.shapeBox);
    x.shapeBox.addItem ("Power", 1);
    x.shapeBox.addItem ("Gain", 2);
    x.shapeBox.setSelectedId (1, juce::dontSendNotification);
    x.shapeBox.onChange = [this] { onCrossfadeShapeChanged(); };
    GroupSettingsPanelStyle::configureEnvelopeControl (x.percentControl, uiScale, 0.0f, 0.3f, "30%");
    x.percentControl.setValueTextEditor (formatXfadePercentValue, parseXfadePercentNormalised);
    x.percentControl.onValueChange = [this] (float v) { onCrossfadePercentChanged (v); };
}

// One lambda prepares the three low/high pairs. The handler is a member function pointer called
// with true for the low control and false for the high one, so each pair needs one handler. Format
// and parse must use the same scale as that handler.
void GroupSettingsPanel::initialiseRangeFields()
{
    const auto setUp = [this] (RangeField& field, EnvelopeParameterControl::Formatter format,
                               EnvelopeParameterControl::Parser parse, const juce::String& lowText,
                               const juce::String& highText, auto handler)
    {
        GroupSettingsPanelStyle::configureEnvelopeControl (field.lowControl, uiScale, 0.0f, 0.0f, lowText);
        GroupSettingsPanelStyle::configureEnvelopeControl (field.highControl, uiScale, 0.0f, 1.0f, highText);
        field.lowControl.setValueTextEditor (format, parse);
        field.highControl.setValueTextEditor (format, parse);
        field.lowControl.onValueChange = [this, handler] (float v) { (this->*handler) (true, v); };
        field.highControl.onValueChange = [this, handler] (float v) { (this->*handler) (false, v); };
    };
    setUp (ccRangeField, formatCcValue, parseCcNormalised, "0", "127", &GroupSettingsPanel::onCcBoundChanged);
    setUp (velocityRangeField, formatVelocityValue, parseVelocityNormalised, "1", "127",
           &GroupSettingsPanel::onVelocityBoundChanged);
    setUp (keyRangeField, formatKeyValue, parseMidiNormalised, MidiNoteName::format (0), MidiNoteName::format (127),
           &GroupSettingsPanel::onKeyBoundChanged);
}

// Sets up the CC Trigger box; the centerKey value is not touched here. Position 0 is "Off", which
// is why controller 0 needs a position above 0.
void GroupSettingsPanel::initialiseCenterKeyField()
{
    GroupSettingsPanelStyle::configureLabel (ccTriggerField.label, "CC Trigger", uiScale);
    GroupSettingsPanelStyle::configureEnvelopeControl (ccTriggerField.control, uiScale, 0.0f, 0.0f, "Off");
    ccTriggerField.control.setValueTextEditor (formatCcTriggerValue, parseCcTriggerNormalised);
    ccTriggerField.control.onValueChange = [this] (float v) { onCcTriggerChanged (v); };
}

// The middle position 0.5 is a transpose of 0, so downward and upward shifts get equal room.
void GroupSettingsPanel::initialiseTransposeField()
{
    GroupSettingsPanelStyle::configureLabel (transposeField.label, "Transpose", uiScale);
    GroupSettingsPanelStyle::configureEnvelopeControl (transposeField.control, uiScale, 0.5f, 0.5f, "0");
    transposeField.control.setValueTextEditor (formatTransposeValue, parseTransposeNormalised);
    transposeField.control.onValueChange = [this] (float v) { onTransposeChanged (v); };
}

// Besides the portamento row, this adds the crossfade, range, controller and transpose controls to
// the panel, so it has to run even if the portamento row is not wanted. Child order also sets
// which component lies on top.
void GroupSettingsPanel::initialisePortamentoControls()
{
    GroupSettingsPanelStyle::configureLabel (portamentoLabel, "Portamento", uiScale);
    portamentoToggle.setButtonText ("Show");
    portamentoToggle.setComponentID ("portamentoToggle");
    portamentoToggle.setClickingTogglesState (true);
    portamentoToggle.setTooltip ("Show or hide the portamento editor. Playback stays unchanged.");
    portamentoToggle.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF181818));
    portamentoToggle.setColour (juce::TextButton::buttonOnColourId, Theme::accentGroup);
    portamentoToggle.getProperties().set ("sfzControlScale", (double) uiScale);
    // The button has already flipped when onClick runs, so the callback gets the new state.
    portamentoToggle.onClick = [this]
    {
        if (onPortamentoEditorToggled)
            onPortamentoEditorToggled (portamentoToggle.getToggleState());
    };

    // Children in their fixed order.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &crossfadeField.shapeLabel, &crossfadeField.rangeLabel, &crossfadeField.shapeBox,
             &crossfadeField.percentControl, &ccRangeField.primaryLabel, &ccRangeField.secondaryLabel,
             &ccRangeField.lowControl, &ccRangeField.highControl, &velocityRangeField.primaryLabel,
             &velocityRangeField.secondaryLabel, &velocityRangeField.lowControl, &velocityRangeField.highControl,
             &keyRangeField.primaryLabel, &keyRangeField.secondaryLabel, &keyRangeField.lowControl,
             &keyRangeField.highControl, &ccTriggerField.label, &ccTriggerField.control, &transposeField.label,
             &transposeField.control, &portamentoLabel, &portamentoToggle })
        addAndMakeVisible (c);
}

// Maps a polyphony item id to voices. Ids 1 to 8 are the standard counts, and 1000 + n is a custom
// item for n voices: 1012 gives 12, 1500 is capped to 128. Ids below 2, including 0 for no
// selection, give 1, as does 1000 itself. Ids 9 to 999 belong to no item and give 32.
int GroupSettingsPanel::voiceCountForPolyphonyItem (int id) noexcept
{
    if (id < 2)
        return 1;
    if (id <= 8)
        return standardVoiceCounts[id - 1];
    if (id == 1000)
        return 1;
    if (id > 1000)
        return std::min (id - 1000, 128);
    return 32;
}

// Fields with a takenFromControl bit come back exactly as setState() got them until the user edits
// that control. A triggerId of 9, say, has no item: the box shows item 1, yet 9 is returned, so
// editing another setting does not overwrite it.
GroupSettingsPanel::State GroupSettingsPanel::getState() const
{
    State s;
    s.triggerId = takenFromControl[takeTrigger] ? comboIdRead (triggerField.comboBox) : given.triggerId;
    s.repeatId = takenFromControl[takeRepeat] ? comboIdRead (repeatField.comboBox) : given.repeatId;
    s.polyphonyId = comboIdRead (polyphonyField.comboBox);
    // Uses the raw id, where no selection is 0; voiceCountForPolyphonyItem() handles that itself.
    s.voiceCount = voiceCountForPolyphonyItem (polyphonyField.comboBox.getSelectedId());
    s.roundRobinId = takenFromControl[takeRoundRobin] ? comboIdRead (roundRobinField.comboBox) : given.roundRobinId;
    s.roundRobinPosition = roundRobinPositionField.control.getValue();
    s.exclusiveGroupId =
        takenFromControl[takeExclusiveGroup] ? comboIdRead (exclusiveGroupField.comboBox) : given.exclusiveGroupId;
    s.centerKey = centerKey;
    s.keyLow = keyValueOf (keyRangeField.lowControl.getValue());
    s.keyHigh = keyValueOf (keyRangeField.highControl.getValue());
    // ccTriggerOff decides between "Off" and a controller; the lower bound of 0 keeps a controller
    // that is on from reading as -1.
    if (takenFromControl[takeCcTrigger])
        s.ccTrigger = ccTriggerOff ? -1 : std::max (ccTriggerValueOf (ccTriggerField.control.getValue()), 0);
    else
        s.ccTrigger = given.ccTrigger;
    s.ccRangeLow = ccValueOf (ccRangeField.lowControl.getValue());
    s.ccRangeHigh = ccValueOf (ccRangeField.highControl.getValue());
    s.ccCrossfadePercent = crossfadeSettings.crossfadePercent; // what the box was given or the user set
    // Id 0 means the box shows "MUL" for mixed shapes, so the stored curve is returned. Otherwise
    // id 2, "Gain", is curve 0 and id 1, "Power", is curve 1.
    const auto shapeId = crossfadeField.shapeBox.getSelectedId();
    s.ccCrossfadeCurve = shapeId == 0 ? crossfadeSettings.crossfadeCurve : (shapeId == 2 ? 0 : 1);
    s.ccFadeInEnabled = crossfadeSettings.fadeInExplicit;
    s.ccFadeInLow = crossfadeSettings.fadeInLow;
    s.ccFadeInHigh = crossfadeSettings.fadeInHigh;
    s.ccFadeOutEnabled = crossfadeSettings.fadeOutExplicit;
    s.ccFadeOutLow = crossfadeSettings.fadeOutLow;
    s.ccFadeOutHigh = crossfadeSettings.fadeOutHigh;
    s.velocityLow = velocityValueOf (velocityRangeField.lowControl.getValue());
    s.velocityHigh = velocityValueOf (velocityRangeField.highControl.getValue());
    s.transpose = takenFromControl[takeTranspose] ? transposeValueOf (transposeField.control.getValue())
                                                  : given.transpose;
    s.portamentoTypeId = portamentoState.type;
    s.portamentoVelocityModeId = portamentoState.velocityMode;
    s.portamentoReferenceManual = portamentoState.referenceManual;
    s.portamentoReferenceMs = portamentoState.referenceMs;
    s.portamentoMs = portamentoState.timeMs;
    s.portamentoModeId = portamentoState.mode;
    s.portamentoCurve = portamentoState.curve;
    s.portamentoLimit = portamentoState.limit;
    s.portamentoVelocityTimePercent = portamentoState.velocityTimePercent;
    s.sendLevels = sendLevels;
    return s;
}

// Shows a State without reporting an edit. Numbers are clamped to what the controls can show,
// while the untouched copy goes to given for getState(). The portamento callback is still called,
// with the guard up, so edits it causes in this panel are not reported through onSettingsChanged.
void GroupSettingsPanel::setState (const State& s)
{
    const juce::ScopedValueSetter<bool> guard (updatingControls, true);
    sendLevels = s.sendLevels;
    ccTriggerOff = s.ccTrigger < 0;
    // The finite test comes first because clamping NaN gives NaN. Values are matched by position,
    // so they must follow the member order of the settings type.
    crossfadeSettings = { std::isfinite (s.ccCrossfadePercent) ? std::clamp (s.ccCrossfadePercent, 0.0f, 100.0f) : 0.0f,
                          s.ccCrossfadeCurve, s.ccFadeInEnabled, s.ccFadeInLow, s.ccFadeInHigh, s.ccFadeOutEnabled,
                          s.ccFadeOutLow, s.ccFadeOutHigh };
    centerKey = std::clamp (s.centerKey, 0, 127);
    given = s;
    // Cleared on each call, so edits made to the previous State no longer override the new one.
    takenFromControl.reset();

    selectOrFirst (triggerField.comboBox, s.triggerId);
    selectOrFirst (repeatField.comboBox, s.repeatId);

    // Polyphony: the voice count decides when it and the id disagree, so no edit elsewhere changes it.
    const auto voices = std::clamp (s.voiceCount, 1, 128);
    const auto customId = 1000 + voices;
    // A custom count gets its own item once; later calls find it by id and do not add it again. 12
    // voices add item "12" with id 1012.
    if (! isStandardVoiceCount (voices) && polyphonyField.comboBox.indexOfItemId (customId) < 0)
        polyphonyField.comboBox.addItem (juce::String (voices), customId);
    auto polyphonyId = s.polyphonyId;
    // Example: id 3 means 4 voices, so with a voiceCount of 16 it is replaced by the index of 16,
    // which is 4, plus 1: id 5. An id can also agree without having an item, as 500 does with 32
    // voices; it becomes 6.
    if (voiceCountForPolyphonyItem (polyphonyId) != voices || polyphonyField.comboBox.indexOfItemId (polyphonyId) < 0)
        polyphonyId = isStandardVoiceCount (voices)
                          ? (int) (std::find (std::begin (standardVoiceCounts), std::end (standardVoiceCounts), voices)
                                   - std::begin (standardVoiceCounts))
                                + 1
                          : customId;
    selectOrFirst (polyphonyField.comboBox, polyphonyId);

    selectOrFirst (roundRobinField.comboBox, s.roundRobinId);
    roundRobinPositionField.control.setValue (std::max (s.roundRobinPosition, 1));

    crossfadeField.shapeBox.setSelectedId (s.ccCrossfadeCurve == 0 ? 2 : 1, juce::dontSendNotification);
    crossfadeField.percentControl.setMixed (false);
    // The stored percentage keeps its fraction and only the text is rounded: 33.4 shows "33%" but
    // comes back as 33.4.
    showValue (crossfadeField.percentControl, std::clamp (crossfadeSettings.crossfadePercent / 100.0f, 0.0f, 1.0f),
               juce::String (roundHalfAway (crossfadeSettings.crossfadePercent)) + "%");
    selectOrFirst (exclusiveGroupField.comboBox, s.exclusiveGroupId);

    const auto ccLow = std::clamp (s.ccRangeLow, 0, 127), ccHigh = std::clamp (s.ccRangeHigh, 0, 127);
    // Removes marks that setDrumLayerCcMixed() may have left from an earlier selection.
    ccRangeField.lowControl.setMixed (false);
    ccRangeField.highControl.setMixed (false);
    showValue (ccRangeField.lowControl, (float) ccLow / 127.0f, juce::String (ccLow));
    showValue (ccRangeField.highControl, (float) ccHigh / 127.0f, juce::String (ccHigh));

    const auto keyLow = std::clamp (s.keyLow, 0, 127);
    // A high key below the low one is raised to it, so the shown range is never reversed: low 60
    // with high -1 shows 60 to 60.
    const auto keyHigh = s.keyHigh < keyLow ? keyLow : std::min (s.keyHigh, 127);
    showValue (keyRangeField.lowControl, (float) keyLow / 127.0f, MidiNoteName::format (keyLow));
    showValue (keyRangeField.highControl, (float) keyHigh / 127.0f, MidiNoteName::format (keyHigh));

    const auto velLow = std::clamp (s.velocityLow, 1, 127), velHigh = std::clamp (s.velocityHigh, 1, 127);
    // Velocity runs from 1 to 127, so 126 steps span the box: 1 is 0.0, 64 is 0.5 and 127 is 1.0.
    showValue (velocityRangeField.lowControl, (float) (velLow - 1) / 126.0f, juce::String (velLow));
    showValue (velocityRangeField.highControl, (float) (velHigh - 1) / 126.0f, juce::String (velHigh));

    // A controller or transpose beyond the box's range shows its own number and is handed back as given.
    ccTriggerField.control.setMixed (false);
    // Position 0 is taken by "Off", so controller n sits at (n + 1) / 128: 0 at 1/128, 63 at 0.5,
    // 127 at 1.0.
    if (ccTriggerOff)
        showValue (ccTriggerField.control, 0.0f, "Off");
    else
        showValue (ccTriggerField.control, std::min ((float) (std::min (s.ccTrigger, 127) + 1) / 128.0f, 1.0f),
                   juce::String (s.ccTrigger));
    // Semitones -24 to 24 span the box: 0 is 0.5 and 12 is 0.75. A transpose of 30 sits at 1.0
    // with the text "30".
    showValue (transposeField.control, (float) (std::clamp (s.transpose, -24, 24) + 24) / 48.0f,
               juce::String (s.transpose));

    // Matched by position; the mode comes second here, right after the type, unlike the order in
    // which getState() copies the fields.
    portamentoState = canonicalise ({ s.portamentoTypeId, s.portamentoModeId, s.portamentoMs, s.portamentoCurve,
                                      s.portamentoLimit, s.portamentoVelocityTimePercent, s.portamentoVelocityModeId,
                                      s.portamentoReferenceManual, s.portamentoReferenceMs });
    updateVisualAccents();
    if (onPortamentoStateChanged)
        onPortamentoStateChanged (portamentoState);
    updateVisualAccents();
}

// Changes only the round-robin controls and reports no edit. A kind outside 0 to 2 has no item, so
// the box and the value getState() returns for it stay as they were.
void GroupSettingsPanel::setRoundRobinState (RoundRobinKind kind, int position)
{
    const juce::ScopedValueSetter<bool> guard (updatingControls, true);
    const auto k = (int) kind;
    if (k >= 0 && k <= 2)
    {
        selectOrFirst (roundRobinField.comboBox, k + 1);
        // Without this bit getState() would go on returning the id from the last setState().
        takenFromControl.set (takeRoundRobin);
    }
    roundRobinPositionField.control.setValue (std::max (position, 1));
    // The box was set without notification, so onComboChanged() does not run this refresh.
    updateRoundRobinPositionState();
}

// Drum mode hides the key range, transpose and portamento controls and gives the two velocity
// controls separate captions. There is no early return for an unchanged mode, since the
// constructor relies on a full pass.
void GroupSettingsPanel::setDrumModeActive (bool drumMode)
{
    drumModeActive = drumMode;
    applyCaptions();

    ccRangeField.primaryLabel.setVisible (false);
    velocityRangeField.primaryLabel.setVisible (drumMode);
    for (juce::Component* c : { (juce::Component*) &keyRangeField.secondaryLabel, (juce::Component*) &keyRangeField.lowControl,
                                (juce::Component*) &keyRangeField.highControl })
        c->setVisible (! drumMode);
    keyRangeField.primaryLabel.setVisible (false);
    for (juce::Component* c : { (juce::Component*) &transposeField.label, (juce::Component*) &transposeField.control,
                                (juce::Component*) &portamentoLabel, (juce::Component*) &portamentoToggle })
        c->setVisible (! drumMode);

    updateVisualAccents();
    resized();
    repaint();
}

// Captions that depend on the mode are chosen from drumModeActive, so that flag must be set first.
void GroupSettingsPanel::applyCaptions()
{
    const auto label = [this] (juce::Label& l, const juce::String& text)
    { GroupSettingsPanelStyle::configureLabel (l, text, uiScale); };
    label (ccRangeField.primaryLabel, {});
    label (ccRangeField.secondaryLabel, "Range");
    label (ccTriggerField.label, "CC Trigger");
    label (velocityRangeField.primaryLabel, drumModeActive ? "High Velocity" : "");
    label (velocityRangeField.secondaryLabel, drumModeActive ? "Low Velocity" : "Vel Range");
    label (keyRangeField.primaryLabel, {});
    label (keyRangeField.secondaryLabel, "Key Range");
}

// Follows the editor's real visibility. The toggle changes without notification, so
// onPortamentoEditorToggled does not fire and its receiver may call this method.
void GroupSettingsPanel::setPortamentoEditorVisible (bool visible)
{
    portamentoEditorVisible = visible;
    const juce::String text = visible ? "Hide" : "Show";
    if (portamentoToggle.getButtonText() != text)
        portamentoToggle.setButtonText (text); // repaints
    portamentoToggle.setToggleState (visible, juce::dontSendNotification);
}

// Marks the controller values that differ between the selected drum layers, one flag per control.
// A false flag clears the mark on a value control but leaves the shape box as setState() set it.
void GroupSettingsPanel::setDrumLayerCcMixed (const DrumCcChange& m)
{
    ccTriggerField.control.setMixed (m.ccTriggerChanged);
    ccRangeField.lowControl.setMixed (m.ccLowChanged);
    ccRangeField.highControl.setMixed (m.ccHighChanged);
    crossfadeField.percentControl.setMixed (m.crossfadePercentChanged);
    if (m.crossfadeCurveChanged)
    {
        const juce::ScopedValueSetter<bool> guard (updatingControls, true);
        // No item is selected while "MUL" is shown, which lets getState() fall back to the stored
        // curve.
        crossfadeField.shapeBox.setSelectedId (0, juce::dontSendNotification);
        crossfadeField.shapeBox.setText ("MUL", juce::dontSendNotification);
    }
}

// ---- change handlers ------------------------------------------------------------------------------

void GroupSettingsPanel::onComboChanged (juce::ComboBox& box)
{
    // Only a user's change switches a field from the given State to its box. Polyphony has no bit
    // because getState() reads its box each time.
    if (! updatingControls)
    {
        if (&box == &triggerField.comboBox)
            takenFromControl.set (takeTrigger);
        else if (&box == &repeatField.comboBox)
            takenFromControl.set (takeRepeat);
        else if (&box == &roundRobinField.comboBox)
            takenFromControl.set (takeRoundRobin);
        else if (&box == &exclusiveGroupField.comboBox)
            takenFromControl.set (takeExclusiveGroup);
    }
    updateRoundRobinPositionState();
    if (! updatingControls && onSettingsChanged)
        onSettingsChanged();
}

// Common exit for edits of the CC trigger, CC range and crossfade. Outside drum mode the listener
// gets a plain notice and the flags are dropped; in drum mode it gets the whole State plus flags
// naming the edited values. Handlers must store their new values before calling this, because
// getState() is read here.
void GroupSettingsPanel::notifyCcEdit (DrumCcChange change)
{
    if (updatingControls)
        return;
    if (! drumModeActive)
    {
        if (onSettingsChanged)
            onSettingsChanged();
    }
    else if (onDrumLayerCcChanged)
    {
        onDrumLayerCcChanged (getState(), change);
    }
}

void GroupSettingsPanel::onCrossfadeShapeChanged()
{
    crossfadeSettings.crossfadeCurve = crossfadeField.shapeBox.getSelectedId() == 2 ? 0 : 1;
    DrumCcChange change;
    change.crossfadeCurveChanged = true;
    notifyCcEdit (change);
}

void GroupSettingsPanel::onCrossfadePercentChanged (float v)
{
    const auto p = std::clamp (v * 100.0f, 0.0f, 100.0f);
    crossfadeSettings.crossfadePercent = p;
    // A new percentage replaces explicitly set fade ranges, so both flags go off; the old low and
    // high numbers stay stored.
    crossfadeSettings.fadeInExplicit = false;
    crossfadeSettings.fadeOutExplicit = false;
    crossfadeField.percentControl.setValueText (juce::String (roundHalfAway (p)) + "%");
    DrumCcChange change;
    change.crossfadePercentChanged = true;
    notifyCcEdit (change);
}

// Keeps low at or below high by pushing the other end along. With 40 to 60, moving low to 80 makes
// the range 80 to 80, and both change flags are set so a drum layer receives both ends. Equal ends
// push nothing.
void GroupSettingsPanel::onCcBoundChanged (bool low, float v)
{
    auto& self = low ? ccRangeField.lowControl : ccRangeField.highControl;
    auto& other = low ? ccRangeField.highControl : ccRangeField.lowControl;
    const auto n = ccValueOf (v);
    const auto otherN = (float) other.getValue() * 127.0f;
    const bool push = low ? (float) n > otherN : otherN > (float) n;
    if (push)
    {
        // The pushed end now has one definite value, so it can no longer be shown as mixed.
        other.setMixed (false);
        other.setValue (std::clamp (v, 0.0f, 1.0f));
        other.setValueText (juce::String (n));
    }
    self.setValueText (juce::String (n));
    DrumCcChange change;
    change.ccLowChanged = low || push;
    change.ccHighChanged = ! low || push;
    notifyCcEdit (change);
}

// Same pushing rule, but both ends are compared as whole velocities. The edit is reported through
// onSettingsChanged in drum mode too.
void GroupSettingsPanel::onVelocityBoundChanged (bool low, float v)
{
    auto& self = low ? velocityRangeField.lowControl : velocityRangeField.highControl;
    auto& other = low ? velocityRangeField.highControl : velocityRangeField.lowControl;
    const auto n = velocityValueOf (v);
    const auto otherN = velocityValueOf (other.getValue());
    if (low ? n > otherN : otherN > n)
    {
        other.setValue (std::clamp (v, 0.0f, 1.0f));
        other.setValueText (juce::String (n));
    }
    self.setValueText (juce::String (n));
    if (! updatingControls && onSettingsChanged)
        onSettingsChanged();
}

void GroupSettingsPanel::onKeyBoundChanged (bool low, float v)
{
    auto& self = low ? keyRangeField.lowControl : keyRangeField.highControl;
    auto& other = low ? keyRangeField.highControl : keyRangeField.lowControl;
    const auto n = keyValueOf (v);
    const auto otherN = (float) other.getValue() * 127.0f;
    if (low ? otherN < (float) n : otherN > (float) n)
    {
        other.setValue (std::clamp (v, 0.0f, 1.0f));
        other.setValueText (MidiNoteName::format (n));
    }
    self.setValueText (MidiNoteName::format (n));
    // Key controls are hidden in drum mode, so a change there is not reported.
    if (! updatingControls && ! drumModeActive && onSettingsChanged)
        onSettingsChanged();
}

void GroupSettingsPanel::onCcTriggerChanged (float v)
{
    const auto controller = ccTriggerValueOf (std::clamp (v, 0.0f, 1.0f));
    // A negative controller means "Off". The flag is kept apart from the position because
    // getState() and the accents use it directly.
    ccTriggerOff = controller < 0;
    takenFromControl.set (takeCcTrigger);
    ccTriggerField.control.setValueText (ccTriggerOff ? juce::String ("Off") : juce::String (controller));
    updateVisualAccents();
    DrumCcChange change;
    change.ccTriggerChanged = true;
    notifyCcEdit (change);
}

void GroupSettingsPanel::onTransposeChanged (float v)
{
    // From here on the box decides: a given transpose of 30 is no longer handed back once the user
    // moves the control.
    takenFromControl.set (takeTranspose);
    transposeField.control.setValueText (juce::String (transposeValueOf (v)));
    if (! updatingControls && onSettingsChanged)
        onSettingsChanged();
}

// ---- flags ----------------------------------------------------------------------------------------

void GroupSettingsPanel::setSettingsEnabled (bool enabled)
{
    // std::exchange stores the new flag and returns the old one, so an unchanged call stops here
    // without a repaint. The setters below use the same pattern.
    if (std::exchange (settingsEnabled, enabled) == enabled)
        return;
    // Applies to the panel and its children alike, so no control reacts to clicks while settings
    // are off.
    setInterceptsMouseClicks (enabled, enabled);
    updateRoundRobinPositionState();
    updateVisualAccents();
    repaint();
}

void GroupSettingsPanel::setDrumLayerCcEnabled (bool enabled)
{
    if (std::exchange (drumLayerCcEnabled, enabled) == enabled)
        return;
    updateVisualAccents();
    repaint();
}

void GroupSettingsPanel::setRoundRobinAvailable (bool available)
{
    if (std::exchange (roundRobinAvailable, available) == available)
        return;
    updateRoundRobinPositionState();
    updateVisualAccents();
}

void GroupSettingsPanel::setRoundRobinKindEditable (bool editable)
{
    if (std::exchange (roundRobinKindEditable, editable) == editable)
        return;
    updateRoundRobinPositionState();
    updateVisualAccents();
}

void GroupSettingsPanel::setRoundRobinPositionEditable (bool editable)
{
    if (std::exchange (roundRobinPositionEditable, editable) == editable)
        return;
    updateRoundRobinPositionState();
    updateVisualAccents();
}

// Affects only the display; getState() still reads the control's number.
void GroupSettingsPanel::setRoundRobinPositionMixed (bool mixed)
{
    roundRobinPositionField.control.setShowsMixed (mixed);
}

// Stores and passes on the canonical form, not the caller's raw values. It does not fire
// onSettingsChanged, and there is no check for an unchanged state, so the callback must not call
// straight back into this method.
void GroupSettingsPanel::setPortamentoState (const PortamentoControlState& state)
{
    portamentoState = canonicalise (state);
    updateVisualAccents();
    if (onPortamentoStateChanged)
        onPortamentoStateChanged (portamentoState);
}
} // namespace velmora::ui
