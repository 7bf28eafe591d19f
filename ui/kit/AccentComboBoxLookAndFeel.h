#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::ui
{
/** Styles combo boxes, their popup menus and scrollbars in one accent colour, so that the controls of a
    section share its colour. Owned by value by the panel whose combo boxes it styles; that owner sets
    the accent and controlScale (every size here is a design size times it). Message thread only. */
class AccentComboBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AccentComboBoxLookAndFeel();
    ~AccentComboBoxLookAndFeel() override;

    /** Stores the accent and sets the nine combo-box and popup colours from it; repaints nothing (users
        pick the colours up when they next paint). */
    void setAccentColour (juce::Colour accent);
    juce::Colour getAccentColour() const noexcept { return accentColour; }

    float controlScale = 1.0f;

    /** Popup rows with one of these texts keep an icon area of 16 x the control scale before their text
        (the owner's rows that stand for an import). */
    juce::StringArray iconItemTexts;

    /** The icon area a popup row with this text keeps: 0 unless the text is listed above. */
    int popupItemIconWidth (const juce::String& text) const;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;
    /** Every menu window: what it covered is repainted once it closes. */
    void preparePopupMenuWindow (juce::Component&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool buttonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    /** Fonts named "Montserrat" come from the embedded faces, as with the main look-and-feel. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** The colour a popup row's text is drawn in: the given colour (or the popup text colour), the
        accent when ticked, the highlighted text colour when highlighted and active; its alpha scaled by
        0.42 when inactive. */
    juce::Colour popupItemTextColour (bool isActive, bool isHighlighted, bool isTicked,
                                      const juce::Colour* textColour) const;

    /** The width of a row's text box: row width - 20, less the submenu arrow and shortcut room. */
    int popupItemTextWidth (int areaWidth, bool hasSubMenu, bool hasShortcut) const;

private:
    juce::Colour accentColour;
};
} // namespace velmora::ui
