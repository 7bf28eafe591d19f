#pragma once

#include "engine/instrument/QuillonSamplePathRewriter.h"
#include "engine/state/PluginStateSerializer.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace velmora::engine
{
/** Finds this plug-in's saved states in a program file of the host application Quillon: a JSON object
    whose "pluginState" holds the host's XML record of its plug-in slots, each slot's state a Base64
    binary XML block, possibly inside the host's VST3 wrapper. Stored paths in a state (its "sfzPath"
    and, when it says so, the sample paths of its SFZ text) are resolved against the host's roots.
    Static functions over plain values; any thread; touches the file system only through the
    stored-path and factory-path resolvers. Malformed input yields fewer states, never an exception. */
struct QuillonProgramReader
{
    /** One state of this plug-in, in slot order. */
    struct State
    {
        PluginStateSerializer::Snapshot snapshot; // what the processor would restore from the state
        juce::String errorText; // why it cannot be preloaded: an unresolved SFZ or sample path; else empty
    };

    /** The states in the text of the program file (whose full path the error texts name). */
    static std::vector<State> readStates (const juce::String& programText, const juce::File& programFile,
                                          const QuillonSamplePathRewriter::Roots& roots);

    /** A state block read after its stored paths were resolved under the roots. */
    struct ResolvedState
    {
        std::optional<PluginStateSerializer::Snapshot> snapshot; // empty when the block is no state of this plug-in
        juce::String samplePathError; // "Invalid stored SFZ sample path: " and the value; else empty
    };

    /** Reads a state as the host keeps it: a "sfzPath" that is neither a full path nor a
        "quillon-factory://" one becomes the full path it resolves to and, when "quillonSamplePaths" says
        so, the stored sample paths of its SFZ text become full paths (at the first value that does not
        resolve the text stays as it is). A stored "sfzPath" that resolves under no root leaves sfzFile
        empty and is the snapshot's refusedSfzPath, as a factory path that leads out of its folder is.
        A state with full paths reads exactly as PluginStateSerializer::readFromData reads it. The pool
        reads the host's programs through it and the processor the states the host restores, so both
        come to one text, file and mode for one program. */
    static ResolvedState readResolvedState (juce::MemoryBlock block, const QuillonSamplePathRewriter::Roots& roots);

    /** The bytes of the framework's memory-block encoding (the byte count, ".", its own Base64 digits),
        or false when the text is not that form or declares more bytes than its digits can hold. */
    static bool decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& result);
};
} // namespace velmora::engine
