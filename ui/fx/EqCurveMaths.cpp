/*
 * Supplies the numbers and texts behind an EQ curve without drawing anything: the combined filter
 * response, pixel positions on a logarithmic frequency axis and a linear gain axis, the node under
 * a point, and the conversions between box positions, values and typed text. Band settings are
 * read through Layout::readBand on each call, so nothing is kept in between. Typed text ends in
 * positionFromValue, the counterpart of valueFromPosition, and both share the plot's frequency and
 * gain ranges.
 */
#include "ui/fx/EqCurveMaths.h"

#include "ui/fx/FxParameterText.h"
#include "ui/kit/UiMath.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace velmora::ui::eqcurve
{
namespace
{
using Layout = fx::EqParameterLayout;
using Makers = juce::dsp::IIR::ArrayCoefficients<float>;

// Evaluates the biquad on the unit circle, where z1 is one sample of delay and z2 two. Dividing by
// the whole denominator keeps the result right whether or not a0 is 1.
double magnitudeAt (const std::array<float, 6>& c, double hz) noexcept
{
    // c holds b0, b1, b2, a0, a1, a2 as the makers return them.
    const double w = juce::MathConstants<double>::twoPi * hz / responseSampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
    const auto numerator = (double) c[0] + (double) c[1] * z1 + (double) c[2] * z2;
    const auto denominator = (double) c[3] + (double) c[4] * z1 + (double) c[5] * z2;
    return std::abs (numerator) / std::abs (denominator);
}

std::array<float, 6> bandCoefficients (int band, const Layout::Band& b) noexcept
{
    // The makers take a linear factor, so 0 dB becomes 1 and leaves the band flat.
    const auto gain = juce::Decibels::decibelsToGain (b.gain);
    const auto f = std::max (b.frequency, 2.0f);
    if (band == 0)
        return Makers::makeLowShelf (responseSampleRate, f, b.q, gain);
    if (band == Layout::numBands - 1)
        return Makers::makeHighShelf (responseSampleRate, f, b.q, gain);
    return Makers::makePeakFilter (responseSampleRate, f, b.q, gain);
}
} // namespace

float responseDb (const fx::FxParameterValues& values, double hz) noexcept
{
    double m = 1.0;
    for (int band = 0; band < Layout::numBands; ++band)
    {
        const auto b = Layout::readBand (values, band);
        // Filters in series multiply: two bands with a factor of 2 each give 4, about 12 dB.
        if (b.enabled)
            m *= magnitudeAt (bandCoefficients (band, b), hz);
    }

    // A product of 0 goes straight to the floor, because its logarithm would be minus infinity.
    double level = m > 0.0 ? std::max (20.0 * std::log10 (m), -24.0) : -24.0;
    if (! std::isfinite (level))
        level = 0.0;
    return (float) std::min (level, 24.0);
}

Plot Plot::of (int width, int height) noexcept
{
    // Holds the last pixel's index, not the size, so both axis ends fall on pixels inside the
    // curve; an empty size gives 0.
    return { (float) std::max (width - 1, 0), (float) std::max (height - 1, 0) };
}

float Plot::xOf (float hz) const noexcept
{
    // 20 kHz is 1000 times 20 Hz, hence log 1000. With w1 = 300, 200 Hz gives log 10 / log 1000 =
    // 1/3, so x = 100.
    return (float) (std::log (Layout::limit (hz, 20.0f, 20000.0f) / 20.0) / std::log (1000.0) * w1);
}

float Plot::yOf (float db) const noexcept
{
    // Pixels count downwards: +12 dB gives 36 / 48 = 0.75 and lands a quarter of the way down.
    return h1 - ((Layout::limit (db, -24.0f, 24.0f) + 24.0f) / 48.0f) * h1;
}

juce::Point<float> Plot::nodeOf (const Layout::Band& b) const noexcept
{
    return { xOf (b.frequency), yOf (b.gain) };
}

juce::Rectangle<float> Plot::outBox (float s) const noexcept
{
    const auto bw = (float) std::max (roundHalfAway (92.0 * s), 1);
    const auto bh = (float) std::max (roundHalfAway (27.0 * s), 1);
    return { w1 - bw - 4.0f * s, 4.0f * s, bw, bh };
}

bool Plot::insideOutBox (juce::Rectangle<float> box, juce::Point<float> p) noexcept
{
    return p.x >= box.getX() && p.y >= box.getY() && p.x < box.getRight() && p.y < box.getBottom();
}

int findBandAt (const fx::FxParameterValues& values, const Plot& plot, juce::Point<float> p, float scale) noexcept
{
    const float radius = 13.0f * scale;
    int best = -1;
    float bestDistance = 0.0f;
    for (int band = 0; band < Layout::numBands; ++band)
    {
        const auto d = plot.nodeOf (Layout::readBand (values, band)).getDistanceFrom (p);
        // Bands are visited in rising order, so the <= on bestDistance is what hands a tie to the
        // higher band.
        if (d <= radius && (best < 0 || d <= bestDistance))
        {
            best = band;
            bestDistance = d;
        }
    }
    return best;
}

juce::Rectangle<float> readoutBounds (juce::Point<float> anchor, int characters, int width, int height, float s) noexcept
{
    // Allows 6.5 px per character at scale 1, so the 92 px minimum holds up to 14 characters (91
    // px).
    const float w = std::max ((float) characters * 6.5f * s, 92.0f * s);
    const float h = 20.0f * s;
    const auto place = [] (float v, float limit) { return v < 2.0f ? 2.0f : std::min (v, limit); };
    return { place (anchor.x + 10.0f * s, (float) width - w - 2.0f), place (anchor.y - 25.0f * s, (float) height - h - 2.0f), w, h };
}

juce::String formatGain (float db)
{
    // Rounding before the sign test keeps a stray sign off zero: 0.04 and -0.04 both give "0.0dB".
    const auto v = (float) roundHalfAway ((double) db * 10.0) / 10.0f;
    return (v > 0.0f ? "+" : "") + formatFixedDecimals (v, 1) + "dB";
}

juce::String formatFrequency (float hz, bool compact)
{
    if (hz < 1000.0f)
        return juce::String (roundHalfAway (hz)) + (compact ? "" : "Hz");

    const double k = hz / 1000.0;
    // 1040 Hz is 0.04 from a whole kHz and gives "1k"; 1250 Hz is not close enough and falls
    // through to "1.25kHz".
    if (compact && std::abs (k - std::round (k)) <= 0.05)
        return juce::String (roundHalfAway (k)) + "k";
    return formatFixedDecimals ((float) k, k < 10.0 ? 2 : 1) + "kHz";
}

float valueFromPosition (BoxKind kind, float position) noexcept
{
    // Each case undoes positionFromValue and then rounds, so a round trip can move slightly: 0.5
    // gives 632 Hz, a Q of 1.41 or 0 dB.
    const double v = std::clamp ((double) position, 0.0, 1.0);
    switch (kind)
    {
        case BoxKind::frequency: return (float) roundHalfAway (20.0 * std::pow (1000.0, v));
        case BoxKind::q: return Layout::limit ((float) roundHalfAway (0.2 * std::pow (50.0, v) * 100.0) / 100.0f, 0.2f, 10.0f);
        case BoxKind::gain:
        case BoxKind::output:
        default: return Layout::limit ((float) roundHalfAway ((v * 48.0 - 24.0) * 10.0) / 10.0f, -24.0f, 24.0f);
    }
}

float positionFromValue (BoxKind kind, float value) noexcept
{
    double p = 0.0;
    switch (kind)
    {
        case BoxKind::frequency: p = std::log (Layout::limit (value, 20.0f, 20000.0f) / 20.0) / std::log (1000.0); break;
        case BoxKind::q: p = std::log (Layout::limit (value, 0.2f, 10.0f) / 0.2) / std::log (50.0); break;
        case BoxKind::gain:
        case BoxKind::output:
        default: p = (Layout::limit (value, -24.0f, 24.0f) + 24.0) / 48.0; break;
    }
    return (float) std::clamp (p, 0.0, 1.0);
}

std::optional<float> parseBoxEntry (BoxKind kind, const juce::String& text)
{
    auto t = text.trim().toLowerCase();
    double multiplier = 1.0;

    if (kind == BoxKind::frequency)
    {
        // "1.5 kHz" loses "hz", then "k", and becomes 1.5 with a multiplier of 1000; the reverse
        // order would miss the "k".
        if (t.endsWith ("hz"))
            t = t.dropLastCharacters (2).trimEnd();
        if (t.endsWith ("k"))
        {
            t = t.dropLastCharacters (1).trimEnd();
            multiplier = 1000.0;
        }
    }
    else if (kind != BoxKind::q && t.endsWith ("db"))
        t = t.dropLastCharacters (2).trimEnd();

    // Keeps out forms that strtod would accept by itself, such as "inf", "nan" or "1e5".
    if (! t.containsAnyOf ("0123456789") || ! t.containsOnly ("0123456789.+-"))
        return std::nullopt;

    const auto utf8 = t.toStdString();
    char* end = nullptr;
    const double number = std::strtod (utf8.c_str(), &end);
    // Text such as "1-2" passes the character test but stops strtod early, so the end must be
    // reached.
    if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (number))
        return std::nullopt;

    return positionFromValue (kind, (float) (number * multiplier));
}
} // namespace velmora::ui::eqcurve
