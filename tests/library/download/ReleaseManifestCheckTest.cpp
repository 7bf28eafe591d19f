/*
 * Runs the version check against a local HTTPS server and compares status, HTTP code, error text
 * and parsed manifest with what is expected. The plain tests call runVersionCheck directly on the
 * test thread. The threaded ones start a VersionCheckLauncher, whose result arrives as a queued
 * call that the test runs itself. Outcomes are stored in one session shared by the whole process,
 * so the fixture resets it around each test.
 */
#include "library/download/UpdateCheck.h"
#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
using namespace velmora::releases;

// Takes the length in UTF-8 bytes rather than characters and leaves out the terminating null, so
// the server sends exactly the bytes of the text.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

class ManifestServerFixture : public ::testing::Test
{
protected:
    velmora::test::HttpsTestServer server;

    void SetUp() override
    {
        // The reset comes before the availability check, so a skipped test also leaves a fresh
        // session behind.
        ManifestCheckSession::resetForTesting();

        if (! server.isAvailable())
            GTEST_SKIP() << server.skipReason();
    }

    void TearDown() override { ManifestCheckSession::resetForTesting(); }

    // Builds a config that reaches the test server. The prefix selects a server path, such as
    // "/status/500", and the CA bundle is the server's own certificate, without which the TLS
    // connection is refused.
    UpdateCheckConfig config (const juce::String& prefix = {}) const
    {
        UpdateCheckConfig c;
        c.serverBase = server.base (prefix);
        c.caBundle = server.certificate().getFullPathName();
        c.deadlineMs = 2000;
        return c;
    }

    void serveManifest (const juce::String& text) const { server.serve ("Downloads/Velmora/version.txt", bytesOf (text)); }
};

class ReleaseManifestCheck : public ManifestServerFixture
{
};

class ReleaseManifestCheckThreaded : public ManifestServerFixture
{
};

TEST_F (ReleaseManifestCheck, AnswersTable)
{
    serveManifest ("sfz 2.0.0\nlibrary 1.1.0\n");
    // 7000 lines of 10 bytes give 70000 bytes. The first line alone would be a good manifest, so
    // the size is what makes it invalid.
    server.serve ("big/Downloads/Velmora/version.txt", bytesOf (juce::String::repeatedString ("sfz 1.0.0\n", 7000)));
    // The newline ends a good version line of 10 characters, and the spaces bring the total to
    // 16395, above the limit of 16384 characters.
    server.serve ("long/Downloads/Velmora/version.txt",
                  bytesOf ("sfz 2.0.0\n" + juce::String::repeatedString (" ", 16385)));

    struct Case
    {
        const char* name;
        // A function instead of a stored config, so that a case can change a single field of the
        // usual one.
        std::function<UpdateCheckConfig()> makeConfig;
        VersionCheckStatus status;
        int httpStatus;
        const char* error;
    };

    // HTTP status 0 goes with the cases that end without a usable response. A body that was
    // received but refused keeps its 200, and an HTTP error keeps its own code and names it in the
    // error text.
    const Case cases[] = {
        { "200", [this] { return config(); }, VersionCheckStatus::updateAvailable, 200, "" },
        { "404", [this] { return config ("/nowhere"); }, VersionCheckStatus::requestFailed, 404, "HTTP 404" },
        { "500", [this] { return config ("/status/500"); }, VersionCheckStatus::requestFailed, 500, "HTTP 500" },
        { "no server",
          [this]
          {
              auto c = config();
              c.serverBase = "https://127.0.0.1:1";
              return c;
          },
          VersionCheckStatus::requestFailed, 0, "Could not connect to the update server." },
        { "a body past the byte cap", [this] { return config ("/big"); }, VersionCheckStatus::invalidManifest, 200,
          "Server returned an invalid release manifest." },
        { "16385 characters", [this] { return config ("/long"); }, VersionCheckStatus::invalidManifest, 200,
          "Server returned an invalid release manifest." },
        { "an endless body", [this] { return config ("/endless"); }, VersionCheckStatus::invalidManifest, 200,
          "Server returned an invalid release manifest." },
        { "a redirect to http", [this] { return config ("/redirect/http"); }, VersionCheckStatus::requestFailed, 0,
          "Could not connect to the update server." },
        { "a redirect to https", [this] { return config ("/redirect/https"); }, VersionCheckStatus::updateAvailable,
          200, "" },
        { "an unknown certificate",
          [this]
          {
              auto c = config();
              c.caBundle.clear();
              return c;
          },
          VersionCheckStatus::requestFailed, 0, "Could not connect to the update server." },
        { "a slow endless body meets the deadline",
          [this]
          {
              auto c = config ("/slow");
              // Shorter than the usual 2000 ms to keep the test quick. Running out of time counts
              // as a failed request with status 0, whereas the fast endless body is refused as a
              // manifest with status 200.
              c.deadlineMs = 500;
              return c;
          },
          VersionCheckStatus::requestFailed, 0, "Could not connect to the update server." },
    };

    for (const auto& c : cases)
    {
        brevont::library_download::HttpClient client;
        const auto result = runVersionCheck (c.makeConfig(), client);
        EXPECT_EQ (result.status, c.status) << c.name;
        EXPECT_EQ (result.httpStatus, c.httpStatus) << c.name;
        EXPECT_EQ (result.error, c.error) << c.name;
        // The installed version is filled in on failures too.
        EXPECT_EQ (result.installedVersion, "1.0.0") << c.name;

        if (c.status == VersionCheckStatus::updateAvailable)
        {
            EXPECT_EQ (result.latestVersion, "2.0.0") << c.name;
            EXPECT_EQ (result.manifest.libraryVersion, "1.1.0") << c.name;
        }
        else
        {
            EXPECT_FALSE (result.manifest.valid) << c.name;
        }
    }
}

TEST_F (ReleaseManifestCheck, EqualOrOlderIsUpToDate)
{
    // The last body has no key: a lone version line is read as the app version, here equal to the
    // installed 1.0.0.
    for (const auto* body : { "sfz 1.0.0", "sfz 0.9.9", "1.0.0" })
    {
        serveManifest (body);
        brevont::library_download::HttpClient client;
        const auto result = runVersionCheck (config(), client);
        EXPECT_EQ (result.status, VersionCheckStatus::upToDate) << body;
        EXPECT_TRUE (result.manifest.valid) << body;
    }
}

/** Deliveries queued by the check thread and run by the test thread, as the message loop would. */
struct DeliveryQueue
{
    std::mutex lock;
    std::vector<std::function<void()>> calls;

    // The returned function holds a pointer to this queue, so the queue must outlive whatever
    // posts to it. The tests therefore declare it before the launcher.
    VersionCheckLauncher::Post post()
    {
        return [this] (std::function<void()> call)
        {
            const std::lock_guard<std::mutex> guard (lock);
            calls.push_back (std::move (call));
        };
    }

    /** Runs what arrives until there was one call (at most 10 s). */
    bool runOne()
    {
        for (int i = 0; i < 1000; ++i)
        {
            std::vector<std::function<void()>> ready;
            {
                const std::lock_guard<std::mutex> guard (lock);
                // Swapping under the lock and running the calls after its release lets a call post
                // again without locking the same mutex twice.
                ready.swap (calls);
            }

            for (auto& call : ready)
                call();

            if (! ready.empty())
                return true;

            juce::Thread::sleep (10);
        }

        return false;
    }
};

TEST_F (ReleaseManifestCheckThreaded, LauncherDeliversTheNoticeAndTheSession)
{
    serveManifest ("sfz 2.0.0\nlibrary 1.1.0\nlibrary sha256 " + juce::String::repeatedString ("ab", 32));
    DeliveryQueue queue;
    VersionCheckLauncher launcher (config(), queue.post());
    launcher.start (false);
    // The result is applied when runOne executes the queued call, so these two checks hold however
    // fast the request finishes.
    EXPECT_TRUE (launcher.isRunning());
    EXPECT_FALSE (launcher.isFinished());
    // An assertion that stops the test, since without a delivery the checks below would have
    // nothing to look at.
    ASSERT_TRUE (queue.runOne());

    EXPECT_TRUE (launcher.isFinished());
    EXPECT_FALSE (launcher.isRunning());
    EXPECT_EQ (launcher.pendingNoticeTitle(), "Update Available");
    EXPECT_EQ (launcher.pendingNoticeMessage(),
               "A newer version of Velmora is available.\n\nInstalled version: 1.0.0\n\nLatest version: 2.0.0");
    launcher.clearNotice();
    EXPECT_TRUE (launcher.pendingNoticeTitle().isEmpty());

    const auto& session = ManifestCheckSession::instance();
    EXPECT_TRUE (session.finished);
    EXPECT_EQ (session.manifest.libraryVersion, "1.1.0");
    EXPECT_EQ (session.manifest.librarySha256, juce::String::repeatedString ("ab", 32));
}

TEST_F (ReleaseManifestCheckThreaded, AResultAfterTheEditorIsGoneStillReachesTheSession)
{
    serveManifest ("sfz 1.0.0\nlibrary 1.1.0");
    DeliveryQueue queue;
    {
        // The good manifest is served at the root, but this config asks under "/nowhere" and gets
        // a 404. The session must then be finished without a valid manifest.
        VersionCheckLauncher launcher (config ("/nowhere"), queue.post());
        launcher.start (false);
    } // the destructor waits for the request thread

    // The launcher no longer exists when this call runs, so the call may touch just what outlives
    // it, such as the session.
    ASSERT_TRUE (queue.runOne());
    EXPECT_TRUE (ManifestCheckSession::instance().finished);
    EXPECT_FALSE (ManifestCheckSession::instance().manifest.valid);
}
} // namespace
