/*
 * Checks a button that paints a red icon beside a text label: how it answers the mouse, limits its
 * scale, places its parts and paints them. Each test builds its own buttons, mostly through
 * makeButton. The layout test pins exact rectangles from the static layoutFor, and the paint test
 * then searches those rectangles for red and bright pixels in snapshots. The last test checks that
 * equal icon sizes hand out one shared image.
 */
#include "ui/header/KestrelleEditButton.h"
#include "ui/header/KestrelleIcon.h"

#include "tests/ui/header/HeaderButtonMouseCases.h"
#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::ui::test
{
namespace
{
std::unique_ptr<KestrelleEditButton> makeButton (int width = 200, int height = 40)
{
    auto button = std::make_unique<KestrelleEditButton>();
    button->setSize (width, height);
    return button;
}

// Blue is not looked at, and red must be more than twice green: red 200 with green 90 passes, red
// 200 with green 100 does not. The alpha limit keeps faint edge pixels out of the counts.
bool isRed (juce::Colour c)
{
    return c.getAlpha() > 0x80 && c.getRed() > 120 && c.getRed() > c.getGreen() * 2;
}

TEST (KestrelleEditButton, MouseSequencesClickOnlyAfterACleanPressAndRelease)
{
    // The lambda is needed because default arguments are lost when a function itself is passed,
    // and the shared checks call makeButton with none.
    expectClicksOnlyOnCleanPressAndRelease ([] { return makeButton(); });
    expectReleaseInsideTheIntegerBounds ([] { return makeButton(); });
}

TEST (KestrelleEditButton, ScaleIsLimitedLikeTheHeaderButtons)
{
    auto button = makeButton();
    auto& repaints = RepaintCounter::install (*button);
    // Each request differs from the scale held before it even after limiting to 0.5 to 2, so each
    // step must repaint exactly once.
    const std::pair<float, float> steps[] = { { 3.0f, 2.0f }, { 0.2f, 0.5f }, { 1.25f, 1.25f } };
    for (auto [requested, stored] : steps)
    {
        repaints.count = 0;
        button->setUiScale (requested);
        EXPECT_EQ (button->getUiScale(), stored);
        EXPECT_EQ (repaints.count, 1);
    }
    repaints.count = 0;
    button->setUiScale (1.25f);
    EXPECT_EQ (repaints.count, 0);
}

TEST (KestrelleEditButton, LayoutPlacesIconAndLabelAndKeepsTheIconSizeWhenTheContentIsNarrower)
{
    struct Case
    {
        int width, height;
        float scale;
        int iconSize;
        juce::Rectangle<int> icon, label;
    };
    // First row: 8 of padding, then the icon at y = (40 - 26) / 2 = 7. The label starts at 8 + 26
    // + 8 = 42 and is 200 - 42 - 8 = 150 wide, over the full height. Paddings, gap and icon follow
    // the scale.
    const Case cases[] = {
        { 200, 40, 1.0f, 26, { 8, 7, 26, 26 }, { 42, 0, 150, 40 } },
        { 400, 80, 2.0f, 52, { 16, 14, 52, 52 }, { 84, 0, 300, 80 } },
        { 200, 40, 0.5f, 13, { 4, 13, 13, 13 }, { 21, 0, 175, 40 } },
        // The content (14 wide) is narrower than the icon: the icon keeps 26 and centres on the column.
        { 30, 40, 1.0f, 26, { 2, 7, 26, 26 }, { 22, 0, 0, 40 } },
        { 31, 40, 1.0f, 26, { 3, 7, 26, 26 }, { 23, 0, 0, 40 } }, // (15 - 26) / 2 truncates to -5
        { 10, 40, 1.0f, 26, { -5, 7, 26, 26 }, { 8, 0, 0, 40 } }, // no content at all
        // Too low for the icon: it shrinks to the height less the vertical padding, never below 1.
        { 200, 20, 1.0f, 14, { 8, 3, 14, 14 }, { 30, 0, 162, 20 } },
        { 200, 5, 1.0f, 1, { 8, 2, 1, 1 }, { 17, 0, 175, 5 } },
        { 200, 0, 1.0f, 1, { 8, 0, 1, 1 }, { 17, 0, 175, 0 } },
        // Little room after the icon: the gap is what is left.
        { 46, 40, 1.0f, 26, { 8, 7, 26, 26 }, { 38, 0, 0, 40 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << "x" << c.height << " at " << c.scale);
        const auto layout = KestrelleEditButton::layoutFor (c.width, c.height, c.scale);
        EXPECT_EQ (layout.iconSize, c.iconSize);
        EXPECT_EQ (layout.icon, c.icon);
        EXPECT_EQ (layout.label, c.label);
    }
}

TEST (KestrelleEditButton, PaintsTheRedMarkInItsSquareAndTheLabelBesideIt)
{
    auto button = makeButton();
    const auto image = snapshot (*button, "normal");
    const auto layout = KestrelleEditButton::layoutFor (200, 40, 1.0f);
    EXPECT_GT (countPixels (image, layout.icon, isRed), 60);
    EXPECT_EQ (countPixels (image, layout.label, isRed), 0);
    EXPECT_GT (countPixels (image, layout.label, [] (juce::Colour c) { return c.getBrightness() > 0.6f; }), 100)
        << "the label is drawn";
    // The label area ends at x = 192, so this looks at columns 182 to 191, which text filling its
    // area would reach.
    EXPECT_EQ (countPixels (image, { layout.label.getRight() - 10, 0, 10, 40 },
                           [] (juce::Colour c) { return c.getBrightness() > 0.6f; }),
               0)
        << "the label fits with room to spare";

    // Hovering turns the border red; the normal border is near black.
    EXPECT_FALSE (isRed (image.getPixelAt (100, 0)));
    applyMouseStep (*button, MouseStep::enter);
    const auto hovered = snapshot (*button, "hover");
    EXPECT_TRUE (isRed (hovered.getPixelAt (100, 0))) << hexArgb (argbAt (hovered, 100, 0));
    applyMouseStep (*button, MouseStep::downInside);
    snapshot (*button, "pressed");

    auto narrow = makeButton (30, 40);
    const auto narrowImage = snapshot (*narrow, "narrow");
    EXPECT_GT (countPixels (narrowImage, { 2, 7, 26, 26 }, isRed), 60) << "the icon keeps its size";

    auto large = makeButton (400, 80);
    large->setUiScale (2.0f);
    snapshot (*large, "scale2");
}

TEST (KestrelleEditButton, TinyAndEmptySizesPaintWithoutFault)
{
    const juce::Point<int> sizes[] = { { 0, 0 }, { 1, 1 }, { 3, 2 }, { 17, 13 }, { 0, 40 }, { 200, 0 } };
    for (const auto size : sizes)
        for (const auto scale : { 0.5f, 2.0f })
        {
            auto button = makeButton (size.x, size.y);
            button->setUiScale (scale);
            applyMouseStep (*button, MouseStep::enter);
            // paint is called directly so that it also runs for empty sizes. The clip is the
            // overlap of the button and this 8 x 8 image.
            juce::Image image (juce::Image::ARGB, 8, 8, true);
            juce::Graphics g (image);
            g.reduceClipRegion (0, 0, size.x, size.y);
            button->paint (g);
        }
    SUCCEED();
}

TEST (KestrelleEditButton, IconIsRenderedOncePerSizeAndShared)
{
    // Comparing two juce::Image objects asks whether they share the same pixel data, not whether
    // their pixels look alike.
    const auto a = getKestrelleIcon (26), b = getKestrelleIcon (26);
    EXPECT_EQ (a, b) << "one copy per size";
    EXPECT_EQ (a.getWidth(), 26);
    EXPECT_NE (getKestrelleIcon (27), a);
    EXPECT_EQ (getKestrelleIcon (0).getWidth(), 1);

    // Neither button has been given a size or scale, so the icon must be there from construction,
    // at the design size.
    KestrelleEditButton first, second;
    EXPECT_EQ (first.getIcon(), second.getIcon());
    EXPECT_EQ (first.getIcon().getWidth(), kestrelleIconDesignSize);
    const auto& icon = first.getIcon();
    EXPECT_TRUE (isRed (icon.getPixelAt (icon.getWidth() / 2, icon.getHeight() / 2)));
    EXPECT_EQ (icon.getPixelAt (2, 2).getAlpha(), 0) << "transparent around the bars";
}
} // namespace
} // namespace velmora::ui::test
