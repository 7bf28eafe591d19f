#pragma once

#include "sfz/settings/MicrotuningScale.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora
{
/** The line reading, token and number routines of the Scala scale (".scl") and keyboard-mapping
    (".kbm") formats, and the result of importing one. The import and export procedures themselves
    belong to the microtuning editor. Static functions over plain values; they run on the calling
    thread (the message thread), allocate strings and, for readMeaningfulLines, read the file. None of
    them reports an error: missing or unreadable input gives no lines or no value. */
class MicrotuningScaleFileImporter
{
public:
    struct Result
    {
        MicrotuningScale scale;
        juce::String error; // why the import failed; empty on success
    };

    /** The file's lines with comments ("!" to the end of the line) cut off, trimmed, empty lines
        dropped. An empty path, a missing file, a folder or an unreadable file gives no lines. */
    static juce::StringArray readMeaningfulLines (const juce::File& file);

    /** The same for text already in memory; line feeds, carriage returns and both together end a line. */
    static juce::StringArray splitMeaningfulLines (const juce::String& text);

    /** The first token of the trimmed line, split at spaces and tabs; text between double or single
        quotes stays in one token, quotes included. Empty for an empty line. */
    static juce::String firstToken (const juce::String& line);

    /** The first token as an int, only when it is exactly the canonical decimal text of one: an optional
        minus sign and digits without leading zeros ("12", "-3", "0"; not "+5", "007", "3.0", "1/2"). */
    static std::optional<int> parseInteger (const juce::String& text);

    /** Cents as a Scala pitch line value. Within 1e-6 of a whole number it is written with one decimal
        ("1200.0", "0.0", "-50.0"): in Scala a pitch without a period is a ratio, so "1200" would mean
        1200/1. Other values get six decimals with trailing zeros removed ("701.955", "3.25"). */
    static juce::String formatScalaCents (double cents);
};
} // namespace velmora
