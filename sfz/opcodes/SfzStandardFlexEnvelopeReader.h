#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/settings/FlexEnvelopeSettings.h"

namespace velmora::sfz
{
/** Reads a flex envelope of a file written for other players that is aimed at the pitch or the cutoff
    ("eg01_pitch=1200" with its "eg01_timeK", "eg01_levelK" and "eg01_sustain") onto this program's pitch
    or first filter envelope, whose shape is a start at level 0, a rise to the peak, an optional hold at it, up to two falls to the held
    point and one fall to 0 after it. The levels are taken relative to the peak, so the depth is the
    target's cents times the peak level. An envelope of another form, a curved segment and the
    controller forms stay unread, so the load names them as not played; every name read counts as used.
    Pure; load thread. */
struct SfzStandardFlexEnvelopeReader
{
    SfzStandardFlexEnvelopeReader() = delete;

    /** What an envelope is aimed at: the name of its target opcode after the prefix. */
    enum class Target
    {
        pitch,
        cutoff
    };

    /** Fills settings (already holding defaults) and depthCents from the block's first envelope aimed at
        the target that this program's envelope can play. Returns false, changing nothing, when there is
        none. Envelopes in this program's own form (with "egNN_points") are left to its own reader. */
    static bool read (const SfzBlock& block, Target target, FlexEnvelopeSettings& settings, double& depthCents);
};
} // namespace velmora::sfz
