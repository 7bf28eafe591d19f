#include "ui/modulation/EnvelopeEditor.h"

#include "ui/kit/Theme.h"
#include "ui/widgets/ValueEditDialog.h"

#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/RepaintCounter.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora::ui::test
{
namespace
{
using H = EnvelopeCurveHandle;
using Shape = EnvelopeEditor::Shape;

Shape exampleShape()
{
    return { 0.01f, 2.0f, 0.5f, 1.0f, -5.0f, 0.5f, 2.0f, -3.0f, 0.25f, 1.0f, -5.0f };
}

/** A 400 x 200 editor in a window-like parent, its reports recorded. */
struct EditorFixture
{
    juce::Component window;
    std::unique_ptr<EnvelopeEditor> editor = std::make_unique<EnvelopeEditor>();
    std::vector<Shape> reports;
    SyntheticMouse mouse;

    explicit EditorFixture (const Shape& shape = {})
    {
        window.setSize (500, 300);
        editor->setBounds (0, 0, 400, 200);
        window.addAndMakeVisible (*editor);
        editor->setShape (shape);
        editor->onShapeChanged = [this] (const Shape& s) { reports.push_back (s); };
    }

    ~EditorFixture()
    {
        if (auto* dialog = ValueEditDialog::getCurrent())
            dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpMessages();
    }

    juce::Point<float> handle (int h) const { return editor->getGeometry().getHitPoint (h); }

    /** Types into the popup that is open. */
    static void commit (const juce::String& text)
    {
        auto* dialog = ValueEditDialog::getCurrent();
        ASSERT_NE (dialog, nullptr);
        dialog->getEditor().setText (text, false);
        dialog->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages();
    }

    void typeInto (int control, const juce::String& text)
    {
        mouse.click (editor->getControl (control), { 5, 5 }, SyntheticMouse::right);
        commit (text);
    }
};

TEST (EnvelopeEditor, SetShapeKeepsOneSustainWhileDecay2IsOffAndReportsNothing)
{
    EditorFixture f;
    auto shape = Shape {};
    shape.sustain1 = 0.3f;
    shape.sustain2 = 0.8f;
    f.editor->setShape (shape);
    EXPECT_EQ (f.editor->getShape().sustain1, 0.3f);
    EXPECT_EQ (f.editor->getShape().sustain2, 0.3f);
    EXPECT_TRUE (f.reports.empty());
    EXPECT_EQ (f.editor->getControl (5).getValueText(), "30%");
    EXPECT_FLOAT_EQ (f.editor->getControl (3).getValue(), 0.3f);
}

TEST (EnvelopeEditor, BoxesShowTheShapeAndTypedTimesGoBeyondTheDragRange)
{
    auto shape = exampleShape();
    shape.attack = 5.0f;
    EditorFixture f (shape);
    const char* texts[] = { "5.0s", "500ms", "1.0s", "50%", "2.0s", "25%", "1.0s" };
    for (int i = 0; i < EnvelopeEditor::numControls; ++i)
        EXPECT_EQ (f.editor->getControl (i).getValueText(), texts[i]) << i;

    // Typed: 200 in a box showing seconds is 200 s, kept at 100 s.
    f.typeInto (0, "200");
    ASSERT_EQ (f.reports.size(), 1u);
    EXPECT_EQ (f.editor->getShape().attack, 100.0f);
    EXPECT_EQ (f.editor->getControl (0).getValueText(), "100s");
    // The popup starts from the stored 100 s, not from the box's limited drag position.
    f.mouse.click (f.editor->getControl (0), { 5, 5 }, SyntheticMouse::right);
    ASSERT_NE (ValueEditDialog::getCurrent(), nullptr);
    EXPECT_EQ (ValueEditDialog::getCurrent()->getEditor().getText(), "100s");
    EditorFixture::commit ("100s"); // the same time again is still reported
    EXPECT_EQ (f.reports.size(), 2u);

    // Dragging the box to its top stops at the scale's 10 s.
    auto& box = f.editor->getControl (0);
    f.editor->setShape (shape);
    f.mouse.press (box, { 5, 5 });
    f.mouse.drag ({ 5, -400 });
    f.mouse.release ({ 5, -400 });
    EXPECT_FLOAT_EQ (f.editor->getShape().attack, 10.0f);

    // Bare numbers in a box showing milliseconds are milliseconds; "nan" and words change nothing.
    f.reports.clear();
    f.typeInto (1, "250");
    EXPECT_FLOAT_EQ (f.editor->getShape().hold, 0.25f);
    for (const auto* refused : { "nan", "inf", "soon", "" })
        f.typeInto (1, refused);
    EXPECT_FLOAT_EQ (f.editor->getShape().hold, 0.25f);
    EXPECT_EQ (f.reports.size(), 1u);
    f.typeInto (3, "75");
    EXPECT_FLOAT_EQ (f.editor->getShape().sustain1, 0.75f);
    f.typeInto (3, "nan");
    EXPECT_FLOAT_EQ (f.editor->getShape().sustain1, 0.75f);
}

TEST (EnvelopeEditor, BoxChangesFollowTheSustainRuleAndResetToZero)
{
    auto off = exampleShape();
    off.decay2 = 0.0f;
    EditorFixture f (off);
    // S2 while decay 2 is off sets S1 too.
    f.typeInto (5, "40%");
    EXPECT_FLOAT_EQ (f.editor->getShape().sustain1, 0.4f);
    EXPECT_FLOAT_EQ (f.editor->getShape().sustain2, 0.4f);
    EXPECT_EQ (f.editor->getControl (3).getValueText(), "40%");

    // A double-click sets a time to 0 s (all four scales map position 0 to 0 s) and a level to 0 %.
    for (const auto box : { 0, 1, 2, 6, 3 })
        f.mouse.doubleClick (f.editor->getControl (box), { 5, 5 });
    const auto s = f.editor->getShape();
    EXPECT_EQ (s.attack, 0.0f);
    EXPECT_EQ (s.hold, 0.0f);
    EXPECT_EQ (s.decay1, 0.0f);
    EXPECT_EQ (s.release, 0.0f);
    EXPECT_EQ (s.sustain1, 0.0f);
    EXPECT_EQ (s.sustain2, 0.0f);
    EXPECT_EQ (f.editor->getControl (6).getValueText(), "0ms");
}

TEST (EnvelopeEditor, HandleDragsReportEveryEventAndFollowTheDragRules)
{
    EditorFixture f (exampleShape());
    // Attack dragged left of the plot: 0 s; every drag event reports, also without movement.
    const auto a = f.handle (H::attack);
    f.mouse.press (*f.editor, a);
    EXPECT_EQ (f.editor->getDraggedHandle(), H::attack);
    f.mouse.drag ({ -30.0f, a.y });
    f.mouse.drag ({ -30.0f, a.y });
    f.mouse.release ({ -30.0f, a.y });
    EXPECT_EQ (f.reports.size(), 2u);
    EXPECT_EQ (f.editor->getShape().attack, 0.0f);
    EXPECT_EQ (f.editor->getDraggedHandle(), H::none);
    EXPECT_EQ (f.editor->getControl (0).getValueText(), "0ms");

    // Release dragged left of the sustain end: 0 s.
    f.mouse.press (*f.editor, f.handle (H::release));
    f.mouse.drag ({ 200.0f, 160.0f });
    f.mouse.release ({ 200.0f, 160.0f });
    EXPECT_EQ (f.editor->getShape().release, 0.0f);

    // A 100-pixel downward drag on a bend: the attack from 0 ends at 9, the release from -5 at -9.
    f.mouse.press (*f.editor, f.handle (H::attackCurve));
    EXPECT_EQ (f.editor->getDraggedHandle(), H::attackCurve);
    const auto start = f.handle (H::attackCurve);
    f.mouse.drag (start + juce::Point<float> (0.0f, 40.0f));
    const auto bubble = f.editor->describe().bubble;
    EXPECT_TRUE (bubble.visible);
    EXPECT_EQ (bubble.text, "6.0"); // 2 + 4
    f.mouse.drag (start + juce::Point<float> (0.0f, 100.0f));
    f.mouse.release (start + juce::Point<float> (0.0f, 100.0f));
    EXPECT_EQ (f.editor->getShape().attackShape, 9.0f);
    EXPECT_FALSE (f.editor->describe().bubble.visible);

    const auto r = f.handle (H::releaseCurve);
    f.mouse.press (*f.editor, r);
    EXPECT_EQ (f.editor->getDraggedHandle(), H::releaseCurve);
    f.mouse.drag (r + juce::Point<float> (0.0f, 100.0f));
    f.mouse.release (r + juce::Point<float> (0.0f, 100.0f));
    EXPECT_EQ (f.editor->getShape().releaseShape, -9.0f);

    // A press on empty space drags nothing and reports nothing.
    const auto before = f.reports.size();
    f.mouse.press (*f.editor, { 250.0f, 60.0f });
    f.mouse.drag ({ 260.0f, 70.0f });
    f.mouse.release ({ 260.0f, 70.0f });
    EXPECT_EQ (f.reports.size(), before);
}

TEST (EnvelopeEditor, PopupClicksAndDoubleClicksOnHandles)
{
    EditorFixture f (exampleShape());
    // On a point handle a right-click does nothing and starts no drag.
    f.mouse.press (*f.editor, f.handle (H::decay1), SyntheticMouse::right);
    EXPECT_EQ (ValueEditDialog::getCurrent(), nullptr);
    EXPECT_EQ (f.editor->getDraggedHandle(), H::none);
    f.mouse.drag (f.handle (H::decay1) + juce::Point<float> (30.0f, 30.0f));
    f.mouse.release (f.handle (H::decay1));
    EXPECT_TRUE (f.reports.empty());

    // On a bend it opens "Curve" with the bend's text; typed text sets it (limited), "nan" does not.
    f.mouse.click (*f.editor, f.handle (H::decay1Curve), SyntheticMouse::right);
    auto* dialog = ValueEditDialog::getCurrent();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitleLabel().getText(), "Curve");
    EXPECT_EQ (dialog->getEditor().getText(), "-5.0");
    EditorFixture::commit ("12");
    EXPECT_EQ (f.editor->getShape().decay1Shape, 9.0f);
    EXPECT_EQ (f.reports.size(), 1u);
    f.mouse.click (*f.editor, f.handle (H::decay1Curve), SyntheticMouse::right);
    EditorFixture::commit ("nan");
    EXPECT_EQ (f.editor->getShape().decay1Shape, 9.0f);
    EXPECT_EQ (f.reports.size(), 1u);

    // A double-click on a bend resets it and reports once; on empty space nothing is reported.
    f.mouse.doubleClick (*f.editor, f.handle (H::decay1Curve));
    EXPECT_EQ (f.editor->getShape().decay1Shape, -5.0f);
    EXPECT_EQ (f.reports.size(), 2u);
    f.mouse.doubleClick (*f.editor, f.handle (H::attackCurve));
    EXPECT_EQ (f.editor->getShape().attackShape, 0.0f);
    EXPECT_EQ (f.reports.size(), 3u);
    f.mouse.doubleClick (*f.editor, { 250.0f, 60.0f });
    EXPECT_EQ (f.reports.size(), 3u);

    // The editor goes while the popup is open: the commit reaches nothing.
    f.mouse.click (*f.editor, f.handle (H::releaseCurve), SyntheticMouse::right);
    ASSERT_NE (ValueEditDialog::getCurrent(), nullptr);
    f.window.removeChildComponent (f.editor.get());
    f.editor.reset();
    EditorFixture::commit ("1");
    EXPECT_EQ (f.reports.size(), 3u);
}

TEST (EnvelopeEditor, LaysOutSevenBoxesAndDescribesItsHandles)
{
    EditorFixture f (exampleShape());
    // Wa = 392, gap 4, boxes (392 - 24) / 7 = 52 wide; the last takes the rest.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (f.editor->getControl (i).getBounds(), juce::Rectangle<int> (4 + i * 56, 170, 52, 26)) << i;
    EXPECT_EQ (f.editor->getControl (6).getBounds(), juce::Rectangle<int> (340, 170, 56, 26));

    f.editor->mouseMove (f.mouse.event (*f.editor, f.handle (H::decay2)));
    EXPECT_EQ (f.editor->getHoveredHandle(), H::decay2);
    const auto d = f.editor->describe();
    EXPECT_EQ (d.curveArea, juce::Rectangle<float> (4, 4, 392, 162));
    for (int h = 0; h < 10; ++h)
    {
        const auto& record = d.handles[(size_t) h];
        EXPECT_EQ (record.position, f.handle (h)) << h;
        EXPECT_EQ (record.curve, h >= 6) << h;
        EXPECT_EQ (record.hovered, h == H::decay2) << h;
        EXPECT_FALSE (record.dragged);
        EXPECT_EQ (record.opacity, 1.0f) << h;
    }
    EXPECT_FALSE (d.bubble.visible);
    f.editor->mouseExit (f.mouse.event (*f.editor, { 500, 500 }));
    EXPECT_EQ (f.editor->getHoveredHandle(), H::none);

    // Scale 2 lays the boxes out again, once; the same scale again does nothing.
    auto& repaints = RepaintCounter::install (f.editor->getControl (0));
    f.editor->setUiScale (2.0f);
    EXPECT_EQ (f.editor->getControl (0).getUiScale(), 2.0f);
    EXPECT_EQ (f.editor->getControl (0).getBounds().getHeight(), 52);
    const auto afterFirst = repaints.count;
    f.editor->setUiScale (2.0f);
    EXPECT_EQ (repaints.count, afterFirst);
}

/** The editor painted over the panel background, as it is seen. */
juce::Image renderOnBackground (EnvelopeEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xFF141414));
    editor.paintEntireComponent (g, true);
    return image;
}

TEST (EnvelopeEditor, PaintsTheCurveHandlesAndFill)
{
    const auto accent = juce::Colour (0xFF3FA9F5);
    EnvelopeEditor editor;
    editor.setSize (400, 200);
    editor.setAccentColour (accent);
    editor.setShape (exampleShape());
    const auto image = renderOnBackground (editor);
    saveSnapshot (image, "worked");

    // Each point handle's ring, 5 px above its centre, is in the accent.
    const auto geometry = editor.getGeometry();
    for (int h = 0; h < 6; ++h)
    {
        const auto p = geometry.getHitPoint (h);
        const auto ring = juce::Colour (argbAt (image, juce::roundToInt (p.x), (int) std::floor (p.y - 5.0f)));
        EXPECT_GT (ring.getBlue(), 0xA0) << h << " " << hexArgb (ring.getARGB());
        EXPECT_LT (ring.getRed(), 0x60) << h << " " << hexArgb (ring.getARGB());
    }
    // Below the hold segment the area is filled with the accent at 0x2E over the background.
    const auto expectedFill = juce::Colour (0xFF141414).overlaidWith (accent.withAlpha ((juce::uint8) 0x2E));
    EXPECT_TRUE (nearlyEqual (juce::Colour (argbAt (image, 40, 40)), expectedFill, 3)) << hexArgb (argbAt (image, 40, 40));
    // Above it, only the background.
    EXPECT_EQ (argbAt (image, 40, 5), 0xFF141414u);

    // States side by side: hovered decay 2, a dragged bend with its bubble, each section's accent, scale 2.
    SyntheticMouse mouse;
    editor.mouseMove (mouse.event (editor, geometry.getHitPoint (H::decay2)));
    saveSnapshot (renderOnBackground (editor), "hovered");
    mouse.press (editor, geometry.getPointForHandle (H::decay1Curve));
    mouse.drag (geometry.getPointForHandle (H::decay1Curve) + juce::Point<float> (0.0f, 25.0f));
    saveSnapshot (renderOnBackground (editor), "draggingBend");
    mouse.release (geometry.getPointForHandle (H::decay1Curve));
    mouse.press (editor, geometry.getPointForHandle (H::sustain));
    saveSnapshot (renderOnBackground (editor), "draggingPoint");
    mouse.release (geometry.getPointForHandle (H::sustain));
    using brevont::ui::Theme;
    const struct
    {
        const char* name;
        juce::Colour colour;
    } accents[] = { { "amp", Theme::accentAmp }, { "filter", Theme::accentFilter }, { "pitch", Theme::accentPitch } };
    for (const auto& a : accents)
    {
        editor.setAccentColour (a.colour);
        saveSnapshot (renderOnBackground (editor), a.name);
    }
    // Boxes of 75 px (a 560 px editor) show every time whole; at 400 px the longer ones are cut.
    editor.setSize (560, 200);
    saveSnapshot (renderOnBackground (editor), "wide");
    editor.setUiScale (2.0f);
    editor.setSize (800, 400);
    saveSnapshot (renderOnBackground (editor), "x2");
}

TEST (EnvelopeEditor, TooSmallForTheCurveDrawsNothingButKeepsItsBoxes)
{
    EnvelopeEditor editor;
    editor.setSize (60, 34); // curve area 52 x 0
    ASSERT_LE (editor.getGeometry().getCurveArea().getHeight(), 1.0f);
    juce::Image image (juce::Image::ARGB, 60, 34, true);
    {
        juce::Graphics g (image);
        editor.paint (g);
    }
    for (int y = 0; y < 34; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (argbAt (image, x, y), 0u) << x << "," << y;
    for (int i = 0; i < EnvelopeEditor::numControls; ++i)
        EXPECT_FALSE (editor.getControl (i).getBounds().isEmpty()) << i;
}
} // namespace
} // namespace velmora::ui::test
