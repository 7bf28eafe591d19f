#pragma once

#include "ui/header/HeaderButton.h"

namespace velmora::ui
{
/** The text button of the editor's header, of its view switches and of the smaller command rows: a
    label with hover, pressed, open (its menu is showing) and selected (the current choice) states, in
    the bevel look or, with setPanelStyle, the framed panel look. Owned by value by its panel; message
    thread only. */
class SfzHeaderCommandButton : public HeaderButton
{
public:
    explicit SfzHeaderCommandButton (juce::String label);
    ~SfzHeaderCommandButton() override;

    void setSelected (bool shouldBeSelected);
    void setOpen (bool shouldBeOpen);
    void setPanelStyle (bool shouldUsePanelStyle);
    void setAccentColour (juce::Colour colour);
    void setSelectedTextColour (juce::Colour colour);
    /** The label's colour while not selected (interfaceText unless set); repaints only on a change. */
    void setTextColour (juce::Colour colour);
    /** Replaces the label; repaints only when it differs. */
    void setLabel (const juce::String& newLabel);

    const juce::String& getLabel() const noexcept { return label; }
    bool isSelected() const noexcept { return selected; }
    bool isOpen() const noexcept { return open; }
    bool isPanelStyle() const noexcept { return panelStyle; }
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    juce::Colour getTextColour() const noexcept { return plainTextColour; }
    /** Hovered, pressed or open. */
    bool isHighlighted() const noexcept { return hover || pressed || open; }

    /** The label as the panel look sets it: every space a line break (two lines at most), the font
        size before scaling and the number of lines allowed. */
    struct PanelText
    {
        juce::String text;
        float fontSize = 14.0f;
        int maxLines = 1;
    };
    /** For a label on a panel-look button of the given width at the given scale. */
    static PanelText panelText (const juce::String& label, int width, float scale);
    /** The bevel look's font size before scaling: 19 for the arrows, else 14. */
    static float bevelFontSize (const juce::String& label);

    void paint (juce::Graphics&) override;

private:
    void paintBevel (juce::Graphics&);
    void paintPanel (juce::Graphics&);
    juce::Colour textColour() const;

    juce::String label;
    bool open = false;
    bool selected = false;
    bool panelStyle = false;
    juce::Colour accentColour;
    juce::Colour selectedTextColour;
    juce::Colour plainTextColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SfzHeaderCommandButton)
};
} // namespace velmora::ui
