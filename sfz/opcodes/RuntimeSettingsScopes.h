#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::engine
{
/** What the settings of one group are read from besides its own group block, as SFZ layers its headers:
    the SFZ v1 envelope opcodes of the global blocks before it ("ampeg_release"; in an SFZ file written
    for other players every group setting they state, "cutoff" and "off_mode" among them), the opcodes of the
    "<master>" it stands under (up to the next master or global block), its own block over both, and
    the SFZ v1 envelope stages its regions write over all of these (region over group over master over
    global, also over the program's own numbered envelope, stage by stage). In a file written by another
    program (fileOfAnotherProgram) the group also takes the other group settings its regions carry where
    its block and master give none, and the velocity tracking of the level ("amp_veltrack") of its
    global blocks. Files without groups, or converters that repeat every opcode on every region, write a
    group's filter, envelopes, LFOs and the like on the regions: the group takes a region setting when
    all its regions agree on it (a region that does not write an envelope stage plays the one beneath),
    else the first region's value, and says so in one warning per group and opcode. Opcodes that are
    per region here (volume, pan, tuning, key and velocity ranges, triggers, loops, conditions, ...) are
    never taken. In such a file a filter the scope sets without an envelope of this program's own also
    plays as set: the mode's envelope depth and velocity route onto it give way to SFZ's defaults (no
    depth, no velocity tracking of it); and a stated "amp_veltrack" is the whole velocity curve of the
    level, in place of the mode's velocity route.

    Built in one pass over the document, holding pointers into it: it lives only during one reading
    call. Loader threads and the message thread (it allocates). */
class RuntimeSettingsScopes
{
public:
    RuntimeSettingsScopes (const sfz::SfzDocument& document, bool fileOfAnotherProgram);

    /** Applies the group block (null for the regions before the first group block, which then read
        their own region settings alone) with what lies beneath and beside it to settings, as
        RuntimeSettingsBlockReader::applyGroupBlockSettings does for one block, and sets the envelope
        overrides where the layers carry envelopes. Warnings about regions that disagree name the group
        by shownName and are added once each. */
    void applyGroup (const sfz::SfzBlock* groupBlock, const juce::String& shownName, GroupRuntimeSettings& settings,
                     juce::StringArray* warnings) const;

    /** The same for a drum note read from its source group block: the region settings it takes are
        those of the note's own regions (its layers and lanes included), and in a file of another program
        the "trigger" all of them state where the block and its master give none. */
    void applyNote (const sfz::SfzBlock* groupBlock, const DrumNoteStructure& note, GroupRuntimeSettings& settings,
                    juce::StringArray* warnings) const;

    /** The name a group block is shown under in warnings: its label, else "Group " and its position;
        the regions before the first group block are "Group 1" when no block claims that name. */
    juce::String shownNameOf (const sfz::SfzBlock* groupBlock) const;

    /** True for the opcodes a group takes from its regions: the group settings that the group block
        reader reads and that are not per region in the compiled regions. */
    static bool isRegionLiftedOpcode (std::string_view name);

private:
    struct Scope
    {
        const sfz::SfzBlock* master = nullptr;
        std::size_t globalsFrom = 0;   // the first global block it takes from (a later one starts a scope)
        std::size_t globalsBefore = 0; // how many of the global blocks precede the group
        int position = 0;              // 1-based among the group blocks; 0 before the first
        std::vector<const sfz::SfzBlock*> regions;
    };

    const Scope* scopeOf (const sfz::SfzBlock* groupBlock) const;
    void apply (const sfz::SfzBlock* groupBlock, const Scope& scope, const std::vector<const sfz::SfzBlock*>& regions,
                const juce::String& shownName, GroupRuntimeSettings& settings, juce::StringArray* warnings) const;

    const sfz::SfzDocument& document;
    const bool fileOfAnotherProgram;
    std::vector<const sfz::SfzBlock*> globals;
    std::vector<const sfz::SfzBlock*> regionBlocks; // by region block ordinal, sample-less ones included
    Scope leading;                                  // the regions before the first group block
    std::unordered_map<const sfz::SfzBlock*, Scope> groups;
};
} // namespace velmora::engine
