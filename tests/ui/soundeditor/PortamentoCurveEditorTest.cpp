#include "ui/soundeditor/PortamentoCurveEditor.h"

#include "ui/kit/GreyedAccent.h"
#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

TEST (PortamentoCurveEditor, PointToCurveMapping)
{
    struct Case
    {
        double nx, ny;
        float curve;
    };
    const Case cases[] = {
        { 0.5, 0.5, 0.0f },    { 0.1, 0.1, 0.0f },     { 0.25, 0.0625, 50.0f }, { 0.25, 0.5, -50.0f },
        { 0.99, -3.0, 100.0f }, // far below the plot: ny limited to 0.01, far above 100 before limiting
        { -1.0, 2.0, -100.0f }, // both clamps at once
        { 0.0, 0.0, 0.0f },     // both at 0.01: the diagonal, never ln 0
    };
    for (const auto& c : cases)
        EXPECT_NEAR (PortamentoCurveEditor::curveThroughPoint (c.nx, c.ny), c.curve, 1e-3) << c.nx << ", " << c.ny;

    // The curve through a point passes through it.
    const auto c = PortamentoCurveEditor::curveThroughPoint (0.3, 0.6);
    EXPECT_NEAR (PortamentoCurveEditor::progress (0.3, c), 0.6, 1e-5);
    // Linear near zero and at the ends whatever the curve.
    EXPECT_DOUBLE_EQ (PortamentoCurveEditor::progress (0.3, 0.00005f), 0.3);
    EXPECT_DOUBLE_EQ (PortamentoCurveEditor::progress (1.0, 80.0f), 1.0);
    EXPECT_DOUBLE_EQ (PortamentoCurveEditor::progress (-0.5, 80.0f), 0.0);
    // The middle handle's height: 1/16 at +100, 0.5^0.25 at -100.
    EXPECT_NEAR (PortamentoCurveEditor::progress (0.5, 100.0f), 1.0 / 16.0, 1e-9);
    EXPECT_NEAR (PortamentoCurveEditor::progress (0.5, -100.0f), std::pow (0.5, 0.25), 1e-9);
    EXPECT_NEAR (PortamentoCurveEditor::progress (0.5, 250.0f), 1.0 / 16.0, 1e-9);
}

struct CurveFixture
{
    CurveFixture()
    {
        editor.setSize (200, 150); // plot x 24..176, y 24..114 (pw 152, ph 90)
        editor.onCurveChanged = [this] (float v) { reports.push_back (v); };
    }

    juce::Point<float> at (double nx, double ny) const
    {
        return { (float) (24.0 + nx * 152.0), (float) (114.0 - ny * 90.0) };
    }

    PortamentoCurveEditor editor;
    std::vector<float> reports;
    SyntheticMouse mouse;
};

TEST (PortamentoCurveEditor, PressAndDragFollowThePointer)
{
    CurveFixture f;
    f.mouse.press (f.editor, f.at (0.25, 0.0625));
    EXPECT_NEAR (f.editor.curve, 50.0f, 0.05f);
    f.mouse.drag (f.at (0.25, 0.5));
    EXPECT_NEAR (f.editor.curve, -50.0f, 0.05f);
    f.mouse.drag (f.at (0.25, 0.5)); // no change, no report
    f.mouse.release (f.at (0.25, 0.5));
    ASSERT_EQ (f.reports.size(), 2u);
    EXPECT_EQ (f.reports.back(), f.editor.curve);

    // Only the left button bends the curve.
    f.mouse.press (f.editor, f.at (0.5, 0.5), SyntheticMouse::right);
    f.mouse.release (f.at (0.5, 0.5));
    EXPECT_EQ (f.reports.size(), 2u);
}

TEST (PortamentoCurveEditor, DoubleClickResetsOnceAndItsSecondPressDoesNotMoveTheCurve)
{
    CurveFixture f;
    f.mouse.click (f.editor, f.at (0.25, 0.0625));
    ASSERT_EQ (f.reports.size(), 1u);
    // The toolkit's second press carries two clicks; then the double-click follows.
    f.editor.mouseDown (f.mouse.event (f.editor, f.at (0.25, 0.5), SyntheticMouse::left, nullptr, 2));
    EXPECT_NEAR (f.editor.curve, 50.0f, 0.05f);
    f.editor.mouseDoubleClick (f.mouse.event (f.editor, f.at (0.25, 0.5), 0, nullptr, 2));
    EXPECT_EQ (f.editor.curve, 0.0f);
    ASSERT_EQ (f.reports.size(), 2u);
    EXPECT_EQ (f.reports.back(), 0.0f);

    // A linear curve reports nothing on a double-click.
    f.editor.mouseDoubleClick (f.mouse.event (f.editor, f.at (0.5, 0.5), 0, nullptr, 2));
    EXPECT_EQ (f.reports.size(), 2u);
}

TEST (PortamentoCurveEditor, DisabledOrWithoutAPlotItIgnoresTheMouse)
{
    {
        CurveFixture f;
        juce::Component parent;
        parent.addAndMakeVisible (f.editor);
        f.editor.curve = 30.0f;
        parent.setEnabled (false); // a disabled parent disables the editor
        f.mouse.press (f.editor, f.at (0.25, 0.0625));
        f.mouse.drag (f.at (0.25, 0.5));
        f.editor.mouseDoubleClick (f.mouse.event (f.editor, f.at (0.5, 0.5), 0, nullptr, 2));
        EXPECT_EQ (f.editor.curve, 30.0f);
        EXPECT_TRUE (f.reports.empty());
    }
    {
        CurveFixture f;
        f.editor.setSize (48, 200); // plot width 0
        f.mouse.press (f.editor, { 10, 10 });
        f.editor.setSize (200, 60); // plot height 0 (60 - 48 - 12)
        f.mouse.press (f.editor, { 10, 10 });
        EXPECT_TRUE (f.reports.empty());
        EXPECT_EQ (f.editor.curve, 0.0f);
        // Nothing at all is drawn: the snapshot stays transparent.
        const auto image = paintSnapshot (f.editor);
        EXPECT_EQ (argbAt (image, 30, 30), 0u);
    }
}

TEST (PortamentoCurveEditor, PaintsFrameCurveAndHandlesInTheAccentOrItsGrey)
{
    struct Look
    {
        const char* name;
        float curve;
        bool enabled;
    };
    const Look looks[] = { { "linear", 0.0f, true }, { "plus100", 100.0f, true }, { "minus60", -60.0f, true },
                           { "disabled", 100.0f, false } };
    for (const auto& look : looks)
    {
        PortamentoCurveEditor editor;
        editor.setSize (240, 180); // plot 24..216 x 24..144 (pw 192, ph 120)
        editor.curve = look.curve;
        editor.accentColour = Theme::accentGroupFx;
        editor.setEnabled (look.enabled);
        const auto image = snapshot (editor, look.name);
        const auto expected = look.enabled ? Theme::accentGroupFx : brevont::ui::greyedAccent (Theme::accentGroupFx);

        EXPECT_EQ (argbAt (image, 4, 90), 0xFF121212u) << look.name; // background inside the frame
        // The middle handle's ring (radius 5, 1.8 thick) above its centre at (120, 144 - 0.5^k x 120).
        const auto cy = 144.0 - PortamentoCurveEditor::progress (0.5, look.curve) * 120.0;
        const juce::Colour ring (argbAt (image, 120, (int) std::floor (cy - 5.0)));
        EXPECT_TRUE (nearlyEqual (ring, expected, 40)) << look.name << " " << hexArgb (ring.getARGB());
        // The handle's centre is the background colour.
        EXPECT_EQ (argbAt (image, 120, juce::roundToInt (cy)), 0xFF121212u) << look.name;
    }
}
} // namespace
} // namespace velmora::ui::test
