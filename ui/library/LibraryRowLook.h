#pragma once

#include "ui/library/LibraryBrowserModel.h"
#include "ui/library/LibraryTableLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>

namespace velmora::ui
{
/** What one library row looks like in the table's current state: the row painter draws exactly this.
    Pure, so the zebra, the selection, the import-mode greying, the startup outline and the cell texts can
    be checked without painting. */
struct LibraryRowLook
{
    /** The table state a row's look depends on. */
    struct State
    {
        const juce::StringArray* selectedFiles = nullptr; // full paths, compared exactly
        juce::String startupPatch;                        // full path, compared as the platform compares paths
        bool importMode = false;
        int importKind = 0; // 1: "Tone" rows only, 2: "Drums" rows only
    };

    static LibraryRowLook describe (const LibraryPatchRow& row, int visibleIndex, const State& state);

    /** The text of a column (sort key) for a row: Regions has none. */
    static juce::String cellText (const LibraryPatchRow& row, int columnId);
    /** The size with exactly two decimals, halves rounded up, then " MB". */
    static juce::String formatSize (double megabytes);
    /** Whether import mode lets the row be picked: kind 1 needs type "Tone", kind 2 "Drums" (exactly). */
    static bool isEnabled (const LibraryPatchRow& row, bool importMode, int importKind);

    bool selected = false;
    bool enabled = true;
    bool startup = false;
    juce::Colour background;
    std::optional<juce::Colour> startupOutline;
    std::array<juce::String, 8> texts;      // in the displayed column order
    std::array<juce::Colour, 8> textColours; // in the displayed column order

    static constexpr juce::uint32 evenRow = 0xFF141414;
    static constexpr juce::uint32 oddRow = 0xFF1A1A1A;
    static constexpr juce::uint8 selectedAlpha = 0x57;
};
} // namespace velmora::ui
