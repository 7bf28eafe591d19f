/*
 * Converts between the values of a set of controls and the texts shown for them, in both
 * directions. The knob readers share one leading-number parser and fall back to the caller's
 * current value when it finds nothing, whereas the reference reader returns an empty optional.
 * Reference times go through canonicalReferenceMs on the way to text and on the way back, so both
 * directions work with the same rounded times.
 */
#include "ui/soundeditor/PortamentoValueText.h"

#include "ui/kit/LeadingNumber.h"
#include "ui/kit/UiMath.h"
#include "ui/models/PortamentoControlState.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui::portamentoText
{
namespace
{
// Natural logarithm of the ratio between the scale's ends: normalised 0 is 0.1 ms and 1 is 5000
// ms.
const double logReferenceRange = std::log (50000.0);

bool isWord (const juce::String& text, const char* word)
{
    return text.trim().equalsIgnoreCase (word);
}

juce::String oneDecimal (double value)
{
    return juce::String (value, 1);
}
} // namespace

juce::String timeText (double position)
{
    if (position < 0.5)
        return "Off";
    if (position < 1.5)
        return "Mono";
    return juce::String (roundHalfAway (position) - 1) + " ms";
}

double timeFromText (const juce::String& text, double current)
{
    if (isWord (text, "off"))
        return 0.0;
    if (isWord (text, "mono"))
        return 1.0;
    const auto x = readLeadingNumber (text);
    if (! x)
        return current;
    // Undoes the offset in timeText: "100 ms" gives position 101, which shows as "100 ms" again.
    return *x < 1.0 ? 1.0 : (double) roundHalfAway (*x) + 1.0;
}

juce::String curveText (double value)
{
    // A value such as 0.04 would otherwise print as a zero with a decimal.
    return std::abs (value) < 0.05 ? juce::String ("Linear") : oneDecimal (value);
}

double curveFromText (const juce::String& text, double current)
{
    if (isWord (text, "linear"))
        return 0.0;
    return readLeadingNumber (text).value_or (current);
}

juce::String velocityTimeText (double value)
{
    return (value > 0.0 ? "+" : "") + oneDecimal (value) + "%";
}

double velocityTimeFromText (const juce::String& text, double current)
{
    return readLeadingNumber (text).value_or (current);
}

juce::String limitText (double position)
{
    const auto n = (int) position;
    return n == 24 ? juce::String ("All") : juce::String (n) + " st";
}

double limitFromText (const juce::String& text, double current)
{
    if (isWord (text, "all"))
        return 24.0;
    return readLeadingNumber (text).value_or (current);
}

float referenceMsFromNormalised (float normalised)
{
    // std::clamp passes NaN through, so it is caught first; infinities also become 0, not the
    // nearer end.
    const auto n = std::isfinite (normalised) ? std::clamp (normalised, 0.0f, 1.0f) : 0.0f;
    return canonicalReferenceMs ((float) (0.1 * std::exp ((double) n * logReferenceRange)));
}

float normalisedFromReferenceMs (float ms)
{
    const auto v = (double) canonicalReferenceMs (ms);
    return (float) std::clamp (std::log (v / 0.1) / logReferenceRange, 0.0, 1.0);
}

juce::String referenceText (float ms)
{
    const auto v = canonicalReferenceMs (ms);
    return (v < 10.0f ? oneDecimal ((double) v) : juce::String (roundHalfAway ((double) v))) + " ms";
}

juce::String referenceTextForNormalised (float normalised)
{
    return referenceText (referenceMsFromNormalised (normalised));
}

std::optional<float> referenceFromText (const juce::String& text)
{
    const auto x = readLeadingNumber (text);
    if (! x)
        return std::nullopt;
    // Bounds the double before it narrows to float; 1.0e6 still ends at normalised 1.
    return normalisedFromReferenceMs ((float) std::clamp (*x, 0.0, 1.0e6));
}
} // namespace velmora::ui::portamentoText
