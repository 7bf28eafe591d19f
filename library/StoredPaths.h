#pragma once

#include <juce_core/juce_core.h>

/** Turns paths stored in other programs' files ("factory://", "library://", "sfzuser://" or plain
    relative text) into files under the matching root, refusing anything that would lead outside that
    root, also through symbolic links. Stateless and thread-safe; touches the file system only to
    read links. */
namespace brevont::resources
{
/** Where one sample-path opcode's value stands in a line of SFZ text, for rewriting stored sample
    paths in place: character indices into the line, end exclusive. */
struct SfzPathOpcode
{
    int valueStart = 0;
    int valueEnd = 0;
    bool isDefaultPath = false; // "default_path" rather than "sample"
};

/** The file the stored text names inside its root, with links resolved; empty when refused. Texts
    without a scheme resolve under base. */
juce::File resolveStoredPath (const juce::String& storedText, const juce::File& base, const juce::File& factoryRoot,
                              const juce::File& libraryRoot, const juce::File& userRoot);

/** The file with every symbolic link on its path resolved (dangling links included); empty for an
    empty file, a link that points at itself or nowhere, and a cycle or a chain longer than 64 links. */
juce::File canonicalFileForContainment (const juce::File& file);

/** True when the canonical child lies strictly inside the canonical parent; then canonicalChild (if
    given) receives it. */
bool canonicalChildOf (const juce::File& child, const juce::File& parent, juce::File* canonicalChild = nullptr);
} // namespace brevont::resources
