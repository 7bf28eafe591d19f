/*
 * Checks the rectangles that MainViewLayout::calculate returns for given bounds and a scale, and
 * the scale that scaleForWidth derives from a width. The design size of 1500 x 1006 is compared
 * rectangle by rectangle through a table of named members. Other sizes are covered by chosen
 * values and by a sweep that tests rules instead of numbers: inside the header, no overlap, a
 * visible gap. The remaining tests cover the limits, where bounds are empty or a column reaches
 * its smallest or largest width. No component is created, as the layout is plain integer
 * arithmetic.
 */
#include "ui/mainview/MainViewLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora::ui::test
{
namespace
{
using Rect = juce::Rectangle<int>;

// Turns a rectangle into text so that a failed comparison prints both sets of coordinates in the
// order x, y, width, height.
std::string text (Rect r)
{
    return "(" + std::to_string (r.getX()) + ", " + std::to_string (r.getY()) + ", " + std::to_string (r.getWidth()) + ", "
           + std::to_string (r.getHeight()) + ")";
}

// Pairs a name with a pointer to the member of that name, so a test can reach a rectangle through
// a string and report it by that string.
struct Field
{
    const char* name;
    Rect MainViewLayout::* member;
};

// A rectangle added to the layout needs an entry here and one in the expected table of the
// design-size test. That test compares the two sizes, so an entry made in only one of them fails.
const std::vector<Field>& fields()
{
    static const std::vector<Field> all{
        { "header", &MainViewLayout::header },
        { "groupSettings", &MainViewLayout::groupSettings },
        { "groups", &MainViewLayout::groups },
        { "content", &MainViewLayout::content },
        { "titleComponent", &MainViewLayout::titleComponent },
        { "projectNameHeader", &MainViewLayout::projectNameHeader },
        { "previousFileButton", &MainViewLayout::previousFileButton },
        { "nextFileButton", &MainViewLayout::nextFileButton },
        { "fileButton", &MainViewLayout::fileButton },
        { "settingsButton", &MainViewLayout::settingsButton },
        { "libraryButton", &MainViewLayout::libraryButton },
        { "cpuMeter", &MainViewLayout::cpuMeter },
        { "outputMeter", &MainViewLayout::outputMeter },
        { "logoImage", &MainViewLayout::logoImage },
        { "volumeLabel", &MainViewLayout::volumeLabel },
        { "volumeControl", &MainViewLayout::volumeControl },
        { "panLabel", &MainViewLayout::panLabel },
        { "panControl", &MainViewLayout::panControl },
        { "pitchBendUpControl", &MainViewLayout::pitchBendUpControl },
        { "pitchBendLabel", &MainViewLayout::pitchBendLabel },
        { "pitchBendDownControl", &MainViewLayout::pitchBendDownControl },
        { "sendFxButton", &MainViewLayout::sendFxButton },
        { "groupFxButton", &MainViewLayout::groupFxButton },
        { "masterFxButton", &MainViewLayout::masterFxButton },
        { "scalesButton", &MainViewLayout::scalesButton },
    };
    return all;
}

// Searches the table in order. An unknown name records a failure and returns an empty rectangle,
// so the calling test goes on to its other comparisons.
Rect field (const MainViewLayout& layout, const char* name)
{
    for (const auto& f : fields())
        if (std::string (f.name) == name)
            return layout.*(f.member);
    ADD_FAILURE() << "no field " << name;
    return {};
}

TEST (MainViewLayout, DesignSizeTakesEveryRectangleOfTheDesign)
{
    // The numbers fit together with margins and gaps of 8. The two halves of the band are (1500 -
    // 3 * 8) / 2 = 738 wide, the content starts at 8 + 149 + 8 = 165, and its height is 1006 - 165
    // - 8 = 833. Its width is what the groups column leaves: 1500 - 3 * 8 - 223 = 1253.
    const auto layout = MainViewLayout::calculate ({ 0, 0, 1500, 1006 }, 1.0f);
    const std::vector<std::pair<const char*, Rect>> expected{
        { "header", { 8, 8, 738, 149 } },
        { "groupSettings", { 754, 8, 738, 149 } },
        { "groups", { 1269, 165, 223, 833 } },
        { "content", { 8, 165, 1253, 833 } },
        { "titleComponent", { 68, 16, 245, 74 } },
        { "projectNameHeader", { 499, 8, 231, 46 } },
        { "logoImage", { 8, 8, 52, 52 } },
        { "fileButton", { 499, 58, 75, 28 } },
        { "previousFileButton", { 578, 58, 74, 28 } },
        { "nextFileButton", { 656, 58, 74, 28 } },
        { "libraryButton", { 499, 95, 113, 42 } },
        { "settingsButton", { 616, 95, 114, 42 } },
        { "cpuMeter", { 373, 8, 48, 129 } },
        { "outputMeter", { 429, 8, 64, 129 } },
        // The squares sit 10 px left of where the proportions alone would put them (248 / 315), so the
        // right-hand pair ends 6 px before the CPU meter instead of running 4 px over its left edge.
        { "scalesButton", { 238, 8, 62, 62 } },
        { "groupFxButton", { 305, 8, 62, 62 } },
        { "masterFxButton", { 238, 75, 62, 62 } },
        { "sendFxButton", { 305, 75, 62, 62 } },
        { "volumeLabel", { 8, 89, 54, 18 } },
        { "volumeControl", { 8, 109, 54, 28 } },
        { "panLabel", { 62, 89, 54, 18 } },
        { "panControl", { 62, 109, 54, 28 } },
        { "pitchBendLabel", { 120, 89, 108, 18 } },
        { "pitchBendDownControl", { 120, 109, 54, 28 } },
        { "pitchBendUpControl", { 174, 109, 54, 28 } },
    };
    // Checked first, because the loop below visits only the expected entries and would not notice
    // a field that has none.
    ASSERT_EQ (expected.size(), fields().size());
    for (const auto& [name, rect] : expected)
        EXPECT_EQ (text (field (layout, name)), text (rect)) << name;
}

TEST (MainViewLayout, OtherSizesScaleRegionsSquaresAndMeters)
{
    // An empty header in a case means that its three regions are not compared. Empty meters are
    // compared, and stand for meters that must not be shown.
    struct Case
    {
        int w, h;
        Rect header, content, groups, cpu, output;
        int square;
    };
    const Case cases[] = {
        // Two thirds of the design size.
        { 1000, 671, { 5, 5, 492, 99 }, { 5, 109, 836, 557 }, { 846, 109, 149, 557 }, { 247, 5, 32, 86 }, { 287, 5, 43, 86 }, 41 },
        // Scale 0.5 leaves no room for the meters and squeezes the squares to a pixel.
        { 400, 300, {}, {}, {}, {}, {}, 1 },
    };
    for (const auto& c : cases)
    {
        // For a width of 1000 the scale is 2/3: the margin of 8 becomes 5, the meter height 129
        // becomes 86, and the output meter's width 64 becomes 43. A width of 400 would give 0.27
        // and is raised to the lower limit of 0.5.
        const auto layout = MainViewLayout::calculate ({ 0, 0, c.w, c.h }, MainViewLayout::scaleForWidth (c.w));
        const auto label = std::to_string (c.w) + " x " + std::to_string (c.h);
        if (! c.header.isEmpty())
        {
            EXPECT_EQ (text (layout.header), text (c.header)) << label;
            EXPECT_EQ (text (layout.content), text (c.content)) << label;
            EXPECT_EQ (text (layout.groups), text (c.groups)) << label;
        }
        EXPECT_EQ (text (layout.cpuMeter), text (c.cpu)) << label;
        EXPECT_EQ (text (layout.outputMeter), text (c.output)) << label;
        for (auto r : { layout.scalesButton, layout.groupFxButton, layout.masterFxButton, layout.sendFxButton })
        {
            EXPECT_EQ (r.getWidth(), c.square) << label;
            EXPECT_EQ (r.getHeight(), c.square) << label;
        }
    }

    // 760 x 510 is already wide enough for both meters.
    const auto narrow = MainViewLayout::calculate ({ 0, 0, 760, 510 }, MainViewLayout::scaleForWidth (760));
    EXPECT_FALSE (narrow.cpuMeter.isEmpty());
    EXPECT_FALSE (narrow.outputMeter.isEmpty());
    EXPECT_EQ (narrow.outputMeter.getX() - narrow.cpuMeter.getRight(), 8) << "the meters' gap is not scaled";
}

TEST (MainViewLayout, HeaderWidgetsNeverOverlapAtAnySize)
{
    // Every width from half to twice the design, at the window's fixed proportions.
    for (int w = 760; w <= 3000; w += 10)
        for (const double aspect : { 1006.0 / 1500.0 })
        {
            // The height follows the width at the design's proportions and is rounded, so 760
            // gives 509.7 and thus 510.
            const auto h = (int) std::lround (w * aspect);
            const auto l = MainViewLayout::calculate ({ 0, 0, w, h }, MainViewLayout::scaleForWidth (w));
            const std::vector<std::pair<const char*, Rect>> parts{
                { "volumeControl", l.volumeControl }, { "panControl", l.panControl },
                { "pitchBendUpControl", l.pitchBendUpControl }, { "scalesButton", l.scalesButton },
                { "groupFxButton", l.groupFxButton }, { "masterFxButton", l.masterFxButton },
                { "sendFxButton", l.sendFxButton }, { "cpuMeter", l.cpuMeter },
                { "outputMeter", l.outputMeter }, { "projectNameHeader", l.projectNameHeader },
                { "fileButton", l.fileButton }, { "libraryButton", l.libraryButton },
            };
            const auto label = std::to_string (w) + " x " + std::to_string (h);
            for (size_t i = 0; i < parts.size(); ++i)
            {
                // A meter without room is an empty rectangle. It has no place to check, so it is
                // skipped.
                if (parts[i].second.isEmpty())
                    continue;
                EXPECT_TRUE (l.header.contains (parts[i].second)) << label << " " << parts[i].first;
                // Starting at i + 1 takes each pair once. Rectangles that only touch do not
                // intersect: at the design size the volume control ends at x 62, where the pan
                // control begins.
                for (size_t j = i + 1; j < parts.size(); ++j)
                    EXPECT_FALSE (parts[i].second.intersects (parts[j].second))
                        << label << " " << parts[i].first << " / " << parts[j].first;
            }
            // The non-overlap check alone would accept a gap of 0. At the design size the gap is
            // 373 - (305 + 62) = 6, and it may shrink to 3 but no further.
            if (! l.cpuMeter.isEmpty())
                EXPECT_GE (l.cpuMeter.getX() - l.groupFxButton.getRight(), 3) << label << " a visible gap";
        }
}

TEST (MainViewLayout, ScaleFollowsTheWidthWithinItsLimits)
{
    // 4000 / 1500 is about 2.67 and is cut to 2, while 300 / 1500 = 0.2 is raised to 0.5. Zero and
    // negative widths give 1 and not the lower limit, so a view that has no size yet gets the
    // neutral scale.
    const std::pair<int, float> cases[] = { { 3000, 2.0f }, { 4000, 2.0f }, { 750, 0.5f }, { 300, 0.5f },
                                            { 0, 1.0f },    { -10, 1.0f },  { 1500, 1.0f }, { 1000, 1000.0f / 1500.0f } };
    for (const auto& [width, scale] : cases)
        EXPECT_FLOAT_EQ (MainViewLayout::scaleForWidth (width), scale) << width;
}

TEST (MainViewLayout, EmptyBoundsGiveNoNegativeRegionAndRoundTheBandHalfAway)
{
    const auto empty = MainViewLayout::calculate ({}, 1.0f);
    for (auto r : { empty.header, empty.groupSettings, empty.groups, empty.content })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
    // By the design-size arithmetic an empty window would leave (0 - 24) / 2 = -12 for the header,
    // so the width has to be limited to 0.
    EXPECT_EQ (empty.header.getWidth(), 0);
    EXPECT_EQ (empty.content.getHeight(), 0);
    EXPECT_GE (empty.fileButton.getWidth(), 1) << "header sizes made with px() keep a pixel";
    EXPECT_TRUE (empty.cpuMeter.isEmpty());

    // An inner height of 990 gives 148.5, a band of 149; the position of the bounds is ignored.
    const auto shifted = MainViewLayout::calculate ({ 300, 200, 1500, 1006 }, 1.0f);
    // The header starts at 8, 8 although the bounds start at 300, 200, so the results are relative
    // to the view's own corner. Passing bounds in parent coordinates does not shift the children.
    EXPECT_EQ (shifted.header.getHeight(), 149);
    EXPECT_EQ (text (shifted.header), text ({ 8, 8, 738, 149 }));
}

TEST (MainViewLayout, RightColumnKeepsBetweenItsTwoWidths)
{
    // Wide: 35 % of the half band is above 231 design pixels; narrow: below 152.
    const auto wide = MainViewLayout::calculate ({ 0, 0, 1500, 1006 }, 0.5f);
    EXPECT_EQ (wide.projectNameHeader.getWidth(), 116); // px (231) at 0.5, halves away
    // Half the band is (700 - 24) / 2 = 338 and 35 % of it is about 118, so the lower limit of 152
    // decides.
    const auto narrow = MainViewLayout::calculate ({ 0, 0, 700, 1006 }, 1.0f);
    EXPECT_EQ (narrow.projectNameHeader.getWidth(), 152);
}
} // namespace
} // namespace velmora::ui::test
