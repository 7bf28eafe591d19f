#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace velmora::ui
{
/** The editor's small value box: a rounded, outlined box with a short caption at its left and a value
    text to its right. It holds a normalised value 0 ... 1 and knows no units: the owner writes the text
    to show (setValueText) and gives a formatter and a parser, or a raw text handler, for typed entry.
    The user drags vertically (180 screen pixels sweep the range unless the owner sets another travel),
    double-clicks to restore the default and types a value after a right-click; each edit that changes
    the value calls onValueChange. setValue never calls back. Wheel and keys go to the parent. Message
    thread only. */
class EnvelopeParameterControl : public juce::Component
{
public:
    using Formatter = std::function<juce::String (float)>;
    using Parser = std::function<std::optional<float> (const juce::String&)>;
    using RawTextHandler = std::function<void (const juce::String&)>;

    explicit EnvelopeParameterControl (juce::String label);
    ~EnvelopeParameterControl() override;

    /** Called with the new normalised value after a drag step, typed entry or double-click reset that
        changed the value. */
    std::function<void (float)> onValueChange;

    /** Typed text goes through parser (no value: refused). Clears the raw text handler. */
    void setValueTextEditor (Formatter formatter, Parser parser);
    /** Typed text goes to handler unparsed; the box then changes nothing itself. Clears the parser. */
    void setRawValueTextEditor (Formatter formatter, RawTextHandler handler);

    void setLabel (const juce::String&);
    const juce::String& getLabel() const noexcept { return label; }
    void setValueText (const juce::String&);
    const juce::String& getValueText() const noexcept { return valueText; }
    void setAccentColour (juce::Colour);
    void setTextColours (juce::Colour caption, juce::Colour valueTextColour);
    /** The alpha the accent outline is drawn with, 0 ... 1 (the box has no value bar to fill). */
    void setOutlineAlpha (float);
    float getOutlineAlpha() const noexcept { return outlineAlpha; }
    /** Limited to 0.5 ... 2; stores and repaints only on a change. */
    void setUiScale (float);
    float getUiScale() const noexcept { return uiScale; }
    /** Limited to 0 ... 1; NaN keeps the value. Never calls onValueChange. */
    void setValue (float);
    float getValue() const noexcept { return value; }
    void setDefaultValue (float);
    void setDragPixelsPerRange (float);
    void setMixed (bool);
    bool isMixed() const noexcept { return mixed; }
    void setLocked (bool);
    bool isLocked() const noexcept { return locked; }
    void setInvertedDrag (bool);
    void setCornerStyle (int);
    int getCornerStyle() const noexcept { return cornerStyle; }
    bool isEditing() const noexcept { return editing; }

    /** Opens the typed-entry popup over the box (what a right-click does). */
    void showValueEditor();

    /** How the caption and the value share a box of width w. The caption takes its own width and a
        small gap, the value the rest, right-aligned (centred without a caption). When the two do not fit
        at the box's font (14 x scale, or fontCap when that is smaller and positive), both shrink
        together down to minFontHeight (9 x scale, never under 7 px), first inside the corner padding,
        then with a tight one; when they still do not fit, the caption goes and the value alone takes
        the box; only a value too wide even then is squeezed or shortened by the drawing. textWidth
        measures a text at a font height. Pure. */
    struct Layout
    {
        int pad = 1, avail = 0, captionArea = 0, valueWidth = 0;
        float fontHeight = 14.0f;
        bool captionShown = false;
        /** Whether the value's text fits its area whole (no squeeze, no ellipsis). */
        bool valueFits = true;
    };
    static Layout layout (int width, float scale, int cornerStyle, const juce::String& caption,
                          const juce::String& shown,
                          const std::function<float (const juce::String&, float fontHeight)>& textWidth,
                          float fontCap = 0.0f);
    /** layout() of the box as it is now, measured with its own font. */
    Layout currentLayout() const;
    /** The width of a text in the box's font at a height. */
    static float measureText (const juce::String& text, float height);
    /** Caps the font height (0: no cap), so a row of boxes can share one size. */
    void setMaxFontHeight (float);
    float getMaxFontHeight() const noexcept { return maxFontHeight; }

    static float baseFontHeight (float scale) noexcept { return 14.0f * scale; }
    static float minFontHeight (float scale) noexcept { return std::max (7.0f, 9.0f * scale); }
    static juce::Font fontOfHeight (float height);

    /** The box outline for a corner style (0 round, 1 left pair round, 2 right pair round, else square). */
    static juce::Path boxPath (int width, int height, float scale, int cornerStyle);

    static constexpr juce::uint32 boxFill = 0xFF1E1E1E;
    static constexpr const char* mixedText = "MUL";

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    /** The release is the drag's last step: where the pointer lets go is the value kept. */
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void commitTypedText (const juce::String& text);
    void applyUserValue (float candidate);
    void dragTo (const juce::MouseEvent&);

    juce::String label;
    juce::String valueText;
    juce::Colour accentColour{ 0xFF7F2A2A };
    juce::Colour labelColour{ 0xE0CCCCCC };
    juce::Colour valueColour{ 0xF0CCCCCC };
    float outlineAlpha = 0.55f;
    float uiScale = 1.0f;
    float maxFontHeight = 0.0f;
    float value = 0.0f;
    float defaultValue = 0.0f;
    float dragPixelsPerRange = 180.0f;
    float dragStartValue = 0.0f;
    int dragStartScreenY = 0;
    bool dragging = false; // between a press that may drag and its release
    bool editing = false;
    bool locked = false;
    bool invertedDrag = false;
    bool mixed = false;
    int cornerStyle = 0;
    Formatter formatter;
    Parser parser;
    RawTextHandler rawTextHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeParameterControl)
};
} // namespace velmora::ui
