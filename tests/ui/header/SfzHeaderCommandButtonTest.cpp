/*
 * Checks a header button that has two looks, bevel and panel, and the states hovered, pressed,
 * selected and open. The first tests cover mouse handling, and setters that must repaint only when
 * a value really changes, counted through RepaintCounter. Others call the static panelText and
 * bevelFontSize directly to pin font sizes and line breaks. The rest paint the button and compare
 * single pixels, pixel counts or whole images between states. Those that sample the body use an
 * empty label, so that no text can lie under the sampled point.
 */
#include "ui/header/SfzHeaderCommandButton.h"
#include "ui/kit/Theme.h"

#include "tests/ui/header/HeaderButtonMouseCases.h"
#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SnapshotSheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

std::unique_ptr<SfzHeaderCommandButton> makeButton (const juce::String& label = "File", int width = 90, int height = 30)
{
    auto button = std::make_unique<SfzHeaderCommandButton> (label);
    button->setSize (width, height);
    return button;
}

/** The rows of the image holding label pixels (bright, as only the label is), grouped into runs. */
int countTextLines (const juce::Image& image)
{
    // Counts the changes from a dark row to a bright one: rows bright, bright, dark, bright give
    // 2. A letter with a detached dot, such as a lower-case i, could add a run of its own, so
    // measured labels need letters without such gaps.
    int runs = 0;
    bool inRun = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool bright = false;
        for (int x = 0; x < image.getWidth() && ! bright; ++x)
            bright = image.getPixelAt (x, y).getBrightness() > 0.45f;
        if (bright && ! inRun)
            ++runs;
        inRun = bright;
    }
    return runs;
}

TEST (SfzHeaderCommandButton, MouseSequencesClickOnlyAfterACleanPressAndRelease)
{
    expectClicksOnlyOnCleanPressAndRelease ([] { return makeButton(); });
    expectReleaseInsideTheIntegerBounds ([] { return makeButton(); });
}

TEST (SfzHeaderCommandButton, AnyMouseButtonAndModifierPressesAndAClickWithoutCallbackOnlyRepaints)
{
    auto button = makeButton();
    auto& repaints = RepaintCounter::install (*button);
    const auto centre = button->getLocalBounds().toFloat().getCentre();
    // The press carries the right button with shift and command, while the release below carries
    // no modifiers: neither may keep the button from being pressed or released.
    button->mouseDown (mouseEventAt (*button, centre,
                                     juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier |
                                                         juce::ModifierKeys::shiftModifier |
                                                         juce::ModifierKeys::commandModifier)));
    EXPECT_TRUE (button->isPressed());
    // Drops the repaints caused by the press, so that the count below belongs to the release
    // alone.
    repaints.count = 0;
    button->mouseUp (mouseEventAt (*button, centre)); // no onClick set
    EXPECT_FALSE (button->isPressed());
    EXPECT_EQ (repaints.count, 1);
}

TEST (SfzHeaderCommandButton, PlainLabelTakesTheTextColourTheSelectedOneItsOwn)
{
    auto button = makeButton ("Fixed");
    auto& repaints = RepaintCounter::install (*button);
    EXPECT_EQ (button->getTextColour(), Theme::interfaceText);
    button->setTextColour (juce::Colour (0xFFE00000));
    // The counter is not reset between the two calls: it must stay at 1 when the same colour is
    // set again.
    EXPECT_EQ (repaints.count, 1);
    button->setTextColour (juce::Colour (0xFFE00000));
    EXPECT_EQ (repaints.count, 1);
    // Takes the cached image off the component before it is painted for the pixel checks. JUCE
    // deletes the object it replaces, so the counter must not be read after this line.
    button->setCachedComponentImage (nullptr);

    // Label pixels: reddish while plain, none once selected (the selected text colour is teal).
    const auto reddish = [] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = juce::Colour (argbAt (image, x, y));
                // The limits pick out the label colour set above, which is (224, 0, 0), together
                // with its stronger edge pixels. Greys fail because their green and blue are as
                // high as their red.
                n += c.getRed() > 120 && c.getGreen() < 40 && c.getBlue() < 40 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT (reddish (paintSnapshot (*button)), 0);
    button->setSelected (true);
    EXPECT_EQ (reddish (paintSnapshot (*button)), 0);
}

TEST (SfzHeaderCommandButton, ScaleIsLimitedAndFlagsRepaintOnlyWhenTheyChange)
{
    auto button = makeButton();
    auto& repaints = RepaintCounter::install (*button);
    struct Step
    {
        float requested, stored;
        int repaints;
    };
    // The rows build on each other, as each one starts from the scale the row before left. The
    // comparison comes after limiting: 2.5 becomes 2, which is already held, so nothing repaints.
    // NaN leaves the held scale alone, while minus infinity is limited to 0.5 like any low value.
    const Step steps[] = {
        { 1.0f, 1.0f, 0 },
        { 3.0f, 2.0f, 1 },
        { 2.5f, 2.0f, 0 },
        { 0.2f, 0.5f, 1 },
        { 1.5f, 1.5f, 1 },
        { std::nextafter (1.5f, 2.0f), 1.5f, 0 }, // approximately equal
        { std::numeric_limits<float>::quiet_NaN(), 1.5f, 0 },
        { -std::numeric_limits<float>::infinity(), 0.5f, 1 },
    };
    for (const auto& step : steps)
    {
        repaints.count = 0;
        button->setUiScale (step.requested);
        EXPECT_EQ (button->getUiScale(), step.stored) << step.requested;
        EXPECT_EQ (repaints.count, step.repaints) << step.requested;
    }

    struct Flag
    {
        const char* name;
        // Member function pointers let one loop drive all three flags, so each setter needs this
        // exact signature and each getter must stay const noexcept.
        void (SfzHeaderCommandButton::*set) (bool);
        bool (SfzHeaderCommandButton::*get)() const noexcept;
    };
    const Flag flags[] = {
        { "selected", &SfzHeaderCommandButton::setSelected, &SfzHeaderCommandButton::isSelected },
        { "open", &SfzHeaderCommandButton::setOpen, &SfzHeaderCommandButton::isOpen },
        { "panel style", &SfzHeaderCommandButton::setPanelStyle, &SfzHeaderCommandButton::isPanelStyle },
    };
    for (const auto& flag : flags)
    {
        SCOPED_TRACE (flag.name);
        // The leading false with no repaint shows that the flag starts out false; the repeated
        // true shows that setting a held value does nothing.
        const std::pair<bool, int> sequence[] = { { false, 0 }, { true, 1 }, { true, 0 }, { false, 1 } };
        for (auto [value, expected] : sequence)
        {
            repaints.count = 0;
            ((*button).*flag.set) (value);
            EXPECT_EQ (((*button).*flag.get)(), value);
            EXPECT_EQ (repaints.count, expected);
        }
    }
    // Both setters are counted together: one repaint each makes 2.
    repaints.count = 0;
    button->setAccentColour (Theme::accentSendFx);
    button->setSelectedTextColour (juce::Colours::white);
    EXPECT_EQ (repaints.count, 2);
}

TEST (SfzHeaderCommandButton, OpenHighlightsLikeHoverAndPressing)
{
    auto button = makeButton();
    EXPECT_FALSE (button->isHighlighted());
    button->setOpen (true);
    EXPECT_TRUE (button->isHighlighted());
    // The open flag has to be cleared first, or the highlight seen after the enter step could
    // still come from it.
    button->setOpen (false);
    applyMouseStep (*button, MouseStep::enter);
    EXPECT_TRUE (button->isHighlighted());
    applyMouseStep (*button, MouseStep::exit);
    applyMouseStep (*button, MouseStep::downInside); // pressed without a hover (a touch)
    EXPECT_TRUE (button->isHighlighted());
}

TEST (SfzHeaderCommandButton, PanelFontSizeFollowsLabelWidthAndScale)
{
    struct Case
    {
        const char* label;
        int width;
        float scale;
        float size;
        const char* text;
        int lines;
    };
    // The width limit is 56 times the scale, rounded. Up to and including it the size is 9, and
    // above it 14 for one word or 12.5 for two. At scale 0.5 the limit is 28, so width 28 gives 9
    // and width 29 gives 14. The sizes themselves are not multiplied by the scale: 113 at scale 2
    // still gives 12.5.
    const Case cases[] = {
        { "File", 56, 1.0f, 9.0f, "File", 1 },
        { "File", 57, 1.0f, 14.0f, "File", 1 },
        { "Send FX", 56, 1.0f, 9.0f, "Send\nFX", 2 },
        { "Send FX", 57, 1.0f, 12.5f, "Send\nFX", 2 },
        { "Library", 20, 1.0f, 18.0f, "Library", 1 }, // the named labels win over the width
        { "Settings", 200, 2.0f, 18.0f, "Settings", 1 },
        { "<<", 20, 1.0f, 17.0f, "<<", 1 },
        { ">>", 200, 1.0f, 17.0f, ">>", 1 },
        { "Master FX", 112, 2.0f, 9.0f, "Master\nFX", 2 }, // max (1, round (56 x 2))
        { "Master FX", 113, 2.0f, 12.5f, "Master\nFX", 2 },
        { "Scales", 28, 0.5f, 9.0f, "Scales", 1 },
        { "Scales", 29, 0.5f, 14.0f, "Scales", 1 },
        { "Scales", 0, 1.0f, 9.0f, "Scales", 1 },
        { "Scales", 1, 0.01f, 9.0f, "Scales", 1 }, // the limit never falls below 1 pixel
        { "Scales", 2, 0.01f, 14.0f, "Scales", 1 },
        { "Per Note", 84, 1.5f, 9.0f, "Per\nNote", 2 }, // round (56 x 1.5) = 84
        { "Per Note", 85, 1.5f, 12.5f, "Per\nNote", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.label << " " << c.width << " " << c.scale);
        const auto text = SfzHeaderCommandButton::panelText (c.label, c.width, c.scale);
        EXPECT_EQ (text.fontSize, c.size);
        EXPECT_EQ (text.text, juce::String (c.text));
        EXPECT_EQ (text.maxLines, c.lines);
    }

    // The whole label decides: the double arrows get 19, while a single arrow gets the same 14 as
    // a word.
    const std::pair<const char*, float> bevel[] = {
        { "<<", 19.0f }, { ">>", 19.0f }, { "Library", 14.0f }, { "Send FX", 14.0f }, { "<", 14.0f },
    };
    for (auto [label, size] : bevel)
        EXPECT_EQ (SfzHeaderCommandButton::bevelFontSize (label), size) << label;
}

TEST (SfzHeaderCommandButton, SendFxIsTwoLinesInThePanelLookAndOneInTheBevelLook)
{
    // One button of one size serves both looks, so only the style can account for the second line
    // of text.
    auto button = makeButton ("Send FX", 70, 44);
    EXPECT_EQ (countTextLines (snapshot (*button, "bevel")), 1);
    button->setPanelStyle (true);
    EXPECT_EQ (countTextLines (snapshot (*button, "panel")), 2);
}

TEST (SfzHeaderCommandButton, SelectingTheBevelLookChangesBorderAndRimButNotTheBody)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        auto button = makeButton ("", 80, 32); // no label: every pixel is body, border or rim
        button->setUiScale (scale);
        const auto normal = paintSnapshot (*button);
        button->setSelected (true);
        const auto selected = paintSnapshot (*button);

        // Inside the rim the two are the same pixel for pixel.
        const auto inset = (int) std::ceil (3.0f * scale) + 2;
        // At scale 1 the inset is 3 + 2 = 5, which leaves columns 5 to 74 and rows 5 to 26. At
        // scale 2 it is 6 + 2 = 8, leaving columns 8 to 71 and rows 8 to 23.
        int bodyDifferences = 0;
        for (int y = inset; y < 32 - inset; ++y)
            for (int x = inset; x < 80 - inset; ++x)
                bodyDifferences += normal.getPixelAt (x, y) != selected.getPixelAt (x, y);
        EXPECT_EQ (bodyDifferences, 0);

        // The border on the top edge turns to the accent; so does the rim just inside it.
        const auto border = selected.getPixelAt (40, 0);
        EXPECT_TRUE (nearlyEqual (normal.getPixelAt (40, 0), juce::Colour (0xff050505), 3))
            << hexArgb (argbAt (normal, 40, 0));
        EXPECT_GT (border.getGreen(), border.getRed() + 40) << hexArgb (border.getARGB());
        // The cast truncates, so the rim is sampled in row 1 at scale 1 and row 3 at scale 2,
        // following the border as it thickens.
        const auto rimY = (int) (1.5f * scale);
        const auto rim = selected.getPixelAt (10, rimY), plainRim = normal.getPixelAt (10, rimY);
        EXPECT_GT (rim.getGreen(), rim.getRed() + 30) << hexArgb (rim.getARGB());
        // A small gap between green and red means the unselected rim is close to grey, so the
        // green lead found above comes from the selection.
        EXPECT_LT (std::abs (plainRim.getGreen() - plainRim.getRed()), 6) << hexArgb (plainRim.getARGB());
    }
}

TEST (SfzHeaderCommandButton, HighlightLightensTheBodyAndPressingDimsTheBevelWashButBrightensThePanelWash)
{
    for (const auto panel : { false, true })
    {
        SCOPED_TRACE (panel ? "panel" : "bevel");
        auto button = makeButton ("", 80, 32);
        button->setPanelStyle (panel);
        // Paints afresh on every call, so each reading below reflects the state the button is in
        // at that moment.
        const auto bodyAt = [&] { return paintSnapshot (*button).getPixelAt (40, 20).getBrightness(); };
        const auto normal = bodyAt();
        applyMouseStep (*button, MouseStep::enter);
        const auto hovered = bodyAt();
        applyMouseStep (*button, MouseStep::downInside);
        const auto pressed = bodyAt();
        // The release and the exit clear the pressed and hovered states, so that the open flag
        // alone lights the next reading.
        applyMouseStep (*button, MouseStep::upInside);
        applyMouseStep (*button, MouseStep::exit);
        button->setOpen (true);
        const auto open = bodyAt();
        EXPECT_GT (hovered, normal);
        EXPECT_GT (pressed, normal);
        // Both looks are brighter than normal when pressed, but in the bevel look the press falls
        // between normal and hovered, while in the panel look it goes beyond hovered.
        if (panel)
            EXPECT_GT (pressed, hovered);
        else
            EXPECT_LT (pressed, hovered);
        EXPECT_FLOAT_EQ (open, hovered);
    }
}

TEST (SfzHeaderCommandButton, SelectedPanelLookTintsTowardsTheAccentAndLabelTakesTheSelectedColour)
{
    auto button = makeButton ("", 80, 32);
    button->setPanelStyle (true);
    const auto normal = paintSnapshot (*button).getPixelAt (40, 10);
    button->setSelected (true);
    const auto selected = paintSnapshot (*button).getPixelAt (40, 10);
    applyMouseStep (*button, MouseStep::enter);
    const auto selectedHover = paintSnapshot (*button).getPixelAt (40, 10);
    EXPECT_EQ (normal.getRed(), normal.getGreen());
    EXPECT_GT (selected.getGreen(), selected.getRed());
    // The lead of green over red measures the tint. Brightness would not do, because hovering may
    // also lighten a button without tinting it.
    EXPECT_GT (selectedHover.getGreen() - selectedHover.getRed(), selected.getGreen() - selected.getRed())
        << "hovering a selected button tints it more";

    // The label colour: the selected text colour, else the interface text.
    for (const auto isSelected : { false, true })
    {
        auto labelled = makeButton ("MMMM", 120, 36);
        labelled->setSelected (isSelected);
        // Set on the unselected button too, to show that the colour is ignored until the button is
        // selected.
        labelled->setSelectedTextColour (juce::Colour (0xffff0000));
        const auto image = paintSnapshot (*labelled);
        // A default colour is transparent black with brightness 0, so the first pixel that is any
        // brighter replaces it. The brightest pixel stands for the label, being the least blended
        // with the body behind it.
        juce::Colour brightest;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                    brightest = image.getPixelAt (x, y);
        if (isSelected)
            EXPECT_GT (brightest.getRed(), brightest.getGreen() + 100) << hexArgb (brightest.getARGB());
        else
            EXPECT_TRUE (nearlyEqual (brightest.withAlpha ((juce::uint8) 0xff), Theme::interfaceText, 24))
                << hexArgb (brightest.getARGB());
    }
}

TEST (SfzHeaderCommandButton, TinyAndEmptySizesPaintWithoutFault)
{
    // Sizes below the padding, radius and border widths (the sanitizers watch the arithmetic), painted
    // clipped to the button as the framework paints it.
    const juce::Point<int> sizes[] = { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 5, 3 }, { 0, 30 }, { 90, 0 } };
    for (const auto size : sizes)
        for (const auto panel : { false, true })
            for (const auto scale : { 0.5f, 2.0f })
            {
                // Selected and open are both set, so the drawing for those states runs at every
                // size, in both looks and at both scales.
                auto button = makeButton ("Send FX", size.x, size.y);
                button->setPanelStyle (panel);
                button->setSelected (true);
                button->setOpen (true);
                button->setUiScale (scale);
                // The image is only 8 x 8, so for the larger sizes the clip cuts off most of the
                // button, yet paint still computes with the full width and height.
                juce::Image image (juce::Image::ARGB, 8, 8, true);
                juce::Graphics g (image);
                g.reduceClipRegion (0, 0, size.x, size.y);
                button->paint (g);
            }
    // Nothing is compared: the test passes once all 24 combinations of size, look and scale have
    // painted.
    SUCCEED();
}

TEST (SfzHeaderCommandButton, EveryStateOfBothLooksReadsApartAndOpenLooksHovered)
{
    struct Look
    {
        const char* name;
        bool panel;
        const char* label;
        int width, height;
    };
    const Look looks[] = {
        { "bevel", false, "Import SCL", 96, 28 }, { "bevel_arrow", false, "<<", 40, 28 },
        { "panel", true, "Send FX", 72, 44 },     { "panel_library", true, "Library", 96, 44 },
        { "panel_narrow", true, "Scales", 56, 44 },
    };
    // The names also steer the setup below, which searches them for "hover" and "selected", so
    // renaming a state can change how its button is prepared.
    const char* const states[] = { "normal", "hover", "pressed", "selected", "open", "selected_hover" };

    // Every state also goes into one sheet on the header's background, each look a row, at twice the size.
    SnapshotSheet sheet ((int) std::size (states), (int) std::size (looks), 110, 54, Theme::topPanelBg);

    const auto isLabel = [] (juce::Colour c) { return c.getBrightness() > 0.45f; };
    const auto sameImage = [] (const juce::Image& a, const juce::Image& b)
    {
        // The sizes are compared first, since the loops run over a's bounds only.
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    for (int row = 0; row < (int) std::size (looks); ++row)
    {
        const auto& look = looks[row];
        juce::Image images[std::size (states)];
        for (int column = 0; column < (int) std::size (states); ++column)
        {
            const juce::String state (states[column]);
            // A new button for each state keeps hover, press and flags from leaking into the next
            // picture.
            auto button = makeButton (look.label, look.width, look.height);
            button->setPanelStyle (look.panel);
            // Matches both "hover" and "selected_hover". The pressed state enters as well, so it
            // shows a press under the pointer and not a touch.
            if (state.contains ("hover") || state == "pressed")
                applyMouseStep (*button, MouseStep::enter);
            if (state == "pressed")
                applyMouseStep (*button, MouseStep::downInside);
            button->setSelected (state.startsWith ("selected"));
            button->setOpen (state == "open");
            images[column] = snapshot (*button, std::string (look.name) + "_" + states[column]);
            sheet.add (images[column], column, row);
            EXPECT_GT (countPixels (images[column], images[column].getBounds(), isLabel), 5)
                << look.name << " " << states[column] << ": the label";
        }

        // Every state reads apart from the others, except an open menu's button, which looks hovered.
        for (int a = 0; a < (int) std::size (states); ++a)
            for (int b = a + 1; b < (int) std::size (states); ++b)
                EXPECT_EQ (sameImage (images[a], images[b]), juce::String (states[a]) == "hover" && juce::String (states[b]) == "open")
                    << look.name << ": " << states[a] << " against " << states[b];
    }
    // Saved only after the loops have added all 30 cells, 5 looks by 6 states.
    sheet.save ("sheet");

    auto large = makeButton ("Group FX", 150, 60);
    large->setUiScale (2.0f);
    // The same button is painted in both looks, so the style is set on each pass, including back
    // to false for the first.
    for (const auto panel : { false, true })
    {
        large->setPanelStyle (panel);
        const auto image = snapshot (*large, panel ? "panel_scale2" : "bevel_scale2");
        EXPECT_GT (countPixels (image, image.getBounds(), isLabel), 60) << "the label at twice the size";
    }
}
} // namespace
} // namespace velmora::ui::test
