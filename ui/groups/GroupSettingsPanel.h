#pragma once

#include "ui/groups/IntegerDragControl.h"
#include "ui/kit/AccentComboBoxLookAndFeel.h"
#include "ui/kit/SFZPanel.h"
#include "ui/models/PanelStateRecords.h"
#include "ui/models/PortamentoControlState.h"
#include "ui/widgets/EnvelopeParameterControl.h"

#include "sfz/structure/InstrumentStructure.h"

#include <array>
#include <bitset>
#include <functional>
#include <initializer_list>
#include <vector>

namespace velmora::ui
{
/** The group settings panel's fonts and the styling shared by its labels and value boxes. */
struct GroupSettingsPanelStyle
{
    /** Montserrat bold, 14 x scale. */
    static juce::Font labelFont (float scale);
    /** Text (no notification), the label font (set only when it differs), centred, squeezed to 0.72 at
        most, interface text at alpha 0xC7 on a transparent background. */
    static void configureLabel (juce::Label&, const juce::String& text, float scale);
    /** Group accent, the scale limited to 0.5 ... 2, default and value limited to 0 ... 1, the text. */
    static void configureEnvelopeControl (EnvelopeParameterControl&, float scale, float defaultValue, float value,
                                          const juce::String& text);
};

/** The playback settings of the selected tone groups (or, in drum mode, of the selected drum note and
    layer): trigger, repeat, polyphony, round robin and its position, exclusive group, CC trigger with its
    range and crossfade, velocity and key ranges, transpose and the portamento editor toggle. The owner
    pushes a State with setState, reads edits back with getState and hears them through the five
    callbacks; the panel keeps no model. A value the panel is given that its controls cannot show (an
    unknown combo id, a transpose beyond +-24, a controller above 127) is handed back unchanged until
    the user edits that field. Message thread only. */
class GroupSettingsPanel : public SFZPanel
{
public:
    using State = GroupSettingsPanelState;
    using DrumCcChange = GroupSettingsPanelDrumCcChange;

    struct Field
    {
        juce::Label label;
        juce::ComboBox comboBox;
    };
    struct RangeField
    {
        juce::Label primaryLabel, secondaryLabel;
        EnvelopeParameterControl lowControl{ {} }, highControl{ {} };
    };
    struct ValueField
    {
        juce::Label label;
        EnvelopeParameterControl control{ {} };
    };
    struct XfadeField
    {
        juce::Label shapeLabel, rangeLabel;
        juce::ComboBox shapeBox;
        EnvelopeParameterControl percentControl{ {} };
    };
    struct IntegerField
    {
        juce::Label label;
        IntegerDragControl control;
    };

    GroupSettingsPanel();
    ~GroupSettingsPanel() override;

    /** Fires after a user edit of any field but (in drum mode) the drum layer's CC fields and the key
        range. Never while setState or setRoundRobinState runs. */
    std::function<void()> onSettingsChanged;
    /** In drum mode, after a user edit of the CC trigger, a CC bound or the crossfade, with the state
        after the edit and the fields it changed. */
    std::function<void (const State&, DrumCcChange)> onDrumLayerCcChanged;
    /** After a user edit of the RR position (before onSettingsChanged). */
    std::function<void (int)> onRoundRobinPositionChanged;
    /** Once in every setState with the glide settings as stored (canonical). Its handler must not call
        setState again. */
    std::function<void (const PortamentoControlState&)> onPortamentoStateChanged;
    /** When the user clicks the portamento toggle, with its new state. */
    std::function<void (bool)> onPortamentoEditorToggled;

    State getState() const;
    void setState (const State&);
    /** Shows the round-robin kind (a kind outside none..random leaves the box) and position; notifies
        nothing. */
    void setRoundRobinState (RoundRobinKind kind, int position);
    void setDrumModeActive (bool);
    bool isDrumModeActive() const noexcept { return drumModeActive; }
    void setPortamentoEditorVisible (bool);
    /** Marks the drum layer's CC fields that differ across the selection: those boxes show "MUL" and a
        mixed crossfade curve selects no shape. The next setState clears the marks. */
    void setDrumLayerCcMixed (const DrumCcChange& mixedFields);

    void setSettingsEnabled (bool);
    void setDrumLayerCcEnabled (bool);
    void setRoundRobinAvailable (bool);
    void setRoundRobinKindEditable (bool);
    void setRoundRobinPositionEditable (bool);
    void setRoundRobinPositionMixed (bool);
    bool isSettingsEnabled() const noexcept { return settingsEnabled; }

    void updateRoundRobinPositionState();
    void updateVisualAccents();

    void setUiScale (float newScale) override;
    void resized() override;

    const PortamentoControlState& getPortamentoState() const noexcept { return portamentoState; }
    /** Takes the glide settings the portamento page edited, limited as canonicalise limits them, updates
        the accents and reports them through onPortamentoStateChanged. Reports no settings change: the
        owner takes the edit over itself. */
    void setPortamentoState (const PortamentoControlState& state);
    bool isPortamentoEditorVisible() const noexcept { return portamentoEditorVisible; }

    /** The children, for owners' tests and layout checks. */
    Field triggerField, repeatField, polyphonyField, roundRobinField, exclusiveGroupField;
    RangeField ccRangeField, velocityRangeField, keyRangeField;
    ValueField ccTriggerField, transposeField;
    juce::Label portamentoLabel;
    juce::TextButton portamentoToggle;
    XfadeField crossfadeField;
    IntegerField roundRobinPositionField;

    /** Voice count of a polyphony id: below 2 one; 1..8 the listed counts; 1000 one; above 1000
        min (id - 1000, 128); 9..999 thirty-two. */
    static int voiceCountForPolyphonyItem (int id) noexcept;

    /** A low/high split of a column at x, width w: the two boxes' x and widths. */
    struct Split
    {
        int lowX, lowWidth, highX, highWidth;
    };
    static Split splitColumn (int x, int width, int m4) noexcept;

private:
    // Fields whose getState value comes from their control rather than from the last setState.
    enum TakenFromControl
    {
        takeTrigger,
        takeRepeat,
        takeRoundRobin,
        takeExclusiveGroup,
        takeCcTrigger,
        takeTranspose,
        takeCount
    };

    void styleField (Field&, const juce::String& text, std::initializer_list<const char*> items);
    void styleComboBox (juce::ComboBox&);
    void initialiseRrPositionField();
    void initialiseXfadeField();
    void initialiseRangeFields();
    void initialiseCenterKeyField();
    void initialiseTransposeField();
    void initialisePortamentoControls();

    void onComboChanged (juce::ComboBox&);
    void onCrossfadeShapeChanged();
    void onCrossfadePercentChanged (float);
    void onCcBoundChanged (bool low, float);
    void onVelocityBoundChanged (bool low, float);
    void onKeyBoundChanged (bool low, float);
    void onCcTriggerChanged (float);
    void onTransposeChanged (float);
    void notifyCcEdit (DrumCcChange);

    void applyComboColours (juce::ComboBox&, bool enabled);
    void applyLabelColour (juce::Label&, bool enabled);
    void applyControlColours (EnvelopeParameterControl&, bool enabled);
    void setPart (juce::Component&, bool enabled);
    void applyCaptions();
    void layoutGrid (int w, int h);
    std::vector<juce::Label*> allLabels();
    std::vector<EnvelopeParameterControl*> allValueControls();

    /** The combo look with labels drawn in their own colour when disabled (the toolkit would halve its
        alpha): the panel's disabled colours are chosen to read as they are. */
    struct AccentLookAndFeel : AccentComboBoxLookAndFeel
    {
        void drawLabel (juce::Graphics&, juce::Label&) override;
    };
    AccentLookAndFeel accentLookAndFeel;
    PortamentoControlState portamentoState;
    bool portamentoEditorVisible = false;
    std::array<float, 4> sendLevels{};
    struct CrossfadeSettings
    {
        float crossfadePercent = 30.0f;
        int crossfadeCurve = 1;
        bool fadeInExplicit = false;
        int fadeInLow = 0, fadeInHigh = 0;
        bool fadeOutExplicit = false;
        int fadeOutLow = 127, fadeOutHigh = 127;
    } crossfadeSettings;
    int centerKey = 60;
    State given;
    std::bitset<takeCount> takenFromControl;

    bool updatingControls = false;
    bool settingsEnabled = true;
    bool drumModeActive = false;
    bool ccTriggerOff = true;
    bool drumLayerCcEnabled = false;
    bool roundRobinAvailable = false;
    bool roundRobinKindEditable = true;
    bool roundRobinPositionEditable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupSettingsPanel)
};
} // namespace velmora::ui
