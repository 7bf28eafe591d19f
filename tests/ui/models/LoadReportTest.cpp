#include "ui/models/LoadReport.h"

#include <gtest/gtest.h>

namespace velmora::ui::test
{
namespace
{
TEST (LoadReport, WarningsComeMostUsefulFirstInTheLoadsOrderWithinOneWeight)
{
    const juce::StringArray warnings{
        "Regions of PPP set different ampeg_release values; split into 8 groups.",
        "Imported mixed seq_position and lorand/hirand RR; Velmora uses sequential lanes as the primary RR identity.",
        "Not played by Velmora: unknown_a.",
        "Keyswitches: G7 Stereo, A7 Mono.",
        "Line 4: a value out of range was limited.",
        "",
        "Some samples could not be loaded and were skipped: a.wav (not found).",
        "Regions of FFF set different ampeg_release values; split into 2 groups.",
        "Line 9: another oddity.",
    };
    const juce::StringArray expected{
        "Some samples could not be loaded and were skipped: a.wav (not found).",
        "Keyswitches: G7 Stereo, A7 Mono.",
        "Not played by Velmora: unknown_a.",
        "Line 4: a value out of range was limited.",
        "Line 9: another oddity.",
        "Regions of PPP set different ampeg_release values; split into 8 groups.",
        "Imported mixed seq_position and lorand/hirand RR; Velmora uses sequential lanes as the primary RR identity.",
        "Regions of FFF set different ampeg_release values; split into 2 groups.",
    };
    EXPECT_EQ (load_report::orderedWarnings (warnings), expected);
}

TEST (LoadReport, TheToastKeepsTheSummaryAndShowsTheMostUsefulLine)
{
    const juce::StringArray warnings{ "Regions of A set different volume values; split into 2 groups.",
                                      "Keyswitches: C1 Sustain." };
    EXPECT_EQ (load_report::toastText ("Loaded a.sfz: 4 regions, 2 warnings", warnings),
               "Loaded a.sfz: 4 regions, 2 warnings\nKeyswitches: C1 Sustain.");
    EXPECT_EQ (load_report::toastText ("Loaded a.sfz: 4 regions, 0 warnings", {}), "");
    EXPECT_EQ (load_report::plainText ("Loaded a.sfz: 4 regions, 2 warnings", load_report::orderedWarnings (warnings)),
               "Loaded a.sfz: 4 regions, 2 warnings\nKeyswitches: C1 Sustain.\n"
               "Regions of A set different volume values; split into 2 groups.\n");
}
} // namespace
} // namespace velmora::ui::test
