#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/settings/InstrumentPlaybackMode.h"

#include <juce_core/juce_core.h>

#include <optional>

/** The decisions and repairs an SFZ load makes before compiling. Pure functions on the loader thread. */
namespace velmora::engine::sfz_load_fixups
{
/** Whether the mode's defaults fill what the file leaves unset: false for a document given as text and
    for a file that carries "Velmora: Drums" or "Velmora: Tone" (ignoring case) in its leading comment
    lines (the first 8 lines at most, "//" or ";" comments and blank lines); true otherwise, also for a
    file that does not exist or does not open. Reads at most 8 lines of the file. */
bool usesModeDefaults (const juce::File& file, const juce::String& documentText);

/** The mode the program wrote into the file's leading comment lines ("Velmora: Drums" or "Velmora:
    Tone", ignoring case, read as usesModeDefaults reads them); no value for a file without the marker
    or one that does not open. */
std::optional<InstrumentPlaybackMode> markedPlaybackMode (const juce::File& file);

/** When a region block comes before every group block, inserts a group block right before it with the
    region's line number, so the leading regions form a group of their own. */
void insertGroupBeforeLeadingRegion (sfz::SfzDocument& document);

/** Appends more to warnings so that every line of the result ends with "\n". */
void appendWarningLines (juce::String& warnings, const juce::String& more);
} // namespace velmora::engine::sfz_load_fixups
