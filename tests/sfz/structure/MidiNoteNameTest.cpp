/*
 * Checks that MIDI note numbers become names with 60 as C4, and that sfz::parseMidiNote turns each
 * of the 128 names back into its number.
 */
#include "sfz/structure/MidiNoteName.h"

#include "sfz/document/SfzValueParsers.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
TEST (MidiNoteName, NamesNotesWithSharpsAndClampsOutOfRangeNumbers)
{
    // The last entry is the smallest int, written as a subtraction because 2147483648 doesn't fit
    // an int.
    const struct
    {
        int note;
        const char* name;
    } cases[] = {
        { 60, "C4" },
        { 0, "C-1" },
        { 69, "A4" },
        { 127, "G9" },
        { 11, "B-1" },
        { 12, "C0" },
        { 61, "C#4" },
        { -5, "C-1" },
        { 128, "G9" },
        { 1000, "G9" },
        { 70, "A#4" },
        { 50, "D3" },
        { -2147483647 - 1, "C-1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MidiNoteName::format (c.note), c.name) << "note " << c.note;
}

TEST (MidiNoteName, EveryNameReadsBackToItsNumber)
{
    for (int note = 0; note < 128; ++note)
    {
        const auto name = MidiNoteName::format (note);
        EXPECT_EQ (sfz::parseMidiNote (name), note) << name;
    }
}
} // namespace
} // namespace velmora
