#include "ui/kit/SFZLookAndFeel.h"
#include "ui/kit/PopupCloseRepaint.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/PanelFrame.h"
#include "ui/kit/Theme.h"

#include <algorithm>

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;

const juce::Colour fieldFill{ 0xFF181818 };
const juce::Colour fieldHover{ 0xFF292929 };

juce::Font montserrat (float height, int flags)
{
    return { fonts::montserratFamily, height, flags };
}

juce::Rectangle<float> clampedArea (float x, float y, float w, float h)
{
    return { x, y, std::max (0.0f, w), std::max (0.0f, h) };
}

const juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

SFZLookAndFeel::SFZLookAndFeel()
{
    for (const auto face : fonts::montserratWarmOrder())
        fonts::getMontserrat (face);

    setDefaultSansSerifTypefaceName (fonts::montserratFamily);

    setColour (juce::ResizableWindow::backgroundColourId, Theme::panelBg);
    setColour (juce::DocumentWindow::textColourId, Theme::interfaceText);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xF2181818));
    setColour (juce::ComboBox::backgroundColourId, fieldFill);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Theme::accentOrange);
    setColour (juce::Label::textColourId, Theme::interfaceText);
    setColour (juce::TextButton::textColourOffId, Theme::interfaceText);
    setColour (juce::TextButton::textColourOnId, Theme::interfaceText);
    setColour (juce::TextButton::buttonColourId, Theme::dialogButtonBg);
    setColour (juce::TextButton::buttonOnColourId, Theme::accentPrimary.withAlpha ((juce::uint8) 0x6B));
    setColour (juce::ComboBox::textColourId, Theme::interfaceText);
    setColour (juce::ComboBox::outlineColourId, Theme::popupPanelOutline.withAlpha ((juce::uint8) 0xB8));
    setColour (juce::ComboBox::arrowColourId, Theme::accentPrimaryText.withAlpha ((juce::uint8) 0xDB));
    setColour (juce::PopupMenu::textColourId, Theme::interfaceText);
    setColour (juce::PopupMenu::highlightedTextColourId, Theme::interfaceText);
    setColour (juce::ListBox::backgroundColourId, Theme::panelBg.withAlpha ((juce::uint8) 0xFA));
    setColour (juce::ListBox::outlineColourId, Theme::popupPanelOutline);
    setColour (juce::TextEditor::backgroundColourId, fieldFill);
    setColour (juce::TextEditor::textColourId, Theme::interfaceText);
    setColour (juce::TextEditor::outlineColourId, Theme::popupPanelOutline.withAlpha ((juce::uint8) 0xB8));
    setColour (juce::TextEditor::focusedOutlineColourId, Theme::accentPrimary.withAlpha ((juce::uint8) 0xDB));
    setColour (juce::ToggleButton::textColourId, Theme::interfaceText);
}

SFZLookAndFeel::~SFZLookAndFeel() = default;

juce::Typeface::Ptr SFZLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (auto face = fonts::findEmbeddedTypeface (font))
        return face;
    return LookAndFeel_V4::getTypefaceForFont (font);
}

void SFZLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                    bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool mouseDown)
{
    brevont::ui::drawAccentScrollbar (g, x, y, width, height, vertical, thumbStart, thumbSize, mouseOver, mouseDown,
                                      Theme::accentPrimary, Theme::accentPrimaryText);
}

float SFZLookAndFeel::portamentoCornerRadius (const juce::Component& button)
{
    const auto* property = button.getProperties().getVarPointer ("sfzControlScale");
    const auto scale = property != nullptr ? (float) (double) *property : 1.0f;
    return juce::jlimit (2.0f, 8.0f, 4.0f * scale);
}

void SFZLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                           bool highlighted, bool down)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();

    if (button.getComponentID() == "portamentoToggle")
    {
        const auto r = portamentoCornerRadius (button);
        const auto area = clampedArea (0.5f, 1.0f, w - 1.0f, h - 2.0f);
        const bool on = button.getToggleState();
        const auto top = on ? background : juce::Colour (0xFF282828);
        const auto bottom = on ? background : juce::Colour (0xFF141414);
        juce::ColourGradient gradient (top, 0.5f, 1.0f, bottom, 0.5f, area.getHeight() + 1.0f, false);
        gradient.addColour (1.0 / 3.0, top.interpolatedWith (bottom, 2.0f / 3.0f));
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (area, r);

        if (highlighted || down)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (down ? 0x05 : 0x03)));
            g.fillRoundedRectangle (clampedArea (1.5f, 2.0f, w - 3.0f, h - 4.0f), std::max (0.0f, r - 1.0f));
        }
        brevont::ui::drawPanelFrameBorder (g, area, juce::Colour (0xFF050505), juce::Colour (0xCC464646), r);
        return;
    }

    const auto area = clampedArea (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    const auto base = background.getAlpha() == 0 ? Theme::dialogButtonBg : background;
    const auto fill = down          ? base.interpolatedWith (Theme::accentPrimary, 0.3f)
                      : highlighted ? base.brighter (0.08f)
                                    : base;
    g.setColour (fill);
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (Theme::popupPanelOutline.withAlpha ((juce::uint8) (highlighted ? 0xEB : 0xB8)));
    g.drawRoundedRectangle (area, 5.0f, 1.0f);
}

juce::Font SFZLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The portamento toggle sits among its panel's value boxes and reads as one of them: their shared
    // text height, which the panel keeps on the button.
    if (button.getComponentID() == "portamentoToggle")
        if (const auto* height = button.getProperties().getVarPointer ("sfzValueFontHeight"))
            if (const auto h = (float) (double) *height; h > 0.0f)
                return montserrat (h, juce::Font::bold);
    return montserrat (std::min (0.48f * (float) buttonHeight, 14.0f), juce::Font::bold);
}

juce::Rectangle<float> SFZLookAndFeel::toggleBox (int width, int height)
{
    return clampedArea (4.0f, 4.0f, (float) (std::min (width, 24) - 8), (float) (height - 8));
}

void SFZLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto w = button.getWidth(), h = button.getHeight();
    const auto box = toggleBox (w, h);
    const auto bw = box.getWidth(), bh = box.getHeight();

    g.setColour (down          ? fieldFill.interpolatedWith (Theme::accentPrimary, 0.22f)
                 : highlighted ? fieldHover
                               : fieldFill);
    g.fillRoundedRectangle (box, 4.0f);

    const bool on = button.getToggleState();
    g.setColour (Theme::accentPrimary.withAlpha ((juce::uint8) (on ? 0xF2 : 0x7A)));
    g.drawRoundedRectangle (clampedArea (4.5f, 4.5f, bw - 1.0f, bh - 1.0f), 4.0f, 1.0f);

    if (on)
    {
        juce::Path tick;
        tick.startNewSubPath (0.25f * bw + 4.0f, 0.5f * bh + 4.0f);
        tick.lineTo (0.5f * bw + 3.0f, 0.72f * bh + 4.0f);
        tick.lineTo (0.78f * bw + 4.0f, 0.27f * bh + 4.0f);
        g.setColour (Theme::accentPrimaryText);
        g.strokePath (tick, roundStroke (2.0f));
    }

    g.setFont (montserrat (14.0f, juce::Font::plain));
    g.setColour (button.isEnabled() ? Theme::interfaceText : Theme::disabledText);
    g.drawFittedText (button.getButtonText(), toggleTextX, 0, std::max (0, w - toggleTextX), h,
                      juce::Justification::centredLeft, 1);
}

void SFZLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (fieldFill);
    g.fillRoundedRectangle (clampedArea (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f), 5.0f);
}

void SFZLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto colour = editor.hasKeyboardFocus (true) ? Theme::accentPrimary : Theme::popupPanelOutline;
    g.setColour (colour.withAlpha ((juce::uint8) 0xC2));
    g.drawRoundedRectangle (clampedArea (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f), 5.0f, 1.0f);
}

std::array<juce::Point<float>, 3> SFZLookAndFeel::comboArrow (int width, int height)
{
    const auto w = (float) width, mid = (float) height / 2.0f;
    return { { { w - 20.0f, mid - 2.0f }, { w - 16.0f, mid + 3.0f }, { w - 12.0f, mid - 2.0f } } };
}

void SFZLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool buttonDown, int, int, int, int,
                                   juce::ComboBox& box)
{
    const auto area = clampedArea (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    auto fill = box.isMouseOverOrDragging (true) ? fieldHover : fieldFill;
    if (buttonDown)
        fill = fill.interpolatedWith (Theme::accentPrimary, 0.24f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, 5.0f);

    g.setColour (Theme::accentPrimary.withAlpha ((juce::uint8) (box.hasKeyboardFocus (false) ? 0xE0 : 0x75)));
    g.drawRoundedRectangle (area, 5.0f, 1.0f);

    const auto arrow = comboArrow (width, height);
    juce::Path chevron;
    chevron.startNewSubPath (arrow[0]);
    chevron.lineTo (arrow[1]);
    chevron.lineTo (arrow[2]);
    g.setColour (Theme::accentPrimaryText.withAlpha ((juce::uint8) 0xDB));
    g.strokePath (chevron, roundStroke (1.6f));
}

juce::Font SFZLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return montserrat (std::min (0.56f * (float) box.getHeight(), 14.0f), juce::Font::bold);
}

SFZLookAndFeel::TitleBarLayout SFZLookAndFeel::titleBarLayout (int height, int titleSpaceX, int titleSpaceW,
                                                               bool hasIcon)
{
    TitleBarLayout layout;
    const auto i = hasIcon ? std::min (height, 28) - 10 : 0;
    layout.iconSize = i;
    const auto left = i >= 1 ? titleSpaceX + 7 : titleSpaceX;
    const auto base = i >= 1 ? titleSpaceW - i - 7 : titleSpaceW - i;
    if (i >= 1)
        layout.iconArea = { titleSpaceX + 8, (height - i) / 2, i, i };
    layout.textArea = { left + i + 10, 0, std::max (0, base - 20), height };
    return layout;
}

void SFZLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                 int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                 bool drawTitleTextOnLeft)
{
    if (w <= 0 || h <= 0)
        return;

    const bool active = window.isActiveWindow();
    g.setColour (juce::Colour (0xFF141414));
    g.fillRect (0, 0, w, h);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (active ? 0x14 : 0x0D)));
    g.fillRect (0, h - 1, w, 1);

    const auto layout = titleBarLayout (h, titleSpaceX, titleSpaceW, icon != nullptr);
    if (layout.iconSize >= 1 && icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, layout.iconArea.getX(), layout.iconArea.getY(), layout.iconArea.getWidth(),
                           layout.iconArea.getHeight(), juce::RectanglePlacement::centred);

    g.setFont (montserrat (juce::jlimit (12.0f, 15.0f, 0.46f * (float) h), juce::Font::plain));
    g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) (active ? 0xE6 : 0x94)));
    // A window with buttons of its own in the bar (the standalone program's Options) centres its title,
    // clear of them.
    g.drawFittedText (window.getName(), layout.textArea,
                      drawTitleTextOnLeft ? juce::Justification::centredLeft : juce::Justification::centred, 1);
}

juce::Button* SFZLookAndFeel::createDocumentWindowButton (int buttonType)
{
    return LookAndFeel_V4::createDocumentWindowButton (buttonType);
}

SFZLookAndFeel::WindowButtons SFZLookAndFeel::windowButtonBounds (int barX, int barY, int barW, int barH,
                                                                  bool hasMinimise, bool hasMaximise, bool hasClose,
                                                                  bool onLeft)
{
    WindowButtons placed;
    const auto bw = (int) ((double) barH * 1.2);
    auto x = onLeft ? barX : barX + barW - bw;
    const auto step = onLeft ? bw : -bw;
    const auto place = [&] (bool present, std::optional<juce::Rectangle<int>>& slot)
    {
        if (! present)
            return;
        slot = juce::Rectangle<int> (x, barY, bw, barH);
        x += step;
    };
    place (hasClose, placed.close);
    if (onLeft)
    {
        place (hasMinimise, placed.minimise);
        place (hasMaximise, placed.maximise);
    }
    else
    {
        place (hasMaximise, placed.maximise);
        place (hasMinimise, placed.minimise);
    }
    return placed;
}

void SFZLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int barX, int barY, int barW, int barH,
                                                    juce::Button* minimise, juce::Button* maximise, juce::Button* close,
                                                    bool onLeft)
{
    const auto placed =
        windowButtonBounds (barX, barY, barW, barH, minimise != nullptr, maximise != nullptr, close != nullptr, onLeft);
    if (minimise != nullptr)
        minimise->setBounds (*placed.minimise);
    if (maximise != nullptr)
        maximise->setBounds (*placed.maximise);
    if (close != nullptr)
        close->setBounds (*placed.close);
}

void installAsDefaultLookAndFeel (juce::LookAndFeel* lookAndFeel)
{
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);
    juce::Typeface::clearTypefaceCache();
}

void SFZLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    repaintUnderWhenClosed (window);
}
} // namespace velmora::ui
