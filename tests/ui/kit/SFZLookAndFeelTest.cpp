/*
 * Checks the application's look-and-feel from its parts up to whole painted controls. The palette,
 * corner radii, fonts and layout rectangles are read straight from SFZLookAndFeel and compared
 * with tables of numbers. ControlGallery then holds the standard widgets in fixed states, and one
 * snapshot of it is sampled at points clear of text and outlines. The last test does the same for
 * a document window's title bar and buttons. The painting tests set no look-and-feel themselves
 * and rely on the default one.
 */
#include "ui/kit/SFZLookAndFeel.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

#include <optional>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using Rect = juce::Rectangle<int>;

TEST (SFZLookAndFeel, SetsThePaletteOnTheStandardWidgets)
{
    SFZLookAndFeel lookAndFeel;
    // The top byte is alpha, so entries such as 0x6B008E84 are translucent and their final look
    // depends on what lies below.
    const std::pair<int, juce::uint32> colours[] = {
        { juce::ResizableWindow::backgroundColourId, 0xFF141414 },
        { juce::DocumentWindow::textColourId, 0xFFCCCCCC },
        { juce::PopupMenu::backgroundColourId, 0xF2181818 },
        { juce::ComboBox::backgroundColourId, 0xFF181818 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFF008E84 },
        { juce::Label::textColourId, 0xFFCCCCCC },
        { juce::TextButton::textColourOffId, 0xFFCCCCCC },
        { juce::TextButton::textColourOnId, 0xFFCCCCCC },
        { juce::TextButton::buttonColourId, 0xFF141414 },
        { juce::TextButton::buttonOnColourId, 0x6B008E84 },
        { juce::ComboBox::textColourId, 0xFFCCCCCC },
        { juce::ComboBox::outlineColourId, 0xB8000000 },
        { juce::ComboBox::arrowColourId, 0xDB7AD6C4 },
        { juce::PopupMenu::textColourId, 0xFFCCCCCC },
        { juce::PopupMenu::highlightedTextColourId, 0xFFCCCCCC },
        { juce::ListBox::backgroundColourId, 0xFA141414 },
        { juce::ListBox::outlineColourId, 0xFF000000 },
        { juce::TextEditor::backgroundColourId, 0xFF181818 },
        { juce::TextEditor::textColourId, 0xFFCCCCCC },
        { juce::TextEditor::outlineColourId, 0xB8000000 },
        { juce::TextEditor::focusedOutlineColourId, 0xDB008E84 },
        { juce::ToggleButton::textColourId, 0xFFCCCCCC },
    };
    // Compared as hex text so that a failure prints readable colours.
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (hexArgb (lookAndFeel.findColour (id).getARGB()), hexArgb (argb)) << "colour id 0x" << std::hex << id;
}

TEST (SFZLookAndFeel, PortamentoRadiusFollowsTheControlScale)
{
    // The radius is 4 times the scale, with the scale held between 0.5 and 2: 0.3 counts as 0.5
    // and gives 2, 3.0 counts as 2 and gives 8. No scale at all counts as 1.
    const std::pair<std::optional<double>, float> cases[] = {
        { std::nullopt, 4.0f }, { 0.3, 2.0f }, { 3.0, 8.0f },  { 1.5, 6.0f },
        { 0.5, 2.0f },          { 2.0, 8.0f }, { 0.75, 3.0f },
    };
    for (const auto& [scale, radius] : cases)
    {
        juce::TextButton button;
        button.setComponentID ("portamentoToggle");
        // Without a scale the property is not set at all, which tests the fallback rather than a
        // stored value.
        if (scale)
            button.getProperties().set ("sfzControlScale", *scale);
        EXPECT_FLOAT_EQ (SFZLookAndFeel::portamentoCornerRadius (button), radius) << (scale ? *scale : -1.0);
    }
}

TEST (SFZLookAndFeel, ControlGeometry)
{
    // The box keeps 4 pixels free on all sides and is at most 16 wide. A width of 18 leaves 18 - 8
    // = 10, and a width of 6 would leave -2, so it stops at 0.
    EXPECT_EQ (SFZLookAndFeel::toggleBox (100, 40), juce::Rectangle<float> (4, 4, 16, 32));
    EXPECT_EQ (SFZLookAndFeel::toggleBox (18, 20), juce::Rectangle<float> (4, 4, 10, 12));
    EXPECT_EQ (SFZLookAndFeel::toggleBox (6, 5), juce::Rectangle<float> (4, 4, 0, 0)) << "clamped";
    // 8 pixels to the right of a full-width box, which ends at 4 + 16 = 20.
    EXPECT_EQ (SFZLookAndFeel::toggleTextX, 28);

    // The points run left, tip, right. Y grows downwards, so the middle point at 18 makes the
    // arrow point down.
    const auto arrow = SFZLookAndFeel::comboArrow (120, 30);
    EXPECT_EQ (arrow[0], juce::Point<float> (100, 13));
    EXPECT_EQ (arrow[1], juce::Point<float> (104, 18));
    EXPECT_EQ (arrow[2], juce::Point<float> (108, 13));

    SFZLookAndFeel lookAndFeel;
    juce::TextButton button;
    juce::ComboBox combo;
    // 0.48 of the button height, capped at 14: 40 would give 19.2.
    const std::pair<int, float> heights[] = { { 20, 9.6f }, { 29, 13.92f }, { 40, 14.0f } };
    for (const auto& [height, size] : heights)
    {
        const auto font = lookAndFeel.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), size);
        EXPECT_TRUE (font.isBold());
        EXPECT_EQ (font.getTypefaceName(), "Montserrat");
    }
    const std::pair<int, float> comboHeights[] = { { 20, 11.2f }, { 30, 14.0f } };
    for (const auto& [height, size] : comboHeights)
    {
        // The font is worked out from the combo's own height, so the size must be set first. 20
        // gives 11.2, while 30 at the same ratio would give 16.8 and is capped at 14.
        combo.setSize (100, height);
        EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (combo).getHeight(), size);
    }
}

TEST (SFZLookAndFeel, TitleBarLayoutWithAndWithoutAnIcon)
{
    struct Case
    {
        int height;
        bool icon;
        // The height less 10, capped at 18. It is reported even when too small to use, so height 8
        // gives -2; without an icon it is 0.
        int iconSize;
        // The icon starts 8 pixels into the title space and is centred in height. Text follows 9
        // pixels after it (58 + 18 + 9 = 85) and ends 10 short of the right end, at 340, in all
        // these cases.
        Rect iconArea, textArea;
    };
    // Title space starts at x 50 and is 300 wide.
    const Case cases[] = {
        { 8, true, -2, {}, { 58, 0, 282, 8 } }, // too low: no icon, text at x + 8
        { 30, true, 18, { 58, 6, 18, 18 }, { 85, 0, 255, 30 } },
        { 40, true, 18, { 58, 11, 18, 18 }, { 85, 0, 255, 40 } },
        { 30, false, 0, {}, { 60, 0, 280, 30 } },
        { 11, true, 1, { 58, 5, 1, 1 }, { 68, 0, 272, 11 } },
    };
    for (const auto& c : cases)
    {
        const auto layout = SFZLookAndFeel::titleBarLayout (c.height, 50, 300, c.icon);
        EXPECT_EQ (layout.iconSize, c.iconSize) << c.height;
        EXPECT_EQ (layout.iconArea, c.iconArea) << c.height;
        EXPECT_EQ (layout.textArea, c.textArea) << c.height;
    }
    // 10 pixels of margin at both ends of a space 10 wide would leave -10.
    EXPECT_EQ (SFZLookAndFeel::titleBarLayout (30, 0, 10, false).textArea.getWidth(), 0) << "clamped";
}

TEST (SFZLookAndFeel, WindowButtonsSitSideBySideFromTheChosenEdge)
{
    struct Case
    {
        bool minimise, maximise, close, onLeft;
        // Empty for a button that was not asked for. On the right the order ends maximise, close
        // at the bar's edge of 410; on the left it is close, minimise, maximise from x 10. A
        // missing button leaves no gap: without maximise, minimise moves from 320 to 350.
        std::optional<int> minimiseX, maximiseX, closeX;
    };
    // A bar at x 10, 400 wide and 25 high: buttons 30 wide.
    const Case cases[] = {
        { true, true, true, false, 320, 350, 380 },           { true, true, true, true, 40, 70, 10 },
        { true, false, true, false, 350, std::nullopt, 380 }, { false, true, true, true, std::nullopt, 40, 10 },
        { true, true, false, false, 350, 380, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto placed =
            SFZLookAndFeel::windowButtonBounds (10, 5, 400, 25, c.minimise, c.maximise, c.close, c.onLeft);
        // A failed assertion leaves only this lambda, so the other buttons are still checked.
        const auto check = [] (const std::optional<Rect>& bounds, std::optional<int> x, const char* name)
        {
            ASSERT_EQ (bounds.has_value(), x.has_value()) << name;
            if (x)
            {
                EXPECT_EQ (*bounds, Rect (*x, 5, 30, 25)) << name;
            }
        };
        check (placed.minimise, c.minimiseX, "minimise");
        check (placed.maximise, c.maximiseX, "maximise");
        check (placed.close, c.closeX, "close");
    }
    // 1.2 times 24 is 28.8, cut down to 28 and not rounded.
    EXPECT_EQ (SFZLookAndFeel::windowButtonBounds (0, 0, 100, 24, false, false, true, false).close->getWidth(), 28);
}

/** The standard widgets in their states, drawn by the look-and-feel (the default one in these tests). */
struct ControlGallery : juce::Component
{
    ControlGallery()
    {
        const auto addButton = [this] (juce::TextButton& button, const char* text, Rect bounds)
        {
            button.setButtonText (text);
            button.setBounds (bounds);
            addAndMakeVisible (button);
        };
        addButton (plain, "Save", { 10, 10, 90, 28 });
        addButton (hovered, "Hovered", { 110, 10, 90, 28 });
        addButton (pressed, "Pressed", { 210, 10, 90, 28 });
        addButton (on, "On", { 310, 10, 90, 28 });
        addButton (transparent, "Clear", { 410, 10, 90, 28 });
        // The states are forced because there is no mouse. This comes after the buttons are made
        // visible, since that change makes a button work out its state afresh.
        hovered.setState (juce::Button::buttonOver);
        pressed.setState (juce::Button::buttonDown);
        on.setClickingTogglesState (true);
        on.setToggleState (true, juce::dontSendNotification);
        transparent.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

        for (auto* button : { &portamentoOff, &portamentoOn })
        {
            button->setComponentID ("portamentoToggle");
            button->setClickingTogglesState (true);
            // By the radius rule tested above, 1.5 gives corners of 6 pixels.
            button->getProperties().set ("sfzControlScale", 1.5);
            addAndMakeVisible (*button);
        }
        portamentoOff.setButtonText ("Glide");
        portamentoOff.setBounds (10, 50, 90, 30);
        portamentoOn.setButtonText ("Glide");
        portamentoOn.setToggleState (true, juce::dontSendNotification);
        portamentoOn.setColour (juce::TextButton::buttonOnColourId, Theme::accentPitch.withAlpha ((juce::uint8) 0x80));
        portamentoOn.setBounds (110, 50, 90, 30);

        toggleOff.setButtonText ("Sustain pedal");
        toggleOff.setBounds (210, 50, 140, 30);
        toggleOn.setButtonText ("Free running");
        toggleOn.setToggleState (true, juce::dontSendNotification);
        toggleOn.setBounds (360, 50, 140, 30);
        toggleDisabled.setButtonText ("Disabled");
        toggleDisabled.setEnabled (false);
        toggleDisabled.setBounds (10, 90, 140, 30);
        for (auto* toggle : { &toggleOff, &toggleOn, &toggleDisabled })
            addAndMakeVisible (*toggle);

        combo.addItem ("Low pass 2-pole", 1);
        combo.addItem ("High pass", 2);
        // Item ids start at 1 because 0 means that nothing is selected.
        combo.setSelectedId (1, juce::dontSendNotification);
        combo.setBounds (160, 90, 180, 30);
        addAndMakeVisible (combo);

        editor.setText ("Piano.sfz", false);
        editor.setBounds (350, 90, 150, 30);
        addAndMakeVisible (editor);

        scrollbar.setRangeLimits (0.0, 100.0);
        // The second argument is a length, so the thumb covers 20 to 50 of 100 and leaves the left
        // end as bare track for sampling.
        scrollbar.setCurrentRange (20.0, 30.0);
        scrollbar.setBounds (10, 130, 490, 14);
        addAndMakeVisible (scrollbar);
    }

    // An opaque, known backdrop, which the expected colours of translucent parts are blended over.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF2A2A2A)); }

    juce::TextButton plain, hovered, pressed, on, transparent, portamentoOff, portamentoOn;
    juce::ToggleButton toggleOff, toggleOn, toggleDisabled;
    juce::ComboBox combo;
    juce::TextEditor editor;
    juce::ScrollBar scrollbar{ false };
};

TEST (SFZLookAndFeel, ControlsPaintWithThePalette)
{
    ControlGallery gallery;
    gallery.setSize (510, 154);
    const auto image = snapshot (gallery);

    // Fills sampled at the left inside of each control, clear of text and outline.
    const auto fillAt = [&] (const juce::Component& c, int dx = 4)
    { return hexArgb (argbAt (image, c.getX() + dx, c.getBounds().getCentreY())); };
    const auto base = Theme::dialogButtonBg;
    EXPECT_EQ (fillAt (gallery.plain), hexArgb (base.getARGB()));
    EXPECT_EQ (fillAt (gallery.hovered), hexArgb (base.brighter (0.08f).getARGB()));
    // Pressing moves the face 30 percent of the way to the accent colour.
    EXPECT_EQ (fillAt (gallery.pressed), hexArgb (base.interpolatedWith (Theme::accentPrimary, 0.3f).getARGB()));
    EXPECT_EQ (fillAt (gallery.transparent), hexArgb (Theme::dialogButtonBg.getARGB())) << "a transparent face";
    // A toggled-on button takes its translucent on colour over what lies below.
    EXPECT_TRUE (
        nearlyEqual (image.getPixelAt (gallery.on.getX() + 4, gallery.on.getBounds().getCentreY()),
                     juce::Colour (0xFF2A2A2A).overlaidWith (Theme::accentPrimary.withAlpha ((juce::uint8) 0x6B)), 2));

    // The portamento toggle: its off gradient ends in 0xFF141414 at the bottom.
    EXPECT_TRUE (nearlyEqual (
        image.getPixelAt (gallery.portamentoOff.getBounds().getCentreX(), gallery.portamentoOff.getBottom() - 3),
        juce::Colour (0xFF141414), 3));

    // The box starts 4 pixels in from the toggle's corner, so this point lies inside it, 4 across
    // and 3 down.
    const auto boxFill = [&] (const juce::ToggleButton& t)
    { return hexArgb (argbAt (image, t.getX() + 8, t.getY() + 7)); };
    EXPECT_EQ (boxFill (gallery.toggleOff), "0xFF181818");
    EXPECT_EQ (fillAt (gallery.combo), "0xFF181818");
    EXPECT_EQ (fillAt (gallery.editor), "0xFF181818");
    EXPECT_TRUE (nearlyEqual (
        image.getPixelAt (gallery.scrollbar.getX() + 3, gallery.scrollbar.getBounds().getCentreY()),
        juce::Colour (0xFF2A2A2A).overlaidWith (Theme::panelBg.brighter (0.06f).withAlpha ((juce::uint8) 0xb8)), 2));
}

TEST (SFZLookAndFeel, TitleBarPaintsDarkWithAFaintBottomLine)
{
    // Not on the desktop, so it is an inactive window.
    juce::DocumentWindow window ("Velmora", Theme::panelBg, juce::DocumentWindow::allButtons, false);
    // With a native title bar the system would draw it, and there would be nothing of the
    // look-and-feel to sample.
    window.setUsingNativeTitleBar (false);
    window.setSize (420, 120);
    const auto image = snapshot (window);
    const auto bar = window.getTitleBarArea();
    const auto barHeight = bar.getHeight();
    ASSERT_GT (barHeight, 10);
    EXPECT_EQ (hexArgb (argbAt (image, bar.getX() + 4, bar.getY() + 4)), "0xFF141414");
    // The bar's last pixel row, where the line is drawn over the fill.
    const auto line = image.getPixelAt (bar.getX() + 4, bar.getBottom() - 1);
    // White at alpha 13 of 255 lifts the grey from 20 to about 32.
    EXPECT_TRUE (nearlyEqual (
        line, juce::Colour (0xFF141414).overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x0D)), 1))
        << hexArgb (line.getARGB());

    const auto* close = window.getCloseButton();
    ASSERT_NE (close, nullptr);
    // The same truncated 1.2 ratio as in windowButtonBounds, here seen on the real buttons.
    const auto bw = (int) (barHeight * 1.2);
    EXPECT_EQ (close->getWidth(), bw);
    EXPECT_EQ (close->getRight(), bar.getRight());
    // From the right edge inwards the buttons touch: close, maximise, minimise.
    EXPECT_EQ (window.getMaximiseButton()->getRight(), close->getX());
    EXPECT_EQ (window.getMinimiseButton()->getRight(), window.getMaximiseButton()->getX());
}
} // namespace
} // namespace velmora::ui::test
