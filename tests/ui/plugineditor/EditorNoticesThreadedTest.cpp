#include "tests/ui/plugineditor/EditorNoticesFixture.h"

namespace velmora::ui::test
{
using EditorNoticesThreaded = EditorNoticesTest;

TEST_F (EditorNoticesThreaded, ClosingDuringADownloadCancelsItAndKeepsTheOldFile)
{
    // Half the library arrives, then the server holds the rest: only a cancel ends the request, since
    // no stall limit would within the test's time.
    served.useServer ("/gate/held", {}, 600);
    const juce::MemoryBlock oldLibrary ("old library bytes", 17);
    installedLibrary().getParentDirectory().createDirectory();
    ASSERT_TRUE (installedLibrary().replaceWithData (oldLibrary.getData(), oldLibrary.getSize()));
    releases::ManifestCheckSession::instance().manifest.librarySha256 = served.digest;

    std::atomic<std::uint8_t> flags{ 0 };
    auto rig = std::make_unique<NoticesRig> (flags);
    auto& notices = *rig->notices;
    ASSERT_TRUE (notices.offerLibraryDownloadWhenReady (true));
    ASSERT_TRUE (notices.isDownloadActive());
    EXPECT_EQ (rig->dialog.getTitle(), "Downloading Library");
    ASSERT_TRUE (served.server.waitUntilGateReached ("held"));

    // The waiting dialog follows the bytes received (no message loop: the sequence stays parked).
    // At most about 20 s: the first bytes can be slow under ThreadSanitizer on a busy machine.
    for (int i = 0; i < 4000 && rig->dialog.getMessage() == "Connecting..."; ++i)
    {
        rig->tick();
        juce::Thread::sleep (5);
    }
    EXPECT_TRUE (rig->dialog.getMessage().endsWith ("%")) << rig->dialog.getMessage();
    EXPECT_TRUE (notices.isDownloadActive());
    EXPECT_EQ (flags.load(), 0) << "the forced download is no offer";

    rig.reset();
    EXPECT_EQ (contents (installedLibrary()), oldLibrary);
    EXPECT_TRUE (installedLibrary().getParentDirectory().findChildFiles (juce::File::findFiles, true, "*.part.sfzlib").isEmpty());
    served.server.openGate ("held");
}

TEST_F (EditorNoticesThreaded, CancelInTheWaitingDialogStopsTheDownloadSilently)
{
    served.useServer ("/gate/cancel", {}, 600);
    releases::ManifestCheckSession::instance().manifest.librarySha256 = served.digest;
    std::atomic<std::uint8_t> flags{ 0 };
    NoticesRig rig (flags);
    ASSERT_TRUE (rig.notices->offerLibraryDownloadWhenReady (true));
    ASSERT_TRUE (served.server.waitUntilGateReached ("cancel"));

    rig.dialog.cancel();
    EXPECT_FALSE (rig.notices->isDownloadActive());
    EXPECT_EQ (rig.notices->getInstaller(), nullptr);
    for (int i = 0; i < 5; ++i)
        rig.tick();
    EXPECT_FALSE (rig.dialog.isVisible()) << rig.dialog.getTitle();
    EXPECT_FALSE (installedLibrary().exists());
    EXPECT_TRUE (installedLibrary().getParentDirectory().findChildFiles (juce::File::findFiles, true, "*.part.sfzlib").isEmpty());
    served.server.openGate ("cancel");
}
} // namespace velmora::ui::test
