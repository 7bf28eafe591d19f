#pragma once

#include "sfz/document/SfzDocument.h"

namespace velmora::sfz
{
/** In a file written for other players, the controller forms of the flex envelopes that play on this
    program's pitch, first filter and amplitude envelopes become the forms of the stage each point plays
    as: the time of a point ("eg01_time1_oncc1") the stage's ("pitcheg_attack_oncc1", "ampeg_decay_oncc133"),
    in seconds, and the level of a held point that is the envelope's only sustain level
    ("eg01_level2_oncc1") the sustain's, in percent of the envelope's peak. The depth of a pitch, cutoff
    or volume envelope ("eg01_pitch_oncc1", "eg03_cutoff_oncc1", "eg02_volume_oncc7") becomes
    "pitcheg_depth_onccN", "fileg_depth_onccN" or this program's "brevont_volume_envelope_depth_onccN",
    times the envelope's peak. Those are read at note-on, from any controller the regions' routes read
    (the extended ones included), as the file's players read a flex envelope's. A form whose block
    already states the stage's own, or whose point plays as no such stage, stays as it was, so the load
    names it as not played. Pure on the document; loader threads (it allocates). */
struct SfzStandardFlexEnvelopeControllers
{
    static void apply (SfzDocument& document);
};
} // namespace velmora::sfz
