// The import and export procedures of MicrotuningScaleFileImporter: Scala scale and keyboard-mapping

// text in, a scale or an error message out; a scale in, Scala scale text out.
#include "library/RegularFile.h"
#include "sfz/document/SfzValueParsers.h"
#include "sfz/structure/MicrotuningScaleFileImporter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora
{
namespace
{
using Importer = MicrotuningScaleFileImporter;

const char* const sclTooFewLines = "SCL file does not contain enough scale degrees.";
const char* const sclBadCount = "SCL file contains an invalid scale degree count.";
const char* const sclEndedEarly = "SCL file ended before all scale degrees could be imported.";
const char* const sclBadInterval = "SCL file contains an invalid interval.";
const char* const kbmNoMiddle = "KBM file does not contain a middle note mapping.";
const char* const kbmBadMiddle = "KBM file contains an invalid middle note.";
const char* const kbmTooFewFields = "KBM file does not contain enough mapping fields.";
const char* const kbmBadFields = "KBM file contains invalid mapping fields.";
const char* const kbmNeedsScale = "Load an SCL scale before applying a KBM keyboard map.";

Importer::Result failure (const MicrotuningScale& current, const char* message)
{
    // The current scale travels with the message, so a failed import still carries a usable,
    // unchanged scale.
    return { current, message };
}

/** The finite decimal number a text starts with (after blanks), or nothing: "abc", "", "inf", "nan"
    and overflowing exponents ("1e999") are not numbers. */
std::optional<double> leadingFiniteNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();
    // The pointer just checks that a digit follows an optional sign and point, which rules out
    // "inf" and "nan"; the parser then gets the whole trimmed text, sign included.
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    if (! (*p >= '0' && *p <= '9'))
        return std::nullopt;

    const auto value = sfz::parseDoubleValue (trimmed);
    if (! value || ! std::isfinite (*value))
        return std::nullopt;
    return value;
}

/** One degree token in cents: "a/b" a ratio, a text with a period cents, a bare integer n the ratio n/1. */
std::optional<double> degreeCents (const juce::String& token)
{
    if (token.isEmpty())
        return std::nullopt;

    // The slash is looked for before the period, so "3.5/2" is a ratio and not cents.
    const auto slash = token.indexOfChar ('/');
    const bool isRatio = slash >= 0;
    const bool isCents = ! isRatio && token.containsChar ('.');

    if (isCents)
        return leadingFiniteNumber (token);

    const auto a = leadingFiniteNumber (isRatio ? token.substring (0, slash) : token);
    const auto b = isRatio ? leadingFiniteNumber (token.substring (slash + 1)) : std::optional<double> (1.0);
    if (! a || ! b || *a <= 0.0 || *b <= 0.0)
        return std::nullopt;

    // 3/2 gives about 701.955 cents and a bare 2 gives 1200. Both parts are above 0 here, as the
    // logarithm needs.
    const auto cents = 1200.0 * std::log2 (*a / *b);
    // Two finite parts can still have a quotient that overflows or underflows to 0, and its
    // logarithm is then infinite.
    if (! std::isfinite (cents))
        return std::nullopt;
    return cents;
}

/** The first error message of its kind for a file that cannot be read whole, or nothing. */
bool isTooLarge (const juce::File& file)
{
    return file.getSize() > Importer::maxFileBytes;
}

/** The octave list the twelve pitch-class cents stand for: 0, 100i + cents[i], 1200. */
std::vector<double> degreesOrOctaveList (const MicrotuningScale& scale)
{
    // A usable list needs the root and a period, hence two entries; callers divide by size minus
    // one.
    if (scale.degreeCents.size() >= 2)
        return scale.degreeCents;

    std::vector<double> list { 0.0 };
    for (int i = 1; i < MicrotuningScale::numPitchClasses; ++i)
        list.push_back (100.0 * i + scale.cents[(size_t) i]);
    list.push_back (1200.0);
    return list;
}

// An entry stays unmapped for "x" and for text that is not a canonical integer.
struct MapEntry
{
    int degree = 0;
    bool mapped = false;
};
} // namespace

Importer::Result Importer::importScl (const juce::File& file, const MicrotuningScale& current)
{
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (isTooLarge (file))
        return failure (current, sclTooFewLines);
    juce::String text;
    library::RegularFile::readText (file, text);
    return importSclText (text, current);
}

Importer::Result Importer::importKbm (const juce::File& file, const MicrotuningScale& current)
{
    if (isTooLarge (file))
        return failure (current, kbmNoMiddle);
    juce::String text;
    library::RegularFile::readText (file, text);
    return importKbmText (text, current);
}

Importer::Result Importer::importSclText (const juce::String& text, const MicrotuningScale& current)
{
    const auto lines = splitMeaningfulLines (text);
    // The least a scale can have is a description, a count and one degree.
    if (lines.size() < 3)
        return failure (current, sclTooFewLines);

    const auto count = parseInteger (lines[1]);
    if (! count || *count < 1)
        return failure (current, sclBadCount);

    // Widened to 64 bits because a count near the int maximum plus 2 would overflow.
    if ((std::int64_t) lines.size() < (std::int64_t) *count + 2)
        return failure (current, sclEndedEarly);

    std::vector<double> degrees { 0.0 };
    // The check above bounds the count by the lines present, so the reservation stays in
    // proportion to the text.
    degrees.reserve ((size_t) *count + 1);
    for (int k = 0; k < *count; ++k)
    {
        const auto cents = degreeCents (firstToken (lines[k + 2]));
        if (! cents)
            return failure (current, sclBadInterval);
        degrees.push_back (*cents);
    }

    // Entry 0 stays 0, since the loop starts at pitch class 1 and the root is degree 0.
    std::array<double, MicrotuningScale::numPitchClasses> cents {};
    for (int i = 1; i < MicrotuningScale::numPitchClasses; ++i)
    {
        const auto target = 100.0 * i;
        double chosen = degrees[0];

        // Thirteen entries are the root and twelve degrees, so degree i belongs to pitch class i
        // directly, however far it lies from 100i.
        if (degrees.size() == 13)
        {
            chosen = degrees[(size_t) i];
        }
        else
        {
            auto bestDistance = std::numeric_limits<double>::infinity();
            // Other sizes take the nearest degree, also tried an octave lower and higher. For 0,
            // 240, 480, 720, 960, 1200, pitch class 7 picks 720 and gets +20. Pitch class 6 ties
            // between 480 and 720; the strict comparison keeps the earlier 480, and its -120 is
            // clamped to -100.
            for (const auto d : degrees)
                for (const auto candidate : { d - 1200.0, d, d + 1200.0 })
                    if (const auto distance = std::abs (candidate - target); distance < bestDistance)
                    {
                        bestDistance = distance;
                        chosen = candidate;
                    }
        }
        cents[(size_t) i] = std::clamp (chosen - target, -100.0, 100.0);
    }

    Result result { current, {} };
    auto& scale = result.scale;
    scale.cents = cents;
    scale.noteCents.fill (0.0);
    scale.degreeCents = std::move (degrees);
    scale.noteCentsEnabled = false;
    // Asked last, so that the answer is about the finished scale.
    scale.active = scale.hasActiveCents();
    return result;
}

Importer::Result Importer::importKbmText (const juce::String& text, const MicrotuningScale& current)
{
    const auto lines = splitMeaningfulLines (text);
    if (lines.size() < 4)
        return failure (current, kbmNoMiddle);

    // Tested before the field count, so a bad middle note is reported even when later fields are
    // absent.
    const auto middle = parseInteger (lines[3]);
    if (! middle)
        return failure (current, kbmBadMiddle);

    if (lines.size() < 7)
        return failure (current, kbmTooFewFields);

    const auto size = parseInteger (lines[0]);
    const auto first = parseInteger (lines[1]);
    const auto last = parseInteger (lines[2]);
    const auto reference = parseInteger (lines[4]);
    const auto frequencyToken = firstToken (lines[5]);
    const auto frequency = leadingFiniteNumber (frequencyToken);
    const auto octaveDegree = parseInteger (lines[6]);

    // The tests for missing values come before the dereferences in the same condition and must
    // stay there.
    if (! last || ! first || ! reference || ! octaveDegree || ! size || *size < 1 || *size > maxKeyboardMapSize
        || frequencyToken.isEmpty() || ! frequency || *frequency <= 0.0)
        return failure (current, kbmBadFields);

    const auto list = degreesOrOctaveList (current);
    // A list of more than twelve degrees counts as a loaded scale even if no cents are active.
    if (! current.hasActiveCents() && list.size() <= 13)
        return failure (current, kbmNeedsScale);

    // Only the entries the file holds; the positions past its last line are unmapped.
    std::vector<MapEntry> mapping ((size_t) std::clamp (lines.size() - 7, 0, *size));
    for (size_t i = 0; i < mapping.size(); ++i)
    {
        const auto token = firstToken (lines[(int) i + 7]).toLowerCase();
        if (token == "x")
            continue;
        if (const auto degree = parseInteger (token))
            mapping[i] = { *degree, true };
    }

    // At least 1, because the list has two or more entries, so the divisions below are valid.
    const auto steps = (std::int64_t) list.size() - 1;
    const auto period = list.back();
    // Degrees past the end repeat the list one period higher: with twelve steps, degree 19 is one
    // period plus list[7]. Degrees of 0 or less give 0.
    const auto centsOfDegree = [&] (std::int64_t g)
    {
        if (g <= 0)
            return 0.0;
        const auto q = g / steps;
        const auto j = g % steps;
        return (double) q * period + (j == 0 ? 0.0 : list[(size_t) j]);
    };
    const auto octaveCents = centsOfDegree (*octaveDegree);

    const auto offset = [&] (int note)
    {
        const auto d = (std::int64_t) note - *middle;
        // C++ remainders take the sign of the dividend, so the size is added to land in 0..size-1.
        // With middle 60 and size 12, note 59 has d = -1, i = 11 and q = -1: the last entry of the
        // pattern one repeat down.
        const auto i = ((d % *size) + *size) % *size;
        const auto q = (d - i) / *size;
        // An unmapped key falls back to 100 cents per key from the middle note.
        if ((size_t) i >= mapping.size() || ! mapping[(size_t) i].mapped)
            return 100.0 * (double) d;
        return (double) q * octaveCents + centsOfDegree (mapping[(size_t) i].degree);
    };

    const auto refCents = offset (*reference);
    // The reference pitch in cents from 440 Hz: 440 gives 0 and 220 gives -1200.
    const auto base = 1200.0 * std::log2 (*frequency / 440.0);

    Result result { current, {} };
    auto& scale = result.scale;
    // Notes outside 0..127 have no table entry; a first note above the last changes no note cents.
    for (int n = std::max (0, *first); n <= std::min (127, *last); ++n)
    {
        // Subtracting refCents and adding base puts the reference note on its frequency; the last
        // term removes equal temperament. With plain semitones, middle 60 and reference 69 at 440
        // Hz, note 60 gives 0 - 900 + 0 + 900 = 0.
        const auto cents = offset (n) - refCents + base - 100.0 * (n - 69);
        if (! std::isfinite (cents))
            return failure (current, kbmBadFields); // a degree table too far out for any pitch
        scale.noteCents[(size_t) n] = cents;
    }

    scale.noteCentsEnabled = true;
    scale.key = std::clamp (*middle, 0, 127);
    // Stores the list the mapping was computed from, including one derived from the pitch-class
    // cents.
    scale.degreeCents = list;
    scale.active = scale.hasActiveCents();
    return result;
}

juce::String Importer::exportSclText (const MicrotuningScale& scale, const juce::String& fileName)
{
    const bool hasDegreeList = scale.degreeCents.size() >= 2;
    // The root at index 0 is implied in a Scala file, so it is neither counted nor written.
    const auto count = hasDegreeList ? (int) scale.degreeCents.size() - 1 : 12;

    juce::String text;
    text << "! " << fileName << "\n"
         << "! Exported from Velmora\n"
         << "Velmora microtuning\n"
         << count << "\n"
         << "!\n";

    if (hasDegreeList)
    {
        for (int i = 1; i <= count; ++i)
            text << " " << formatScalaCents (scale.degreeCents[(size_t) i]) << "\n";
        return text;
    }

    const bool tuned = scale.active && scale.hasActiveCents();
    const auto noteCents = [&] (int n) { return tuned ? scale.noteCents[(size_t) std::clamp (n, 0, 127)] : 0.0; };

    for (int i = 1; i <= 11; ++i)
    {
        // Note cents are taken relative to the key: if the key is 5 cents sharp and the note seven
        // keys up is 7 sharp, degree 7 becomes 702.
        const auto value = scale.noteCentsEnabled ? 100.0 * i + noteCents (scale.key + i) - noteCents (scale.key)
                                                  : 100.0 * i + scale.cents[(size_t) i];
        text << " " << formatScalaCents (value) << "\n";
    }
    // The twelfth degree is an exact octave and completes the announced count of 12.
    text << " 1200.0\n";
    return text;
}

juce::File Importer::sclExportTarget (const juce::File& chosen)
{
    // JUCE compares extensions without regard to case, so a file ending in ".SCL" keeps its name.
    return chosen.hasFileExtension (".scl") ? chosen : chosen.withFileExtension (".scl");
}

bool Importer::exportNeedsOverwriteConfirmation (const juce::File& chosen)
{
    const auto target = sclExportTarget (chosen);
    return target != chosen && target.exists();
}

bool Importer::writeSclText (const juce::File& target, const juce::String& text)
{
    // The two false flags select UTF-8 over UTF-16 and leave out the byte order mark.
    return ! target.isDirectory() && target.replaceWithText (text, false, false, "\r\n");
}
} // namespace velmora
