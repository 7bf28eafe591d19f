#pragma once

#include "ui/kit/Theme.h"
#include "ui/models/PortamentoControlState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace velmora::ui
{
/** One of the portamento page's three illustrations: three legato notes showing the pitch glide, the
    sample position and the retriggers (type graph); a two-octave keyboard with the glide time over the
    interval (mode graph); a two-octave keyboard lit up to the limit (limit graph). Passive: it draws the
    copy of the page's state it holds and reports nothing. The page sets the members and repaints.
    Message thread only. */
class PortamentoVisualiser : public juce::Component, public juce::SettableTooltipClient
{
public:
    enum class Kind : std::int32_t
    {
        typeGraph = 0,
        modeGraph = 1,
        limitGraph = 2
    };

    explicit PortamentoVisualiser (Kind kind);
    ~PortamentoVisualiser() override;

    Kind getKind() const noexcept { return kind; }

    PortamentoControlState state;
    float uiScale = 1.0f;
    juce::Colour accentColour = brevont::ui::Theme::accentGroupFx;

    /** The type graph's glide length over a lane of width laneWidth: none below 1 ms (Off and Mono step
        at once), else timeMs / 1200 of the lane, within 0.025 ... 0.3 of it. */
    static float glideLength (float timeMs, float laneWidth);
    /** The waveform phase at u (0 ... 1 across the lane): Re-Trigger (type 1) restarts it at each third,
        Re-Pitch runs on. */
    static float samplePhase (float u, int type);
    /** The mode graph's text at the marker interval semitones above C3 (6, 12 or 24). */
    static juce::String markerText (const PortamentoControlState& state, int interval);
    /** Whether the mode graph shows its 6 and 12 markers: Scaled, a time above 0.0001 ms and an inner
        width of at least 210 x scale. */
    static bool showsIntervalMarkers (const PortamentoControlState& state, float innerWidth, float scale);
    /** Where the type graph of the size draws its trigger row: the marks from their tips to the base
        line and the "Trigger" caption at its left, across the inner width. Whatever the page lays over
        the graph stays out of it. */
    static juce::Rectangle<float> triggerRowBounds (int width, int height, float scale);
    /** Whether the limit graph lights the key note (C3 = 48 ... B4 = 71) for a limit: the first limit
        keys (at least one), all 24 from 24 up. */
    static bool limitHighlights (int limit, int note);
    /** Whether the mode graph lights the note: the octave F#3 ... F#4. */
    static bool modeHighlights (int note);

    /** The accent as painted: greyed while the visualiser or a parent is disabled. */
    juce::Colour paintedAccent() const;

    void paint (juce::Graphics&) override;

private:
    struct Inner
    {
        float x0, y0, width, height;
        float right() const noexcept { return x0 + width; }
        float bottom() const noexcept { return y0 + height; }
    };
    /** The drawing area inside the frame's 18 x scale margin. */
    static Inner innerOf (float width, float height, float scale);

    void paintTypeGraph (juce::Graphics&, const Inner&, juce::Colour accent) const;
    void paintModeGraph (juce::Graphics&, const Inner&, juce::Colour accent) const;
    void paintLimitGraph (juce::Graphics&, const Inner&, juce::Colour accent) const;

    const Kind kind;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortamentoVisualiser)
};
} // namespace velmora::ui
