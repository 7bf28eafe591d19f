#pragma once

#include "sfz/document/SfzDocument.h"

namespace velmora::sfz
{
/** Prints an SfzDocument as SFZ text (LF line ends) and saves it. Holds no state and never changes
    the document. Line breaks inside values and inside the header comment are written as blanks, so
    no value can add headers or opcodes to the saved file. */
class SfzWriter
{
public:
    /** The document as text, led by "// headerComment" and an empty line when the comment is not
        blank. Cannot fail. */
    juce::String writeToString (const SfzDocument& document, const juce::String& headerComment) const;

    /** Writes the text (UTF-8, no BOM) through a hidden temporary file that then replaces the target,
        so an existing file is either replaced whole or left as it was. A target without the ".sfz"
        extension gets it. On failure returns false and sets error (when given) to "No SFZ document is
        loaded." or "Could not write SFZ file."; error is cleared first. */
    bool writeToFile (const SfzDocument& document, const juce::File& file, const juce::String& headerComment,
                      juce::String* error = nullptr) const;
};
} // namespace velmora::sfz
