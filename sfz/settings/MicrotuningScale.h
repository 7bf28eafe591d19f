#pragma once

#include "sfz/settings/SharedCentsTable.h"

#include <vector>

namespace velmora
{
/** An instrument's microtuning: twelve pitch-class offsets, or a per-note table, in cents, plus the
    degrees of an imported scale file. A plain value (copying copies the degree list; the cents tables
    are shared between copies until one is written). Built off the audio thread; the voices call
    hasActiveCents on their own copy. */
struct MicrotuningScale
{
    static constexpr int numPitchClasses = 12;
    static constexpr int numNotes = 128;

    SharedCentsTable<numPitchClasses> cents; // pitch class offsets, starting at the class of key
    SharedCentsTable<numNotes> noteCents;    // per MIDI note; used instead of cents when enabled
    std::vector<double> degreeCents;         // an imported scale's degrees of any length, in cents
    int key = 60;                            // reference key
    bool active = false;                     // what hasActiveCents said when the scale was built
    bool noteCentsEnabled = false;

    /** True when the scale changes tuning: some cents entry (or, with noteCentsEnabled, some noteCents
        entry) is further than 0.0001 from 0. NaN never counts. Audio thread: no allocation, locks or
        I/O. */
    bool hasActiveCents() const noexcept;

    bool operator== (const MicrotuningScale&) const = default;
};
} // namespace velmora
