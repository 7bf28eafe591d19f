/*
 * Edits a centre note held as 0 ... 1 for MIDI notes 0 ... 127 and draws a line that pivots at it.
 * User edits arrive through the box's onValueChange, which updates the state and then calls
 * onChange; setState writes the same state from outside with the updating flag set, which keeps
 * onChange silent. paint draws from graphGeometry, which leaves room for the strip where resized
 * places the box. The panel keeps three such editors on the same bounds, shows one of them and
 * passes scale and enablement to all three.
 */
#include "ui/modulation/KeytrackEditor.h"

#include "sfz/document/SfzValueParsers.h"
#include "sfz/structure/MidiNoteName.h"
#include "ui/kit/UiMath.h"
#include "ui/modulation/ModulePanelFrame.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace velmora::ui
{
namespace
{
constexpr float defaultCentreNote = 64.0f / 127.0f;

int noteOf (float normalised) noexcept
{
    // Rounding rather than truncating brings note n back from n / 127 even when the float lands
    // just below it; 0.5 gives 63.5 and so note 64.
    return std::clamp (roundHalfAway ((double) normalised * 127.0), 0, 127);
}

/** The leading decimal integer of text (sign, digits), saturating instead of overflowing; nothing
    when the text does not start with one. */
std::optional<long> leadingInteger (const juce::String& text)
{
    const auto s = text.toStdString();
    // strtol returns 0 when it finds no digits, which would pass for note 0, so a digit is
    // required here after the optional sign.
    size_t i = (! s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
    if (i >= s.size() || s[i] < '0' || s[i] > '9')
        return std::nullopt;
    errno = 0;
    return std::strtol (s.c_str(), nullptr, 10); // LONG_MIN / LONG_MAX on overflow
}
} // namespace

juce::String KeytrackEditor::noteText (float normalised)
{
    return velmora::MidiNoteName::format (noteOf (normalised));
}

std::optional<float> KeytrackEditor::parseRootNoteNormalised (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    long note = 0;
    if (const auto parsed = velmora::sfz::parseMidiNote (trimmed))
        note = *parsed;
    else if (const auto number = leadingInteger (trimmed))
        note = *number;
    else
        return std::nullopt;
    // Limited while still a long, so a saturated number ends at 127 as well. 200 gives 1.0 and 60
    // gives about 0.472.
    return (float) std::clamp (note, 0L, 127L) / 127.0f;
}

KeytrackEditor::KeytrackEditor()
{
    centreNoteControl.setAccentColour (accentColour);
    centreNoteControl.setDefaultValue (defaultCentreNote);
    centreNoteControl.setValue (state.centerNote);
    centreNoteControl.setValueText (noteText (state.centerNote));
    centreNoteControl.setValueTextEditor ([] (float v) { return noteText (v); }, &parseRootNoteNormalised);
    // Installed after the initial setValue, so setting up the box does not run it.
    centreNoteControl.onValueChange = [this] (float v)
    {
        state.centerNote = std::isnan (v) ? state.centerNote : std::clamp (v, 0.0f, 1.0f);
        centreNoteControl.setValueText (noteText (state.centerNote));
        centreNoteControl.repaint();
        repaint();
        if (onChange && ! updating)
            onChange();
    };
    addAndMakeVisible (centreNoteControl);
}

KeytrackEditor::~KeytrackEditor() = default;

void KeytrackEditor::setState (const State& newState)
{
    // Holds updating true until the function returns, then restores it. Should setValue call
    // onValueChange, the state is refreshed but the owner hears nothing.
    const juce::ScopedValueSetter<bool> scope (updating, true);
    if (! std::isnan (newState.centerNote))
        state.centerNote = std::clamp (newState.centerNote, 0.0f, 1.0f);
    centreNoteControl.setValue (state.centerNote);
    centreNoteControl.setValueText (noteText (state.centerNote));
    repaint();
}

void KeytrackEditor::setUiScale (float scale)
{
    // std::clamp would let NaN through, and it would spread into every size computed from the
    // scale.
    if (std::isnan (scale))
        return;
    uiScale = std::clamp (scale, 0.5f, 2.0f);
    centreNoteControl.setUiScale (uiScale);
    resized();
    repaint();
}

void KeytrackEditor::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    centreNoteControl.setAccentColour (colour);
    centreNoteControl.repaint();
    repaint();
}

void KeytrackEditor::setTextColour (juce::Colour colour)
{
    textColour = colour;
    centreNoteControl.setTextColours (colour.withAlpha ((juce::uint8) 0xE0), colour.withAlpha ((juce::uint8) 0xF0));
    centreNoteControl.repaint();
    repaint();
}

void KeytrackEditor::setVisualDepth (float depth)
{
    if (std::isnan (depth))
        return;
    // Limited before the comparison, so going from 1.5 to 2.0 counts as no change.
    const auto d = std::clamp (depth, -1.0f, 1.0f);
    if (d == visualDepth)
        return;
    visualDepth = d;
    repaint();
}

juce::Colour KeytrackEditor::graphColour() const
{
    return isEnabled() ? accentColour : brevont::ui::Theme::disabledText;
}

KeytrackEditor::Graph KeytrackEditor::graphGeometry (int width, int height, float s, float root, float depth)
{
    const auto p = 4.0f * s, w = (float) width, h = (float) height;
    const auto ih = std::max (0.0f, h - 2.0f * p);
    const auto gw = std::max (0.0f, w - 2.0f * p);
    // Takes the box's strip off the bottom, then a gap of p. Each std::min stops the height at 0.
    // At 200 x 120 and scale 1 the grid is 192 x 82, starting at (4, 4).
    auto gh = ih - std::min (ih, 26.0f * s);
    gh -= std::min (gh, p);
    Graph graph;
    // Too small to draw in: visible stays false and paint stops there.
    if (gw <= 1.0f || gh <= 1.0f)
        return graph;
    graph.visible = true;
    graph.area = { p, p, gw, gh };
    const auto inset = 8.0f * s;
    graph.x0 = p + inset;
    graph.top = p + inset;
    const auto lw = std::max (0.0f, gw - 16.0f * s), lh = std::max (0.0f, gh - 16.0f * s);
    graph.x1 = graph.x0 + lw;
    graph.bottom = graph.top + lh;
    graph.cy = graph.top + lh / 2.0f;
    // The ends keep their heights while the pivot moves sideways, so an off-centre note makes its
    // shorter side steeper.
    graph.cx = graph.x0 + lw * root;
    // 0.42 stays below half the height, so even full depth leaves a margin. In the 200 x 120
    // example lh is 66 and cy is 45, so depth 1 puts the left end at 72.72 and the right at 17.28;
    // y grows downwards, so the line rises.
    const auto a = lh * 0.42f * std::clamp (depth, -1.0f, 1.0f);
    graph.yLeft = std::clamp (graph.cy + a, graph.top, graph.bottom);
    graph.yRight = std::clamp (graph.cy - a, graph.top, graph.bottom);
    return graph;
}

void KeytrackEditor::resized()
{
    const auto p = 4.0f * uiScale;
    const auto ih = std::max (0.0f, (float) getHeight() - 2.0f * p);
    // The same margin and strip height as in graphGeometry; change them together or the box will
    // overlap the grid. At 200 x 120 and scale 1 the box starts at y 90, four pixels below the
    // grid.
    const auto bh = std::min (ih, 26.0f * uiScale);
    centreNoteControl.setBounds (juce::Rectangle<float> (p, p + ih - bh, std::max (0.0f, (float) getWidth() - 2.0f * p), bh)
                                     .toNearestInt());
}

void KeytrackEditor::paint (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto graph = graphGeometry (getWidth(), getHeight(), s, state.centerNote, visualDepth);
    if (! graph.visible)
        return;
    const auto colour = graphColour();
    const auto& area = graph.area;

    paintModuleGrid (g, area);

    g.setColour (colour.withAlpha ((juce::uint8) 0x38));
    g.drawLine (graph.x0, graph.cy, graph.x1, graph.cy, s);

    juce::Path line;
    line.startNewSubPath (graph.x0, graph.yLeft);
    line.lineTo (graph.cx, graph.cy);
    line.lineTo (graph.x1, graph.yRight);
    // The wider dark stroke goes first and leaves a 0.9 pixel edge on each side of the coloured
    // line at scale 1.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x75));
    g.strokePath (line, juce::PathStrokeType (4.2f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (2.4f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto dot = juce::Rectangle<float> (8.0f * s, 8.0f * s).withCentre ({ graph.cx, graph.cy });
    g.setColour (colour.withAlpha ((juce::uint8) 0xD6));
    g.fillEllipse (dot);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x85));
    g.drawEllipse (dot, 1.2f * s);
}

KeytrackPanel::KeytrackPanel()
{
    keytrackColours.fill (accentColour);
    for (auto& editor : editors)
    {
        editor = std::make_unique<KeytrackEditor>();
        editor->setAccentColour (accentColour);
        addAndMakeVisible (*editor);
    }
    // Needs all three editors to exist, as it dereferences each one. It also hides the two that
    // addAndMakeVisible has just shown.
    setActiveKeytrack (0);
}

KeytrackPanel::~KeytrackPanel() = default;

void KeytrackPanel::setActiveKeytrack (int index)
{
    // An index out of range is limited here, so 5 shows the last editor, whereas
    // setKeytrackAccentColour ignores it.
    activeKeytrack = std::clamp (index, 0, numKeytracks - 1);
    for (int i = 0; i < numKeytracks; ++i)
        editors[(size_t) i]->setVisible (i == activeKeytrack);
    repaint();
}

void KeytrackPanel::setKeytrackAccentColour (int index, juce::Colour colour)
{
    if (index < 0 || index >= numKeytracks)
        return;
    // The colour is kept twice, here for the ring and in the editor for its graph. Setting it on
    // the editor alone would leave the ring in the old colour.
    keytrackColours[(size_t) index] = colour;
    editors[(size_t) index]->setAccentColour (colour);
    repaint();
}

void KeytrackPanel::setKeytrackEnabled (bool enabled)
{
    if (enabled == keytrackEnabled)
        return;
    keytrackEnabled = enabled;
    setEnabled (enabled);
    // With both flags false neither the panel nor its children are hit, so clicks go to whatever
    // lies behind.
    setInterceptsMouseClicks (enabled, enabled);
    for (auto& editor : editors)
        editor->setEnabled (enabled);
    repaint();
}

juce::Colour KeytrackPanel::ringColour() const
{
    return keytrackEnabled ? keytrackColours[(size_t) std::clamp (activeKeytrack, 0, numKeytracks - 1)]
                           : brevont::ui::Theme::disabledText;
}

KeytrackEditor* KeytrackPanel::getEditor (int index)
{
    // The panel keeps ownership; callers must not delete the pointer or hold it beyond the panel's
    // life.
    return index >= 0 && index < numKeytracks ? editors[(size_t) index].get() : nullptr;
}

void KeytrackPanel::setUiScale (float newScale)
{
    SFZPanel::setUiScale (newScale);
    for (auto& editor : editors)
        editor->setUiScale (uiScale);
    resized();
    repaint();
}

void KeytrackPanel::paint (juce::Graphics& g)
{
    paintModulePanelFrame (g, getWidth(), getHeight());
    paintModulePanelRing (g, getWidth(), getHeight(), ringColour());
}

void KeytrackPanel::resized()
{
    // Hidden editors are laid out too, so switching between them needs no new layout.
    for (auto& editor : editors)
        editor->setBounds (getLocalBounds());
}
} // namespace velmora::ui
