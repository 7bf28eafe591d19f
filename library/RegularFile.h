#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmora::library
{
/** Opens outside files only when they are regular files (links followed). A named pipe, a device or a
    socket at a path the program reads would block an open or a read for good, or never end; these
    treat it as a file that cannot be read. Opening does not block even when such a thing takes the
    path after a look at it: the descriptor is opened non-blocking and checked before any read.
    Stateless; any thread. */
struct RegularFile
{
    /** True when the path names a regular file, through links. */
    static bool is (const juce::File& file);

    /** A read-only descriptor (close-on-exec, blocking reads) of the file, or -1 when it is not a regular
        file or does not open. The caller closes it. */
    static int openDescriptor (const juce::File& file);

    /** A stream over the file from its start, its total length the size it had when opened; null when
        openDescriptor would give -1. */
    static std::unique_ptr<juce::InputStream> openStream (const juce::File& file);

    /** The whole file, as File::loadFileAsData reads it; false (and an empty block) when it is not a
        regular file, does not open or read, or is larger than maxBytes. */
    static bool read (const juce::File& file, juce::MemoryBlock& bytes,
                      juce::int64 maxBytes = std::numeric_limits<juce::int64>::max());

    /** The whole file as text (textFromOutsideBytes: never overlong UTF-8); false, with an empty text, as
        read() is false. */
    static bool readText (const juce::File& file, juce::String& text,
                          juce::int64 maxBytes = std::numeric_limits<juce::int64>::max());
};
} // namespace velmora::library
