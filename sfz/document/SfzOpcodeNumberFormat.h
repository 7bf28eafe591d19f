#pragma once

#include "sfz/document/SfzOpcodeText.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
/*  The number shapes of the computed opcode values. Every family prints fixed-point text with a fixed
    number of decimals and then drops trailing zeros and a trailing point, but the families round
    differently, and saved files carry the exact texts, so each family keeps its own function:

    - runtime opcodes (levels, tuning, filters, portamento, sends): the binary value correctly rounded, as
      a C++ stream prints it in the classic locale, so an exact binary half goes to the even digit
      (0.0625 at 3 decimals gives "0.062");
    - modulation opcodes (LFO parameters and matrix routes): the magnitude rounded half away from zero,
      then the sign put in front (0.0625 at 3 decimals gives "0.063");
    - modulation depth percentages (portamento-time routes): a depth clamped to -1..1 as a percentage in
      the modulation shape, without turning "-0" into "0".

    Pure functions; they build strings, so not for the audio thread. */

/** Runtime opcode family. decimals is 1..6 at every call site; "" and "-0" become "0". */
SfzOpcodeText formatRuntimeOpcodeNumber (double value, int decimals);

/** Modulation opcode family. decimals is 3 or 6 at every call site; "" and "-0" become "0". */
juce::String formatModulationOpcodeNumber (double value, int decimals);

/** Modulation depth family: depth clamped to -1..1, times 100, modulation shape with 3 decimals, "-0"
    kept. Callers pass only depths whose magnitude is above 0.0001, so "-0" does not reach a file. */
juce::String formatModulationDepthPercent (double depth);
} // namespace velmora::sfz
