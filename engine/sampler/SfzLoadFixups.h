#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/document/SfzOpcodeReads.h"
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

/** When region blocks follow a master block directly, inserts a group block before the first of them,
    with its line number, so that they form a group of the master's own: without it they would play
    as part of the group before the master, under that group's condition and settings. */
void insertGroupAfterMasterBeforeRegion (sfz::SfzDocument& document);

/** In a file written for other players, a group block without a "group_label" takes its name from the
    file: the group's "sw_label" (or that of its first region that has one), else the "master_label" of
    the "<master>" it lies under. A group with neither keeps no label and is numbered as before. */
void labelGroupsFromSwitchOrMaster (sfz::SfzDocument& document);

/** In a file written for other players, two group blocks that share a "group_label" are two groups:
    each later one (and the regions under it that repeat the label) is labelled after it with " 2",
    " 3", ... added, skipping labels the file already uses, as the group splitter names its parts.
    Groups that take part in a round robin (sequence or random opcodes on the group or its regions, or
    the program's own round-robin opcodes) keep their label: a shared one is how their turns belong
    together. */
void separateGroupsSharingALabel (sfz::SfzDocument& document);

/** Appends more to warnings so that every line of the result ends with "\n". */
void appendWarningLines (juce::String& warnings, const juce::String& more);

/** The opcode names of the blocks a region follows (or that stand for the instrument) that no reader
    used while reads was recording and that no save keeps by itself, sorted; names holding an undefined
    "$" name are left out. A save writes these back where the file states them. */
juce::StringArray unplayedOpcodeNames (const sfz::SfzDocument& document, const sfz::SfzOpcodeReads::Recording& reads);

/** The one line that names what the file uses and the program does not play, or empty: the
    preprocessor directives it does not carry out ("#if"), the headers the program does not know (a
    header's opcodes go unnamed with it) and the opcodes no reader used while reads was recording and
    that no save keeps. Directives come first, then headers ("<curve>"), then opcodes, each sorted and
    named once; past 20 names the rest are counted: "Not played by Velmora: #if, <curve>, sw_last and
    3 more." Opcodes of a level no region follows (the readers never meet them) and names holding an
    undefined "$" name (warned about on their own) are not named. */
juce::String describeUnplayed (const sfz::SfzDocument& document, const juce::StringArray& directives,
                               const sfz::SfzOpcodeReads::Recording& reads);
} // namespace velmora::engine::sfz_load_fixups
