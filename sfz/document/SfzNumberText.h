#pragma once

#include "sfz/document/SfzOpcodeText.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
/** Number texts for the opcode writers. All are locale-independent and have no length limit (a huge
    value gets all its digits). Non-finite values give "nan", "inf" or "-inf". Any thread but the audio
    thread (they build strings). */

/** Fixed notation with exactly the given number of decimals (0..20), rounded as printf and iostream
    round: to the nearest text of the exact binary value, an exact tie to the even last digit
    (0.0625 at 3 decimals gives "0.062"). */
juce::String formatFixed (double value, int decimals);

/** As formatFixed, but an exact tie rounds away from zero (0.0625 gives "0.063", -0.0625 "-0.063"). A
    negative value keeps its sign even when it rounds to zero ("-0.000"), as printf does. */
juce::String formatFixedHalfAwayFromZero (double value, int decimals);

/** formatFixed, then trailing "0" characters and a trailing "." removed; an empty result or "-0" is
    written as "0" (2400 gives "2400", 0.1234567 at 6 decimals "0.123457", -0.0000001 "0"). The texts are
    kept (SfzOpcodeText::kept), as thousands of opcodes share the same few numbers. */
SfzOpcodeText formatFixedTrimmed (double value, int decimals);

/** A fixed-notation text with trailing "0" characters and a trailing "." removed when it has a point; an
    empty result gives "0", and so does "-0" when replaceNegativeZero is set ("-0" is kept otherwise). */
juce::String trimFixedText (juce::String text, bool replaceNegativeZero);

/** The decimal text of the integer, as juce::String (value) writes it. The texts of 0 to 1023 are made
    once and last (SfzOpcodeText::lasting), so asking for one allocates and counts nothing. */
SfzOpcodeText integerText (int value);
} // namespace velmora::sfz
