/*
 * Shows and edits one LFO: wave menu and value boxes write into state, and the drawing is rebuilt
 * from state on each paint. A value box edit goes through edited(), which pushes state back into
 * the controls before calling onChange; the wave menu's handler and a click on the drawing store
 * their change and call onChange themselves. setState takes the same fields from outside and
 * raises settingState meanwhile, which holds onChange back. A click also starts the timer, whose
 * callback moves glidePosition and flash until the animation reports its end.
 */
#include "ui/modulation/LfoEditor.h"

#include "ui/kit/UiMath.h"
#include "ui/modulation/ModulePanelFrame.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
namespace
{
using M = LfoValueMapper;

/** v limited to lo ... hi; NaN gives fallback. */
float limitOr (float v, float lo, float hi, float fallback) noexcept
{
    // The NaN test has to come first: std::clamp compares with NaN, finds both comparisons false
    // and would hand the NaN on.
    return std::isnan (v) ? fallback : std::clamp (v, lo, hi);
}

/** The rectangle less dx and dy on each side, never negative. */
juce::Rectangle<float> insetNonNegative (juce::Rectangle<float> r, float dx, float dy)
{
    // A width of 6 with dx 4 becomes 0, not -2. The clamp in wavePath relies on this, since its
    // lower bound must not exceed its upper one.
    return { r.getX() + dx, r.getY() + dy, std::max (0.0f, r.getWidth() - 2.0f * dx),
             std::max (0.0f, r.getHeight() - 2.0f * dy) };
}

} // namespace

juce::String LfoWaveComboBoxLookAndFeel::stripModePrefix (const juce::String& text)
{
    return text.startsWith ("S: ") || text.startsWith ("F: ") ? text.substring (3) : text;
}

void LfoWaveComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    bool isSeparator, bool isActive, bool isHighlighted,
                                                    bool isTicked, bool hasSubMenu, const juce::String& text,
                                                    const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                    const juce::Colour* textColour)
{
    AccentComboBoxLookAndFeel::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked,
                                                  hasSubMenu, stripModePrefix (text), shortcutKeyText, icon,
                                                  textColour);
}

void LfoWaveComboBoxLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                            int standardMenuItemHeight, int& idealWidth,
                                                            int& idealHeight)
{
    // Measured from the same stripped text that drawPopupMenuItem draws, so rows get no spare
    // width for a prefix that is not shown.
    AccentComboBoxLookAndFeel::getIdealPopupMenuItemSize (stripModePrefix (text), isSeparator,
                                                          standardMenuItemHeight, idealWidth, idealHeight);
}

LfoEditor::LfoEditor() : clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    waveLookAndFeel.setAccentColour (accentColour);
    configureWaveShapeBox();
    configureValueBoxes();
    syncControls();
}

LfoEditor::~LfoEditor()
{
    stopTimer();
    // The box only refers to the look and does not own it, so the link is cut before the members
    // are destroyed.
    waveBox.setLookAndFeel (nullptr);
}

void LfoEditor::configureWaveShapeBox()
{
    waveBox.setLookAndFeel (&waveLookAndFeel);
    juce::PopupMenu sync, free;
    // Sync items get the ids 1 to 8 and free ones 101 to 108, so a single id carries both waveform
    // and mode. Ids start at 1 because a ComboBox reports 0 when nothing is selected.
    for (int i = 0; i < 8; ++i)
    {
        sync.addItem (i + 1, juce::String ("S: ") + waveNames[i]);
        free.addItem (i + 1 + freeIdOffset, juce::String ("F: ") + waveNames[i]);
    }
    waveBox.getRootMenu()->addSubMenu ("Sync", sync);
    waveBox.getRootMenu()->addSubMenu ("Free", free);
    selectWaveBoxId();
    waveBox.setJustificationType (juce::Justification::centred);
    waveBox.setScrollWheelEnabled (false);
    waveBox.setTooltip (waveTooltip);
    waveBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF1E1E1E));
    waveBox.setColour (juce::ComboBox::outlineColourId, accentColour.withAlpha ((juce::uint8) 0x8C));
    waveBox.setColour (juce::ComboBox::buttonColourId, accentColour.withAlpha ((juce::uint8) 0x59));
    waveBox.setColour (juce::ComboBox::arrowColourId, juce::Colours::transparentBlack);
    waveBox.setColour (juce::ComboBox::textColourId, brevont::ui::Theme::interfaceText.withAlpha ((juce::uint8) 0xF0));
    waveBox.setColour (juce::PopupMenu::highlightedBackgroundColourId, accentColour.withAlpha ((juce::uint8) 0xB8));
    waveBox.onChange = [this]
    {
        const auto id = waveBox.getSelectedId();
        if (id == 0)
            return;
        // Reverses the numbering of the menu: id 103 is above 100 and gives free running with
        // waveform 3, while id 3 gives waveform 3 in sync.
        state.freeRunning = id > freeIdOffset;
        state.waveform = state.freeRunning ? id - freeIdOffset : id;
        repaint();
        if (onChange && ! settingState)
            onChange();
    };
    addAndMakeVisible (waveBox);
}

void LfoEditor::configureValueBoxes()
{
    rateBox.setValueTextEditor ([] (float p) { return M::formatFrequency (M::rateFromPosition (p)); },
                                &M::parseFrequencyNormalised);
    rateBox.onValueChange = [this] (float p)
    {
        state.rate = M::rateFromPosition (p);
        edited();
    };
    // One setup serves both time boxes; the member pointer says which field of state to read and
    // write. The inner lambdas copy it, as they outlive this function.
    const auto timeBox = [this] (EnvelopeParameterControl& box, float State::*field)
    {
        // A number typed without a unit follows the size of the present time: "5" means 5 s while
        // the field holds 2.5 s, but 5 ms while it holds 0.25 s. The field is read at the moment
        // of parsing, so the unit changes with the value.
        box.setValueTextEditor ([] (float p) { return M::formatTime (M::timeFromPosition (p)); },
                                [this, field] (const juce::String& text)
                                { return M::parseLfoTimeNormalised (text, state.*field >= 1.0f); });
        box.onValueChange = [this, field] (float p)
        {
            state.*field = M::timeFromPosition (p);
            edited();
        };
    };
    timeBox (delayBox, &State::delay);
    timeBox (attackBox, &State::attack);
    for (auto* box : { &rateBox, &delayBox, &attackBox })
    {
        box->setAccentColour (accentColour);
        addAndMakeVisible (*box);
    }
}

void LfoEditor::edited()
{
    // Runs before onChange, so a listener that looks at the controls finds them matching the new
    // state.
    syncControls();
    repaint();
    if (onChange && ! settingState)
        onChange();
}

void LfoEditor::selectWaveBoxId()
{
    // Waveform 3 in free mode selects id 103. Without dontSendNotification the box would run its
    // onChange handler for a change that came from state.
    waveBox.setSelectedId (state.waveform + (state.freeRunning ? freeIdOffset : 0), juce::dontSendNotification);
}

void LfoEditor::syncControls()
{
    // Positions are derived from the stored quantities, never the other way round here, so state
    // stays the one source for what the boxes show.
    rateBox.setValue (M::positionFromRate (state.rate));
    rateBox.setValueText (M::formatFrequency (state.rate));
    delayBox.setValue (M::positionFromTime (state.delay));
    delayBox.setValueText (M::formatTime (state.delay));
    attackBox.setValue (M::positionFromTime (state.attack));
    attackBox.setValueText (M::formatTime (state.attack));
    selectWaveBoxId();
}

void LfoEditor::setState (const State& newState)
{
    // Stays true until the function returns, so a control callback set off by the lines below
    // updates state without reaching onChange.
    const juce::ScopedValueSetter<bool> scope (settingState, true);
    const State defaults;
    // The waveform number is taken as it is, without a limit; lfoWaveValue returns 0 for a number
    // it does not know, which draws a flat line.
    state.waveform = newState.waveform;
    state.bipolar = newState.bipolar;
    state.freeRunning = newState.freeRunning;
    glidePosition = state.bipolar ? 0.0f : 1.0f;
    // Start and target are equal, so the stored animation describes a line at rest where the new
    // mode puts it. A loaded state therefore snaps into place; only a click glides.
    animation = { glidePosition, glidePosition, 0.0, 0.0 };
    flash = 0.0f;
    stopTimer();
    state.rate = limitOr (newState.rate, M::minRateHz, M::maxRateHz, defaults.rate);
    state.delay = limitOr (newState.delay, 0.0f, M::maxTimeSeconds, defaults.delay);
    state.attack = limitOr (newState.attack, 0.0f, M::maxTimeSeconds, defaults.attack);
    selectWaveBoxId();
    syncControls();
    repaint();
}

void LfoEditor::setAccentColour (juce::Colour colour)
{
    accentColour = colour;
    waveLookAndFeel.setAccentColour (colour);
    for (auto* box : { &rateBox, &delayBox, &attackBox })
        box->setAccentColour (colour);
    // These three colours and their alphas repeat the ones in configureWaveShapeBox and must be
    // changed together with them. The box's background and arrow do not depend on the accent.
    waveBox.setColour (juce::ComboBox::outlineColourId, colour.withAlpha ((juce::uint8) 0x8C));
    waveBox.setColour (juce::ComboBox::buttonColourId, colour.withAlpha ((juce::uint8) 0x59));
    waveBox.setColour (juce::PopupMenu::highlightedBackgroundColourId, colour.withAlpha ((juce::uint8) 0xB8));
    repaint();
}

void LfoEditor::setTextColour (juce::Colour colour)
{
    textColour = colour;
    waveBox.setColour (juce::ComboBox::textColourId, colour.withAlpha ((juce::uint8) 0xF0));
    for (auto* box : { &rateBox, &delayBox, &attackBox })
        box->setTextColours (colour.withAlpha ((juce::uint8) 0xE0), colour.withAlpha ((juce::uint8) 0xF0));
    repaint();
}

void LfoEditor::setUiScale (float scale)
{
    if (std::isnan (scale))
        return;
    const auto s = std::clamp (scale, 0.5f, 2.0f);
    if (approxEqual (s, uiScale))
        return;
    uiScale = s;
    waveLookAndFeel.controlScale = std::max (0.5f, s);
    for (auto* box : { &rateBox, &delayBox, &attackBox })
        box->setUiScale (s);
    // The component's own size has not changed, so JUCE would not call this by itself and the rows
    // would keep the old scale.
    resized();
    repaint();
}

void LfoEditor::setClock (Clock newClock)
{
    // mouseDown and timerCallback call the clock without testing it, so it must not be empty.
    // Start times already stored came from the previous clock, so a swap during an animation needs
    // the same time base.
    clock = std::move (newClock);
}

juce::Rectangle<float> LfoEditor::contentArea() const
{
    const auto pad = 4.0f * uiScale;
    return insetNonNegative (getLocalBounds().toFloat(), pad, pad);
}

juce::Rectangle<float> LfoEditor::getDisplayArea() const
{
    const auto s = uiScale, pad = 4.0f * s;
    auto d = contentArea();
    // Takes off the two control rows and their gaps. At scale 1 a 200 pixel high editor has 192
    // inside the padding and keeps 192 - 26 - 4 - 26 - 4 = 132 for the display. Each cut is
    // limited to the height left, so a low editor ends at 0.
    d.removeFromTop (std::min (26.0f * s, d.getHeight()));
    d.removeFromTop (std::min (pad, d.getHeight()));
    d.removeFromBottom (std::min (26.0f * s, d.getHeight()));
    d.removeFromBottom (std::min (pad, d.getHeight()));
    return d;
}

juce::Rectangle<float> LfoEditor::getInnerArea() const
{
    return insetNonNegative (getDisplayArea(), 5.0f * uiScale, 6.0f * uiScale);
}

void LfoEditor::resized()
{
    const auto s = uiScale;
    const auto area = contentArea();
    const auto h = std::min (area.getHeight(), 26.0f * s);
    const int gap = std::max (1, roundHalfAway (4.0f * s));
    const auto place = [gap] (juce::Rectangle<int> row, juce::Component& left, juce::Component& right)
    {
        const int w = row.getWidth();
        // Splits the row into two halves around the gap: 201 wide with gap 4 gives 98 on the left,
        // then 4, then 99, so an odd pixel goes right. In a row of 3 the left box still gets 1
        // pixel, the gap takes the other 2 and the right box gets 0.
        const int leftWidth = std::min (w, std::max (1, (w - gap) / 2));
        left.setBounds (row.getX(), row.getY(), leftWidth, row.getHeight());
        const int x = row.getX() + leftWidth + std::min (w - leftWidth, gap);
        right.setBounds (x, row.getY(), std::max (0, row.getRight() - x), row.getHeight());
    };
    place (area.withHeight (h).toNearestInt(), waveBox, rateBox);
    place (area.withTrimmedTop (area.getHeight() - h).toNearestInt(), delayBox, attackBox);
}

float LfoEditor::cyclesShown (float rateHz) noexcept
{
    // The scale is logarithmic like the rate box: 1 Hz sits at position 0.606 and draws about 4
    // cycles. The count is a picture of the rate, not a fixed time span.
    return 1.0f + 5.0f * M::positionFromRate (rateHz);
}

juce::Path LfoEditor::wavePath (const State& s, juce::Rectangle<float> inner)
{
    const auto mid = inner.getCentreY();
    // The delay takes at most 42% of the width. A delay of 0.1 s is at position 0.5, so in a 200
    // pixel wide area the wave starts 42 pixels in.
    const auto delayWidth = M::positionFromTime (s.delay) * inner.getWidth() * 0.42f;
    const auto x0 = std::clamp (inner.getX() + delayWidth, inner.getX(), inner.getRight());
    const auto w = std::max (1.0f, inner.getRight() - x0);
    // The fade-in is a share of the width left after the delay, at most 72%, so even the longest
    // one leaves room for the wave at full height.
    const auto attackWidth = M::positionFromTime (s.attack) * w * 0.72f;
    // About three points for every two pixels, 300 for a width of 200; the floor of 64 keeps a
    // narrow drawing from becoming coarse.
    const int n = std::max (64, roundHalfAway (w * 1.5f));
    const auto cycles = cyclesShown (s.rate);
    const auto amplitude = inner.getHeight() * 0.43f;
    const bool stepped = lfoWaveIsStepped (s.waveform);

    const auto point = [&] (int i)
    {
        const auto t = (float) i / (float) n;
        const auto x = x0 + t * w;
        // Height factor of the fade-in, rising in a straight line from 0 to 1. A ramp of one pixel
        // or less is skipped, which also avoids a division by zero when the attack is 0.
        const auto e = attackWidth > 1.0f ? std::clamp ((x - x0) / attackWidth, 0.0f, 1.0f) : 1.0f;
        // Subtracted because y grows downwards, so positive wave values appear above the middle.
        return juce::Point<float> (x, mid - lfoWaveValue (s.waveform, (double) (cycles * t)) * amplitude * e);
    };

    juce::Path path;
    int first = 0;
    // With a delay or fade-in the line begins on the middle at the left edge. Otherwise it begins
    // at the wave's own first value, such as the top for a saw, and the loop skips point 0 because
    // it is already in the path.
    if (delayWidth > 0.5f || attackWidth > 1.0f)
    {
        path.startNewSubPath (inner.getX(), mid);
        if (delayWidth > 0.5f)
            path.lineTo (x0, mid);
    }
    else
    {
        path.startNewSubPath (point (0));
        first = 1;
    }
    auto previous = path.getCurrentPosition();
    for (int i = first; i <= n; ++i)
    {
        const auto p = point (i);
        // Adds a corner at the new x and the old height, so a jump becomes a vertical edge instead
        // of a slope between two points. Differences up to one pixel, such as a level growing
        // slowly during the fade-in, are joined directly.
        if (stepped && std::abs (p.y - previous.y) > 1.0f)
            path.lineTo (p.x, previous.y);
        path.lineTo (p);
        previous = p;
    }
    return path;
}

void LfoEditor::paint (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto d = getDisplayArea();
    if (d.getWidth() <= 1.0f || d.getHeight() <= 1.0f)
        return;
    const auto inner = getInnerArea();

    if (flash > 0.0f)
    {
        g.setColour (accentColour.withAlpha (flash * 0.1f));
        g.fillRoundedRectangle (d, 5.0f * s);
    }

    paintModuleGrid (g, d);

    const auto mid = inner.getCentreY();
    // Only this dashed line shows the polarity; wavePath does not read bipolar, so the wave keeps
    // its place. At position 1 the line stops 3 scaled pixels above the bottom of the inner area.
    const auto zeroY = mid + (inner.getBottom() - 3.0f * s - mid) * std::clamp (glidePosition, 0.0f, 1.0f);
    const float dashes[] = { 6.0f * s, 3.0f * s };
    g.setColour (accentColour.withAlpha ((juce::uint8) 0x94));
    g.drawDashedLine ({ inner.getX(), zeroY, inner.getRight(), zeroY }, dashes, 2, 1.35f * s);

    const auto path = wavePath (state, inner);
    {
        // The clip cuts thick strokes off at the inner area and is undone at the end of the block,
        // since the flash outline below lies outside it.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (inner.toNearestInt());
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x75));
        // Wider than the coloured stroke drawn over it, which leaves a dark rim of 0.9 scaled
        // pixels on each side to set the wave off from the grid.
        g.strokePath (path, juce::PathStrokeType (4.2f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (accentColour);
        g.strokePath (path, juce::PathStrokeType (2.4f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    if (flash > 0.0f)
    {
        g.setColour (accentColour.withAlpha (flash * 0.34f));
        g.drawRoundedRectangle (insetNonNegative (d, 0.75f * s, 0.75f * s), 5.0f * s, 1.25f * s);
    }
}

void LfoEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || e.mods.isPopupMenu() || ! getDisplayArea().contains (e.position))
        return;
    const auto now = clock();
    // Must precede the flip of bipolar, as the target is chosen from the old mode. Starting at
    // glidePosition lets a second click during a glide turn the line round from where it is,
    // without a jump.
    animation = { glidePosition, state.bipolar ? 1.0f : 0.0f, now, now };
    state.bipolar = ! state.bipolar;
    flash = 0.0f;
    startTimer (timerIntervalMs);
    repaint();
    if (onChange && ! settingState)
        onChange();
}

void LfoEditor::timerCallback()
{
    const auto frame = animation.at (clock());
    glidePosition = frame.position;
    flash = frame.flash;
    // The values of the last frame are already stored here, so the line rests exactly on its
    // target and the flash is 0 when the timer stops.
    if (frame.finished)
        stopTimer();
    repaint (getDisplayArea().getSmallestIntegerContainer());
}

void LfoEditor::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (getDisplayArea().contains (e.position) ? juce::MouseCursor::PointingHandCursor
                                                           : juce::MouseCursor::NormalCursor);
}

void LfoEditor::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}
} // namespace velmora::ui
