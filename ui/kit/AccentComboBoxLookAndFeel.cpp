/*
 * Paints combo boxes, popup rows and scrollbars from one stored accent and one scale.
 * setAccentColour writes the accent into the look-and-feel's colour ids, and the drawing methods
 * read those ids back or derive shades from the accent itself. controlScale and iconItemTexts are
 * public and read afresh on every call, so a change takes effect the next time a menu is measured
 * or a control painted. For a popup row, JUCE first asks for the ideal size and later draws into
 * the area it allotted; both steps use the same icon width helper so that they agree.
 */
#include "ui/kit/AccentComboBoxLookAndFeel.h"
#include "ui/kit/PopupCloseRepaint.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/PanelFrame.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;

// Multiplies in double and rounds to whole pixels, for example 28 at scale 1.5 gives 42. Small
// results can round to 0, which is why some callers add their own minimum.
int scaled (float designSize, float scale)
{
    return roundHalfAway ((double) designSize * (double) scale);
}
} // namespace

AccentComboBoxLookAndFeel::AccentComboBoxLookAndFeel()
{
    // Fonts that name no family carry JUCE's sans-serif placeholder; this default and
    // getTypefaceForFont together lead them to Montserrat.
    setDefaultSansSerifTypefaceName (fonts::montserratFamily);
    setAccentColour (Theme::accentPitch);
}

AccentComboBoxLookAndFeel::~AccentComboBoxLookAndFeel() = default;

void AccentComboBoxLookAndFeel::setAccentColour (juce::Colour accent)
{
    accentColour = accent;
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF1E1E1E));
    // The cast picks the 0 to 255 overload of withAlpha; a plain int would be ambiguous with the
    // float one. 0x9E is 158 of 255, about 62 percent opaque.
    setColour (juce::ComboBox::outlineColourId, accent.withAlpha ((juce::uint8) 0x9E));
    // Used here only as the tint that drawComboBox mixes into the fill while the button is down.
    setColour (juce::ComboBox::buttonColourId, accent.withAlpha ((juce::uint8) 0x38));
    setColour (juce::ComboBox::arrowColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::textColourId, Theme::interfaceText.withAlpha ((juce::uint8) 0xF0));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xF7181818));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha ((juce::uint8) 0xAD));
    setColour (juce::PopupMenu::textColourId, Theme::interfaceText.withAlpha ((juce::uint8) 0xF0));
    setColour (juce::PopupMenu::highlightedTextColourId, Theme::interfaceText);
}

// Without this override JUCE would look for Montserrat among the installed fonts. A null from the
// embedded lookup, whether for another family or a face that could not be made, falls through to
// the base class.
juce::Typeface::Ptr AccentComboBoxLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = fonts::findEmbeddedTypeface (font))
        return face;
    return LookAndFeel_V4::getTypefaceForFont (font);
}

void AccentComboBoxLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                               bool vertical, int thumbStart, int thumbSize, bool mouseOver,
                                               bool mouseDown)
{
    brevont::ui::drawAccentScrollbar (g, x, y, width, height, vertical, thumbStart, thumbSize, mouseOver, mouseDown,
                                      accentColour.brighter (0.35f), accentColour.brighter (0.8f));
}

void AccentComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The half-pixel inset centres a one-pixel outline on whole pixels: a width of 100 gives edges
    // at 0.5 and 99.5. The clamps keep a zero-sized window from producing a negative rectangle.
    const juce::Rectangle<float> area (0.5f, 0.5f, std::max (0.0f, (float) width - 1.0f),
                                       std::max (0.0f, (float) height - 1.0f));
    const auto s = controlScale;
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (area, 5.0f * s);
    g.setColour (accentColour.withAlpha ((juce::uint8) 0x70));
    g.drawRoundedRectangle (area, 5.0f * s, std::max (1.0f, s));
}

int AccentComboBoxLookAndFeel::getPopupMenuBorderSize()
{
    return std::max (1, scaled (4.0f, controlScale));
}

juce::Font AccentComboBoxLookAndFeel::getPopupMenuFont()
{
    return { fonts::montserratFamily, 14.0f * controlScale, juce::Font::bold };
}

void AccentComboBoxLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                           int& idealWidth, int& idealHeight)
{
    const auto s = controlScale;
    if (isSeparator)
    {
        // A width of 1 lets the longest real row decide how wide the menu becomes.
        idealWidth = 1;
        idealHeight = std::max (6, scaled (6.0f, s));
        return;
    }
    idealHeight = std::max (24, scaled (28.0f, s));
    const auto n = text.length(); // code points
    // Width is estimated from the character count, not measured from the font. At scale 1, 12
    // characters give 102 + 34 = 136, while 4 give 68 and are raised to 118. The icon area is
    // added after the minimum, so short rows with an icon grow too.
    idealWidth = std::max (roundHalfAway ((double) n * 8.5 * (double) s) + scaled (34.0f, s), scaled (118.0f, s))
                 + popupItemIconWidth (text);
}

int AccentComboBoxLookAndFeel::popupItemIconWidth (const juce::String& text) const
{
    // The match is on the whole text and is case-sensitive, so the strings in the list must equal
    // the row texts exactly.
    return iconItemTexts.contains (text) ? scaled (16.0f, controlScale) : 0;
}

juce::Colour AccentComboBoxLookAndFeel::popupItemTextColour (bool isActive, bool isHighlighted, bool isTicked,
                                                             const juce::Colour* textColour) const
{
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    // Order decides precedence: the tick replaces a colour given by the caller, and the highlight
    // then replaces both. An inactive row skips the highlight, and an alpha of 240 drops to 101.
    if (isTicked)
        colour = accentColour;
    if (isHighlighted && isActive)
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    const auto alpha = std::min (255, roundHalfAway ((double) colour.getAlpha() * (isActive ? 1.0 : 0.42)));
    return colour.withAlpha ((juce::uint8) alpha);
}

int AccentComboBoxLookAndFeel::popupItemTextWidth (int areaWidth, bool hasSubMenu, bool hasShortcut) const
{
    // The 8 must match the row inset in drawPopupMenuItem. At scale 1 an area of 118 gives a row
    // of 110 and a text box of 90, or 74 with a submenu arrow, or 32 with a shortcut as well.
    const auto rowWidth = std::max (0, areaWidth - 8);
    auto width = std::max (0, rowWidth - 20);
    if (hasSubMenu)
        width = std::max (0, width - scaled (16.0f, controlScale));
    if (hasShortcut)
        width = std::max (0, width - scaled (42.0f, controlScale));
    return width;
}

void AccentComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                                   bool hasSubMenu, const juce::String& text,
                                                   const juce::String& shortcutKeyText, const juce::Drawable*,
                                                   const juce::Colour* textColour)
{
    const auto s = controlScale;
    if (isSeparator)
    {
        // withAlpha replaces the alpha of the text colour instead of multiplying it.
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x38));
        g.fillRect (area.getX() + 8, area.getY() + area.getHeight() / 2, std::max (0, area.getWidth() - 16), 1);
        return;
    }

    const auto rowHeight = area.getHeight() - 4;
    const juce::Rectangle<int> row (area.getX() + 4, area.getY() + 2, std::max (0, area.getWidth() - 8),
                                    rowHeight < 1 ? 0 : rowHeight);
    // Same condition as in popupItemTextColour, so the highlighted text colour and its plate
    // appear together.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (row.toFloat(), 4.0f * s);
    }

    const auto colour = popupItemTextColour (isActive, isHighlighted, isTicked, textColour);
    g.setFont (getPopupMenuFont());
    g.setColour (colour);
    const auto icon = popupItemIconWidth (text);
    // The icon area moves the text start right and shortens the box by the same amount, leaving
    // the right edge where it was.
    const auto textWidth = std::max (0, popupItemTextWidth (area.getWidth(), hasSubMenu, shortcutKeyText.isNotEmpty()) - icon);
    g.drawText (text, area.getX() + 14 + icon, row.getY(), textWidth, row.getHeight(), juce::Justification::centredLeft,
                false);
    if (shortcutKeyText.isNotEmpty())
        g.drawText (shortcutKeyText, area.getX() + 14, row.getY(), std::max (0, row.getWidth() - 20), row.getHeight(),
                    juce::Justification::centredRight, false);

    if (hasSubMenu)
    {
        // A right-pointing chevron centred on the row's height. At scale 1 it is 5 wide and 10
        // high, with its tip 7.5 pixels inside the row's right edge.
        const auto xr = (float) row.getRight() - 10.0f * s;
        const auto yc = (float) row.getY() + (float) row.getHeight() / 2.0f;
        juce::Path chevron;
        chevron.startNewSubPath (xr - 2.5f * s, yc - 5.0f * s);
        chevron.lineTo (xr + 2.5f * s, yc);
        chevron.lineTo (xr - 2.5f * s, yc + 5.0f * s);
        g.strokePath (chevron,
                      juce::PathStrokeType (1.4f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void AccentComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool buttonDown, int, int, int,
                                              int, juce::ComboBox& box)
{
    const auto s = controlScale;
    const juce::Rectangle<float> area (0.5f, 1.0f, (float) width - 1.0f, (float) height - 2.0f);
    // Colours are asked of the box, so one set on a single box wins over those of this
    // look-and-feel.
    auto fill = box.findColour (juce::ComboBox::backgroundColourId);
    if (buttonDown)
        fill = fill.interpolatedWith (box.findColour (juce::ComboBox::buttonColourId), 0.16f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, 4.0f * s);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (area, 4.0f * s, std::max (1.0f, s));
}

juce::Font AccentComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // The box height caps the font: at scale 1 a box 20 high gets 11.6, and from about 25 upwards
    // it gets the full 14.
    return { fonts::montserratFamily, std::min (14.0f * controlScale, 0.58f * (float) box.getHeight()),
             juce::Font::bold };
}

void AccentComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label spans the whole box less a one-pixel rim, because drawComboBox paints no arrow
    // that needs room; centred text is thus centred in the box. Raising the size to 3 first keeps
    // the label at least 1 x 1.
    label.setBounds (1, 1, std::max (3, box.getWidth()) - 2, std::max (3, box.getHeight()) - 2);
    const auto font = getComboBoxFont (box);
    if (label.getFont() != font)
        label.setFont (font);
    label.setJustificationType (juce::Justification::centred);
    // A minimum scale of 1 stops JUCE from squeezing long text horizontally to fit.
    label.setMinimumHorizontalScale (1.0f);
}

void AccentComboBoxLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    repaintUnderWhenClosed (window);
}
} // namespace velmora::ui
