/*
 * Checks the look-and-feel's numbers first and its painting last. The early tests set controlScale
 * or the accent on a fresh object, call its colour, size and font methods directly and compare
 * with hand-worked values. The last one puts a gallery component through snapshot() at two scales
 * and samples single pixels, so a sampled position depends on the same layout arithmetic that the
 * gallery uses to place its boxes and rows. controlScale is a plain public field, and the tests
 * rewrite it on a live object and expect the next call to follow it.
 */
#include "ui/kit/AccentComboBoxLookAndFeel.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

TEST (AccentComboBoxLookAndFeel, AccentSetsTheComboAndPopupColours)
{
    AccentComboBoxLookAndFeel lookAndFeel;
    EXPECT_EQ (lookAndFeel.getAccentColour(), Theme::accentPitch);
    EXPECT_FLOAT_EQ (lookAndFeel.controlScale, 1.0f);

    // Outline, button and highlight are passed in because they carry the accent's RGB at fixed
    // alphas: 0x9E, 0x38 and 0xAD. The other six colours must stay the same whatever the accent.
    // The accent argument only labels a failure.
    const auto check = [&] (juce::Colour accent, juce::uint32 outline, juce::uint32 button, juce::uint32 highlight)
    {
        const std::pair<int, juce::uint32> colours[] = {
            { juce::ComboBox::backgroundColourId, 0xFF1E1E1E },
            { juce::ComboBox::outlineColourId, outline },
            { juce::ComboBox::buttonColourId, button },
            { juce::ComboBox::arrowColourId, 0x00000000 },
            { juce::ComboBox::textColourId, 0xF0CCCCCC },
            { juce::PopupMenu::backgroundColourId, 0xF7181818 },
            { juce::PopupMenu::highlightedBackgroundColourId, highlight },
            { juce::PopupMenu::textColourId, 0xF0CCCCCC },
            { juce::PopupMenu::highlightedTextColourId, 0xFFCCCCCC },
        };
        for (const auto& [id, argb] : colours)
            EXPECT_EQ (hexArgb (lookAndFeel.findColour (id).getARGB()), hexArgb (argb))
                << "accent " << hexArgb (accent.getARGB()) << ", colour id 0x" << std::hex << id;
    };
    // accentPitch is A78228, so the outline must be 9E A78228. After the change to accentFilter
    // the same alphas have to sit on 2A517F, which shows that setAccentColour rewrites the colour
    // ids and not just the stored accent.
    check (Theme::accentPitch, 0x9EA78228, 0x38A78228, 0xADA78228);
    lookAndFeel.setAccentColour (Theme::accentFilter);
    EXPECT_EQ (lookAndFeel.getAccentColour(), Theme::accentFilter);
    check (Theme::accentFilter, 0x9E2A517F, 0x382A517F, 0xAD2A517F);
}

TEST (AccentComboBoxLookAndFeel, SizesFollowTheControlScale)
{
    AccentComboBoxLookAndFeel lookAndFeel;
    struct Item
    {
        float scale;
        juce::String text;
        bool separator;
        int width, height;
    };
    // A row is 8.5 per character plus 34, times the scale, but at least 118 times the scale.
    // "Sine" gives 4 x 8.5 + 34 = 68 and so takes 118, while "Twelve chars" gives 102 + 34 = 136.
    // Height is 28 times the scale with a floor of 24, so scale 0.5 yields 24 and not 14.
    // Separators are 1 wide and 6 times the scale high, with a floor of 6.
    const Item items[] = {
        { 1.0f, "Sine", false, 118, 28 },
        { 1.0f, "Twelve chars", false, 136, 28 },
        { 0.5f, "Sine", false, 59, 24 },
        { 2.0f, "Sine", false, 236, 56 },
        // 13 code points (not 15 bytes): 110.5 rounds away from zero to 111, + 34.
        { 1.0f, juce::String::fromUTF8 ("S\xc3\xa4gezahn wei\xc3\x9f"), false, 145, 28 },
        { 1.5f, "Square", false, 177, 42 }, // 6 x 8.5 x 1.5 = 76.5 rounds to 77, + 51 = 128 < 177
        { 2.0f, {}, true, 1, 12 },
        { 0.5f, {}, true, 1, 6 },
        { 1.25f, {}, true, 1, 8 }, // 7.5 rounds away from zero
    };
    for (const auto& item : items)
    {
        lookAndFeel.controlScale = item.scale;
        // No expected size is -1, so a result the call failed to write would show up.
        int width = -1, height = -1;
        // The 99 is the standard item height a menu may suggest; the expected heights show that it
        // has no influence.
        lookAndFeel.getIdealPopupMenuItemSize (item.text, item.separator, 99, width, height);
        EXPECT_EQ (width, item.width) << item.text << " at " << item.scale;
        EXPECT_EQ (height, item.height) << item.text << " at " << item.scale;
    }

    // The border is 4 times the scale, rounded. 0.625 gives 2.5 and must become 3, which rounding
    // halves to even would turn into 2; 0.2 gives 0.8 and becomes 1.
    const std::pair<float, int> borders[] = { { 0.2f, 1 }, { 1.5f, 6 }, { 1.0f, 4 }, { 0.625f, 3 }, { 0.375f, 2 } };
    for (const auto& [scale, border] : borders)
    {
        lookAndFeel.controlScale = scale;
        EXPECT_EQ (lookAndFeel.getPopupMenuBorderSize(), border) << scale;
    }

    // The loop above left the scale at 0.375, so it has to be set back before the widths below
    // hold.
    lookAndFeel.controlScale = 1.0f;
    // The text loses 28 of the row's width, 16 more with the first flag and a further 42 with the
    // second: 200 - 28 - 16 - 42 = 114. For a row of 20 the sum is negative and is held at 0.
    EXPECT_EQ (lookAndFeel.popupItemTextWidth (200, false, false), 172);
    EXPECT_EQ (lookAndFeel.popupItemTextWidth (200, true, false), 156);
    EXPECT_EQ (lookAndFeel.popupItemTextWidth (200, true, true), 114);
    EXPECT_EQ (lookAndFeel.popupItemTextWidth (20, true, true), 0) << "never below zero";

    lookAndFeel.controlScale = 2.0f;
    const auto popupFont = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ (popupFont.getHeight(), 28.0f);
    EXPECT_TRUE (popupFont.isBold());
    EXPECT_EQ (popupFont.getTypefaceName(), "Montserrat");

    // The combo font is the smaller of 0.58 x the box height and 14 x the scale. A box 30 high
    // gives 17.4, which wins against 28 at scale 2 and loses to 14 at scale 1.
    juce::ComboBox box;
    box.setSize (120, 30);
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 17.4f) << "0.58 x height below 14 x scale";
    lookAndFeel.controlScale = 1.0f;
    EXPECT_FLOAT_EQ (lookAndFeel.getComboBoxFont (box).getHeight(), 14.0f);

    juce::Label label;
    // Starts away from 1 so that the check below proves positionComboBoxText sets the horizontal
    // scale itself, which keeps long text from being squeezed.
    label.setMinimumHorizontalScale (0.5f);
    lookAndFeel.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 118, 28));
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    EXPECT_FLOAT_EQ (label.getMinimumHorizontalScale(), 1.0f);
    // Taking one pixel off each side would leave a width of 0 and a height of -2; both are held at
    // 1.
    box.setSize (2, 0);
    lookAndFeel.positionComboBoxText (box, label);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 1, 1));
}

TEST (AccentComboBoxLookAndFeel, ListedRowsKeepAnIconAreaBeforeTheirText)
{
    AccentComboBoxLookAndFeel lookAndFeel;
    lookAndFeel.iconItemTexts = { "Import Group" };
    // The first column where a row's text shows, drawn on a transparent image.
    const auto textStart = [&lookAndFeel] (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, 200, 28, true);
        {
            // The Graphics lives in its own block so that it is finished with the image before the
            // pixels are read.
            juce::Graphics g (image);
            lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 28 }, false, true, false, false, false, text, {}, nullptr,
                                           nullptr);
        }
        // Scans column by column, so the first hit is the leftmost one. The alpha limit of 0x40
        // skips faint antialiased edges, and -1 means that nothing was drawn.
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0x40)
                    return x;
        return -1;
    };
    // "Import Group" and "Import Grouq" start with the same glyph.
    EXPECT_EQ (textStart ("Import Group"), textStart ("Import Grouq") + 16);
    // Both texts have 12 characters and lie above the minimum width at both scales (136 against
    // 118, 204 against 177). A shorter text could be widened to the minimum and hide part of the
    // icon area's 16 x scale.
    for (const auto& [scale, extra] : { std::pair { 1.0f, 16 }, std::pair { 1.5f, 24 } })
    {
        lookAndFeel.controlScale = scale;
        int listed = 0, plain = 0, h = 0;
        lookAndFeel.getIdealPopupMenuItemSize ("Import Group", false, -1, listed, h);
        lookAndFeel.getIdealPopupMenuItemSize ("Import Grouq", false, -1, plain, h);
        EXPECT_EQ (listed - plain, extra) << scale;
    }
}

TEST (AccentComboBoxLookAndFeel, RowTextColourPrecedence)
{
    AccentComboBoxLookAndFeel lookAndFeel;
    const juce::Colour given (0xF0CCCCCC);
    struct Case
    {
        bool active, highlighted, ticked;
        const juce::Colour* textColour;
        juce::uint32 expected;
    };
    // Highlighted and active comes first, then ticked, then the given or default colour; an
    // inactive row finally has its alpha multiplied by 0.42. The fifth case shows the order: the
    // highlight is ignored, the tick picks the accent, and 255 x 0.42 = 107.1 gives 0x6B.
    const Case cases[] = {
        { true, false, false, nullptr, 0xF0CCCCCC },
        { false, false, false, &given, 0x65CCCCCC }, // 0xF0 x 0.42 = 100.8 -> 101
        { true, false, true, nullptr, 0xFFA78228 },  // ticked: the accent
        { true, true, true, nullptr, 0xFFCCCCCC },   // highlighted and active wins
        { false, true, true, nullptr, 0x6BA78228 },  // inactive: no highlight, alpha 255 x 0.42
        { true, true, false, &given, 0xFFCCCCCC },
        { true, false, false, &given, 0xF0CCCCCC },
    };
    for (const auto& c : cases)
        EXPECT_EQ (
            hexArgb (lookAndFeel.popupItemTextColour (c.active, c.highlighted, c.ticked, c.textColour).getARGB()),
            hexArgb (c.expected))
            << c.active << c.highlighted << c.ticked;
}

/** Combo boxes and a popup menu's rows drawn by the look-and-feel at one scale. */
struct AccentGallery : juce::Component
{
    explicit AccentGallery (float scale)
    {
        // Set before the boxes are attached and laid out, so whatever they ask of the
        // look-and-feel meanwhile is sized at this scale.
        lookAndFeel.controlScale = scale;
        for (auto* box : { &closed, &open })
        {
            box->setLookAndFeel (&lookAndFeel);
            box->addItem ("Triangle", 1);
            box->setSelectedId (1, juce::dontSendNotification);
            addAndMakeVisible (*box);
        }
        closed.setBounds (10, 10, (int) (140 * scale), (int) (26 * scale));
        open.setBounds (20 + (int) (140 * scale), 10, (int) (140 * scale), (int) (26 * scale));
    }

    // JUCE expects no component to refer to a look-and-feel that is being destroyed, so both boxes
    // let go of it first.
    ~AccentGallery() override
    {
        closed.setLookAndFeel (nullptr);
        open.setLookAndFeel (nullptr);
    }

    // The height is six rows of 28, one separator of 6 and two borders of 4, all scaled: 182 at
    // scale 1 and 273 at 1.5. Adding a row in paint() means changing the 6 here, and the gallery's
    // 260 x scale height must still hold the result.
    juce::Rectangle<int> popupArea() const
    {
        const auto s = lookAndFeel.controlScale;
        return { 10, (int) (46 * s), (int) (200 * s), (int) (6 * 28 * s + 6 * s + 8 * s) };
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xFF101010));
        auto& laf = lookAndFeel;
        const auto s = laf.controlScale;
        const auto area = popupArea();
        const juce::Graphics::ScopedSaveState saved (g);
        // From here on coordinates are relative to the popup, as a menu window's would be; the
        // saved state puts the origin back on return.
        g.setOrigin (area.getPosition());
        laf.drawPopupMenuBackground (g, area.getWidth(), area.getHeight());
        auto y = laf.getPopupMenuBorderSize();
        const auto rowHeight = std::max (24, (int) std::lround (28 * s));
        // Draws one row at y and moves y on, so the calls below must stay in visual order. The
        // pixel test relies on "Triangle" being the second.
        const auto row =
            [&] (const char* text, bool active, bool highlighted, bool ticked, bool submenu, const char* shortcut)
        {
            laf.drawPopupMenuItem (g, { 0, y, area.getWidth(), rowHeight }, false, active, highlighted, ticked, submenu,
                                   text, shortcut, nullptr, nullptr);
            y += rowHeight;
        };
        row ("Sine", true, false, false, false, "");
        row ("Triangle", true, true, false, false, "");
        row ("Square (ticked)", true, false, true, false, "");
        const auto separator = std::max (6, (int) std::lround (6 * s));
        laf.drawPopupMenuItem (g, { 0, y, area.getWidth(), separator }, true, true, false, false, false, {}, {},
                               nullptr, nullptr);
        y += separator;
        row ("Random (off)", false, false, false, false, "");
        row ("More shapes", true, false, false, true, "");
        row ("Reset", true, false, false, false, "Ctrl+R");
    }

    // The second box drawn pressed, over its own painting, with its text on top again.
    void paintOverChildren (juce::Graphics& g) override
    {
        // This runs after the child boxes have painted, so the pressed face covers the open box's
        // own label; that is why the text is drawn again below.
        const juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (open.getPosition());
        lookAndFeel.drawComboBox (g, open.getWidth(), open.getHeight(), true, 0, 0, 0, 0, open);
        g.setColour (lookAndFeel.findColour (juce::ComboBox::textColourId));
        g.setFont (lookAndFeel.getComboBoxFont (open));
        g.drawText (open.getText(), open.getLocalBounds(), juce::Justification::centred, false);
    }

    // Declared before the boxes so that it is destroyed after them.
    AccentComboBoxLookAndFeel lookAndFeel;
    juce::ComboBox closed, open;
};

TEST (AccentComboBoxLookAndFeel, CombosAndPopupRowsPaintInTheAccent)
{
    for (const auto scale : { 1.0f, 1.5f })
    {
        AccentGallery gallery (scale);
        gallery.setSize ((int) (320 * scale), (int) (260 * scale));
        const auto image = snapshot (gallery, scale == 1.0f ? "scale_1" : "scale_1_5");

        // The closed box's face; the pressed one's moves 0.16 towards the button colour (accent 0x38).
        const auto y = gallery.closed.getBounds().getCentreY();
        EXPECT_EQ (hexArgb (argbAt (image, gallery.closed.getX() + 3, y)), "0xFF1E1E1E");
        // Mixing the opaque face with a colour of alpha 0x38 lowers the alpha to about 255 - 0.16
        // x 199 = 223, so the expected colour is laid over the backdrop before the comparison.
        const auto pressed =
            juce::Colour (0xFF1E1E1E).interpolatedWith (Theme::accentPitch.withAlpha ((juce::uint8) 0x38), 0.16f);
        EXPECT_TRUE (nearlyEqual (image.getPixelAt (gallery.open.getX() + 3, y),
                                  juce::Colour (0xFF101010).overlaidWith (pressed), 2));

        // The popup's background, and its highlighted row filled in the accent at 0xAD.
        const auto area = gallery.popupArea();
        const auto popupBg = juce::Colour (0xFF101010).overlaidWith (juce::Colour (0xF7181818));
        EXPECT_TRUE (nearlyEqual (image.getPixelAt (area.getX() + 6, area.getY() + 4), popupBg, 2));
        const auto border = gallery.lookAndFeel.getPopupMenuBorderSize();
        const auto rowHeight = std::max (24, (int) std::lround (28 * scale));
        // The middle of the second row, the highlighted one: 46 + 4 + 28 + 14 = 92 at scale 1. The
        // row height repeats the formula in paint() and has to change with it.
        const auto highlightY = area.getY() + border + rowHeight + rowHeight / 2;
        EXPECT_TRUE (nearlyEqual (image.getPixelAt (area.getX() + 7, highlightY),
                                  popupBg.overlaidWith (Theme::accentPitch.withAlpha ((juce::uint8) 0xAD)), 2))
            << hexArgb (argbAt (image, area.getX() + 7, highlightY));
    }
}
} // namespace
} // namespace velmora::ui::test
