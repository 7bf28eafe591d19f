#pragma once

#include "sfz/document/SfzDocument.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <vector>

namespace velmora::sfz
{
/** One region block with what it inherits: the positions of its block and of its group block (-1 before
    any group header) and the opcode maps of the global headers before it (accumulated), its group header
    and itself, "key" standing for "lokey", "hikey" and "pitch_keycenter". Built for one edit; the
    positions hold until the document's block list changes. */
struct SfzRegionEditContext
{
    using OpcodeMap = std::map<juce::String, juce::String>;

    int groupBlock = -1;
    std::size_t regionBlock = 0;
    std::vector<juce::String> regionOpcodeNames; // the region block's names in order
    OpcodeMap global, groupMap, regionMap;

    /** The region block with that ordinal among the region blocks; nothing when there is none. */
    static std::optional<SfzRegionEditContext> locate (const SfzDocument& document, int regionBlockIndex);

    /** The innermost value of the name (region, group, then global); a name present with an empty value
        counts. Empty when no level holds it. */
    std::optional<juce::String> inherited (const juce::String& name) const;

    /** The same over the global and group levels alone. */
    std::optional<juce::String> inheritedOnly (const juce::String& name) const;

    /** The region's current values (see SfzDocumentRegionEditor::getEffectiveRegionEditState). */
    RegionEditState currentState() const;
};

/** A controller range from "locc"/"hicc" texts: the leading integers clamped to 0..127, an empty low text
    reading 0 and an empty high text 127, ordered low to high. */
struct SfzCcRange
{
    int low = 0;
    int high = 127;

    bool isFull() const noexcept { return low == 0 && high == 127; }
    bool operator== (const SfzCcRange&) const = default;
};

SfzCcRange readCcRange (const juce::String& lowText, const juce::String& highText);

/** The leading integer of a text (an optional sign, then digits, saturating), or nothing. */
std::optional<int> leadingInteger (const juce::String& text);
} // namespace velmora::sfz
