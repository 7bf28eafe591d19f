// Feeds arbitrary bytes to the SFZ preprocessor as a set of files in memory: the bytes are cut at each
// NUL byte into a main file and up to seven more. An include whose file name starts with a number N
// reads the text of piece N modulo the number of pieces, so a few pieces name any number of files and
// a text can include itself by another name, nest without end or fan out. Traps on text past the
// bound, lines attributed to no file, warnings without a line end, or a parse of the expansion that
// breaks the document's invariants.
#include "fuzz/FuzzText.h"
#include "sfz/document/SfzParser.h"
#include "sfz/preprocessor/SfzPreprocessor.h"
#include "tests/support/SfzDocumentChecks.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using velmora::fuzz::check;
    using velmora::sfz::SfzPreprocessor;

    if (size > velmora::fuzz::maxTextBytes)
        return 0;

    std::vector<juce::String> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size && pieces.size() < 8; ++i)
        if (i == size || data[i] == 0)
        {
            pieces.push_back (velmora::fuzz::decodeAsFileText (data + start, i - start));
            start = i + 1;
        }

    const juce::File folder ("/fuzz/inst");
    int reads = 0;
    const SfzPreprocessor::Reader reader = [&] (const juce::File& file)
    {
        ++reads;
        SfzPreprocessor::IncludedText read;
        const auto name = file.getFileName();
        // No file system holds a path longer than 4096 bytes or with a part longer than 255, so a name
        // that a define grows on every include stops being found, as it would on disk.
        const auto path = file.getFullPathName();
        if (path.getNumBytesAsUTF8() > 4096)
            return read;
        for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
            if (part.getNumBytesAsUTF8() > 255)
                return read;

        // A prefix test, not isAChildOf, whose recursion over a path of thousands of parts runs out of stack.
        if (! path.startsWith (folder.getFullPathName() + "/") || ! juce::CharacterFunctions::isDigit (name[0]))
            return read;

        read.status = SfzPreprocessor::IncludedText::Status::read;
        read.text = pieces[(size_t) (name.getLargeIntValue() % (juce::int64) pieces.size())];
        read.file = file;
        return read;
    };

    const auto main = folder.getChildFile ("main.sfz");
    const auto expanded = SfzPreprocessor::expand (pieces.front(), main, reader);

    check (expanded.text.size() <= SfzPreprocessor::maxTextBytes);
    check (reads <= SfzPreprocessor::maxIncludes);
    check (expanded.warnings.isEmpty() || expanded.warnings.endsWithChar ('\n'));
    check (expanded.fileNames.size() == expanded.includedFiles.size() + 1);

    for (std::size_t i = 0; i < expanded.lineRuns.size(); ++i)
    {
        const auto& run = expanded.lineRuns[i];
        check (run.file >= 0 && run.file < expanded.fileNames.size() && run.line >= 1);
        check (i == 0 || run.expandedLine > expanded.lineRuns[i - 1].expandedLine);
    }

    // The parse reads the expanded text: the smaller ones are parsed whole, as a load would.
    if (expanded.text.size() <= (1u << 20))
    {
        const auto parsed = velmora::sfz::SfzParser().parseText (pieces.front(), main, reader);
        check (parsed.error.isEmpty() == ! parsed.document.blocks.empty());
        check (velmora::test::findIndexInvariantBreak (parsed.document).isEmpty());
        check (parsed.document.includedFiles == expanded.includedFiles);

        for (const auto& block : parsed.document.blocks)
            check (block.sourceFileIndex >= 0 && block.sourceFileIndex <= parsed.document.includedFiles.size());
    }

    return 0;
}
