/*
 * Turns an envelope's times, levels and bends into positions inside a plot, and pointer positions
 * back into times, levels and bends. Logarithmic time scales give the stages their width
 * fractions, which add up from left to right; map turns fractions and levels into pixels, and the
 * segments, handles, hit test and drawn path build on that. The point drag runs the same formulas
 * backwards, so a width or offset changed in one direction must change in the other too. Positions
 * are worked out from shape, bounds and scale on each call, with nothing cached.
 */
#include "ui/modulation/EnvelopeCurveGeometry.h"

#include "engine/voice/EnvelopeCurveLaw.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
using H = EnvelopeCurveHandle;

// NaN needs its own test because std::clamp compares false against it and would hand it straight
// back.
float clampOr (float v, float low, float high) noexcept
{
    return std::isnan (v) ? low : std::clamp (v, low, high);
}

// Base and span add up to 0.2, the hold's share of the plot width at the top of its scale. For
// decay 2 they add up to 1, so a full-length decay 2 is as wide as a full-length decay 1.
constexpr float holdBase = 0.10656f;
constexpr float holdSpan = 0.09344f;
constexpr float decay2Base = 0.14972584f;
constexpr float decay2Span = 0.85027415f;
constexpr float attackVisualLimit = 0.17f;
constexpr int curvePieces = 32;

/** The distance from p to the nearer end of the segment. */
float nearerEnd (juce::Point<float> p, const EnvelopeCurveGeometry::Segment& s) noexcept
{
    return std::min (p.getDistanceFrom (s.start), p.getDistanceFrom (s.end));
}
} // namespace

// Each row must stay consistent: ratio is maximum / minimum and logRatio its natural logarithm,
// for example 10 / 0.001 = 10000 and ln 10000 = 9.2103. If they disagree, toPosition and toSeconds
// stop being inverses.
const EnvelopeTimeScale EnvelopeTimeScale::attack{ 0.001f, 10.0f, 10000.0f, 9.2103405f };
const EnvelopeTimeScale EnvelopeTimeScale::hold{ 0.1f, 10.0f, 100.0f, 4.6051702f };
const EnvelopeTimeScale EnvelopeTimeScale::decay{ 0.13333334f, 30.0f, 224.99998f, 5.4161005f };
const EnvelopeTimeScale EnvelopeTimeScale::release{ 0.009f, 10.0f, 1111.1112f, 7.013116f };

float EnvelopeTimeScale::toPosition (float seconds) const noexcept
{
    const auto t = clampOr (seconds, 0.0f, maximum);
    if (t <= 0.0f)
        return 0.0f;
    // For the attack scale 0.1 s gives ln (100) / 9.2103 = 0.5. Times below the minimum have a
    // negative logarithm, which the clamp turns into 0.
    return std::clamp (std::log (t / minimum) / logRatio, 0.0f, 1.0f);
}

float EnvelopeTimeScale::toSeconds (float position) const noexcept
{
    const auto n = clampOr (position, 0.0f, 1.0f);
    // The power law gives the minimum at position 0, not zero, so an exact 0 s needs this branch.
    // The result jumps from 0 to about the minimum as soon as the position leaves 0.
    if (n <= 0.0f)
        return 0.0f;
    return std::clamp (minimum * std::pow (ratio, n), 0.0f, maximum);
}

EnvelopeEditorShape clampShape (EnvelopeEditorShape s) noexcept
{
    for (auto* time : { &s.attack, &s.hold, &s.decay1, &s.decay2, &s.release })
        *time = clampOr (*time, 0.0f, 100.0f);
    for (auto* curve : { &s.attackShape, &s.decay1Shape, &s.decay2Shape, &s.releaseShape })
        *curve = clampOr (*curve, -9.0f, 9.0f);
    s.sustain1 = clampOr (s.sustain1, 0.0f, 1.0f);
    // Relies on decay2 and sustain1 having been clamped above: a NaN decay 2 is 0 by now and
    // counts as off, and sustain 2 then copies a level already in range.
    s.sustain2 = s.decay2 > 0.0f ? clampOr (s.sustain2, 0.0f, 1.0f) : s.sustain1;
    return s;
}

// Returns a reference into shape, so callers can assign through it. Numbers other than the three
// listed fall back to the attack bend, so check with isCurveHandle before writing.
float& curveOf (EnvelopeEditorShape& shape, int curveHandle) noexcept
{
    switch (curveHandle)
    {
        case H::decay1Curve: return shape.decay1Shape;
        case H::decay2Curve: return shape.decay2Shape;
        case H::releaseCurve: return shape.releaseShape;
        default: return shape.attackShape;
    }
}

float curveOf (const EnvelopeEditorShape& shape, int curveHandle) noexcept
{
    // The cast only lets the switch above be shared; the value is read and copied out, and shape
    // is not written.
    return curveOf (const_cast<EnvelopeEditorShape&> (shape), curveHandle);
}

juce::Point<float> EnvelopeCurveGeometry::Segment::at (double t) const noexcept
{
    // Only the level is bent: x runs linearly with t, while u takes the place of t for y.
    const auto u = engine::envelopeCurveLaw (t, (double) bend);
    return { (float) (start.x + t * (end.x - start.x)), (float) (start.y + u * (end.y - start.y)) };
}

juce::Rectangle<float> EnvelopeCurveGeometry::getCurveArea() const noexcept
{
    const auto inset = 4.0f * scale;
    const auto b = bounds.toFloat();
    auto w = std::max (0.0f, b.getWidth() - 2.0f * inset);
    auto h = std::max (0.0f, b.getHeight() - 2.0f * inset);
    // Each subtraction is capped at the height still left, so a very low component ends at 0
    // instead of a negative height. With 200 px at scale 1 the height goes 192, 166, 162.
    h -= std::min (26.0f * scale, h);
    h -= std::min (4.0f * scale, h);
    return { b.getX() + inset, b.getY() + inset, w, h };
}

juce::Rectangle<float> EnvelopeCurveGeometry::getPlotArea() const noexcept
{
    const auto c = getCurveArea();
    const auto pad = std::min (0.5f * std::min (c.getWidth(), c.getHeight()), 6.0f * scale);
    return { c.getX() + pad, c.getY() + pad, std::max (0.0f, c.getWidth() - 2.0f * pad),
             std::max (0.0f, c.getHeight() - 2.0f * pad) };
}

float EnvelopeCurveGeometry::getReleaseStart() const noexcept
{
    const auto w = getPlotArea().getWidth();
    // The fixed 4 x scale pixels become a fraction of the width: 400 px at scale 1 gives 0.81. On
    // very narrow plots that share grows, and the clamp stops it at 1.
    return w > 0.0f ? std::clamp (0.8f + 4.0f * scale / w, 0.0f, 1.0f) : 0.8f;
}

float EnvelopeCurveGeometry::getDecayWidthFactor() const noexcept
{
    const auto w = getPlotArea().getWidth();
    // In pixels this is 18 % of the width plus 18 x scale, so decays keep a usable drag length on
    // narrow plots. 400 px at scale 1 gives 0.225.
    return w > 0.0f ? 0.18f + 18.0f * scale / w : 0.18f;
}

float EnvelopeCurveGeometry::getHoldWidth() const noexcept
{
    // The base remains at a hold of 0 s, which keeps the hold corner to the right of the attack
    // point.
    return holdBase + holdSpan * EnvelopeTimeScale::hold.toPosition (shape.hold);
}

float EnvelopeCurveGeometry::getDecay1Width() const noexcept
{
    // There is no base here, so a decay 1 of 0 s puts its point exactly on the hold corner;
    // getHitPoint keeps the two handles apart.
    return getDecayWidthFactor() * EnvelopeTimeScale::decay.toPosition (shape.decay1);
}

float EnvelopeCurveGeometry::getDecay2Width() const noexcept
{
    // A decay 2 that is off still takes about 15 % of the decay width, leaving its handle clear of
    // decay 1 while there is room before the release start.
    return getDecayWidthFactor() * (decay2Base + decay2Span * EnvelopeTimeScale::decay.toPosition (shape.decay2));
}

float EnvelopeCurveGeometry::getAttackVisualMaxDuration() const noexcept
{
    // The attack gets what the later stages leave, up to the limit. Its own time is not part of
    // the sum, so dragging the attack does not change the scale it is measured on. Longer holds or
    // decays can shrink it on narrow plots.
    return std::clamp (getReleaseStart() - getHoldWidth() - getDecay1Width() - getDecay2Width(), 0.0f,
                       attackVisualLimit);
}

float EnvelopeCurveGeometry::getAttackVisualX() const noexcept
{
    return EnvelopeTimeScale::attack.toPosition (shape.attack) * getAttackVisualMaxDuration();
}

float EnvelopeCurveGeometry::getHoldVisualX() const noexcept
{
    return getAttackVisualX() + getHoldWidth();
}

float EnvelopeCurveGeometry::getDecay1VisualX() const noexcept
{
    // Here and in the next method the cap keeps the decays from running past the release start, so
    // the points stay in order from left to right.
    return std::min (getHoldVisualX() + getDecay1Width(), getReleaseStart());
}

float EnvelopeCurveGeometry::getDecay2VisualX() const noexcept
{
    return std::min (getDecay1VisualX() + getDecay2Width(), getReleaseStart());
}

float EnvelopeCurveGeometry::getReleaseEndVisualX() const noexcept
{
    const auto rho = getReleaseStart();
    // The release is scaled to what is left of the plot, so its longest time on the scale ends at
    // the right edge.
    return rho + (1.0f - rho) * EnvelopeTimeScale::release.toPosition (shape.release);
}

juce::Point<float> EnvelopeCurveGeometry::map (float fractionX, float level) const noexcept
{
    const auto p = getPlotArea();
    return { p.getX() + fractionX * p.getWidth(), p.getBottom() - level * p.getHeight() };
}

juce::Point<float> EnvelopeCurveGeometry::getStartPoint() const noexcept
{
    const auto p = getPlotArea();
    return { p.getX(), p.getBottom() };
}

juce::Point<float> EnvelopeCurveGeometry::getPointForHandle (int handle) const noexcept
{
    switch (handle)
    {
        case H::attack: return map (getAttackVisualX(), 1.0f);
        case H::hold: return map (getHoldVisualX(), 1.0f);
        case H::decay1: return map (getDecay1VisualX(), shape.sustain1);
        case H::decay2: return map (getDecay2VisualX(), shape.sustain2);
        case H::sustain: return map (getReleaseStart(), shape.sustain2);
        case H::release: return map (getReleaseEndVisualX(), 0.0f);
        // A curve handle sits on the point of the bent segment closest to the middle of its
        // straight chord. The curve is walked in the 32 pieces it is drawn with, and the middle is
        // projected onto each. getSegment asks this method only for point handles, so the mutual
        // call ends after one step.
        case H::attackCurve:
        case H::decay1Curve:
        case H::decay2Curve:
        case H::releaseCurve:
        {
            const auto segment = getSegment (handle);
            const auto middle = (segment.start + segment.end) * 0.5f;
            auto best = segment.start;
            auto bestDistance = best.getDistanceSquaredFrom (middle);
            auto previous = segment.start;
            for (int i = 1; i <= curvePieces; ++i)
            {
                const auto next = segment.at ((double) i / curvePieces);
                const auto d = next - previous;
                const auto length = d.x * d.x + d.y * d.y;
                // The projection divides by the squared length, so a piece of almost no length
                // uses its start instead. The clamp keeps the projection between the ends of the
                // piece.
                const auto along = length <= 0.000001f
                                       ? 0.0f
                                       : std::clamp ((middle - previous).getDotProduct (d) / length, 0.0f, 1.0f);
                const auto candidate = previous + d * along;
                const auto distance = candidate.getDistanceSquaredFrom (middle);
                if (distance < bestDistance)
                {
                    best = candidate;
                    bestDistance = distance;
                }
                previous = next;
            }
            return best;
        }
        default: return {};
    }
}

EnvelopeCurveGeometry::Segment EnvelopeCurveGeometry::getSegment (int curveHandle) const noexcept
{
    switch (curveHandle)
    {
        case H::attackCurve: return { getStartPoint(), getPointForHandle (H::attack), shape.attackShape };
        case H::decay1Curve: return { getPointForHandle (H::hold), getPointForHandle (H::decay1), shape.decay1Shape };
        case H::decay2Curve:
            return { getPointForHandle (H::decay1), getPointForHandle (H::decay2), shape.decay2Shape };
        case H::releaseCurve:
            // Starts at the sustain point rather than decay 2, because the level is held flat
            // between them.
            return { getPointForHandle (H::sustain), getPointForHandle (H::release), shape.releaseShape };
        default: return {};
    }
}

float EnvelopeCurveGeometry::getCurveHandleAlpha (int handle) const noexcept
{
    if (! isCurveHandle (handle))
        return 1.0f;
    if (handle == H::decay2Curve && shape.decay2 <= 0.0f)
        return 0.0f;
    // The fade runs from a distance of 13.5 x scale, where the handle is invisible, to 22.5 x
    // scale, where it is opaque; 18 x scale gives 0.5. A short segment therefore hides its bend
    // handle and leaves the room to its end points.
    const auto d = nearerEnd (getPointForHandle (handle), getSegment (handle));
    const auto s = scale;
    // With a scale of zero, below zero or NaN the fade has no positive width to divide by, so it
    // becomes a plain step. The negated test is what catches NaN.
    if (! (10.0f * s > s))
        return d - 12.5f * s > s ? 1.0f : 0.0f;
    return std::clamp ((d - 12.5f * s - s) / (10.0f * s - s), 0.0f, 1.0f);
}

juce::Point<float> EnvelopeCurveGeometry::getHitPoint (int handle) const noexcept
{
    auto p = getPointForHandle (handle);
    // The hold corner can coincide with decay 1, and the sustain corner with decay 2, so these two
    // are moved left to stay reachable. dragPointHandle adds the same 20 x scale back for hold;
    // change both together.
    if (handle == H::hold || handle == H::sustain)
    {
        const auto plot = getPlotArea();
        const auto shifted = p.x - 20.0f * scale;
        p.x = shifted < plot.getX() ? plot.getX() : std::min (plot.getRight(), shifted);
    }
    return p;
}

int EnvelopeCurveGeometry::getHandleAt (juce::Point<float> position) const noexcept
{
    auto bestDistance = 13.0f * scale;
    int result = H::none;
    // Counting down with <= below is what gives ties to the lower number.
    for (int handle = H::releaseCurve; handle >= H::attack; --handle)
    {
        const auto curve = isCurveHandle (handle);
        // Handles this faint can't be caught, so an unseen curve handle does not take a click from
        // a point.
        if (curve && getCurveHandleAlpha (handle) <= 0.05f)
            continue;
        const auto hit = getHitPoint (handle);
        const auto d = std::hypot (position.x - hit.x, position.y - hit.y);
        // Both tests are needed: the first keeps the nearest so far, the second applies the
        // shorter reach of points. A point 12 x scale away is refused even when nothing else is
        // near.
        if (d <= bestDistance && d <= (curve ? 13.0f : 11.0f) * scale)
        {
            result = handle;
            bestDistance = d;
        }
    }
    return result;
}

juce::Path EnvelopeCurveGeometry::createCurvePath() const
{
    juce::Path path;
    // Draws from wherever the path stands and never moves to segment.start, so the calls below
    // must follow the order of the stages without a gap.
    const auto addSegment = [&path] (const Segment& segment)
    {
        if (std::abs (segment.end.x - segment.start.x) <= 0.006f)
        {
            path.lineTo (segment.end);
            return;
        }
        for (int i = 1; i <= curvePieces; ++i)
            path.lineTo (segment.at ((double) i / curvePieces));
    };
    path.startNewSubPath (getStartPoint());
    addSegment (getSegment (H::attackCurve));
    path.lineTo (getPointForHandle (H::hold));
    addSegment (getSegment (H::decay1Curve));
    addSegment (getSegment (H::decay2Curve));
    path.lineTo (getPointForHandle (H::sustain));
    addSegment (getSegment (H::releaseCurve));
    return path;
}

EnvelopeEditorShape dragPointHandle (const EnvelopeCurveGeometry& geometry, int handle, juce::Point<float> position)
{
    // The widths and positions used below come from the geometry as it was before this move, and
    // only the dragged stage is solved for.
    auto shape = geometry.shape;
    const auto plot = geometry.getPlotArea();
    const auto w = plot.getWidth();
    const auto h = plot.getHeight();
    // Guards the divisions by the plot's size.
    const auto usable = w > 0.0f && h > 0.0f;
    const auto nx = usable ? std::clamp ((position.x - plot.getX()) / w, 0.0f, 1.0f) : 0.0f;
    const auto ny = usable ? std::clamp (1.0f - (position.y - plot.getY()) / h, 0.0f, 1.0f) : 0.0f;
    const auto kappa = geometry.getDecayWidthFactor();
    const auto rho = geometry.getReleaseStart();

    switch (handle)
    {
        case H::attack:
        {
            const auto maximum = geometry.getAttackVisualMaxDuration();
            // Reverses getAttackVisualX: with a maximum of 0.17, nx = 0.085 gives f = 0.5, which
            // is 0.1 s.
            const auto f = maximum > 0.0f ? std::clamp (nx / maximum, 0.0f, 1.0f) : 0.0f;
            shape.attack = EnvelopeTimeScale::attack.toSeconds (f);
            break;
        }
        case H::hold:
        {
            // The hold handle is drawn left of its corner, so the shift is added back; otherwise
            // the corner would jump to the pointer when a drag begins.
            const auto offset = w > 0.0f ? 20.0f * geometry.scale / w : 0.0f;
            // If 0.15328 is left after subtracting the attack, f is 0.04672 / 0.09344 = 0.5, which
            // is 1 s.
            const auto f = std::clamp ((nx + offset - geometry.getAttackVisualX() - holdBase) / holdSpan, 0.0f, 1.0f);
            shape.hold = EnvelopeTimeScale::hold.toSeconds (f);
            break;
        }
        case H::decay1:
        {
            // With kappa = 0.225, a pointer 0.1125 to the right of the hold corner gives 0.5,
            // which is 2 s.
            const auto f = std::clamp ((nx - geometry.getHoldVisualX()) / kappa, 0.0f, 1.0f);
            shape.decay1 = EnvelopeTimeScale::decay.toSeconds (f);
            shape.sustain1 = ny;
            if (shape.decay2 <= 0.0f)
                shape.sustain2 = ny;
            break;
        }
        case H::decay2:
        {
            const auto g = (nx - geometry.getDecay1VisualX()) / kappa;
            // Anything within the base width gives 0, so dragging the handle close to decay 1
            // switches decay 2 off. The next lines then tie its level to sustain 1, which is why
            // the time must be set first.
            const auto f = std::clamp ((std::min (g, 1.0f) - decay2Base) / decay2Span, 0.0f, 1.0f);
            shape.decay2 = EnvelopeTimeScale::decay.toSeconds (f);
            shape.sustain2 = shape.decay2 > 0.0f ? ny : shape.sustain1;
            break;
        }
        case H::sustain:
            shape.sustain2 = ny;
            // While decay 2 is off, clampShape overwrites sustain 2 with sustain 1, so a level
            // written to sustain 2 alone would be lost.
            if (shape.decay2 <= 0.0f)
                shape.sustain1 = ny;
            break;
        case H::release:
            // A plot too narrow to leave the release any width keeps the time as it is.
            if (1.0f - rho > 0.0f)
                shape.release = EnvelopeTimeScale::release.toSeconds (std::clamp ((nx - rho) / (1.0f - rho), 0.0f, 1.0f));
            break;
        default: break;
    }
    return shape;
}

EnvelopeEditorShape dragCurveHandle (EnvelopeEditorShape shape, int curveHandle, float startCurve, int dy) noexcept
{
    if (! isCurveHandle (curveHandle))
        return shape;
    auto delta = (float) dy * 18.0f / 180.0f;
    // Decay 1 starts at level 1 and the release ends at 0, so neither can rise; decay 2 rises only
    // when its target is the higher level. Moving 30 px down adds 3 to a rising segment's bend and
    // takes 3 from a falling one's.
    const auto rising = curveHandle == H::attackCurve
                        || (curveHandle == H::decay2Curve && shape.sustain2 > shape.sustain1);
    if (! rising)
        delta = -delta;
    // The offset counts from the bend at the start of the drag, not from the current one, so
    // repeated calls don't add up.
    curveOf (shape, curveHandle) = std::clamp (startCurve + delta, -9.0f, 9.0f);
    return shape;
}
} // namespace velmora::ui
