/*
 * Renders the whole page in several states and sizes and compares single pixels with the colours
 * expected there. The panel is given its size and state first, then placed on a filled backdrop
 * that copies its size, and the backdrop is what gets painted. Sample points are given in a
 * control's own coordinates and converted to the image's.
 */
#include "tests/ui/soundeditor/PortamentoPanelFixture.h"

#include "ui/kit/GreyedAccent.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

/** The page on the sound editor's fill, as it shows in the editor. */
struct Backdrop : public juce::Component
{
    // Takes the panel's size once, so resize the panel before building this. The panel is not
    // owned; the tests declare the backdrop after the fixture, so it is destroyed first.
    explicit Backdrop (PortamentoPanel& panel)
    {
        setSize (panel.getWidth(), panel.getHeight());
        addAndMakeVisible (panel);
    }
    void paint (juce::Graphics& g) override { g.fillAll (fill); }
    const juce::Colour fill{ 0xFF151515 };
};

// Converts to panel coordinates, which equal image coordinates only because the panel sits at the
// backdrop's origin. Fractions are cut off, so a y of 0.5 reads a control's top pixel row.
juce::Colour pixelOf (const juce::Image& image, juce::Component& panel, juce::Component& inner, float x, float y)
{
    const auto p = panel.getLocalPoint (&inner, juce::Point<float> (x, y)).toInt();
    return juce::Colour (argbAt (image, p.x, p.y));
}

/** The mode illustration's keyboard: G3 (lit), C3 and B4... at a point low on each white key. */
struct ModeKeys
{
    // These distances are unscaled and fit a page at scale 1. A graph 333 wide has 296 for 15
    // white keys, about 19.7 each, so key 4 is centred near 18.5 + 4.5 x 19.7 = 107.
    explicit ModeKeys (PortamentoVisualiser& graph)
    {
        const auto iw = (float) graph.getWidth() - 1.0f - 36.0f;
        const auto ih = (float) graph.getHeight() - 1.0f - 36.0f;
        ww = iw / 15.0f;
        low = 18.5f + ih - 12.0f - 8.0f;
    }
    float whiteKeyCentre (int whiteIndex) const { return 18.5f + ((float) whiteIndex + 0.5f) * ww; }
    float ww, low;
};

// A type of 1 is Re-Trigger and 2 Re-Pitch; a mode of 1 is Fixed and 2 Scaled.
struct PageLook
{
    const char* name;
    int type, mode;
    float timeMs;
    bool manual, active;
};

TEST (PortamentoPanelSnapshot, PageStatesWithTheirIllustrations)
{
    const PageLook looks[] = {
        { "retrigger_fixed", 1, 1, 120.0f, false, true },
        { "repitch_scaled", 2, 2, 100.0f, true, true },
        { "retrigger_scaled_off", 1, 2, 0.0f, true, true },
        { "inactive", 2, 2, 100.0f, true, false },
    };
    for (const auto& look : looks)
    {
        SCOPED_TRACE (look.name);
        PortamentoPanelFixture f;
        auto& p = f.panel;
        PortamentoControlState s;
        s.type = look.type;
        s.mode = look.mode;
        s.timeMs = look.timeMs;
        s.curve = 35.0f;
        s.limit = 7;
        s.velocityTimePercent = 25.0f;
        s.velocityMode = 2;
        s.referenceManual = look.manual;
        s.referenceMs = 120.0f;
        p.setState (s);
        p.setContentActive (look.active);
        Backdrop backdrop (p);
        const auto image = snapshot (backdrop, look.name);

        const auto accent = look.active ? Theme::accentGroupFx : brevont::ui::greyedAccent (Theme::accentGroupFx);
        // Illustrations grey their accent once more while disabled.
        const auto drawn = look.active ? accent : brevont::ui::greyedAccent (accent);

        // F#3 ... F#4 lit in the mode illustration: G3 and F4 in the accent, C3 and C5 dark.
        auto& graph = p.getModeGraph();
        const ModeKeys keys (graph);
        // Indices count white keys from C3, so 4 is G3, 10 is F4 and 14 is C5. The same keys are
        // expected in every look, even with the time at 0.
        EXPECT_TRUE (nearlyEqual (pixelOf (image, p, graph, keys.whiteKeyCentre (4), keys.low), drawn.darker (0.3f)));
        EXPECT_TRUE (nearlyEqual (pixelOf (image, p, graph, keys.whiteKeyCentre (10), keys.low), drawn.darker (0.3f)));
        EXPECT_EQ (pixelOf (image, p, graph, keys.whiteKeyCentre (0), keys.low), juce::Colour (0xFF2B2B2B));
        EXPECT_EQ (pixelOf (image, p, graph, keys.whiteKeyCentre (14), keys.low), juce::Colour (0xFF2B2B2B));

        // The selected type button's border carries the accent; the other one stays dark.
        auto& selected = look.type == 1 ? p.getRetriggerButton() : p.getRepitchButton();
        auto& other = look.type == 1 ? p.getRepitchButton() : p.getRetriggerButton();
        const auto border = pixelOf (image, p, selected, (float) selected.getWidth() / 2.0f, 0.5f);
        // The selected border is translucent, 0x9E of 255 or about 62 percent accent, so the
        // expected colour depends on the backdrop's fill. Buttons use the page's accent, greyed at
        // most once, unlike the illustrations.
        EXPECT_TRUE (nearlyEqual (border, backdrop.fill.overlaidWith (accent.withAlpha ((juce::uint8) 0x9E)), 6))
            << hexArgb (border.getARGB());
        EXPECT_EQ (pixelOf (image, p, other, (float) other.getWidth() / 2.0f, 0.5f), juce::Colour (0xFF050505));

        // The graphs' background, and the page itself paints nothing between its sections.
        EXPECT_EQ (pixelOf (image, p, graph, 4.0f, (float) graph.getHeight() / 2.0f), juce::Colour (0xFF121212));
        // This point lies in both gaps, between the columns (490 to 510) and between the rows (359
        // to 379).
        EXPECT_EQ (juce::Colour (argbAt (image, 500, 360)), backdrop.fill);
    }
}

TEST (PortamentoPanelSnapshot, SmallAndLargeScales)
{
    for (const auto scale : { 0.5f, 2.0f })
    {
        PortamentoPanelFixture f;
        f.panel.setSize (juce::roundToInt (1000 * scale), juce::roundToInt (700 * scale));
        f.panel.setUiScale (scale);
        PortamentoControlState s;
        s.mode = 2;
        s.timeMs = 60.0f;
        f.panel.setState (s);
        Backdrop backdrop (f.panel);
        const auto image = snapshot (backdrop, scale < 1 ? "half" : "double");
        auto& graph = f.panel.getLimitGraph();
        // The x offset grows with the scale to stay in the margin left of the plot: pixel 1 at
        // half size, pixel 6 at double.
        EXPECT_EQ (pixelOf (image, f.panel, graph, 3.0f * scale, (float) graph.getHeight() / 2.0f),
                   juce::Colour (0xFF121212));
    }
}
} // namespace
} // namespace velmora::ui::test
