#include "tests/ui/plugineditor/FileCommandsFixture.h"
#include "tests/ui/support/MessagePump.h"
#include "tests/ui/support/Snapshot.h"
#include "tests/ui/support/SyntheticMouse.h"

namespace velmora::ui::test
{
namespace
{
/** A tone instrument for other players that gives 30 warnings: one missing sample, a keyswitch map,
    opcodes not played and 27 groups whose regions disagree on their release (each split in two). */
juce::String thirtyWarnings()
{
    juce::String text ("<group> sw_last=24 sw_label=Sustain\n<region> sample=tone.wav lokey=30 hikey=40\n"
                       "<region> sample=Samples/gone.wav lokey=41 hikey=42 unknown_opcode=1\n");
    for (int g = 0; g < 27; ++g)
        text << "<group> sw_last=25 sw_label=Staccato" << g << "\n<region> sample=tone.wav key=" << (50 + g)
             << " ampeg_release=0.1\n<region> sample=tone.wav key=" << (50 + g) << " ampeg_release=0.5\n";
    return text;
}
} // namespace

/** The load report as the user meets it in the window: the toast, its Details and the missing-sample
    question beside it, clicked through the window's peer as a user's clicks come. */
class LoadReportDisplay : public WindowedFileCommandsTest
{
protected:
    void clickAt (juce::Component& component, juce::Point<int> local)
    {
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        SyntheticMouse::clickThroughPeer (*peer, editor->getLocalPoint (&component, local).toFloat());
        pumpMessages (20);
    }

    void shot (const juce::String& name)
    {
        EXPECT_TRUE (saveSnapshotAs (paintSnapshot (*editor), "LoadReport", name + ".png").existsAsFile());
    }
};

TEST_F (LoadReportDisplay, TheToastLeadsWithTheMissingSampleAndItsDetailsListEveryWarning)
{
    const auto sfz = copyTone ("report.sfz");
    sfz.replaceWithText (thirtyWarnings());
    drop (sfz);
    finishLoads();
    pumpMessages (20);

    auto& toast = editor->getMainView().getToast();
    auto& dialog = editor->getDialog();
    ASSERT_TRUE (toast.isVisible());
    ASSERT_TRUE (toast.hasDetails());
    const auto& lines = toast.getDetailLines();
    ASSERT_EQ (lines.size(), 30) << lines.joinIntoString ("\n");
    EXPECT_TRUE (toast.getMessage().startsWith ("Loaded report.sfz: ")) << toast.getMessage();
    EXPECT_TRUE (toast.getMessage().contains ("30 warnings")) << toast.getMessage();
    // The most useful first: the sample that is missing, then how to play it, then what does not play.
    EXPECT_TRUE (lines[0].contains ("Samples/gone.wav")) << lines[0];
    EXPECT_TRUE (toast.getMessage().contains (lines[0])) << toast.getMessage();
    EXPECT_TRUE (lines[1].startsWith ("Keyswitches: C1 Sustain")) << lines[1];
    EXPECT_TRUE (lines[2].startsWith ("Not played by Velmora: unknown_opcode")) << lines[2];
    EXPECT_TRUE (lines[29].contains ("split into 2 groups")) << lines[29];

    // The question about the missing sample lies beside the toast, which stays readable and in reach.
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Missing Samples");
    const auto toastInDialog = dialog.getLocalArea (&toast, toast.getLocalBounds());
    EXPECT_FALSE (dialog.getPanelBounds().intersects (toastInDialog));
    EXPECT_TRUE (dialog.getLocalBounds().contains (dialog.getPanelBounds()));
    shot ("toast_beside_missing_samples");

    // "Not Now" answers the question only.
    const auto notNow = dialog.getCancelButton().getBounds().getCentre();
    clickAt (dialog, notNow);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (toast.isVisible()) << "the report stays until the user goes on in the window";
    shot ("toast_after_not_now");

    // Details opens the whole list, which scrolls and copies.
    clickAt (toast, toast.getDetailsButtonBounds().getCentre());
    auto& report = editor->getLoadReport();
    ASSERT_TRUE (report.isVisible());
    EXPECT_TRUE (toast.isVisible()) << "the press on Details is no dismissal";
    EXPECT_EQ (report.getSummary(), toast.getDetailsTitle());
    const auto shown = report.getTextField().getText();
    for (const auto& line : lines)
        EXPECT_TRUE (shown.contains (line)) << line;
    EXPECT_GT (report.getTextField().getTextHeight(), report.getTextField().getHeight()) << "30 warnings scroll";
    shot ("details");

    clickAt (report, report.getCopyButton().getBounds().getCentre());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), report.getReportText());
    EXPECT_TRUE (report.getReportText().startsWith (toast.getDetailsTitle() + "\n" + lines[0] + "\n"));
    EXPECT_TRUE (report.isVisible()) << "copying leaves the list up";

    report.getTextField().selectAll();
    EXPECT_EQ (report.getTextField().getHighlightedText(), shown) << "the list can be selected and copied";

    ASSERT_TRUE (report.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (report.isVisible());
}

} // namespace velmora::ui::test
