#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "engine/instrument/PreparedSfzLoad.h"
#include "fx/FxState.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/settings/InstrumentPlaybackMode.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace velmora::engine
{
/** The playback state a load or a save publishes: the mode, the global settings and, read from the
    document, one entry per runtime group name (tone mode) or per drum note of the instrument's
    structure (drum mode). Warnings (when given) receive the readers' lines about regions that disagree on
    a group setting. Loader and message threads; allocates. */
std::shared_ptr<GroupPlaybackState> readPlaybackState (const sfz::SfzDocument& document,
                                                       const PlaybackInstrument& instrument,
                                                       const juce::StringArray& groupNames, InstrumentPlaybackMode mode,
                                                       const GroupRuntimeSettings& globalSettings,
                                                       bool useModeDefaults, juce::StringArray* warnings = nullptr);

/** The send, group and master racks of the document's first global block; twelve empty, enabled slots
    when it has none. */
fx::FxState readDocumentFxState (const sfz::SfzDocument& document);

/** The prepared load of a document whose instrument has loaded: the document moved in, and its effect
    racks, group effects, global settings and playback state read from it (warnings as for
    readPlaybackState). */
std::shared_ptr<PreparedSfzLoad> assemblePreparedLoad (sfz::SfzDocument document,
                                                       std::shared_ptr<const PlaybackInstrument> instrument,
                                                       InstrumentPlaybackMode mode, bool useModeDefaults,
                                                       juce::StringArray* warnings = nullptr);
} // namespace velmora::engine
