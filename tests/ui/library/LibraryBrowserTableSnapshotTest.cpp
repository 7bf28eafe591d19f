/*
 * Paints the table into images and compares single pixels with the expected colours. Their places
 * are computed from getLayout(), so the checks follow the layout instead of fixed coordinates. The
 * first test works on one table step by step, from selection to dragging to scrolling, so each
 * image depends on the state left by the steps before it. The second paints an empty table and
 * then the import mode.
 */
#include "tests/ui/library/LibraryTableFixture.h"

#include "ui/kit/Theme.h"

#include "tests/ui/support/Snapshot.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
using brevont::ui::Theme;
using LibraryBrowserTableSnapshot = LibraryTableFixture;

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return juce::Colour (argbAt (image, x, y));
}

TEST_F (LibraryBrowserTableSnapshot, ThirtyRows)
{
    static const char* const names[] = { "Grand Piano", "Warm Pad", "Analog Bass", "Tape Choir", "Glass Keys",
                                         "Deep Kick Kit" };
    static const char* const categories[] = { "Keys", "Pads", "Bass", "", "Keys", "Drums" };
    std::vector<LibraryPatchRow> rows;
    for (int i = 0; i < 30; ++i)
    {
        // Six names repeat over the 30 rows, and the number added keeps each name unique. The last
        // argument leaves the file uncreated, as painting does not need it.
        auto row = userRow (juce::String (names[i % 6]) + " " + juce::String (i + 1), categories[i % 6],
                            i % 6 == 5 ? "Drums" : "Tone", false);
        // The fourth category is empty, so its rows get a folder of their own instead of a path
        // with an empty part.
        row.displayPath = (i % 6 == 3 ? "/Choirs" : "/" + juce::String (categories[i % 6])) + "/" + row.patchName + ".sfz";
        row.sizeMb = 0.75 * i;
        row.samples = 4 * i + 1;
        // Every fourth row has an address, for example row 8 with { 0, 2, 8 }; the others leave
        // the field unset.
        if (i % 4 == 0)
            row.programChange = library_settings::ProgramChangeAddress{ 0, i % 3, i };
        rows.push_back (row);
    }
    table->setSize (1000, 540);
    setRows (rows);
    table->selectSingleRow (3);
    // Taken from the visible rows, because sorting decides which file is shown as row 5.
    table->settings.startupPatch = table->visibleRows[5].file;
    table->setVisible (true);

    const auto image = snapshot (*table, "table");
    const auto layout = table->getLayout();
    // The thumb checks below need a scrollbar, so the test stops here without one.
    ASSERT_FALSE (layout.scrollbar.isEmpty());

    const auto headerY = layout.header.getY() + 4;
    const auto pathX = layout.columnX[5] + 3;
    // An exact match needs a pixel free of text, so the probe sits close to the cell's corner.
    EXPECT_EQ (pixel (image, pathX, headerY), juce::Colour (0xFF181818)) << hexArgb (argbAt (image, pathX, headerY));
    EXPECT_TRUE (nearlyEqual (pixel (image, layout.columnX[0] + 3, headerY),
                              juce::Colour (0xFF181818).overlaidWith (Theme::accentPrimary.withAlpha ((juce::uint8) 0x26))))
        << "the sorted column is tinted";

    const auto rowY = [&] (int i) { return layout.rowsArea.getY() + i * layout.rowHeight + 4; };
    const auto x = layout.columnX[5] + 3;
    EXPECT_EQ (pixel (image, x, rowY (0)), juce::Colour (0xFF141414));
    EXPECT_EQ (pixel (image, x, rowY (1)), juce::Colour (0xFF1A1A1A));
    EXPECT_EQ (pixel (image, x, rowY (2)), juce::Colour (0xFF141414));
    // The selection tint lies over the background colour of the empty rows area, not over the grey
    // of an odd row. Blending rounds, so the match is only a near one.
    EXPECT_TRUE (nearlyEqual (pixel (image, x, rowY (3)),
                              juce::Colour (0xFF0E0E0E).overlaidWith (Theme::accentPrimary.withAlpha ((juce::uint8) 0x57))))
        << hexArgb (argbAt (image, x, rowY (3)));

    // The startup outline, 2 px inside row 5's left edge, over the odd row's grey.
    const auto outline = pixel (image, layout.margin + 2, layout.rowsArea.getY() + 5 * layout.rowHeight + 13);
    // Grey has equal channels, so a clear lead of green over red shows the teal outline and not
    // the row.
    EXPECT_GT ((int) outline.getGreen() - (int) outline.getRed(), 40) << hexArgb (outline.getARGB());

    // The thumb at the top of the track, brighter and teal; the track below it dark.
    const auto thumb = table->getThumbRange();
    const auto sx = layout.scrollbar.getCentreX();
    const auto inThumb = pixel (image, sx, thumb.getStart() + thumb.getLength() / 2);
    const auto inTrack = pixel (image, sx, layout.scrollbar.getBottom() - 10);
    EXPECT_GT ((int) inThumb.getGreen() - (int) inThumb.getRed(), 40) << hexArgb (inThumb.getARGB());
    EXPECT_LT (inTrack.getGreen(), 0x40) << hexArgb (inTrack.getARGB());

    // Rows 2 and 3 dragged by Ctrl below row 6: lifted in a translucent layer above the drop line.
    mouse.click (*table, rowCentre (2));
    mouse.click (*table, rowCentre (3), SyntheticMouse::command);
    mouse.press (*table, rowCentre (2), SyntheticMouse::command);
    // Four pixels below the centre is in the lower half of row 6, which puts the drop line under
    // that row and not above it.
    mouse.drag (rowCentre (6).translated (0, 4.0f));
    ASSERT_TRUE (table->getReorder().isDragging());
    const auto dragging = snapshot (*table, "dragging");
    const auto lineY = table->getReorder().getInsertionY();
    const auto line = pixel (dragging, layout.content.getCentreX() - 200, lineY);
    EXPECT_GT ((int) line.getGreen(), 0xA0) << "the drop line, accent brightened: " << hexArgb (line.getARGB());
    // Ends the drag, so that the next image shows the plain table.
    mouse.release (rowCentre (6).translated (0, 4.0f));

    // Scrolled to the end the thumb reaches the bottom of the track.
    table->setScrollOffset (1 << 20);
    // The offset asked for is far beyond the content, and the table limits it to the end of its
    // range.
    const auto end = snapshot (*table, "scrolled");
    EXPECT_GT ((int) pixel (end, sx, layout.scrollbar.getBottom() - 4).getGreen(), 0x40);
}

TEST_F (LibraryBrowserTableSnapshot, EmptyFolder)
{
    setRows ({});
    table->setVisible (true);
    const auto image = snapshot (*table, "empty");
    const auto layout = table->getLayout();
    EXPECT_EQ (table->getEmptyMessage(), "No SFZ files in this folder");
    EXPECT_EQ (pixel (image, layout.columnX[5] + 3, layout.header.getY() + 4), juce::Colour (0xFF181818));
    EXPECT_EQ (pixel (image, layout.rowsArea.getX() + 20, layout.rowsArea.getY() + 20), juce::Colour (0xFF0E0E0E));

    // The message is drawn in the middle of the rows area.
    auto lit = 0;
    // Counts bright pixels in a box of 240 by 16. The background 0x0E has a brightness of about
    // 0.05, well under 0.25, so only the text is counted.
    const auto centre = layout.rowsArea.getCentre();
    for (int x = centre.x - 120; x < centre.x + 120; ++x)
        for (int y = centre.y - 8; y < centre.y + 8; ++y)
            lit += pixel (image, x, y).getBrightness() > 0.25f ? 1 : 0;
    EXPECT_GT (lit, 50);

    // An import banner with its Cancel button over an empty, greyed tone import.
    table->importMode = true;
    table->importKind = 1;
    table->importPrompt = "Select an instrument to import groups from";
    // One drum row and one tone row, set after the import fields so that the list is built with
    // import mode already on.
    setRows ({ userRow ("Kit", "", "Drums", false), userRow ("Piano", "", "Tone", false) });
    table->selectSingleRow (0);
    // No pixel is compared here; the step only runs the painting of the banner and the rows in
    // import mode.
    snapshot (*table, "import");
}
} // namespace
} // namespace velmora::ui::test
