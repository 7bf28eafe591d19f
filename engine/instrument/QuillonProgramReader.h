#pragma once

#include "engine/instrument/QuillonSamplePathRewriter.h"
#include "engine/state/PluginStateSerializer.h"

#include <juce_core/juce_core.h>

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

    /** The bytes of the framework's memory-block encoding (the byte count, ".", its own Base64 digits),
        or false when the text is not that form or declares more bytes than its digits can hold. */
    static bool decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& result);
};
} // namespace velmora::engine
