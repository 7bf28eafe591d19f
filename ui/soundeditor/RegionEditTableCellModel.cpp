/*
 * Turns region rows and columns into the strings the table draws. cellText picks the format by
 * column, passing keys to MidiNoteName, volume and tune to oneDecimalText and pan to panText;
 * headerText supplies the matching captions. Nothing is stored between calls, so a text depends on
 * its arguments alone. fitPathFromStart is a separate step after cellText, since it needs the font
 * and cell width that only the drawing code has.
 */
#include "ui/soundeditor/RegionEditTableCellModel.h"

#include "sfz/structure/MidiNoteName.h"
#include "ui/kit/UiMath.h"

#include <algorithm>
#include <cmath>

namespace velmora::ui
{
juce::String RegionEditTableCellModel::headerText (RegionEditColumn column)
{
    switch (column)
    {
        case RegionEditColumn::centerKey: return "Center Key";
        case RegionEditColumn::regionName: return "Region name";
        case RegionEditColumn::lowKey: return "Low Key";
        case RegionEditColumn::highKey: return "High Key";
        case RegionEditColumn::lowVelocity: return "Low Vel";
        case RegionEditColumn::highVelocity: return "High Vel";
        case RegionEditColumn::volumeTrim: return "Volume Trim";
        case RegionEditColumn::panTrim: return "Pan Trim";
        case RegionEditColumn::tuneTrim: return "Tune Trim";
        case RegionEditColumn::offset: return "Offset";
        case RegionEditColumn::roundRobin: return "Round Robin";
        case RegionEditColumn::path: return "Path";
        case RegionEditColumn::ccNumber:
        case RegionEditColumn::ccLow:
        case RegionEditColumn::ccHigh:
        case RegionEditColumn::none: break;
    }
    return {};
}

juce::String RegionEditTableCellModel::panText (double pan)
{
    const auto magnitude = std::abs (pan);
    // The negated comparison also sends a NaN pan to "C", which a plain "less than 0.5" test would
    // not.
    if (! (magnitude >= 0.5))
        return "C";
    // The side comes from the sign and the number from the magnitude, so -24.5 gives "25L" and
    // 24.5 gives "25R".
    return juce::String (roundHalfAway (magnitude)) + (pan < 0.0 ? "L" : "R");
}

juce::String RegionEditTableCellModel::oneDecimalText (double value, const char* unit)
{
    // Rounded before formatting, so a value a hair below zero reads "0.0", not "-0.0".
    auto rounded = std::round (value * 10.0) / 10.0;
    // Negative zero compares equal to 0.0, so this assignment swaps it for positive zero. For
    // example, -0.04 becomes -0.4, rounds to -0.0 and would otherwise print with a minus sign.
    if (rounded == 0.0)
        rounded = 0.0;
    return juce::String (rounded, 1) + unit;
}

juce::String RegionEditTableCellModel::cellText (const RegionEditState& row, RegionEditColumn column)
{
    switch (column)
    {
        case RegionEditColumn::centerKey: return MidiNoteName::format (row.keyCenter);
        case RegionEditColumn::regionName: return row.name;
        case RegionEditColumn::lowKey: return MidiNoteName::format (row.keyLow);
        case RegionEditColumn::highKey: return MidiNoteName::format (row.keyHigh);
        case RegionEditColumn::lowVelocity: return juce::String (row.velocityLow);
        case RegionEditColumn::highVelocity: return juce::String (row.velocityHigh);
        case RegionEditColumn::volumeTrim: return oneDecimalText (row.volumeDb, "dB");
        case RegionEditColumn::panTrim: return panText (row.pan);
        case RegionEditColumn::tuneTrim: return oneDecimalText (row.tuneCents, "c");
        case RegionEditColumn::offset: return row.offset < 1 ? juce::String ("-") : juce::String (row.offset);
        // A stored position below 1 reads as 1, the same floor the value drag starts from.
        case RegionEditColumn::roundRobin: return juce::String (std::max (1, row.roundRobinPosition));
        case RegionEditColumn::ccNumber:
            return row.ccController < 0 ? juce::String ("-") : "CC " + juce::String (row.ccController);
        // The bounds mean nothing without a controller, so they show "-" whatever values they
        // hold.
        case RegionEditColumn::ccLow: return row.ccController < 0 ? juce::String ("-") : juce::String (row.ccLow);
        case RegionEditColumn::ccHigh: return row.ccController < 0 ? juce::String ("-") : juce::String (row.ccHigh);
        case RegionEditColumn::path: return row.sampleMissing ? juce::String ("Missing...") : row.samplePath;
        case RegionEditColumn::none: break;
    }
    return {};
}
juce::String RegionEditTableCellModel::fitPathFromStart (const juce::String& path, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (path) <= width)
        return path;
    const juce::String ellipsis ("...");
    // The longest end of the path that fits after the ellipsis, found by halving.
    int low = 0, high = path.length();
    // Throughout the search, low is a length known to fit (or 0) and lengths above high are taken
    // not to fit, as a longer ending is assumed to be wider.
    while (low < high)
    {
        // Rounding up keeps keep above low, so each pass narrows the range. With low 3 and high 4,
        // rounding down would try 3 again and never end.
        const auto keep = (low + high + 1) / 2;
        if (font.getStringWidthFloat (ellipsis + path.getLastCharacters (keep)) <= width)
            low = keep;
        else
            high = keep - 1;
    }
    // When not even one character fits beside the ellipsis, the result is an empty string rather
    // than a lone "...".
    return low > 0 ? ellipsis + path.getLastCharacters (low) : path.getLastCharacters (0);
}
} // namespace velmora::ui
