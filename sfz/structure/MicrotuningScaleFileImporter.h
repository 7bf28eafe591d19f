#pragma once

#include "sfz/settings/MicrotuningScale.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace velmora
{
/** The line reading, token and number routines of the Scala scale (".scl") and keyboard-mapping
    (".kbm") formats, and the result of importing one. The import and export procedures themselves
    take the editor's current scale and give the imported one or an error message, so they run without
    any component. Static functions over plain values; they run on the calling thread (the message
    thread), allocate strings and, for the file readers, read the file. The line and token routines
    report no error: missing or unreadable input gives no lines or no value. */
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

    /** Files larger than this are refused unread, with the first error message of their kind. */
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    /** Map sizes above this are refused: only the entries a file holds are stored, but a size far beyond
        any keyboard is a broken file. */
    static constexpr int maxKeyboardMapSize = 1024;

    /** A Scala scale file applied to the current scale: twelve pitch-class cents taken from the degrees
        (all note cents cleared, the key kept), or the first failing check's message. Degrees must be
        finite numbers; a ratio needs two finite parts above 0. A bare integer n is the ratio n/1. */
    static Result importScl (const juce::File& file, const MicrotuningScale& current);
    static Result importSclText (const juce::String& text, const MicrotuningScale& current);

    /** A Scala keyboard mapping applied to the current scale's degrees: per-note cents relative to equal
        temperament at A4 = 440 Hz for the notes from the map's first to last note, the others kept. */
    static Result importKbm (const juce::File& file, const MicrotuningScale& current);
    static Result importKbmText (const juce::String& text, const MicrotuningScale& current);

    /** The Scala scale text of a scale, lines ending in a line feed, headed by the file's name. */
    static juce::String exportSclText (const MicrotuningScale& scale, const juce::String& fileName);

    /** Where an export to the chosen file goes: the file itself with the ".scl" extension, or the file
        with its extension replaced by ".scl". */
    static juce::File sclExportTarget (const juce::File& chosen);

    /** True when the export target is not the file the save dialog asked about and already exists, so
        the user must confirm before it is replaced. */
    static bool exportNeedsOverwriteConfirmation (const juce::File& chosen);

    /** Writes the text as UTF-8 without a byte order mark, line feeds as CR LF, through a temporary file.
        False when the file could not be written. */
    static bool writeSclText (const juce::File& target, const juce::String& text);
};
} // namespace velmora
