#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::ui
{
/** The one reader of typed numbers for every text entry of the editor: the number at the start of the
    text, after leading blanks: an optional sign, digits with an optional decimal point (at least one
    digit), an optional exponent. Nothing when the text does not start with a number or the number is
    not finite ("inf", "nan" and overflowing exponents are not numbers here). When end is given it
    receives the index just past the number (0 when there is none). Pure; any thread. */
std::optional<double> readLeadingNumber (const juce::String& text, int* end = nullptr);
} // namespace velmora::ui
