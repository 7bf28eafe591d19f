#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "engine/samples/DeferredSampleData.h"

#include <bitset>
#include <memory>
#include <vector>

namespace velmora::engine
{
/** Which deferred samples of an instrument a run of notes can reach. The voices start regions only for
    a note's key (its note-on, its note-off's release, a pedal lift releasing it, a legato hand-over to a
    held key): a region can start only when its key range holds one of the keys played, moved by a
    transpose of the playback state. And they start it only at a velocity the notes brought: a note-on's,
    a note-off's (127 for a note-off without one), or 127, which a release falls back to; a release,
    a pedal lift, a legato hand-over and a glide all play one of those again. Round robin, random lanes,
    controller conditions and triggers only choose among those regions, so they are not looked at: the
    answer is a superset of what plays. */
struct DeferredSampleReach
{
    using Keys = std::bitset<128>;
    using Velocities = std::bitset<128>;

    /** The velocities a start can play at, given the velocity bytes of the notes' events: each note-on's
        (above 0), each note-off's (above 0; a note-on of velocity 0 is a note-off), and 127. */
    static Velocities startVelocities (const Velocities& noteOnBytes, const Velocities& noteOffBytes);

    /** The keys the played keys reach under every transpose the state gives a group or note (and 0,
        which the groups without settings of their own play at). */
    static Keys transposedKeys (const Keys& played, const GroupPlaybackState* state);

    /** The deferred samples of the regions whose key range holds one of the keys (already transposed)
        and whose velocity range holds one of the velocities, each once, those not yet resident only. */
    static std::vector<std::shared_ptr<const DeferredSampleData>>
        samplesToDecode (const PlaybackInstrument& instrument, const Keys& reachedKeys, const Velocities& velocities);
};
} // namespace velmora::engine
