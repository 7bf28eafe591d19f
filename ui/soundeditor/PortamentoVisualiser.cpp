/*
 * Draws one of three illustrations, chosen at construction, from a held copy of the control state.
 * paint lays down the frame, works out the inner area and passes it with the accent to the painter
 * for the kind. The decisions about glide length, waveform phase, marker text and lit keys sit in
 * static functions that need no component, and the painters call them. Layout lengths are in
 * design units and are multiplied by uiScale where they are used.
 */
#include "ui/soundeditor/PortamentoVisualiser.h"

#include "ui/kit/EmbeddedFonts.h"
#include "ui/kit/GreyedAccent.h"
#include "ui/soundeditor/PortamentoCurveEditor.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
using brevont::ui::Theme;

constexpr juce::uint32 graphBackground = 0xFF121212;
constexpr int noteC3 = 48;
// The type graph's trigger row: its base line this far above the inner bottom, the marks this tall, and
// the height of the graph's captions (design units).
constexpr float triggerRise = 54.0f;
constexpr float triggerMarkHeight = 13.0f;
constexpr float captionHeight = 18.0f;

struct KindInfo
{
    const char* componentId;
    const char* tooltip;
};

KindInfo infoFor (PortamentoVisualiser::Kind kind)
{
    switch (kind)
    {
        case PortamentoVisualiser::Kind::typeGraph:
            return { "portamentoTypeGraph", "Legato example: pitch glide, sample position and sample retrigger." };
        case PortamentoVisualiser::Kind::modeGraph:
            return { "portamentoModeGraph", "Two-octave example. Fixed: the same time for every interval. Scaled: "
                                            "Time represents a one-octave glide." };
        case PortamentoVisualiser::Kind::limitGraph:
            return { "portamentoLimitGraph",
                     "All disables the Limit. Finite values descend from 23 to 1 semitone; wider intervals play "
                     "polyphonically. The two-octave illustration fills one key per step from left to right, "
                     "with all 24 keys selected at All." };
    }
    // Covers a value outside the enumeration; the strings stay non-null because the constructor
    // passes them on.
    return { "", "" };
}

bool isBlackKey (int note)
{
    // Pitch class 0 is C, so note 54 gives 6, an F sharp, which is black.
    const auto pc = note % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

/** A keyboard of count keys from C3, whiteCount of them white, over a given width and height. */
struct Keyboard
{
    float x0, top, width, height;
    // whiteCount has to agree with count, or the keys no longer fill the width exactly: 25 keys
    // from C3 contain 15 white ones, 24 contain 14.
    int count, whiteCount;

    float whiteWidth() const { return width / (float) whiteCount; }

    /** White keys before the note (a black key sits on the boundary after them). */
    int whitesBefore (int note) const
    {
        int n = 0;
        for (int k = noteC3; k < note; ++k)
            n += isBlackKey (k) ? 0 : 1;
        return n;
    }

    juce::Rectangle<float> keyBounds (int note) const
    {
        const auto ww = whiteWidth();
        const auto n = (float) whitesBefore (note);
        // n already includes the white key on the left, so the black key is centred on the
        // boundary: note 49 has n = 1 and spans 0.71 to 1.29 white widths.
        if (isBlackKey (note))
            return { x0 + n * ww - 0.29f * ww, top, 0.58f * ww, 0.62f * height };
        return { x0 + n * ww, top, ww, height };
    }

    float centreX (int note) const { return keyBounds (note).getCentreX(); }

    template <typename Lit>
    void paint (juce::Graphics& g, juce::Colour accent, Lit isLit) const
    {
        // Asks isLit once per key and uses the answer for both the fill and the outline.
        const auto drawKey = [&] (int note, juce::Rectangle<float> r, juce::Colour on, juce::Colour off)
        {
            const auto lit = isLit (note);
            g.setColour (lit ? on : off);
            g.fillRect (r);
            g.setColour (lit ? accent.withAlpha ((juce::uint8) 0xB2) : Theme::panelOutline);
            g.drawRect (r, 1.0f);
        };
        // Leaves a thin gap between neighbouring white keys, at most 0.6 pixels on each side
        // however wide the keys get.
        const auto inset = std::min (0.04f * whiteWidth(), 0.6f);
        // White keys go first and black keys in a second pass, because black keys overlap their
        // white neighbours and would be partly covered in note order.
        for (int note = noteC3; note < noteC3 + count; ++note)
            if (! isBlackKey (note))
                drawKey (note, keyBounds (note).reduced (inset, 0.0f), accent.darker (0.3f), juce::Colour (0xFF2B2B2B));
        for (int note = noteC3; note < noteC3 + count; ++note)
            if (isBlackKey (note))
                drawKey (note, keyBounds (note), accent.darker (0.65f), juce::Colour (0xFF0D0D0D));
    }
};

// Fills with the colour already set on g, so the caller sets it first.
void dot (juce::Graphics& g, float cx, float cy, float diameter)
{
    g.fillEllipse (cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
}

// Uses fewer decimals as the value grows: 0.25 gives "0.250 ms" and 41.67 gives "41.7 ms". A value
// within 0.05 of a whole number loses its decimal, so 99.96 gives "100 ms".
juce::String millisecondsText (double ms)
{
    if (ms < 0.001)
        return juce::String (ms, 6) + " ms";
    if (ms < 1.0)
        return juce::String (ms, 3) + " ms";
    if (std::abs (ms - std::round (ms)) >= 0.05)
        return juce::String (ms, 1) + " ms";
    return juce::String ((long long) std::llround (ms)) + " ms";
}
} // namespace

PortamentoVisualiser::PortamentoVisualiser (Kind k) : kind (k)
{
    const auto info = infoFor (kind);
    setComponentID (info.componentId);
    setTooltip (info.tooltip);
    // The type graph hosts the page's reference controls, which take clicks; the graphs never do.
    setInterceptsMouseClicks (false, kind == Kind::typeGraph);
}

PortamentoVisualiser::~PortamentoVisualiser() = default;

float PortamentoVisualiser::glideLength (float timeMs, float laneWidth)
{
    // The negated comparison also sends NaN to 0.
    if (! (timeMs >= 1.0f))
        return 0.0f;
    // For a lane of 600, 120 ms gives 60, 10 ms is raised to 15 and 500 ms is held at 180. The
    // notes start a third of the lane apart, so the 0.3 ceiling lets each glide finish before the
    // next note begins.
    return laneWidth * std::clamp (timeMs / 1200.0f, 0.025f, 0.3f);
}

float PortamentoVisualiser::samplePhase (float u, int type)
{
    if (type != 1)
        return u;
    // Subtracts the start of the current third: u = 0.5 lies in the second third and gives about
    // 0.167. The limit of 2 keeps u = 1 in the last third, where a plain truncation would start a
    // fourth.
    return u - (float) std::min ((int) (3.0f * u), 2) / 3.0f;
}

juce::String PortamentoVisualiser::markerText (const PortamentoControlState& s, int interval)
{
    // Written as a negation so that NaN also reads "Off".
    if (! (s.timeMs > 0.0001f))
        return "Off";
    if (s.timeMs < 1.0f)
        return "Mono";
    // In mode 2 the time belongs to 12 semitones and grows with the interval: 100 ms reads 50 ms
    // at 6 and 200 ms at 24. In other modes the interval has no effect. The clamp comes after the
    // scaling, so each branch limits the time that is displayed.
    const auto ms = s.mode == 2 ? std::clamp ((double) s.timeMs * interval / 12.0, 0.0, 5291.6665)
                                : std::clamp ((double) s.timeMs, 0.0, 500.0);
    return millisecondsText (ms);
}

bool PortamentoVisualiser::showsIntervalMarkers (const PortamentoControlState& s, float innerWidth, float scale)
{
    return s.mode == 2 && s.timeMs > 0.0001f && innerWidth >= 210.0f * scale;
}

bool PortamentoVisualiser::limitHighlights (int limit, int note)
{
    // A limit of 7 lights notes 48 to 54; zero and negative limits light one key.
    const auto keys = limit >= 24 ? 24 : std::max (limit, 1);
    return note >= noteC3 && note < noteC3 + keys;
}

bool PortamentoVisualiser::modeHighlights (int note)
{
    // Both ends count, so 13 keys light up for an interval of 12 semitones.
    return note >= 54 && note <= 66;
}

juce::Colour PortamentoVisualiser::paintedAccent() const
{
    return isEnabled() ? accentColour : brevont::ui::greyedAccent (accentColour);
}

PortamentoVisualiser::Inner PortamentoVisualiser::innerOf (float w, float h, float s)
{
    // The extra half pixel matches the inset of the frame in paint. At a width of 400 and scale 1,
    // x0 is 18.5 and the width 363, which leaves the same margin on the right. Sizes too small for
    // the margins give 0, which paint checks for.
    return { 18.0f * s + 0.5f, 18.0f * s + 0.5f, std::max (w - 1.0f - 36.0f * s, 0.0f), std::max (h - 1.0f - 36.0f * s, 0.0f) };
}

// Repeats the base line computation of paintTypeGraph with the same constants, so a change to the
// row's layout there has to be made here as well.
juce::Rectangle<float> PortamentoVisualiser::triggerRowBounds (int width, int height, float s)
{
    const auto inner = innerOf ((float) width, (float) height, s);
    const auto yTrig = inner.bottom() - triggerRise * s;
    // The marks' 2 px stroke reaches a pixel past their ends.
    const auto top = yTrig - triggerMarkHeight * s - 1.0f * s;
    // The caption is centred on the base line and reaches 9 units below it, further than the
    // stroke. At scale 1 the row therefore runs from 14 above the line to 9 below, 23 in height.
    const auto bottom = std::max (yTrig + 1.0f * s, yTrig + 0.5f * captionHeight * s);
    return { inner.x0, top, inner.width, bottom - top };
}

void PortamentoVisualiser::paint (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The half-pixel inset centres the one-pixel outline on pixel centres, so it stays sharp and
    // inside the component.
    const auto frame = juce::Rectangle<float> (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f));
    g.setColour (juce::Colour (graphBackground));
    g.fillRoundedRectangle (frame, 8.0f * s);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (frame, 8.0f * s, 1.0f);

    const auto inner = innerOf (w, h, s);
    // A component smaller than its margins still gets its frame, but the graph painters do not run
    // without an area.
    if (inner.width <= 0.0f || inner.height <= 0.0f)
        return;

    // Set once here for the captions of all three painters, none of which sets a font.
    g.setFont (juce::Font (fonts::montserratFamily, 12.0f * s, juce::Font::plain));
    const auto accent = paintedAccent();
    switch (kind)
    {
        case Kind::typeGraph: paintTypeGraph (g, inner, accent); break;
        case Kind::modeGraph: paintModeGraph (g, inner, accent); break;
        case Kind::limitGraph: paintLimitGraph (g, inner, accent); break;
    }
}

void PortamentoVisualiser::paintTypeGraph (juce::Graphics& g, const Inner& in, juce::Colour accent) const
{
    const auto s = uiScale;
    const auto guide = Theme::interfaceText.withAlpha ((juce::uint8) 0x14);
    // Leaves the text colour set on g, so drawing that follows a caption has to choose its own
    // colour again.
    const auto text = [&] (const char* t, float x, float y, float width, juce::Justification j)
    {
        g.setColour (Theme::interfaceText);
        g.drawText (t, juce::Rectangle<float> (x, y, width, captionHeight * s), j, true);
    };

    // The first 48 units hold the row captions; the lane takes the rest and is split into thirds,
    // one for each note. The minimum width of 1 keeps the lane from collapsing when the area is
    // narrower than the captions.
    const auto lane = in.x0 + 48.0f * s;
    const auto laneWidth = std::max (in.right() - lane, 1.0f);
    const auto b1 = lane + laneWidth / 3.0f, b2 = lane + 2.0f * laneWidth / 3.0f;
    const auto top = in.y0 + 25.0f * s;
    const auto yTrig = in.bottom() - triggerRise * s;
    // The pitch and sample rows are placed as fractions of this height, so they spread with the
    // component while the trigger row keeps a fixed distance from the bottom.
    const auto span = std::max (yTrig - top, 1.0f);
    const auto yPitch = top + 0.32f * span;
    const auto ySample = top + 0.61f * span;

    text ("C4", lane, in.y0, 36.0f * s, juce::Justification::centredLeft);
    text ("E4", b1 - 18.0f * s, in.y0, 36.0f * s, juce::Justification::centred);
    text ("G4", b2 - 18.0f * s, in.y0, 36.0f * s, juce::Justification::centred);

    g.setColour (guide);
    const float dashes[] = { 3.0f * s, 5.0f * s };
    for (const auto x : { lane, b1, b2 })
        g.drawDashedLine ({ x, top, x, yTrig }, dashes, 2, 1.0f);
    for (const auto y : { yPitch + 8.0f * s, ySample, yTrig })
        g.fillRect (juce::Rectangle<float> (lane, y, in.right() - lane, 1.0f));

    text ("Pitch", in.x0, yPitch - 20.0f * s, 48.0f * s, juce::Justification::centredLeft);
    text ("Sample", in.x0, ySample - 9.0f * s, 48.0f * s, juce::Justification::centredLeft);
    text ("Trigger", in.x0, yTrig - 0.5f * captionHeight * s, 48.0f * s, juce::Justification::centredLeft);

    // y grows downwards, so subtracting raises the pitch. With a span of 100 the levels lie 32, 19
    // and 9 below top, so the highest note stays under the note names.
    const float levels[] = { yPitch, yPitch - 0.13f * span, yPitch - 0.23f * span };
    const auto glide = glideLength (state.timeMs, laneWidth);
    juce::Path pitch;
    pitch.startNewSubPath (lane, levels[0]);
    // Holds the old level up to the note start, then bends to the new one in 64 short segments.
    // With a glide of 0 every segment has the same x, so the line steps straight up. Calls must
    // run from left to right, since each continues the same path.
    const auto glideTo = [&] (float from, float to, float start)
    {
        pitch.lineTo (start, from);
        for (int i = 1; i <= 64; ++i)
        {
            const auto t = (double) i / 64.0;
            pitch.lineTo (start + (float) t * glide,
                          from + (to - from) * (float) PortamentoCurveEditor::progress (t, state.curve));
        }
    };
    glideTo (levels[0], levels[1], b1);
    glideTo (levels[1], levels[2], b2);
    pitch.lineTo (in.right(), levels[2]);
    g.setColour (accent);
    g.strokePath (pitch, juce::PathStrokeType (2.2f * s, juce::PathStrokeType::curved));

    juce::Path sample;
    sample.startNewSubPath (lane, ySample);
    // The sine makes 27 cycles over a phase of 1, so a third of the lane holds 9 whole cycles and
    // a restart in type 1 begins at a zero crossing. The envelope depends on phase too: it jumps
    // back to full height at each restart, and otherwise decays once across the whole lane.
    for (int i = 1; i <= 360; ++i)
    {
        const auto u = (float) i / 360.0f;
        const auto phase = samplePhase (u, state.type);
        sample.lineTo (lane + u * laneWidth,
                       ySample + 0.09f * span * std::sin (-54.0f * juce::MathConstants<float>::pi * phase)
                                     * std::exp (-5.0f * phase));
    }
    g.strokePath (sample, juce::PathStrokeType (1.4f * s));

    const auto trigger = [&] (float x)
    {
        g.setColour (accent);
        g.drawLine (x, yTrig, x, yTrig - triggerMarkHeight * s, 2.0f * s);
        g.drawLine (x, yTrig - triggerMarkHeight * s, x + 5.0f * s, yTrig, 2.0f * s);
        dot (g, x, ySample, 6.0f * s);
    };
    // The first note starts the sample in either type, so its mark does not depend on the state.
    trigger (lane);
    for (const auto x : { b1, b2 })
    {
        if (state.type == 1)
            trigger (x);
        else
        {
            // Without a retrigger, a faint hollow circle still shows where the new note falls on
            // the running sample.
            const auto d = 6.0f * s;
            g.setColour (Theme::interfaceText.withAlpha ((juce::uint8) 0x66));
            g.drawEllipse (x - d / 2.0f, ySample - d / 2.0f, d, d, 1.0f * s);
        }
    }
}

void PortamentoVisualiser::paintModeGraph (juce::Graphics& g, const Inner& in, juce::Colour accent) const
{
    const auto s = uiScale;
    const auto kh = std::min (in.height, 110.0f * s);
    // 25 keys reach from C3 to C5 so that both ends of the two octaves have a key to mark.
    const Keyboard keys{ in.x0, in.bottom() - kh - 12.0f * s, in.width, kh, 25, 15 };
    keys.paint (g, accent, modeHighlights);

    g.setColour (Theme::interfaceText);
    g.drawText ("Time", juce::Rectangle<float> (in.x0, in.y0, in.width, 18.0f * s), juce::Justification::centredLeft,
                true);

    const auto lineTop = in.y0 + 34.0f * s;
    const auto scaled = state.mode == 2;
    // With scaled times the line climbs from just above the keyboard to lineTop, as wider
    // intervals take longer; otherwise both ends share one height and the line is flat.
    const auto left = juce::Point<float> (keys.centreX (noteC3), scaled ? keys.top - 15.0f * s : lineTop);
    const auto right = juce::Point<float> (keys.centreX (noteC3 + 24), lineTop);
    g.setColour (accent);
    g.drawLine ({ left, right }, 2.3f * s);

    const auto withMarkers = showsIntervalMarkers (state, in.width, s);
    for (const auto interval : { 6, 12, 24 })
    {
        // The marker at 24 is drawn in every mode and at every width, so the graph always states
        // one time.
        if (interval != 24 && ! withMarkers)
            continue;
        const auto x = keys.centreX (noteC3 + interval);
        // Takes the position between the line's own ends so that the dot sits on the line. C4 is
        // centred 7.5 white widths in, between 0.5 and 14.5, which gives 0.5. The fallback of 1
        // avoids dividing by zero when the ends coincide.
        const auto along = right.x > left.x ? (x - left.x) / (right.x - left.x) : 1.0f;
        const auto y = scaled ? left.y + (right.y - left.y) * along : lineTop;
        g.setColour (accent);
        dot (g, x, y, 6.0f * s);

        // The last marker is half a white key from the right edge, so its label ends at the marker
        // instead of being centred on it.
        const auto box = interval == 24 ? juce::Rectangle<float> (x - 76.0f * s, y - 25.0f * s, 76.0f * s, 18.0f * s)
                                        : juce::Rectangle<float> (x - 38.0f * s, y - 25.0f * s, 76.0f * s, 18.0f * s);
        g.setColour (Theme::interfaceText);
        g.drawText (markerText (state, interval), box,
                    interval == 24 ? juce::Justification::centredRight : juce::Justification::centred, true);
    }
}

void PortamentoVisualiser::paintLimitGraph (juce::Graphics& g, const Inner& in, juce::Colour accent) const
{
    const auto s = uiScale;
    const auto kh = std::min (in.height, 110.0f * s);
    // 24 keys from C3 end at B4, one for each limit step. The keyboard is centred in height and
    // then raised by 6 units, with the legend below it.
    const Keyboard keys{ in.x0, in.y0 + in.height / 2.0f - 6.0f * s - kh / 2.0f, in.width, kh, 24, 14 };
    const auto limit = state.limit;
    keys.paint (g, accent, [limit] (int note) { return limitHighlights (limit, note); });

    const auto y = keys.top + kh + 35.0f * s;
    const auto d = 6.0f * s;
    g.setColour (accent);
    g.fillEllipse (in.x0, y + 5.0f * s, d, d);
    g.setColour (Theme::interfaceText);
    g.drawText ("Portamento", juce::Rectangle<float> (in.x0 + 12.0f * s, y, 98.0f * s, 18.0f * s),
                juce::Justification::centredLeft, true);

    // Uses the same threshold as limitHighlights: from 24 up no unlit key remains, so the second
    // legend entry changes from "Poly" to "All" and takes the accent.
    const auto all = limit >= 24;
    g.setColour (all ? accent : juce::Colour (0xFF414141));
    g.fillEllipse (in.right() - 50.0f * s, y + 5.0f * s, d, d);
    g.setColour (Theme::interfaceText);
    g.drawText (all ? "All" : "Poly", juce::Rectangle<float> (in.right() - 38.0f * s, y, 38.0f * s, 18.0f * s),
                juce::Justification::centredLeft, true);
}
} // namespace velmora::ui
