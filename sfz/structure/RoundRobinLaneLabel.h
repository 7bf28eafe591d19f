#pragma once

#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

namespace velmora
{
/** The short captions the group list shows for round-robin lanes ("RR3", "RR 0-0.25"). Static functions
    only; any thread but the audio thread (they build strings). */
struct RoundRobinLaneLabel
{
    /** A random lane shows its share of the random range, "RR " + low + "-" + high (both through
        formatNormalised); any other kind shows "RR" + its position, a position below 1 counting as 1. */
    static juce::String make (RoundRobinKind kind, int position, double low, double high);

    /** The value clamped to 0..1 with three decimals, trailing zeros and point dropped: 0.25 gives "0.25",
        1 gives "1", 1/3 gives "0.333", 2/3 gives "0.667". NaN reads as 0. */
    static juce::String formatNormalised (double value);

    /** A group or lane label as round-robin names are compared: trimmed, lower-cased, every space,
        underscore and hyphen removed, so "Round_Robin 2", "RR-2" and "rr2" read alike. */
    static juce::String normaliseWord (const juce::String& label);
};
} // namespace velmora
