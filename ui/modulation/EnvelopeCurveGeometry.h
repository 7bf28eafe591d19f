#pragma once

#include "ui/models/PanelStateRecords.h"

#include <juce_graphics/juce_graphics.h>

namespace velmora::ui
{
/** The envelope editor's handles, as plain ints: -1 is none, 0 ... 5 are points, 6 ... 9 bend a
    segment. */
struct EnvelopeCurveHandle
{
    enum : int
    {
        none = -1,
        attack = 0,
        hold,
        decay1,
        decay2,
        sustain,
        release,
        attackCurve,
        decay1Curve,
        decay2Curve,
        releaseCurve,
    };
};

inline constexpr bool isCurveHandle (int handle) noexcept
{
    return handle >= EnvelopeCurveHandle::attackCurve && handle <= EnvelopeCurveHandle::releaseCurve;
}

/** A logarithmic time scale between a minimum and a maximum, seconds to position 0 ... 1 and back.
    Position 0 is exactly 0 s; times between 0 and the minimum show at 0, times above the maximum at 1. */
struct EnvelopeTimeScale
{
    float minimum, maximum, ratio, logRatio;

    float toPosition (float seconds) const noexcept;
    float toSeconds (float position) const noexcept;

    static const EnvelopeTimeScale attack, hold, decay, release;
};

/** Keeps a shape in range: times 0 ... 100 s, bends -9 ... 9, sustain 1 in 0 ... 1; sustain 2 in
    0 ... 1 while decay 2 runs, else equal to sustain 1 (one sustain level). NaN takes the low end. */
EnvelopeEditorShape clampShape (EnvelopeEditorShape shape) noexcept;

/** Where everything of an envelope is on screen, from its shape, the component's bounds and the
    interface scale: the curve and plot areas, the handle positions, their opacity and hit test, and
    the drawn curve. A value built for each use; pure. */
struct EnvelopeCurveGeometry
{
    EnvelopeEditorShape shape;
    juce::Rectangle<int> bounds;
    float scale = 1.0f;

    /** One bent segment from start to end. */
    struct Segment
    {
        juce::Point<float> start, end;
        float bend = 0.0f;

        /** The point at time fraction t of the segment, by the envelope bend law. */
        juce::Point<float> at (double t) const noexcept;
    };

    /** The bounds less 4 x scale all round, the value-box strip (26 x scale) and a 4 x scale gap below. */
    juce::Rectangle<float> getCurveArea() const noexcept;
    /** The curve area less its pad, min (half the smaller side, 6 x scale), all round. */
    juce::Rectangle<float> getPlotArea() const noexcept;

    /** Fraction of the plot width where the sustain ends and the release begins. */
    float getReleaseStart() const noexcept;
    /** The width fraction of a full-length decay. */
    float getDecayWidthFactor() const noexcept;
    float getHoldWidth() const noexcept;
    float getDecay1Width() const noexcept;
    float getDecay2Width() const noexcept;
    float getAttackVisualMaxDuration() const noexcept;
    float getAttackVisualX() const noexcept;
    float getHoldVisualX() const noexcept;
    float getDecay1VisualX() const noexcept;
    float getDecay2VisualX() const noexcept;
    float getReleaseEndVisualX() const noexcept;

    /** A width fraction and a level mapped onto the plot (level 1 at its top). */
    juce::Point<float> map (float fractionX, float level) const noexcept;
    /** Level 0 at the plot's left edge. */
    juce::Point<float> getStartPoint() const noexcept;

    /** A handle's position; (0, 0) for a number outside 0 ... 9. */
    juce::Point<float> getPointForHandle (int handle) const noexcept;
    juce::Point<float> getAttackPoint() const noexcept { return getPointForHandle (EnvelopeCurveHandle::attack); }
    juce::Point<float> getHoldPoint() const noexcept { return getPointForHandle (EnvelopeCurveHandle::hold); }

    /** The segment a curve handle bends (a zero segment for other numbers). */
    Segment getSegment (int curveHandle) const noexcept;
    /** Opacity 0 ... 1: 1 for points; a curve handle fades out near its segment's ends, and the decay 2
        bend is hidden while decay 2 is off. */
    float getCurveHandleAlpha (int handle) const noexcept;
    /** Where a handle is hit and drawn: its position, except hold and sustain, 20 x scale to the left of
        their corner, inside the plot. */
    juce::Point<float> getHitPoint (int handle) const noexcept;
    /** The nearest handle within reach of position (11 x scale for points, 13 for visible curve
        handles); ties go to the lower number. -1 for none. */
    int getHandleAt (juce::Point<float> position) const noexcept;

    /** The envelope as drawn: start, attack, hold, decay 1, decay 2, sustain, release, each bent segment
        in 32 pieces (one line when at most 0.006 px wide). */
    juce::Path createCurvePath() const;
};

/** What dragging a point handle to position does to shape (before clampShape). The release handle
    keeps its time when the plot leaves it no width. */
EnvelopeEditorShape dragPointHandle (const EnvelopeCurveGeometry& geometry, int handle, juce::Point<float> position);

/** What a vertical drag of dy screen pixels (down positive) on a curve handle does to shape: 0.1 per
    pixel from startCurve, so the drawn curve follows the pointer (negated on falling segments). */
EnvelopeEditorShape dragCurveHandle (EnvelopeEditorShape shape, int curveHandle, float startCurve, int dy) noexcept;

/** The bend a curve handle edits. */
float& curveOf (EnvelopeEditorShape& shape, int curveHandle) noexcept;
float curveOf (const EnvelopeEditorShape& shape, int curveHandle) noexcept;
} // namespace velmora::ui
