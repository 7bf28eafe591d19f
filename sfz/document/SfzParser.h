#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/preprocessor/SfzPreprocessor.h"

namespace velmora::sfz
{
/** Reads SFZ text into an SfzDocument: "#include" and "#define" carried out first (SfzPreprocessor),
    headers in angle brackets (several may share a line, also after opcodes), name=value opcodes, "//"
    and ";" line comments and double-quoted values; no escapes. Holds no state, so one
    parser may be used from any number of threads at once. Bad input never throws: it gives an error
    text or warnings in the Result. */
class SfzParser
{
public:
    struct Result
    {
        SfzDocument document;
        juce::String error;    // empty on success, else one sentence for the user
        juce::String warnings; // zero or more lines, each ending in "\n", each kind at most once
        /** The preprocessor directives the text uses that the parser does not carry out (all but
            "#define" and "#include": "#if", "#pragma", ...), each once in the order first met. */
        juce::StringArray directives;
    };

    /** Parses text already in memory. sourceFile fills the document's sourceFile, and the files its
        "#include" lines name are read relative to its folder (plain files or archive entries). */
    Result parseText (const juce::String& text, const juce::File& sourceFile) const;

    /** The same, reading included files with the reader (an empty one: the library file access). */
    Result parseText (const juce::String& text, const juce::File& sourceFile,
                      const SfzPreprocessor::Reader& reader) const;

    /** Reads a plain file or an entry of a ".sfzlib" archive through the library file access and
        parses it. When an archive named in the path cannot be opened, its reason is the error. */
    Result parseFile (const juce::File& file) const;

    /** True when the value holds a header after white space ("a <region> b"): written unquoted, the
        value would end there on reading and the header would start a block, so writers quote it. */
    static bool holdsHeaderAfterBlank (const juce::String& value);
};
} // namespace velmora::sfz
