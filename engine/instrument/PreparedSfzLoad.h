#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "fx/FxState.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/settings/GroupRuntimeSettings.h"

#include <memory>

namespace velmora::engine
{
/** Everything an SFZ load prepares on its loader thread, ready to be installed in an engine with a few
    moves: the fixed-up document, the playable instrument, the playback state, and the global settings
    and effect states read from the document. Made with std::make_shared by SamplerEngine::prepareSfzLoad
    and handed to the message thread (direct activation) or to the audio thread (the deferred swap
    through the engine's pending slot). Activation moves the document, instrument and state out.
    Copyable: a copy shares the instrument and the state and copies the rest. */
struct PreparedSfzLoad
{
    sfz::SfzDocument document;
    std::shared_ptr<const PlaybackInstrument> instrument;
    std::shared_ptr<const GroupPlaybackState> playbackState;
    GroupRuntimeSettings globalSettings;
    /** Send, group and master slots of the document's first global block. */
    fx::FxState fxState;
    /** Per-group effects of the group blocks, for the caller to hand to the effects engine. */
    fx::GroupFxStateMap groupFxStates;
    /** The file carries no marker of this program in its first lines: the mode's defaults fill what the
        document leaves unset. */
    bool useModeDefaults = true;

    /** What the audio thread's deferred swap replaced when it installed this load: the instrument and
        state played before, and an older swapped-in load nobody had taken over yet. They ride along so
        that they are freed by the message thread that takes this load over, never by the audio thread. */
    std::shared_ptr<const PlaybackInstrument> replacedInstrument;
    std::shared_ptr<const GroupPlaybackState> replacedPlaybackState;
    std::shared_ptr<PreparedSfzLoad> replacedLoad;
};
} // namespace velmora::engine
