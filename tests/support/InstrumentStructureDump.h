/*
 * Turns an instrument structure into text, so that tests can compare whole structures as strings
 * and read the difference. describeStructure walks the tone groups and then the drum notes, and
 * builds its lines with the two smaller functions. Lines follow the order of the structure's own
 * lists, so the same content in another order gives another text.
 */
#pragma once

#include "sfz/structure/InstrumentStructure.h"
#include "sfz/structure/RoundRobinLaneLabel.h"

#include <juce_core/juce_core.h>

// Header-only: the SFZ and engine layers' tests compare structures through the same text.
namespace velmora::test
{
// Each index brings its own leading space, so 4 and 5 give " 4 5" right after a colon, and an
// empty list leaves the line ending at the colon.
inline juce::String describeRegionRefs (const std::vector<RegionRef>& refs)
{
    juce::String text;
    for (const auto& ref : refs)
        text << " " << static_cast<int> (ref.regionIndex);
    return text;
}

/** "lane RR2 (seq 2/3 0-1, label Snare, group 2): 4 5" */
inline juce::String describeLane (const RoundRobinLane& lane)
{
    // Position, length and random range are printed for either kind, so a stray value in a field
    // the kind does not use still shows up.
    const auto kind = lane.kind == RoundRobinKind::sequential ? "seq"
                      : lane.kind == RoundRobinKind::random   ? "rand"
                                                              : "kind?";
    return "lane " + lane.name + " (" + kind + " " + juce::String (lane.position) + "/" + juce::String (lane.length) +
           " " + RoundRobinLaneLabel::formatNormalised (lane.randomLow) + "-" +
           RoundRobinLaneLabel::formatNormalised (lane.randomHigh) + ", label " + lane.sourceLabel + ", group " +
           juce::String (lane.sourceIndex) + "):" + describeRegionRefs (lane.regions);
}

/** The tone groups and drum notes, one line per group, note, layer and lane (lanes and layers indented
    under their owner); rows and microtuning are left out. */
inline juce::String describeStructure (const InstrumentStructure& structure)
{
    juce::StringArray lines;

    for (const auto& group : structure.toneGroups)
    {
        juce::String line ("group " + group.name + " (label " + group.sourceLabel + ", #" +
                           juce::String (group.sourceIndex));
        // Names and link appear only when set; without them a line reads "group Main (label Main,
        // #1): 0 1".
        if (! group.runtimeGroupNames.isEmpty())
            line << ", names " << group.runtimeGroupNames.joinIntoString ("|");
        if (group.linkId.isNotEmpty())
            line << ", link " << group.linkId;
        lines.add (line + "):" + describeRegionRefs (group.regions));

        for (const auto& lane : group.lanes)
            lines.add ("  " + describeLane (lane));
    }

    for (const auto& note : structure.drumNotes)
    {
        lines.add ("note " + juce::String (note.note) + " (root " + juce::String (note.keyCenter) + ", keys " +
                   juce::String (note.keyLow) + "-" + juce::String (note.keyHigh) + ", vel " +
                   juce::String (note.velocityLow) + "-" + juce::String (note.velocityHigh) +
                   (note.roundRobinTranslated ? ", translated" : "") + "):" + describeRegionRefs (note.regions));

        for (const auto& layer : note.layers)
        {
            // The layer's list of source indices follows its single one, as in "#1 [1,2]".
            juce::StringArray indices;
            for (auto index : layer.sourceIndices)
                indices.add (juce::String (index));
            lines.add ("  layer " + layer.name + " (key " + layer.layerKey + ", group " + layer.sourceLabel + ", #" +
                       juce::String (layer.sourceIndex) + " [" + indices.joinIntoString (",") +
                       "]):" + describeRegionRefs (layer.regions));
            for (const auto& lane : layer.lanes)
                lines.add ("    " + describeLane (lane));
        }

        // The note's own lanes are indented by two spaces and a layer's by four, which tells their
        // owners apart.
        for (const auto& lane : note.lanes)
            lines.add ("  " + describeLane (lane));
    }

    // No line end follows the last line, and a structure without groups and notes gives an empty
    // string.
    return lines.joinIntoString ("\n");
}
} // namespace velmora::test
