#pragma once

#include "engine/instrument/SharedSamplePool.h"
#include "engine/samples/SampleLoadingProfile.h"
#include "sfz/editing/SfzGroupClipboard.h"
#include "sfz/settings/InstrumentPlaybackMode.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::ui
{
/** What a library file offers the instrument being edited: every tone group, or every drum note, copied
    whole as the clipboard copies them (blocks, samples by absolute path, the audio already read), or why
    it offers nothing. A plain value. */
struct LibraryImportOffer
{
    juce::File file;
    InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone;
    juce::String error; // empty when something is offered
    std::vector<sfz::SfzGroupClipboardSnapshot> groups; // tone: in the file's order
    std::vector<sfz::SfzDrumNoteClipboardSnapshot> notes; // drums: lowest note first

    bool offersSomething() const noexcept { return error.isEmpty(); }
    juce::StringArray getGroupNames() const;
    std::vector<int> getNoteNumbers() const;
};

/** The "Velmora: Tone" / "Velmora: Drums" marker at the top of an SFZ file or a library archive's entry
    ("Tone", "Drums" or empty); only the first 16 KiB are read. */
juce::String readInstrumentTypeMarker (const juce::File& file);

/** Reads the library file (a plain file or an archive entry) as an instrument of the mode, in an engine
    of its own that shares the pool and loads samples as the profile says (that of the instrument the
    copies go to, which then plays the audio read here), so that the samples resolve from the file's own
    folder and the instrument being edited is not touched. Refused with a message: a missing file, a file that is not
    SFZ, one whose marker names the other mode, one that does not load and one without groups or notes.
    Any thread; blocks and reads files. */
LibraryImportOffer readLibraryImportOffer (const juce::File& file, InstrumentPlaybackMode mode,
                                           engine::SharedSamplePool& pool, const engine::SampleLoadingProfile& profile);
} // namespace velmora::ui
