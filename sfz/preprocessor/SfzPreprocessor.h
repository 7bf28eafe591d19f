#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velmora::sfz
{
/** Carries out the "#include" and "#define" lines of SFZ text before its blocks are read: an included
    file's text stands in place of its directive, and each "$NAME" defined so far is replaced by its
    value (the longest defined name wins where names share a start). Included paths are relative to the
    folder of the main file, also inside included files, and may be entries of a ".sfzlib" archive.

    Pure apart from reading the included files through the reader it is given (it knows no files of its
    own, so it sits below the document folder that reads them); runs on any thread but
    the audio thread (it allocates and reads files). Bad input never throws: what cannot be included is
    a warning, and the rest of the text is kept. */
class SfzPreprocessor
{
public:
    static constexpr int maxIncludeDepth = 32;                        // levels below the main file
    static constexpr std::size_t maxTextBytes = 64u * 1024u * 1024u; // of expanded text in all
    static constexpr int maxIncludes = 10000; // files included in all, repeats counted: a file that
                                              // includes another twice, 32 levels deep, ends here
    static constexpr int maxIncludePathBytes = 4096; // longer than any path a file system holds

    /** What reading one included file gave. */
    struct IncludedText
    {
        enum class Status
        {
            read,
            notFound,
            unreadable,
            tooLarge // larger than maxTextBytes: not read
        };

        Status status = Status::notFound;
        juce::String text;
        juce::File file; // the file read (its spelling on disk); names it in the chain of includes
    };

    /** Reads the file an include names (loads use makeLibraryIncludeReader, in sfz/document). */
    using Reader = std::function<IncludedText (const juce::File&)>;

    /** Where a run of lines of the expanded text was written: from expandedLine on, the lines are those
        of the file from its line on. Line numbers count from 1. */
    struct LineRun
    {
        int expandedLine = 1;
        int file = 0; // 0 the main file, n the n-th of includedFiles
        int line = 1;
    };

    struct Result
    {
        std::string text;             // the expanded text, UTF-8
        juce::String warnings;        // zero or more lines, each ending in "\n"
        juce::Array<juce::File> includedFiles; // each file once, in the order first included
        juce::StringArray fileNames;  // how warnings name the files: [0] the main file, then each included one
        std::vector<LineRun> lineRuns; // in the order of expandedLine

        /** The file (index as in LineRun) and line an expanded line was written on. */
        std::pair<int, int> originOf (int expandedLine) const;

        /** "line 12" for a line of the main file, "line 3 of Data/PP.txt" for one of an included file. */
        juce::String describeLine (int expandedLine) const;
    };

    /** True when the text may hold a directive or a "$" name, so expanding it can change it. */
    static bool mayChange (const char* bytes, std::size_t numBytes) noexcept;

    /** Expands the text of the main file, reading included files with the reader. */
    static Result expand (const juce::String& text, const juce::File& mainFile, const Reader& reader);
};
} // namespace velmora::sfz
