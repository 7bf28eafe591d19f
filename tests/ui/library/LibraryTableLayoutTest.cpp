/*
 * Checks the pure calculations behind the library table: where its columns, scrollbar and thumb
 * go, and what text and colours a row gets. Nothing is drawn and no component is created; the
 * tests pass sizes, rows and a selection in and compare the returned values. Pixel values are
 * spelt out as sums of margin, header and rows, so a changed measure can be traced to its part.
 */
#include "ui/library/LibraryRowLook.h"
#include "ui/library/LibraryTableLayout.h"

#include "ui/kit/Theme.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;

TEST (LibraryTableLayout, ColumnsShareTheWidthWithMinimumsAndTheLastTakesTheRest)
{
    // The arguments are width, height, scale, whether the import banner shows, and the number of
    // rows. A margin of 10 on each side leaves 1021 - 20 = 1001 for the columns.
    const auto l = LibraryTableLayout::calculate (1021, 400, 1.0f, false, 3);
    // W = 1001: floor (140 x weight), the rest (97) to "Samples".
    const std::array<int, 8> widths{ 47, 203, 86, 112, 137, 238, 81, 97 };
    EXPECT_EQ (l.columnWidths, widths);
    EXPECT_EQ (l.columnX[1], 10 + 47);
    EXPECT_EQ (l.columnAt (10), 0);
    // Column hits are half-open: the columns cover x = 10 to 1010, so 1010 is the last pixel of
    // column 7 and 1011 belongs to none.
    EXPECT_EQ (l.columnAt (10 + 1000), 7);
    EXPECT_EQ (l.columnAt (10 + 1001), -1) << "right of the last column";

    // Too narrow: every column keeps 34 px and the last 56, running past the right edge.
    const auto narrow = LibraryTableLayout::calculate (100, 400, 1.0f, false, 3);
    for (size_t k = 0; k < 7; ++k)
        EXPECT_EQ (narrow.columnWidths[k], 34);
    EXPECT_EQ (narrow.columnWidths[7], 56);
}

TEST (LibraryTableLayout, ScrollbarOnlyWhenTheRowsDoNotFit)
{
    struct Case
    {
        const char* what;
        int height;
        float scale;
        bool banner;
        int rows;
        juce::Rectangle<int> expected;
    };
    // 400 high at scale 1: rows area 350 = 13 rows of 26 plus 12.
    const Case cases[] = {
        { "exact fit", 10 + 30 + 26 * 13 + 10, 1.0f, false, 13, {} },
        { "one row more", 10 + 30 + 26 * 13 + 10, 1.0f, false, 14, { 800 - 10 - 12, 40, 12, 338 } },
        { "import banner takes 37", 400, 1.0f, true, 13, { 800 - 10 - 12, 77, 12, 313 } },
        { "at half scale 10 px wide", 400, 0.5f, false, 100, { 800 - 5 - 10, 20, 10, 375 } },
        { "no rows area", 50, 1.0f, false, 100, {} },
    };
    for (const auto& c : cases)
    {
        const auto l = LibraryTableLayout::calculate (800, c.height, c.scale, c.banner, c.rows);
        EXPECT_EQ (l.scrollbar, c.expected) << c.what;
        // The columns give up exactly the bar's width, and nothing when there is no bar.
        EXPECT_EQ (l.columnsWidth, l.content.getWidth() - c.expected.getWidth()) << c.what;
    }
}

TEST (LibraryTableLayout, ThumbLengthIsProportionalWithinItsLimits)
{
    // The arguments are track length, height of all rows and scale: 300 x 300 / 600 = 150. For
    // 100000 rows the proportional length is below one pixel, so the minimum applies, 24 x 0.5 =
    // 12 being raised to 18 at half scale. The track length caps the result last, even below the
    // minimum.
    EXPECT_EQ (LibraryTableLayout::thumbLength (300, 600, 1.0f), 150);
    EXPECT_EQ (LibraryTableLayout::thumbLength (300, 26 * 100000, 1.0f), 24) << "minimum 24 units";
    EXPECT_EQ (LibraryTableLayout::thumbLength (300, 26 * 100000, 0.5f), 18) << "never below 18 px";
    EXPECT_EQ (LibraryTableLayout::thumbLength (10, 26 * 100000, 1.0f), 10) << "never beyond the track";
    EXPECT_EQ (LibraryTableLayout::thumbLength (5, 2, 1.0f), 5);
}

// Samples and regions differ (12 and 30), so a mix-up of the two would show in the last column.
// The file path is the one used below as selection and as startup patch.
LibraryPatchRow lookRow (const juce::String& type)
{
    LibraryPatchRow row;
    row.index = 7;
    row.file = juce::File ("/L/Keys/Warm Pad.sfz");
    row.patchName = "Warm Pad";
    row.category = "Pads";
    row.type = type;
    row.displayPath = "/Keys/Warm Pad.sfz";
    row.sizeMb = 1.5;
    row.samples = 12;
    row.regions = 30;
    return row;
}

TEST (LibraryRowLook, CellTextsInTheDisplayedColumnOrder)
{
    auto row = lookRow ("Tone");
    row.programChange = library_settings::ProgramChangeAddress{ 1, 32, 127 };
    const auto look = LibraryRowLook::describe (row, 0, {});
    const std::array<juce::String, 8> texts{ "7", "Warm Pad", "Tone", "Pads", "001.032.127", "/Keys/Warm Pad.sfz",
                                             "1.50 MB", "12" };
    EXPECT_EQ (look.texts, texts);

    row.programChange.reset();
    // The number given to cellText is not the displayed position: 2 is the program change here,
    // which describe puts fifth, at index 4.
    EXPECT_EQ (LibraryRowLook::cellText (row, 2), "");
    EXPECT_EQ (LibraryRowLook::cellText (row, 8), "") << "the region count has no column";

    struct Size
    {
        double mb;
        const char* text;
    };
    // Two decimals with halves rounded up, so 0.125 becomes 0.13. The unit stays MB even where
    // rounding reaches 1024.00.
    for (const auto& s : { Size{ 0.0, "0.00 MB" }, Size{ 1.5, "1.50 MB" }, Size{ 0.125, "0.13 MB" },
                           Size{ 2.004999, "2.00 MB" }, Size{ 1023.999, "1024.00 MB" } })
        EXPECT_EQ (LibraryRowLook::formatSize (s.mb), s.text) << s.mb;
}

TEST (LibraryRowLook, BackgroundSelectionImportTypeAndStartupMarker)
{
    const juce::StringArray selected{ "/L/Keys/Warm Pad.sfz" };
    const juce::StringArray none;
    const auto primary = Theme::accentPrimary.withAlpha ((juce::uint8) 0x57);
    const auto group = Theme::accentGroup.withAlpha ((juce::uint8) 0x57);
    // The plain backgrounds alternate with the row index; a greyed row keeps them even when it is
    // selected.
    const juce::Colour even (0xFF141414), odd (0xFF1A1A1A);

    struct Case
    {
        const char* what;
        const juce::StringArray* selection;
        int index;
        bool importMode;
        // Which patches an import accepts: 0 takes both types, 1 tone patches and 2 drum patches.
        // It has no effect outside import mode.
        int kind;
        const char* type;
        const char* startup;
        juce::Colour background;
        bool enabled;
        bool startupMarker;
    };
    const Case cases[] = {
        { "even row", &none, 0, false, 0, "Tone", "", even, true, false },
        { "odd row", &none, 3, false, 0, "Tone", "", odd, true, false },
        { "selected", &selected, 3, false, 0, "Tone", "", primary, true, false },
        { "selected in import mode", &selected, 2, true, 0, "Drums", "", group, true, false },
        { "tone import greys a drum row, even selected", &selected, 1, true, 1, "Drums", "", odd, false, false },
        { "tone import takes a tone row", &selected, 1, true, 1, "Tone", "", group, true, false },
        { "drum import greys a tone row", &none, 0, true, 2, "Tone", "", even, false, false },
        { "drum import takes a drum row", &none, 0, true, 2, "Drums", "", even, true, false },
        { "startup patch", &none, 0, false, 0, "Tone", "/L/Keys/Warm Pad.sfz", even, true, true },
        { "no startup marker in import mode", &none, 0, true, 0, "Tone", "/L/Keys/Warm Pad.sfz", even, true, false },
        { "another startup patch", &none, 0, false, 0, "Tone", "/L/Keys/Other.sfz", even, true, false },
    };
    for (const auto& c : cases)
    {
        const LibraryRowLook::State state{ c.selection, c.startup, c.importMode, c.kind };
        const auto look = LibraryRowLook::describe (lookRow (c.type), c.index, state);
        EXPECT_EQ (look.background, c.background) << c.what;
        EXPECT_EQ (look.enabled, c.enabled) << c.what;
        EXPECT_EQ (look.startupOutline.has_value(), c.startupMarker) << c.what;
        // In an enabled row the name is stronger than the other texts; in a greyed row all have
        // the same faint alpha.
        const auto nameAlpha = c.enabled ? 0xE0 : 0x42;
        const auto otherAlpha = c.enabled ? 0xBD : 0x42;
        EXPECT_EQ (look.textColours[1], Theme::interfaceText.withAlpha ((juce::uint8) nameAlpha)) << c.what;
        EXPECT_EQ (look.textColours[0], Theme::interfaceText.withAlpha ((juce::uint8) otherAlpha)) << c.what;
    }

    // The startup outline is stronger on a selected row (0xEB) than on an unselected one (0xB8),
    // as the check below shows.
    const LibraryRowLook::State startupSelected{ &selected, "/L/Keys/Warm Pad.sfz", false, 0 };
    EXPECT_EQ (*LibraryRowLook::describe (lookRow ("Tone"), 0, startupSelected).startupOutline,
               Theme::accentPrimary.withAlpha ((juce::uint8) 0xEB));
    const LibraryRowLook::State startupOnly{ &none, "/L/Keys/Warm Pad.sfz", false, 0 };
    EXPECT_EQ (*LibraryRowLook::describe (lookRow ("Tone"), 0, startupOnly).startupOutline,
               Theme::accentPrimary.withAlpha ((juce::uint8) 0xB8));
}
} // namespace
} // namespace velmora::ui::test
