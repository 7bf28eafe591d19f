#pragma once

#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "engine/saving/SfzSaveFeaturePolicy.h"
#include "fx/FxState.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/editing/SfzDocumentEditor.h"

#include <juce_core/juce_core.h>

namespace velmora::engine
{
/** Exports the instrument as it plays as a self-contained SFZ file: the canonical save document plus a
    "<name> Samples" folder beside it holding one copy of every sample the regions use, samples held only
    in memory and Korg KSF files written as WAV. Stateless; works only on its arguments, so the message
    thread (the export command) and a worker (the export copy task, on its own snapshots) may call it.
    Blocks on file I/O and allocates. */
class SamplerSfzFileWriter
{
public:
    /** Writes destination (".sfz" forced) and its samples folder, all or nothing. The target is checked
        before any sample is copied (a folder, a pipe, a missing or read-only folder refuse at once). The
        samples go into a new hidden folder beside it, which becomes the samples folder only when every
        one is written; an earlier export's folder is replaced only after the new SFZ, playing from the
        new folder, has replaced its SFZ, so a kill at any moment leaves the old export or the new one
        whole. On failure returns false with the reason in error (when given) and removes what it added.
        On success document becomes the written document, with the written file as its source file. */
    bool exportFile (const juce::File& destination, sfz::SfzDocument& document, const PlaybackInstrument* instrument,
                     const GroupPlaybackState* state, const fx::FxState& fx, const SfzSaveFeaturePolicy& policy,
                     sfz::SfzDocumentEditor& editor, juce::String* error,
                     const fx::GroupFxStateMap* groupFx = nullptr) const;

    /** The refusal of a destination inside a library archive, for every writer of SFZ files. */
    static constexpr const char* readOnlyDestinationError =
        "Factory instruments are read-only. Choose a destination outside the .sfzlib archive.";

    /** The file an SFZ is written to for a destination: the destination with ".sfz" forced. */
    static juce::File sfzTargetFor (const juce::File& destination)
    {
        return destination.hasFileExtension (".sfz") ? destination : destination.withFileExtension (".sfz");
    }

    /** The name a sample is written under: the source's base name without path separators and leading
        dots, else "Sample " and regionIndex + 1; with the extension for its kind. */
    static juce::String makeSampleBaseName (const juce::File& source, int regionIndex);
};
} // namespace velmora::engine
