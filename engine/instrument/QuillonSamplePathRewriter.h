#pragma once

#include "library/StoredPaths.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora::engine
{
/** Turns the stored sample paths of an SFZ text from a host program (paths relative to the host's
    resource roots, or with a "factory://", "library://" or "sfzuser://" scheme) into full paths, so the
    text loads like any other. Static functions over plain values; any thread; no file I/O beyond the
    link lookups of the stored-path resolver. */
struct QuillonSamplePathRewriter
{
    /** The four roots stored paths resolve under, always in this order. */
    struct Roots
    {
        juce::File userResourceRoot;    // paths without a scheme
        juce::File factoryResourceRoot; // "factory://"
        juce::File libraryRoot;         // "library://"
        juce::File userLibraryRoot;     // "sfzuser://"
    };

    struct Result
    {
        bool success = false;
        juce::String text;  // the rewritten text with LF line ends; the input unchanged on failure
        juce::String error; // "Invalid stored SFZ sample path: " and the value that did not resolve
    };

    /** Where the values of "sample" and "default_path" opcodes stand in one line: an opcode name at the
        line's start or after white space, optional blanks, "=", optional blanks, then the value up to
        the line's end, a comment ("//" at the value's start or after white space) or the white space
        before the next "name=", trailing blanks dropped. */
    static std::vector<brevont::resources::SfzPathOpcode> findPathValues (const juce::String& line);

    /** Every non-empty "sample" value resolved as a stored path (last to first in each line);
        "default_path" values are left as they stand. Lines end with CR, LF or CR LF and are joined with
        LF. The first value that does not resolve fails the whole rewrite. */
    static Result rewrite (const juce::String& documentText, const Roots& roots);
};
} // namespace velmora::engine
