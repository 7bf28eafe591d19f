#pragma once

#include <juce_core/juce_core.h>

namespace velmora::ui::load_report
{
// The load report's rules, free of components; any thread.

/** How much a load warning matters to the player, most first: samples that did not load (notes fall
    silent), the keyswitch map (how to play the instrument), what the file uses and the program does not
    play, everything else, and last the notes on what the load rearranged (a group split in parts, the
    round-robin identity taken). */
enum class Weight
{
    missingSamples,
    keyswitchMap,
    notPlayed,
    other,
    internalNote
};

Weight weightOf (const juce::String& warning);

/** The warnings, most useful first (weightOf), in the load's order within one weight. Empty lines go. */
juce::StringArray orderedWarnings (const juce::StringArray& warnings);

/** The toast's text for an open with warnings: the summary line ("Loaded piano.sfz: 88 regions, 30
    warnings") and the most useful warning under it. Empty without warnings. */
juce::String toastText (const juce::String& summary, const juce::StringArray& warnings);

/** The whole report as plain text, for the clipboard: the summary line and every warning, one a line,
    most useful first. */
juce::String plainText (const juce::String& summary, const juce::StringArray& ordered);
} // namespace velmora::ui::load_report
