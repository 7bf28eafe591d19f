#include "tests/ui/plugineditor/EditorNoticesFixture.h"
#include "tests/ui/support/Snapshot.h"
#include "ui/kit/Theme.h"

namespace velmora::ui::test
{
namespace
{
using EditorNoticesThreaded = EditorNoticesTest;
using LibraryOfferDisplay = EditorNoticesTest;


/** The dialog's panel in a snapshot of the editor: its fill and its outline in the palette's colours. */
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

    // Every shown button lies inside the panel and apart from the others and from the message.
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
    useServer();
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
    const auto notice = snapshot (*editor, "update");
    expectDialogPalette (notice, dialog);

    dialog.cancel();
    ASSERT_TRUE (tickUntil (tick, [&] { return dialog.isVisible(); }));
    EXPECT_EQ (dialog.getTitle(), "Velmora Library");
    EXPECT_TRUE (dialog.getMessage().endsWith ("\n\nVersion: 1.1.0")) << dialog.getMessage();
    EXPECT_EQ (dialog.getSecondaryButton().getButtonText(), "Do Not Remind");
    const auto offer = snapshot (*editor, "offer");
    expectDialogPalette (offer, dialog);

    // A second editor of the same processor offers nothing more.
    dialog.cancel();
    editor.reset();
    auto second = makeEditor (*processor);
    ASSERT_TRUE (tickUntil ([&] { second->runTimerTick(); },
                            [&] { return second->getNotices().getStep() == EditorNotices::Step::done; }));
    EXPECT_FALSE (second->getDialog().isVisible());
}

TEST_F (EditorNoticesThreaded, ClosingTheEditorDuringADownloadCancelsItAndKeepsTheOldFile)
{
    // Half the library arrives, then the server holds the rest: only a cancel ends the request, since
    // no stall limit would within the test's time.
    useServer ("/gate/held", {}, 600);
    const juce::MemoryBlock oldLibrary ("old library bytes", 17);
    installedLibrary().getParentDirectory().createDirectory();
    ASSERT_TRUE (installedLibrary().replaceWithData (oldLibrary.getData(), oldLibrary.getSize()));
    releases::ManifestCheckSession::instance().manifest.librarySha256 = digest;

    auto processor = makePrepared (sampleRate, blockSize);
    auto editor = makeEditor (*processor);
    auto& notices = editor->getNotices();
    ASSERT_TRUE (notices.offerLibraryDownloadWhenReady (true));
    ASSERT_TRUE (notices.isDownloadActive());
    ASSERT_TRUE (server.waitUntilGateReached ("held"));

    // The waiting dialog follows the bytes received.
    for (int i = 0; i < 400 && editor->getDialog().getMessage() == "Connecting..."; ++i)
    {
        editor->runTimerTick();
        juce::Thread::sleep (5);
    }
    EXPECT_TRUE (editor->getDialog().getMessage().endsWith ("%")) << editor->getDialog().getMessage();
    EXPECT_TRUE (notices.isDownloadActive());

    editor.reset();
    EXPECT_EQ (contents (installedLibrary()), oldLibrary);
    EXPECT_TRUE (installedLibrary().getParentDirectory().findChildFiles (juce::File::findFiles, true, "*.part.sfzlib").isEmpty());
    server.openGate ("held");
}
} // namespace velmora::ui::test
