#include "ui/widgets/SFZKnob.h"

#include "ui/kit/LeadingNumber.h"
#include "ui/kit/NumericKnobGestureState.h"
#include "ui/kit/Theme.h"
#include "ui/kit/UiMath.h"
#include "ui/widgets/ValueEditDialog.h"

#include <cmath>

namespace velmora::ui
{
namespace
{
constexpr float trackStart = -0.75f * juce::MathConstants<float>::pi;
constexpr float trackEnd = 0.75f * juce::MathConstants<float>::pi;

/** The default formatter as a type of its own, so the knob can tell whether a panel replaced it. */
struct PercentFormatter
{
    juce::String operator() (double value) const { return SFZKnob::formatPercent (value); }
};

juce::uint8 scaledAlpha (juce::Colour c, float factor)
{
    return (juce::uint8) juce::jmin (255, roundHalfAway (c.getAlpha() * factor));
}

/** The letters of the typed shortcuts (centre, left, right), blanks and "%": what may follow the number
    for the shortcuts to apply, so words that merely contain the letters ("dry") do not trigger them. */
bool isShortcutTail (const juce::String& tail)
{
    return tail.containsOnly ("clr% \t");
}
} // namespace

SFZKnob::InternalSlider::InternalSlider (SFZKnob& owner) : knob (owner) {}

SFZKnob::InternalSlider::~InternalSlider() = default;

void SFZKnob::InternalSlider::mouseDown (const juce::MouseEvent& e)
{
    // The toolkit delivers mouse events to disabled components too: a disabled knob takes no edit.
    if (! isEnabled())
        return;
    if (e.mods.isPopupMenu())
    {
        knob.showValueEditor();
        return;
    }

    knob.dragging = true;
    knob.dragRelative = e.mods.isShiftDown();
    knob.mixedAtDragStart = knob.mixedValue;
    knob.dragStartValue = knob.getValue();
    knob.dragDelta = 0.0;
    auto& gesture = numericKnobGestureState();
    gesture.active = true;
    gesture.relative = knob.dragRelative;
    knob.repaint();

    if (! e.mods.isShiftDown() && knob.mixedValue)
    {
        knob.mixedValue = false;
        knob.repaint();
    }

    juce::Slider::mouseDown (e);
}

void SFZKnob::InternalSlider::mouseDrag (const juce::MouseEvent& e)
{
    const auto hadOverride = knob.displayOverride.has_value();
    const auto before = getValue();
    if (hadOverride)
    {
        knob.displayOverride.reset();
        knob.repaint();
    }

    juce::Slider::mouseDrag (e);

    if (hadOverride && approxEqual (getValue(), before) && knob.onValueChange)
        knob.onValueChange();
}

void SFZKnob::InternalSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    numericKnobGestureState() = {};
    knob.dragging = false;
    knob.dragRelative = false;
    knob.mixedAtDragStart = false;
    knob.dragDelta = 0.0;
    knob.repaint();
}

void SFZKnob::InternalSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    knob.setValueInternal (0.0, juce::sendNotificationSync);
}

SFZKnob::SFZKnob() : slider (*this), textColour (brevont::ui::Theme::interfaceText)
{
    textFromValue = PercentFormatter{};
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setMouseDragSensitivity (1000);
    slider.setDoubleClickReturnValue (true, 0.0);
    slider.setRange (0.0, 1.0, 0.01);
    slider.setValue (0.0, juce::dontSendNotification);
    slider.textFromValueFunction = textFromValue;
    slider.onValueChange = [this] { sliderValueChanged(); };
    addAndMakeVisible (slider);
}

SFZKnob::~SFZKnob()
{
    // The record must not stay active after the knob that set it is gone.
    if (dragging)
        numericKnobGestureState() = {};
}

double SFZKnob::getValue() const
{
    return displayOverride.value_or (slider.getValue());
}

void SFZKnob::setValueInternal (double value, juce::NotificationType notification)
{
    // Comparisons with NaN are all false, so a NaN would pass every clamp below.
    if (! std::isfinite (value))
        return;

    const auto previous = getValue();
    const auto sliderMin = slider.getMinimum();
    const auto sliderMax = slider.getMaximum();
    const auto lo = extendedRangeEnabled ? extendedMinimum : sliderMin;
    const auto hi = extendedRangeEnabled ? extendedMaximum : sliderMax;
    const auto v = value < lo ? lo : juce::jmin (value, hi);
    const auto target = v < sliderMin ? sliderMin : juce::jmin (v, sliderMax);
    const auto sliderUnchanged = approxEqual (target, slider.getValue());

    if (v < sliderMin || v > sliderMax)
        displayOverride = v;
    else
        displayOverride.reset();

    slider.setValue (target, notification);

    if (sliderUnchanged && notification != juce::dontSendNotification && ! approxEqual (v, previous) && onValueChange)
        onValueChange();
    repaint();
}

void SFZKnob::sliderValueChanged()
{
    if (dragging)
    {
        dragDelta = getValue() - dragStartValue;
        repaint();
    }
    if (onValueChange)
        onValueChange();
    repaint();
}

void SFZKnob::setLabel (const juce::String& text)
{
    label = text;
    repaint();
}

void SFZKnob::setAccentColour (juce::Colour c)
{
    accentColour = c;
    repaint();
}

void SFZKnob::setTextColour (juce::Colour c)
{
    textColour = c;
    repaint();
}

void SFZKnob::setBipolar (bool shouldBeBipolar)
{
    bipolar = shouldBeBipolar;
    repaint();
}

void SFZKnob::setMixedValue (bool mixed)
{
    if (mixed == mixedValue)
        return;
    mixedValue = mixed;
    repaint();
}

void SFZKnob::setInactive (bool isInactive, bool showOff)
{
    if (isInactive == inactive && showOff == showOffWhenInactive)
        return;
    inactive = isInactive;
    showOffWhenInactive = showOff;
    repaint();
}

void SFZKnob::setExtendedRange (double minimum, double maximum)
{
    extendedRangeEnabled = true;
    extendedMinimum = minimum;
    extendedMaximum = maximum;
}

void SFZKnob::setUiScale (float scale)
{
    if (std::isnan (scale))
        return;
    const auto limited = juce::jlimit (0.5f, 2.0f, scale);
    if (approxEqual (limited, uiScale))
        return;
    uiScale = limited;
    repaint();
}

juce::String SFZKnob::formatPercent (double value)
{
    return juce::String (roundHalfAway (value * 100.0)) + "%";
}

juce::String SFZKnob::relativeDeltaText (double delta, const std::function<juce::String (double)>& format)
{
    if (approxEqual (delta, 0.0))
        return "MUL";

    auto m = (format ? format (std::abs (delta)) : formatPercent (std::abs (delta))).trim();
    while (m.startsWithChar ('+') || m.startsWithChar ('-'))
        m = m.substring (1).trimStart();
    if (m.endsWithIgnoreCase (" L") || m.endsWithIgnoreCase (" R"))
        m = m.dropLastCharacters (2).trimEnd();
    return juce::String ("MUL ") + (delta > 0.0 ? "+" : "-") + m;
}

juce::String SFZKnob::getValueText()
{
    if (dragRelative && (mixedValue || mixedAtDragStart))
    {
        if (mixedAtDragStart)
            return relativeDeltaText (dragDelta, [this] (double v) { return slider.getTextFromValue (v); });
        return "MUL";
    }
    if (mixedValue)
        return "MUL";
    if (inactive && showOffWhenInactive)
        return "Off";
    return slider.getTextFromValue (getValue());
}

juce::Rectangle<int> SFZKnob::getValueTextArea (float rowHeight) const
{
    const auto s = uiScale;
    const auto w = (float) getWidth();
    const auto a = (float) getHeight() - rowHeight;
    const auto d = juce::jmin (juce::jmax (a - 6.0f * s, 24.0f * s), w);
    const auto x0 = (w - d) / 2.0f;
    const auto y0 = (a - d) / 2.0f;
    return { roundHalfAway (x0), roundHalfAway (y0 + d - 0.55f * rowHeight - 10.0f * s), roundHalfAway (d),
             roundHalfAway (rowHeight) };
}

void SFZKnob::paintOverChildren (juce::Graphics& g)
{
    const auto s = uiScale;
    const auto rowHeight = valueTextVisible ? 18.0f * s : 0.0f;
    const auto w = (float) getWidth();
    const auto a = (float) getHeight() - rowHeight;
    const auto d = juce::jmin (juce::jmax (a - 6.0f * s, 24.0f * s), w);
    const auto x0 = (w - d) / 2.0f;
    const auto y0 = (a - d) / 2.0f;
    const auto centre = juce::Point<float> (x0 + d / 2.0f, y0 + d / 2.0f);
    const auto r = d / 2.0f;

    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();
    const auto angleOf = [&] (double v)
    {
        const auto p = maximum > minimum ? juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (v)) : 0.0;
        return (float) p * 1.5f * juce::MathConstants<float>::pi + trackStart;
    };

    auto accent = accentColour;
    auto text = textColour;
    if (inactive)
    {
        accent = accent.withAlpha (scaledAlpha (accent, 0.38f));
        text = text.withAlpha (scaledAlpha (text, 0.42f));
    }

    const auto strokeArc = [&] (float from, float to, float thickness, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    strokeArc (trackStart, trackEnd, 2.0f * s, accent.withAlpha (scaledAlpha (accent, 0.45f)));

    const auto theta = angleOf (slider.getValue());
    if (mixedValue)
    {
        // A bypassed knob claims no value: its "MUL" says the regions differ, the ring stays the track.
        if (! inactive)
            strokeArc (trackStart, trackEnd, 6.0f * s, accent);
    }
    else if (bipolar && minimum < 0.0 && 0.0 < maximum)
    {
        const auto theta0 = angleOf (0.0);
        if (std::abs (theta - theta0) > 0.001f)
            strokeArc (juce::jmin (theta, theta0), juce::jmax (theta, theta0), 6.0f * s, accent);
    }
    else
        strokeArc (trackStart, theta, 6.0f * s, accent);

    if (labelVisible && label.isNotEmpty())
    {
        g.setColour (text);
        g.setFont (juce::Font (14.0f * s, juce::Font::bold));
        g.drawText (label, roundHalfAway (x0), roundHalfAway (y0 + (d - 16.0f * s) / 2.0f), roundHalfAway (d),
                    roundHalfAway (16.0f * s), juce::Justification::centred, true);
    }

    if (valueTextVisible)
    {
        g.setColour (text);
        g.setFont (juce::Font (13.0f * s, juce::Font::plain));
        g.drawText (getValueText(), getValueTextArea (rowHeight), juce::Justification::centred, false);
    }
}

void SFZKnob::resized()
{
    slider.setBounds (getLocalBounds());
}

bool SFZKnob::usesDefaultFormatter() const
{
    return slider.textFromValueFunction.target<PercentFormatter>() != nullptr;
}

std::optional<double> SFZKnob::valueFromTypedText (const juce::String& typed)
{
    if (valueFromText)
        return valueFromText (typed, getValue());

    const auto t = typed.trim().toLowerCase();
    const auto minimum = slider.getMinimum();
    const auto maximum = slider.getMaximum();
    if (t == "c" && minimum < 0.0 && 0.0 < maximum)
        return 0.0;

    int end = 0;
    const auto n = readLeadingNumber (t, &end);
    if (! n)
        return std::nullopt; // no number typed: nothing to set
    const auto tail = t.substring (end);

    if (tail.isNotEmpty() && isShortcutTail (tail))
    {
        if (tail.containsChar ('l') && minimum < 0.0)
            return -std::abs (*n);
        if (tail.containsChar ('r') && maximum > 0.0)
            return std::abs (*n);
    }

    // A panel's own text-to-value conversion on the slider reads its own format.
    if (slider.valueFromTextFunction)
        return slider.getValueFromText (typed);

    // What the default formatter writes ("25%") reads back as the same value.
    if (usesDefaultFormatter() && tail.removeCharacters (" \t") == "%")
        return *n / 100.0;
    return *n;
}

void SFZKnob::applyTypedText (const juce::String& text, const juce::String& initialText)
{
    if (text.trim().isEmpty() || text.trim() == initialText.trim())
        return;
    if (const auto v = valueFromTypedText (text))
        setValueInternal (*v, juce::sendNotificationSync);
}

void SFZKnob::showValueEditor()
{
    const auto title = label.isNotEmpty() ? label : juce::String ("Value");
    const auto initialText = slider.getTextFromValue (getValue());
    const auto rowHeight = valueTextVisible ? 18.0f * uiScale : juce::jmax (0.25f * (float) getHeight(), 18.0f);

    juce::Component::SafePointer<SFZKnob> safe (this);
    ValueEditDialog::showFor (
        *this, title, initialText,
        [safe, initialText] (const juce::String& text)
        {
            if (safe != nullptr)
                safe->applyTypedText (text, initialText);
        },
        [safe]
        {
            if (safe != nullptr)
                safe->repaint();
        },
        getValueTextArea (rowHeight));
}
} // namespace velmora::ui
