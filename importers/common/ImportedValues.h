#pragma once

#include "library/LeadingInteger.h"
#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

namespace velmora::importers
{
/** The leading integer of a foreign file's text (library::readLeadingInteger). */
using library::readLeadingInteger;

/** The leading decimal number of a text (sign, digits, point, exponent), 0 when it starts with none.
    An exponent too long to read safely gives 0. May be infinite or NaN for "inf" and "nan". */
double readLeadingDecimal (const juce::String& text);

/** Rounded to the nearest integer, halves away from zero, saturating at the 32-bit range (NaN
    gives 0). */
int roundToInt32 (double value);

/** True when the two differ by at most the smallest normal double, or by at most the double epsilon
    times the larger magnitude. */
bool approximatelyEqual (double a, double b);

/** Sets the opcode to the value in fixed notation with three decimals ("50.000", "-6.021") unless it
    is approximately equal to the default; a value that is not finite is always written. */
void setOpcodeIfDifferent (sfz::SfzBlock& block, const juce::String& name, double value, double defaultValue);

/** Sets the opcode to the integer in plain decimal unless it equals the default. */
void setIntegerOpcodeIfDifferent (sfz::SfzBlock& block, const juce::String& name, juce::int64 value,
                                  juce::int64 defaultValue);
} // namespace velmora::importers
