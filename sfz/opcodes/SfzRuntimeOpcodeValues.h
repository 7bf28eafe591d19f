#pragma once

#include "sfz/settings/FilterSettings.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz::runtime_opcodes
{
/*  How the values of the group runtime opcodes read, where the compiler (for each region) and the group
    block reader (for a group's settings) must agree. Words are trimmed and compared ignoring case.
    Pure functions; any thread but the audio thread (they build strings). */

/** GroupRuntimeSettings::trigger of a "trigger" word: "release" 1, "first" 2, "legato" 3, "one_shot" or
    "oneshot" 4, any other word 0 (attack). */
int parseTriggerWord (const juce::String& value);

/** True for "one_shot" and "oneshot": the "loop_mode" that makes a region play to its end. */
bool isOneShotWord (const juce::String& value);

/** FilterSettings::type of a "fil_type" word (filterTypeNames); 0 (off) for any other word. */
int parseFilterTypeWord (const juce::String& value);

/** A cutoff opcode's number in Hz. Some editors write the cutoff as a 0..1 position on the range
    20..20000 Hz rather than in Hz, so 0..1 reads as that position; other finite values are clamped to
    the range, and a value that is not finite gives 20000. */
double cutoffHzFromOpcodeValue (double value);

/** A filter whose cutoff is shaped in any way (cutoff below 19999 Hz, resonance above 0 or an envelope
    depth beyond 0.0001 cents) but that names no type gets the usual low-pass: type 0 becomes 1. */
void switchOnConfiguredFilter (FilterSettings& filter) noexcept;
} // namespace velmora::sfz::runtime_opcodes
