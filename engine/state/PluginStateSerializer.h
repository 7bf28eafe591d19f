#pragma once

#include "fx/FxState.h"
#include "sfz/settings/InstrumentPlaybackMode.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora::engine
{
/** The plug-in state a host stores with its project: one "VelmoraPluginState" XML document (version 3)
    in JUCE's binary XML block, and the plain record the processor fills before writing and applies
    after reading. Static functions only, no state; any thread. Reading allocates for the parsed
    document and touches the file system only to resolve a "quillon-factory://" path. */
struct PluginStateSerializer
{
    /** One plug-in state. Plain copyable value. */
    struct Snapshot
    {
        /** The SFZ file the instrument came from; empty when none. */
        juce::File sfzFile;

        /** The instrument's full SFZ text; empty when the state carries none. */
        juce::String sfzDocumentText;

        InstrumentPlaybackMode playbackMode = InstrumentPlaybackMode::tone;

        /** Decibels; finite but not limited by the reader (the restore limits it). */
        double outputTrimVolumeDb = 0.0;

        /** -100 to 100. */
        double outputTrimPan = 0.0;

        /** The twelve slots (send, group, master); absent when the state carries no effects. */
        std::optional<fx::FxState> fxState;

        /** Per-group effects under trimmed, non-empty names; only the four group slots are stored. */
        fx::GroupFxStateMap groupFxStates;

        /** Set by the readers only: the stored "sfzPath" text when it named a factory file that resolves
            outside the settings folder or, read with the host's roots (QuillonProgramReader), a stored
            path that resolves under none of them. sfzFile is then empty; the restore reports the path
            as a missing file. Never written. */
        juce::String refusedSfzPath;

        bool operator== (const Snapshot&) const = default;
    };

    /** The scheme of paths into the host's factory library, resolved below the settings file's folder. */
    static constexpr const char* factoryScheme = "quillon-factory://";

    /** Replaces the block's whole content with the wrapped state document. Never fails. */
    static void writeToMemoryBlock (const Snapshot& snapshot, juce::MemoryBlock& destination);

    /** The record the bytes hold; empty when they are no binary XML block, not well-formed UTF-8 XML, or
        a document with another root tag. Content never fails: missing or malformed values take their
        defaults, numbers are limited to their ranges (effect types, amounts, the pan, every effect
        parameter to its table row) and non-finite ones take their defaults. */
    static std::optional<Snapshot> readFromData (const void* data, int sizeInBytes);

    /** The document element alone, for readers that edit a state before the processor sees it: the
        same unwrapping and guarded parsing as readFromData, then the root tag check. */
    static std::unique_ptr<juce::XmlElement> unwrapDocument (const void* data, int sizeInBytes);

    /** Any document in a binary XML block, whatever its root tag (a host's wrapper of another plug-in
        format, say), with the same guarded unwrapping and parsing; null when the bytes hold none. */
    static std::unique_ptr<juce::XmlElement> readBinaryXml (const void* data, int sizeInBytes);

    /** Wraps any document in the binary XML block (magic number, text length, single-line UTF-8 text,
        a closing zero byte), as JUCE's AudioProcessor::copyXmlToBinary lays it out. Text beside child
        elements is left out (JUCE cannot write it on a single line). */
    static void wrapDocument (const juce::XmlElement& document, juce::MemoryBlock& destination);
};
} // namespace velmora::engine
