#pragma once

#include "sfz/compiler/CompiledInstrument.h"
#include "sfz/document/SfzDocument.h"

#include <juce_core/juce_core.h>

namespace velmora::sfz
{
/** Turns a parsed SfzDocument into effective regions with global, group and region opcodes resolved, one
    region row per compiled region and the document's microtuning. Holds no state: compile is a pure
    function of the document and may run on several threads at once (never the audio thread: it
    allocates, and it asks the file system which sample files exist). */
class SfzCompiler
{
public:
    /** A compiled instrument plus what the compile reports; usable wherever a CompiledInstrument is. */
    struct Result : CompiledInstrument
    {
        juce::String warnings;     // lines for the user, each ending in "\n"; empty when nothing to report
        juce::String errorMessage; // a failed build when not empty; the compiler itself never sets it

        bool operator== (const Result&) const = default;
    };

    /** The opcode of a file's <global> that says its regions play by SFZ's voice rules, as a file written
        for other players does ("on"): a round robin counts the notes that reach each region, and a
        region's own "note_selfmask" (on unless it says "off") keeps a softer note of a key from stopping
        a louder one. A save writes it when it makes such a file this program's own. */
    static constexpr const char* sfzVoiceRulesOpcode = "brevont_sfz_voice_rules";

    /** The opcode of a file's <global> that says its regions' "transpose", "tune", "volume" and "pan"
        replace what their group, master or global states, as in a file written for other players
        (sfzLayeringReplace), where in this program's own files a region's value adds to its group's. A
        save writes it when it makes such a file this program's own, with each of those opcodes where
        the file stated it. */
    static constexpr const char* sfzLayeringOpcode = "brevont_sfz_layering";
    static constexpr const char* sfzLayeringReplace = "replace";

    /** Never fails: values that do not parse fall back to defaults, unknown headers and regions without
        a sample are left out and reported once each in warnings. */
    Result compile (const SfzDocument& document) const;
};
} // namespace velmora::sfz
