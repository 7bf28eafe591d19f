#include "sfz/document/SfzWriter.h"

#include "library/FileReplacement.h"
#include "sfz/document/SfzParser.h"

namespace velmora::sfz
{
namespace
{
// Labels, sample paths and the default path are written bare even when they hold blanks: that is
// how SFZ files in the wild write them, and the parser reads a bare value up to the next name=.
bool isAlwaysBare (const juce::String& name)
{
    static const juce::StringArray bareNames{ "global_label", "master_label", "group_label", "region_label",
                                              "label",        "sample",       "default_path" };
    return bareNames.contains (normaliseOpcodeName (name));
}

// A line break inside a value or the comment would start a new line of SFZ, so text from an editor
// field could add headers and opcodes to the file. The parser never yields such values.
juce::String withoutLineBreaks (const juce::String& text)
{
    return text.replaceCharacters ("\r\n", "  ");
}

juce::String headerWordFor (const SfzBlock& block)
{
    switch (block.type)
    {
        case SfzHeaderType::control:
            return "control";
        case SfzHeaderType::global:
            return "global";
        case SfzHeaderType::group:
            return "group";
        case SfzHeaderType::region:
            return "region";
        case SfzHeaderType::unknown:
        default:
            break;
    }

    return block.headerWord.isEmpty() ? juce::String ("unknown") : withoutLineBreaks (block.headerWord);
}

juce::String formatValue (const SfzOpcode& opcode)
{
    const auto value = withoutLineBreaks (opcode.value.trim());

    // A header inside a bare value would start a block of its own on reading, so such a value is
    // quoted even where it is usually written bare.
    if ((isAlwaysBare (opcode.name) || ! value.containsAnyOf (" \t")) && ! SfzParser::holdsHeaderAfterBlank (value))
        return value;

    return "\"" + value.replace ("\"", "\\\"") + "\"";
}
} // namespace

juce::String SfzWriter::writeToString (const SfzDocument& document, const juce::String& headerComment) const
{
    juce::MemoryOutputStream out;

    if (const auto comment = withoutLineBreaks (headerComment.trim()); comment.isNotEmpty())
        out << "// " << comment << "\n\n";

    for (const auto& block : document.blocks)
    {
        out << "<" << headerWordFor (block) << ">\n";

        for (const auto& opcode : block.opcodes)
            out << opcode.name << "=" << formatValue (opcode) << "\n";

        out << "\n";
    }

    return out.toUTF8();
}

bool SfzWriter::writeToFile (const SfzDocument& document, const juce::File& file, const juce::String& headerComment,
                             juce::String* error) const
{
    const auto fail = [error] (const char* message)
    {
        if (error != nullptr)
            *error = message;

        return false;
    };

    if (error != nullptr)
        error->clear();

    if (document.blocks.empty())
        return fail ("No SFZ document is loaded.");

    const auto target = file.hasFileExtension (".sfz") ? file : file.withFileExtension (".sfz");
    const auto text = writeToString (document, headerComment);

    // SFZ files are written with "\n", not JUCE's default "\r\n".
    if (! library::FileReplacement::replaceWithText (target, text, "\n", library::FileReplacement::Temporary::hidden))
        return fail ("Could not write SFZ file.");

    return true;
}
} // namespace velmora::sfz
