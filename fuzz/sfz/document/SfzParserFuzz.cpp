// Feeds arbitrary bytes to the SFZ parser as the program reads a file's text, then prints the document
// and reads the print back. Traps on a document that breaks the opcode index, a failure without text,
// or a written document that reads back with other blocks. The value parsers run on every value too,
// since every reader of opcode values hands them outside text.
#include "fuzz/FuzzText.h"
#include "library/Utf8Text.h"
#include "sfz/document/SfzParser.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/document/SfzWriter.h"
#include "sfz/preprocessor/SfzPreprocessor.h"
#include "tests/support/SfzDocumentChecks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
using velmora::fuzz::check;

juce::String effectiveHeaderWord (const velmora::sfz::SfzBlock& block)
{
    // A block without a word is written as "unknown" and so reads back with that word.
    return block.type == velmora::sfz::SfzHeaderType::unknown && block.headerWord.isEmpty() ? juce::String ("unknown")
                                                                                            : block.headerWord;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace velmora::sfz;

    if (size > 1 << 20)
        return 0;

    // The decoding every reader of an instrument file uses: BOMs honoured, UTF-8 that is not well
    // formed repaired.
    const auto text = velmora::library::textFromOutsideBytes (data, size);
    const juce::File source ("/fuzz/input.sfz");

    const auto parsed = SfzParser().parseText (text, source);
    check (parsed.error.isEmpty() == ! parsed.document.blocks.empty());
    check (parsed.document.sourceFile == source);
    check (parsed.warnings.isEmpty() || parsed.warnings.endsWithChar ('\n'));
    check (velmora::test::findIndexInvariantBreak (parsed.document).isEmpty());

    for (const auto& block : parsed.document.blocks)
        for (const auto& opcode : block.opcodes)
        {
            // Values must be well-formed UTF-8 whose bytes JUCE measures as they are.
            check (opcode.value.text().getNumBytesAsUTF8() == std::strlen (opcode.value.toRawUTF8()));

            if (const auto note = parseMidiNote (opcode.value))
                check (*note >= 0 && *note <= 127);

            (void) parseInteger (opcode.value);
            (void) parseFiniteDouble (opcode.value);
            (void) normaliseSfzPath (opcode.value);
        }

    const auto written = SfzWriter().writeToString (parsed.document, text.substring (0, 64));
    const auto reread = SfzParser().parseText (written, source);

    // Only a "#" or "$" the values hold can make the print read back with warnings (a directive in a
    // bare label, a "$" name that nothing defines), or a value of a name written bare (sample, label)
    // that holds a blank and a "=": it splits on reading, as other players read it, and what it splits
    // into may warn.
    const auto splits = [&parsed]
    {
        for (const auto& block : parsed.document.blocks)
            for (const auto& opcode : block.opcodes)
                if (opcode.value.text().containsAnyOf (" \t") && opcode.value.text().containsChar ('='))
                    return true;
        return false;
    };
    const auto directives = SfzPreprocessor::mayChange (written.toRawUTF8(), written.getNumBytesAsUTF8());
    check (reread.warnings.isEmpty() || directives || splits());
    check (velmora::test::findIndexInvariantBreak (reread.document).isEmpty());

    // A directive that a define put into a header word is carried out when the print is read, so such
    // a print may read back as other blocks; it warns when it does.
    if (directives && ! reread.warnings.isEmpty())
        return 0;
    check (reread.document.blocks.size() == parsed.document.blocks.size());

    for (std::size_t i = 0; i < parsed.document.blocks.size(); ++i)
    {
        check (reread.document.blocks[i].type == parsed.document.blocks[i].type);
        check (reread.document.blocks[i].headerWord == effectiveHeaderWord (parsed.document.blocks[i]));
    }

    return 0;
}
