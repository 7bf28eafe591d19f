#pragma once

#include <juce_graphics/juce_graphics.h>

#include "sfz/structure/InstrumentStructure.h"
#include "ui/soundeditor/RegionEditColumn.h"

#include <juce_core/juce_core.h>

namespace velmora::ui
{
/** The texts of the region table: header captions and cell texts. The cells are compact on purpose
    ("-3.5dB", "25L", "12.0c"), unlike the spaced texts of the section knobs. Static and pure; message
    thread (builds strings). */
struct RegionEditTableCellModel
{
    /** The caption of a shown column; empty for the columns the table does not show. */
    static juce::String headerText (RegionEditColumn column);

    /** The cell text of the row in the column: note names for keys, one decimal and the unit for volume
        and tune, "C" or the rounded magnitude with "L"/"R" for pan, "-" for no offset or no CC lane,
        "Missing..." for the path of a missing sample. */
    static juce::String cellText (const RegionEditState& row, RegionEditColumn column);

    /** A path cut from its start to fit the width in the font ("..." and as much of its end as fits), so
        the file name stays; the whole path when it fits. Pure; any thread. */
    static juce::String fitPathFromStart (const juce::String& path, const juce::Font& font, float width);

    /** "C" below a magnitude of 0.5, else the magnitude rounded halves away from zero and "L" or "R". */
    static juce::String panText (double pan);

    /** The value rounded to one decimal (halves away from zero, never "-0.0") followed by the unit. */
    static juce::String oneDecimalText (double value, const char* unit);
};
} // namespace velmora::ui
