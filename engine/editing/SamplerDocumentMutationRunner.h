#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/settings/InstrumentPlaybackMode.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace velmora::engine
{
/** Makes an edit of the engine's SFZ document a transaction: keeps a copy, lets the mutation change the
    document, asks the rebuild to build and publish the instrument from it, and when either fails puts the
    copy back and rebuilds from the restored document, so document and sound agree again. Holds no
    state; the engine's edit operations call it on the message thread (it copies the whole document). */
class SamplerDocumentMutationRunner
{
public:
    /** Changes the document in place; true when it was changed and is to be rebuilt. */
    using Mutation = std::function<bool()>;

    /** Builds and publishes the instrument from the current document: (playback mode, error text or
        null, the reuse flag, the instrument whose loaded samples may be reused or null); true on success. */
    using Rebuild =
        std::function<bool (InstrumentPlaybackMode, juce::String*, bool, std::shared_ptr<const PlaybackInstrument>)>;

    /** True when the mutation and the rebuild both succeeded. A refused mutation restores the document
        (file and blocks) and writes failureText to error; a failed rebuild restores it, keeps the error
        text the rebuild wrote and rebuilds again from the restored document with the current instrument,
        ignoring that second result. Only the state's mode is read (tone without a state); the instrument
        goes to the first rebuild only with reuseInstrument set. A null error pointer is never written.
        Both callbacks must be set: an empty one is a programming error and returns false untouched. */
    bool run (sfz::SfzDocument& document, const std::shared_ptr<const GroupPlaybackState>& state,
              std::shared_ptr<const PlaybackInstrument> instrument, juce::String* error,
              const juce::String& failureText, bool reuseInstrument, const Mutation& mutation,
              const Rebuild& rebuild) const;
};
} // namespace velmora::engine
