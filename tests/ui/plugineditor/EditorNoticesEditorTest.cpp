#include "tests/ui/plugineditor/EditorFixture.h"
#include "tests/ui/plugineditor/EditorNoticesFixture.h"
#include "tests/ui/support/Snapshot.h"
#include "ui/kit/Theme.h"

namespace velmora::ui::test
{
namespace
{
/** The real editor (its own settings folder, from the processor's fixture) against the served release. */
class EditorWithNotices : public EditorTest
{
protected:
    NoticesServer served;

    void SetUp() override
    {
        if (! served.server.isAvailable())
            GTEST_SKIP() << served.server.skipReason();
        releases::ManifestCheckSession::resetForTesting();
    }

    void TearDown() override { releases::ManifestCheckSession::resetForTesting(); }
};

using LibraryOfferDisplay = EditorWithNotices;
using EditorNoticesInTheEditor = EditorWithNotices;

/** The dialog's panel in a snapshot of the editor: its fill and its outline in the palette's colours;
    the buttons inside the panel, apart from each other and from the message. */
void expectDialogPalette (const juce::Image& image, SfzConfirmDialog& dialog)
{
    const auto panel = dialog.getPanelBounds();
    ASSERT_FALSE (panel.isEmpty());
    const auto fill = argbAt (image, panel.getX() + 6, panel.getCentreY());
    EXPECT_TRUE (nearlyEqual (juce::Colour (fill), brevont::ui::Theme::dialogPanelBg, 4)) << hexArgb (fill);

    bool outlined = false;
    for (int dx = 0; dx <= 2; ++dx)
        outlined |= nearlyEqual (juce::Colour (argbAt (image, panel.getX() + dx, panel.getCentreY())),
                                 brevont::ui::Theme::accentPrimary, 40);
    EXPECT_TRUE (outlined) << hexArgb (argbAt (image, panel.getX(), panel.getCentreY()));

    juce::Array<juce::Rectangle<int>> buttons;
    for (auto* b : { &dialog.getConfirmButton(), &dialog.getSecondaryButton(), &dialog.getCancelButton() })
        if (b->isVisible())
        {
            EXPECT_TRUE (panel.contains (b->getBounds())) << b->getButtonText();
            EXPECT_FALSE (b->getBounds().intersects (dialog.getMessageArea())) << b->getButtonText();
            for (const auto& other : buttons)
                EXPECT_FALSE (other.intersects (b->getBounds())) << b->getButtonText();
            buttons.add (b->getBounds());
        }
}
} // namespace

TEST_F (LibraryOfferDisplay, TheUpdateNoticeAndTheLibraryOffer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    served.useServer();
    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& dialog = editor->getDialog();
    const auto tick = [&] { editor->runTimerTick(); };

    ASSERT_TRUE (tickUntil (tick, [&] { return dialog.isVisible(); }));
    EXPECT_EQ (dialog.getTitle(), "Update Available");
    EXPECT_EQ (dialog.getConfirmButton().getButtonText(), "Download");
    EXPECT_EQ (dialog.getCancelButton().getButtonText(), "Cancel");
    expectDialogPalette (snapshot (*editor, "update"), dialog);

    dialog.cancel();
    ASSERT_TRUE (tickUntil (tick, [&] { return dialog.isVisible(); }));
    EXPECT_EQ (dialog.getTitle(), "Velmora Library");
    EXPECT_TRUE (dialog.getMessage().endsWith ("\n\nVersion: 1.1.0")) << dialog.getMessage();
    EXPECT_EQ (dialog.getSecondaryButton().getButtonText(), "Do Not Remind");
    expectDialogPalette (snapshot (*editor, "offer"), dialog);

    // "Download": the waiting dialog, then the library is installed and nothing more is shown.
    dialog.confirm();
    EXPECT_EQ (dialog.getTitle(), "Downloading Library");
    expectDialogPalette (snapshot (*editor, "waiting"), dialog);
    ASSERT_TRUE (tickUntil (tick, [&] { return ! editor->getNotices().isDownloadActive(); }));
    EXPECT_FALSE (dialog.isVisible()) << dialog.getTitle() << ": " << dialog.getMessage();
    EXPECT_EQ (contents (installedLibrary()), served.archive);
}

TEST_F (EditorNoticesInTheEditor, ASecondEditorOfTheProcessorOffersNothingMore)
{
    served.useServer();
    auto processor = makePrepared (sampleRate, blockSize);
    auto first = makeEditor (*processor);
    ASSERT_TRUE (tickUntil ([&] { first->runTimerTick(); }, [&] { return first->getDialog().isVisible(); }));
    EXPECT_EQ (first->getDialog().getTitle(), "Update Available");
    first->getDialog().cancel();
    ASSERT_TRUE (tickUntil ([&] { first->runTimerTick(); }, [&] { return first->getDialog().isVisible(); }));
    EXPECT_EQ (first->getDialog().getTitle(), "Velmora Library");
    first.reset();

    auto second = makeEditor (*processor);
    ASSERT_TRUE (tickUntil ([&] { second->runTimerTick(); },
                            [&] { return second->getNotices().getStep() == EditorNotices::Step::done; }));
    EXPECT_FALSE (second->getDialog().isVisible()) << second->getDialog().getTitle();
}

TEST_F (EditorNoticesInTheEditor, ClosingTheEditorDuringADownloadKeepsTheOldFile)
{
    served.useServer ("/gate/editor", {}, 600);
    const juce::MemoryBlock oldLibrary ("old library bytes", 17);
    installedLibrary().getParentDirectory().createDirectory();
    ASSERT_TRUE (installedLibrary().replaceWithData (oldLibrary.getData(), oldLibrary.getSize()));
    releases::ManifestCheckSession::instance().manifest.librarySha256 = served.digest;

    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    ASSERT_TRUE (editor->getNotices().offerLibraryDownloadWhenReady (true));
    ASSERT_TRUE (served.server.waitUntilGateReached ("editor"));
    editor->runTimerTick();

    editor.reset();
    EXPECT_EQ (contents (installedLibrary()), oldLibrary);
    EXPECT_TRUE (installedLibrary().getParentDirectory().findChildFiles (juce::File::findFiles, true, "*.part.sfzlib").isEmpty());
    served.server.openGate ("editor");
}
} // namespace velmora::ui::test

namespace velmora::ui::test
{
/** "Download Library" with no server set: the dialog says why and where the server is set, every word
    of it inside the panel. */
TEST_F (EditorNoticesInTheEditor, TheDownloadLibraryDialogFitsItsText)
{
    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    pumpMessages();
    auto& dialog = editor->getDialog();
    ASSERT_TRUE (editor->getNotices().offerLibraryDownloadWhenReady (true));
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitle(), "Library Download");
    const auto image = snapshot (*editor, "no_server");
    expectDialogPalette (image, dialog);

    // The text at its own width, wrapped, with its last line inside the message area; the panel ends
    // a button row below it rather than at a fixed height.
    const auto area = dialog.getMessageArea();
    const auto isText = [] (juce::Colour c) { return c.getPerceivedBrightness() > 0.45f; };
    int lastRow = -1;
    for (int y = area.getY(); y < dialog.getPanelBounds().getBottom(); ++y)
        if (countPixels (image, { area.getX(), y, area.getWidth(), 1 }, isText) > 0
            && y < dialog.getConfirmButton().getY() - 2)
            lastRow = y;
    ASSERT_GE (lastRow, area.getY());
    EXPECT_LT (lastRow, area.getBottom());
    EXPECT_LT (dialog.getConfirmButton().getY() - lastRow, 100) << "no empty band under the text";
    EXPECT_GT (countPixels (image, area.withTrimmedLeft (area.getWidth() * 3 / 4).withHeight (20), isText), 0)
        << "the first line runs the panel's width";
}
} // namespace velmora::ui::test
