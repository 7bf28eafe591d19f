#include "ui/modulation/EnvelopeCurveGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::ui
{
namespace
{
using H = EnvelopeCurveHandle;

EnvelopeEditorShape exampleShape()
{
    // attack, attack bend, hold, decay 1, bend, sustain 1, decay 2, bend, sustain 2, release, bend
    return { 0.01f, 2.0f, 0.5f, 1.0f, -5.0f, 0.5f, 2.0f, -3.0f, 0.25f, 1.0f, -5.0f };
}

EnvelopeCurveGeometry geometryOf (EnvelopeEditorShape shape, int width = 400, int height = 200, float scale = 1.0f)
{
    return { shape, { 0, 0, width, height }, scale };
}

void expectPoint (juce::Point<float> got, float x, float y, float tolerance, const std::string& what)
{
    EXPECT_NEAR (got.x, x, tolerance) << what;
    EXPECT_NEAR (got.y, y, tolerance) << what;
}

TEST (EnvelopeCurveGeometry, DefaultShapeLaysOutAreasAndHandles)
{
    const auto g = geometryOf ({});
    EXPECT_EQ (g.getCurveArea(), juce::Rectangle<float> (4, 4, 392, 162));
    EXPECT_EQ (g.getPlotArea(), juce::Rectangle<float> (10, 10, 380, 150));
    EXPECT_NEAR (g.getReleaseStart(), 0.810526f, 1e-5f);
    EXPECT_NEAR (g.getDecayWidthFactor(), 0.227368f, 1e-5f);
    EXPECT_FLOAT_EQ (g.getAttackVisualMaxDuration(), 0.17f);

    const float expected[6][2] = { { 10, 10 }, { 50.49f, 10 }, { 50.49f, 10 }, { 63.43f, 10 }, { 318.0f, 10 }, { 318.0f, 160 } };
    for (int h = 0; h < 6; ++h)
        expectPoint (g.getPointForHandle (h), expected[h][0], expected[h][1], 0.01f, "handle " + std::to_string (h));

    // A zero decay 1 and decay 2 off hide their bends; the vertical attack and release put theirs in
    // the middle of the line, fully visible.
    EXPECT_EQ (g.getCurveHandleAlpha (H::decay1Curve), 0.0f);
    EXPECT_EQ (g.getCurveHandleAlpha (H::decay2Curve), 0.0f);
    EXPECT_EQ (g.getCurveHandleAlpha (H::attackCurve), 1.0f);
    EXPECT_EQ (g.getCurveHandleAlpha (H::releaseCurve), 1.0f);
    expectPoint (g.getPointForHandle (H::attackCurve), 10, 85, 0.01f, "attack bend");
    expectPoint (g.getPointForHandle (H::releaseCurve), 318.0f, 85, 0.01f, "release bend");

    for (const auto outside : { -1, 10, 99 })
        EXPECT_EQ (g.getPointForHandle (outside), juce::Point<float>()) << outside;
}

TEST (EnvelopeCurveGeometry, WorkedShapePlacesPointAndCurveHandles)
{
    const auto g = geometryOf (exampleShape());
    const float points[6][2] = { { 26.15f, 10 },     { 79.05f, 10 },    { 111.19f, 85 },
                                 { 160.86f, 122.5f }, { 318.0f, 122.5f }, { 366.36f, 160 } };
    for (int h = 0; h < 6; ++h)
        expectPoint (g.getPointForHandle (h), points[h][0], points[h][1], 0.01f, "handle " + std::to_string (h));

    const float curves[4][2] = { { 21.55f, 85.29f }, { 83.82f, 49.44f }, { 130.06f, 111.83f }, { 332.69f, 151.97f } };
    for (int i = 0; i < 4; ++i)
    {
        const auto h = H::attackCurve + i;
        expectPoint (g.getPointForHandle (h), curves[i][0], curves[i][1], 0.01f, "curve " + std::to_string (h));
        EXPECT_EQ (g.getCurveHandleAlpha (h), 1.0f) << h;
    }
}

TEST (EnvelopeCurveGeometry, TimeScalesRoundTripAndCapWhatTheyShow)
{
    const struct
    {
        const EnvelopeTimeScale& scale;
        float minimum, maximum;
    } scales[] = {
        { EnvelopeTimeScale::attack, 0.001f, 10.0f },
        { EnvelopeTimeScale::hold, 0.1f, 10.0f },
        { EnvelopeTimeScale::decay, 0.13333334f, 30.0f },
        { EnvelopeTimeScale::release, 0.009f, 10.0f },
    };
    for (const auto& s : scales)
    {
        for (const auto n : { 0.1f, 0.37f, 0.5f, 0.9f })
            EXPECT_NEAR (s.scale.toPosition (s.scale.toSeconds (n)), n, 1e-5f) << s.maximum;
        EXPECT_NEAR (s.scale.toSeconds (1.0f), s.maximum, s.maximum * 1e-5f);
        EXPECT_NEAR (s.scale.toPosition (s.minimum), 0.0f, 1e-6f);
        EXPECT_EQ (s.scale.toSeconds (0.0f), 0.0f); // position 0 is exactly 0 s
        EXPECT_EQ (s.scale.toPosition (s.minimum * 0.5f), 0.0f);
        EXPECT_EQ (s.scale.toPosition (-1.0f), 0.0f);
        EXPECT_EQ (s.scale.toPosition (std::numeric_limits<float>::quiet_NaN()), 0.0f);
        EXPECT_EQ (s.scale.toPosition (s.maximum * 5.0f), 1.0f);
        EXPECT_EQ (s.scale.toSeconds (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    }

    // Long times are capped on screen: a 50 s attack sits where 10 s does; a long release ends at the
    // plot's right edge.
    auto shape = exampleShape();
    shape.attack = 50.0f;
    auto capped = shape;
    capped.attack = 10.0f;
    EXPECT_EQ (geometryOf (shape).getAttackPoint(), geometryOf (capped).getAttackPoint());
    shape.release = 40.0f;
    EXPECT_NEAR (geometryOf (shape).getPointForHandle (H::release).x, 390.0f, 1e-3f);
}

TEST (EnvelopeCurveGeometry, ClampShapeKeepsRangesAndOneSustainWhileDecay2IsOff)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto s = clampShape ({ 150, 12, -1, nan, -20, 1.5f, 0, 3, 0.8f, 101, -9.5f });
    EXPECT_EQ (s, (EnvelopeEditorShape { 100, 9, 0, 0, -9, 1, 0, 3, 1, 100, -9 }));
    const auto withDecay2 = clampShape ({ 0, 0, 0, 0, -5, 0.3f, 1, -5, 1.4f, 0, -5 });
    EXPECT_EQ (withDecay2.sustain1, 0.3f);
    EXPECT_EQ (withDecay2.sustain2, 1.0f);
}

TEST (EnvelopeCurveGeometry, HitTestUsesRadiiShiftedPointsAndTiesToTheLowerHandle)
{
    const auto g = geometryOf ({});
    // 12 px from a point handle misses (radius 11), 12 px from a visible bend handle hits (radius 13).
    EXPECT_EQ (g.getHandleAt ({ 318.0f + 12.0f, 160.0f }), H::none);
    const auto releaseBend = g.getPointForHandle (H::releaseCurve);
    EXPECT_EQ (g.getHandleAt (releaseBend + juce::Point<float> (12.0f, 0.0f)), H::releaseCurve);
    EXPECT_EQ (g.getHandleAt ({ 318.0f + 10.0f, 160.0f }), H::release);

    // Hold and sustain are hit 20 px left of their corners; the corner itself then belongs to the
    // neighbour that sits there (decay 1 shares the hold corner in the default shape).
    const auto holdCorner = g.getHoldPoint();
    EXPECT_EQ (g.getHitPoint (H::hold), holdCorner - juce::Point<float> (20.0f, 0.0f));
    EXPECT_EQ (g.getHandleAt (holdCorner), H::decay1);
    EXPECT_EQ (g.getHandleAt (g.getPointForHandle (H::sustain) - juce::Point<float> (20.0f, 0.0f)), H::sustain);

    // Exactly between two hit points: the lower number wins.
    // (A position whose two distances are equal in float arithmetic, found next to the midpoint.)
    const auto between = [&g] (int a, int b)
    {
        const auto pa = g.getHitPoint (a), pb = g.getHitPoint (b);
        auto p = (pa + pb) * 0.5f;
        for (int step = 0; step < 256; ++step)
        {
            const auto da = std::hypot (p.x - pa.x, p.y - pa.y), db = std::hypot (p.x - pb.x, p.y - pb.y);
            if (da == db)
                return p;
            p.x = std::nextafter (p.x, da > db ? pa.x : pb.x);
        }
        ADD_FAILURE() << "no exact tie between " << a << " and " << b;
        return p;
    };
    EXPECT_EQ (g.getHandleAt (between (H::attack, H::hold)), H::attack);
    EXPECT_EQ (g.getHandleAt (between (H::hold, H::decay1)), H::hold);

    // A hidden bend (decay 2 off) is never hit, even on its own position.
    EXPECT_NE (g.getHandleAt (g.getPointForHandle (H::decay2Curve)), H::decay2Curve);
}

TEST (EnvelopeCurveGeometry, BoundsTooSmallCollapseOntoTheLeftEdge)
{
    const auto g = geometryOf (exampleShape(), 8, 200);
    EXPECT_EQ (g.getPlotArea().getWidth(), 0.0f);
    EXPECT_FLOAT_EQ (g.getReleaseStart(), 0.8f);
    EXPECT_FLOAT_EQ (g.getDecayWidthFactor(), 0.18f);
    for (int h = 0; h < 10; ++h)
    {
        const auto p = g.getPointForHandle (h);
        EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << h;
        EXPECT_FLOAT_EQ (p.x, g.getPlotArea().getX()) << h;
    }
    EXPECT_TRUE (g.createCurvePath().getBounds().getWidth() <= 0.0f);
}

TEST (EnvelopeCurveGeometry, DraggingAPointHandleOntoItselfKeepsItsTime)
{
    // The drag rules invert the layout: a handle dropped where it is drawn gives back its own values,
    // which catches any offset (hold's 20 px shift, decay 2's minimum width) applied on one side only.
    const auto g = geometryOf (exampleShape());
    const auto shape = exampleShape();
    const struct
    {
        int handle;
        float EnvelopeEditorShape::*time;
    } cases[] = {
        { H::attack, &EnvelopeEditorShape::attack },   { H::hold, &EnvelopeEditorShape::hold },
        { H::decay1, &EnvelopeEditorShape::decay1 },   { H::decay2, &EnvelopeEditorShape::decay2 },
        { H::release, &EnvelopeEditorShape::release },
    };
    for (const auto& c : cases)
    {
        const auto dragged = dragPointHandle (g, c.handle, g.getHitPoint (c.handle));
        EXPECT_NEAR (dragged.*c.time, shape.*c.time, shape.*c.time * 1e-3f) << c.handle;
    }
    const auto d1 = dragPointHandle (g, H::decay1, g.getHitPoint (H::decay1));
    EXPECT_NEAR (d1.sustain1, 0.5f, 1e-4f);
    EXPECT_NEAR (d1.sustain2, 0.25f, 1e-6f); // decay 2 runs: its level stays
}

TEST (EnvelopeCurveGeometry, PointDragsFollowTheirRules)
{
    const auto g = geometryOf (exampleShape());
    // Left of the plot the attack is 0 s; left of the sustain end the release is 0 s.
    EXPECT_EQ (dragPointHandle (g, H::attack, { -50.0f, 10.0f }).attack, 0.0f);
    EXPECT_EQ (dragPointHandle (g, H::release, { 100.0f, 160.0f }).release, 0.0f);
    // Dragged onto the decay 1 point, decay 2 stays off and its level follows sustain 1 whatever y.
    for (const auto y : { 10.0f, 160.0f })
    {
        const auto s = dragPointHandle (g, H::decay2, { 111.19f, y });
        EXPECT_EQ (s.decay2, 0.0f);
        EXPECT_EQ (s.sustain2, s.sustain1);
    }
    // The sustain handle moves both levels while decay 2 is off, only sustain 2 while it runs.
    auto off = exampleShape();
    off.decay2 = 0.0f;
    const auto both = dragPointHandle (geometryOf (off), H::sustain, { 200.0f, 10.0f + 150.0f * 0.6f });
    EXPECT_NEAR (both.sustain1, 0.4f, 1e-5f);
    EXPECT_NEAR (both.sustain2, 0.4f, 1e-5f);
    const auto second = dragPointHandle (g, H::sustain, { 200.0f, 10.0f });
    EXPECT_EQ (second.sustain1, 0.5f);
    EXPECT_EQ (second.sustain2, 1.0f);
    // Decay 1's level is sustain 1, and sustain 2 too while decay 2 is off.
    const auto d1 = dragPointHandle (geometryOf (off), H::decay1, { 111.19f, 160.0f });
    EXPECT_EQ (d1.sustain1, 0.0f);
    EXPECT_EQ (d1.sustain2, 0.0f);

    // A plot too narrow for the release (release start at 1) keeps the release time.
    const auto narrow = geometryOf (exampleShape(), 40, 200);
    ASSERT_GE (narrow.getReleaseStart(), 1.0f);
    EXPECT_EQ (dragPointHandle (narrow, H::release, { 39.0f, 160.0f }).release, 1.0f);
    EXPECT_EQ (dragPointHandle (narrow, H::release, { 0.0f, 160.0f }).release, 1.0f);
}

TEST (EnvelopeCurveGeometry, CurveDragsBendTheDrawnCurveWithThePointer)
{
    auto rising = exampleShape();
    rising.sustain2 = 0.9f; // above sustain 1: decay 2 rises
    const struct
    {
        EnvelopeEditorShape shape;
        int handle;
        float start;
        int dy;
        float expected;
    } cases[] = {
        { {}, H::attackCurve, 0.0f, 100, 9.0f },         // rising, clamped
        { {}, H::attackCurve, 0.0f, -30, -3.0f },
        { {}, H::releaseCurve, -5.0f, 100, -9.0f },      // falling: down bends down, clamped
        { {}, H::decay1Curve, -5.0f, -20, -3.0f },
        { rising, H::decay2Curve, -3.0f, 100, 7.0f },    // rising decay 2 adds 10
        { exampleShape(), H::decay2Curve, -3.0f, 10, -4.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (curveOf (dragCurveHandle (c.shape, c.handle, c.start, c.dy), c.handle), c.expected)
            << c.handle << " dy " << c.dy;
}
} // namespace
} // namespace velmora::ui
