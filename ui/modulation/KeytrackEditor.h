#pragma once

#include "ui/kit/SFZPanel.h"
#include "ui/kit/Theme.h"
#include "ui/models/PanelStateRecords.h"
#include "ui/widgets/EnvelopeParameterControl.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::ui
{
/** One section's keytrack source: its centre note in a "Center Note" box, and a line across the
    keyboard that pivots at that note, tilted by the depth the matrix gives the source (rising towards
    high notes for a positive depth). Message thread only. */
class KeytrackEditor : public juce::Component
{
public:
    using State = KeytrackEditorState;

    KeytrackEditor();
    ~KeytrackEditor() override;

    /** Called after the user changes the centre note. */
    std::function<void()> onChange;

    /** Shows a state without calling back; the note is limited to 0 ... 1 (NaN keeps the note). */
    void setState (const State&);
    State getState() const { return state; }

    void setUiScale (float);
    float getUiScale() const noexcept { return uiScale; }
    void setAccentColour (juce::Colour);
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    void setTextColour (juce::Colour);
    /** Limited to -1 ... 1; repaints only when the value changes. */
    void setVisualDepth (float);
    float getVisualDepth() const noexcept { return visualDepth; }

    EnvelopeParameterControl& getCentreNoteControl() noexcept { return centreNoteControl; }
    /** The colour the graph is drawn in: the accent, or the disabled text colour while this editor or
        one of its parents is disabled. */
    juce::Colour graphColour() const;

    /** The note name of a normalised note ("E4" for 64/127). */
    static juce::String noteText (float normalised);
    /** A typed centre note: a note name or number ("C4", "c4", "60", "db4"), else the leading integer
        ("60.7" is 60); limited to 0 ... 127 and divided by 127. Blank text, or text that is neither a
        note nor starts with a number, gives no value. */
    static std::optional<float> parseRootNoteNormalised (const juce::String&);

    /** Where the graph goes in an editor of width x height. */
    struct Graph
    {
        bool visible = false;
        juce::Rectangle<float> area; // the grid
        float x0 = 0, x1 = 0, top = 0, bottom = 0, cy = 0, cx = 0, yLeft = 0, yRight = 0;
    };
    static Graph graphGeometry (int width, int height, float scale, float rootNoteNormalised, float depth);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Colour accentColour = brevont::ui::Theme::accentModNeutral;
    juce::Colour textColour = brevont::ui::Theme::interfaceText;
    float uiScale = 1.0f;
    float visualDepth = 0.0f;
    State state;
    bool updating = false;
    EnvelopeParameterControl centreNoteControl{ "Center Note" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeytrackEditor)
};

/** The three keytrack editors stacked in one module frame, one shown, with a ring in the shown
    editor's colour (the disabled colour, and no mouse, while keytracking is off). Message thread only. */
class KeytrackPanel : public SFZPanel
{
public:
    static constexpr int numKeytracks = 3;

    KeytrackPanel();
    ~KeytrackPanel() override;

    /** Limited to 0 ... 2; shows that editor only and repaints. */
    void setActiveKeytrack (int);
    int getActiveKeytrack() const noexcept { return activeKeytrack; }
    void setKeytrackAccentColour (int index, juce::Colour);
    void setKeytrackEnabled (bool);
    bool isKeytrackEnabled() const noexcept { return keytrackEnabled; }
    /** The colour of the ring as painted now. */
    juce::Colour ringColour() const;
    KeytrackEditor* getEditor (int index);

    void setUiScale (float newScale) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Colour accentColour = brevont::ui::Theme::accentModNeutral;
    int activeKeytrack = 0;
    bool keytrackEnabled = true;
    std::array<juce::Colour, numKeytracks> keytrackColours;
    std::array<std::unique_ptr<KeytrackEditor>, numKeytracks> editors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeytrackPanel)
};
} // namespace velmora::ui
