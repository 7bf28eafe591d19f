/*
 * Turns one patch row and the table's state into the flags, colours and strings the painter needs.
 * describe is the entry point: it settles selected, enabled and startup first, because the colours
 * are chosen from those flags, then fills the texts column by column through cellText. No state is
 * kept between calls.
 */
#include "ui/library/LibraryRowLook.h"

#include "ui/kit/Theme.h"

#include "library/PlatformPaths.h"
#include "settings/library/LibraryPaths.h"

#include <cmath>

namespace velmora::ui
{
using brevont::ui::Theme;

bool LibraryRowLook::isEnabled (const LibraryPatchRow& row, bool importMode, int importKind)
{
    if (! importMode)
        return true;
    if (importKind == 1)
        return row.type == "Tone";
    if (importKind == 2)
        return row.type == "Drums";
    return true;
}

juce::String LibraryRowLook::formatSize (double megabytes)
{
    // NaN or infinity would otherwise reach the text; both show as "0.00 MB".
    if (! std::isfinite (megabytes))
        megabytes = 0.0;
    // Adding 0.5 before floor rounds halves up: 0.125 gives 12.5 hundredths, then 13, so the text
    // is "0.13 MB".
    const auto hundredths = std::floor (megabytes * 100.0 + 0.5);
    return juce::String (hundredths / 100.0, 2) + " MB";
}

juce::String LibraryRowLook::cellText (const LibraryPatchRow& row, int columnId)
{
    switch (columnId)
    {
        case 1: return juce::String (row.index);
        case 2: return row.programChange ? library_settings::formatProgramChangeAddress (*row.programChange)
                                         : juce::String();
        case 3: return row.category;
        case 4: return row.patchName;
        case 5: return row.type;
        case 6: return row.displayPath;
        case 7: return formatSize (row.sizeMb);
        case 9: return juce::String (row.samples);
        default: return {};
    }
}

LibraryRowLook LibraryRowLook::describe (const LibraryPatchRow& row, int visibleIndex, const State& state)
{
    LibraryRowLook look;
    const auto path = row.file.getFullPathName();
    look.selected = state.selectedFiles != nullptr && state.selectedFiles->contains (path);
    look.enabled = isEnabled (row, state.importMode, state.importKind);
    look.startup = ! state.importMode && state.startupPatch.isNotEmpty()
                   && library::platform_paths::samePath (path, state.startupPatch);

    const auto accent = state.importMode ? Theme::accentGroup : Theme::accentPrimary;
    // A selected row that import mode disables keeps its zebra colour, so the highlight marks only
    // rows that can be picked.
    if (look.selected && look.enabled)
        look.background = accent.withAlpha (selectedAlpha);
    else
        look.background = juce::Colour (visibleIndex % 2 == 0 ? evenRow : oddRow);

    if (look.startup)
        look.startupOutline = Theme::accentPrimary.withAlpha ((juce::uint8) (look.selected ? 0xEB : 0xB8));

    for (size_t k = 0; k < LibraryTableLayout::columnIds.size(); ++k)
    {
        // k is the place on screen and id the sort key: at k = 1 the id is 4, the patch name,
        // which gets the stronger alpha unless the row is disabled.
        const auto id = LibraryTableLayout::columnIds[k];
        look.texts[k] = cellText (row, id);
        const auto alpha = ! look.enabled ? 0x42 : (id == 4 ? 0xE0 : 0xBD);
        look.textColours[k] = Theme::interfaceText.withAlpha ((juce::uint8) alpha);
    }
    return look;
}
} // namespace velmora::ui
