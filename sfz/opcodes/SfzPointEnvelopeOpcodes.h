#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/settings/PointEnvelopeSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::sfz
{
/** Reads and writes point envelopes. In a file written for other players they are its flex envelopes
    ("eg1_pan=100 eg1_time1=0.2 eg1_level1=-1 ..." with "egN_sustain", "egN_shapeK" and the "_onccN"
    forms of the times, levels and targets) on the targets this program's own envelopes do not play;
    a save writes them in this program's form of them, "brevont_egN_" and the same names after it, only
    where an envelope plays, and every file reads that form back. Each envelope takes the slot of its
    number, so a group's envelope replaces the same number's of the levels above it. Every name read
    counts as used; loops and the names of other forms stay unread, so the load names them as not
    played. Static functions over a caller-owned block; loader or message thread (they build strings). */
struct SfzPointEnvelopeOpcodes
{
    SfzPointEnvelopeOpcodes() = delete;

    /** A target of an envelope that plays elsewhere: on one of this program's envelopes. */
    struct Played
    {
        juce::String prefix; // "eg01_"
        PointEnvelopeTarget target;
    };

    /** The flex envelopes of another player's file ("egN_", not those with "egN_points", which are this
        program's own form), each with the targets that are not in played. */
    static void readStandard (const SfzBlock& block, const std::vector<Played>& played, PointEnvelopeSet& set);

    /** This program's form ("brevont_egN_"). */
    static void readOwn (const SfzBlock& block, PointEnvelopeSet& set);

    /** Replaces the block's "brevont_eg" opcodes with the set's active envelopes. */
    static void write (SfzBlock& block, const PointEnvelopeSet& set);

    /** The target's name after the prefix ("pitch", "eq2gain"). */
    static const char* targetName (PointEnvelopeTarget target) noexcept;

    static constexpr const char* ownPrefix = "brevont_eg";
};
} // namespace velmora::sfz
