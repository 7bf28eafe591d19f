#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <optional>

namespace velmora::ui
{
/** The look-and-feel of the whole editor window: the palette, the embedded Montserrat faces and a flat,
    rounded, dark style for buttons, toggles, text fields, combo boxes, scrollbars and the window's own
    title bar; the portamento toggle ("portamentoToggle") gets a style that follows its
    "sfzControlScale" property. No state of its own; message thread only. Installed as the default
    look-and-feel (installAsDefaultLookAndFeel), it also resolves fonts named "Montserrat" to the
    embedded faces. */
class SFZLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SFZLookAndFeel();
    ~SFZLookAndFeel() override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background, bool highlighted,
                               bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool buttonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    /** Every menu window: what it covered is repainted once it closes. */
    void preparePopupMenuWindow (juce::Component&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int barX, int barY, int barW, int barH,
                                        juce::Button* minimise, juce::Button* maximise, juce::Button* close,
                                        bool onLeft) override;

    /** Fonts named "Montserrat" (or the default sans-serif placeholder) come from the embedded faces. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // The geometry the drawing uses, for the tests and for components that line up with it.

    /** The portamento toggle's corner radius: 4 x its "sfzControlScale" (1 when missing), within 2 ... 8. */
    static float portamentoCornerRadius (const juce::Component& button);

    /** The tick box of a toggle button w x h: (4, 4, min (w, 24) - 8, h - 8), sizes clamped. */
    static juce::Rectangle<float> toggleBox (int width, int height);
    static constexpr int toggleTextX = 28;

    /** The three points of the combo box's arrow. */
    static std::array<juce::Point<float>, 3> comboArrow (int width, int height);

    struct TitleBarLayout
    {
        int iconSize = 0;              // i: may be below 1 (then no icon is drawn)
        juce::Rectangle<int> iconArea; // empty unless the icon is drawn
        juce::Rectangle<int> textArea;
    };
    static TitleBarLayout titleBarLayout (int height, int titleSpaceX, int titleSpaceW, bool hasIcon);

    struct WindowButtons
    {
        std::optional<juce::Rectangle<int>> minimise, maximise, close;
    };
    /** Where the window buttons go: width int (1.2 x bar height), no gaps, a missing button skipped. */
    static WindowButtons windowButtonBounds (int barX, int barY, int barW, int barH, bool hasMinimise, bool hasMaximise,
                                             bool hasClose, bool onLeft);
};

/** Makes lookAndFeel (may be null) the process-wide default and forgets the fonts resolved before, so
    that fonts named "Montserrat" resolve through it from now on. */
void installAsDefaultLookAndFeel (juce::LookAndFeel* lookAndFeel);
} // namespace velmora::ui
