/*
 * Checks the manifest and version parsers, the notice text and the launcher's start rules without
 * any server. The parsers are driven by tables of text and raw bytes, since they must refuse
 * malformed input as a whole instead of using its good part. The launcher tests replace the thread
 * start and the delivery by functions of their own, so they see whether a request would begin.
 * Launcher state is partly kept in the process-wide session, which has to be reset between checks.
 */
#include "library/download/ReleaseManifest.h"
#include "library/download/UpdateCheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <system_error>

namespace
{
using namespace velmora::releases;

// 32 repeats of two characters give the 64 hex digits of a SHA-256 digest. The letters in this one
// make a change of case visible.
const juce::String digestA = juce::String::repeatedString ("ab", 32);
const juce::String digestB = juce::String::repeatedString ("0f", 32);

TEST (ReleaseVersion, ParseTable)
{
    // Three numbers are required, each of at most 10 digits and at most 2147483647. Leading zeros
    // are accepted within the 10 digits, so "0000000001" is 1 while one more zero is refused.
    const std::tuple<const char*, bool, std::array<int, 3>> cases[] = {
        { "1.2.3", true, { 1, 2, 3 } },
        { "01.002.3", true, { 1, 2, 3 } },
        { "0.0.0", true, { 0, 0, 0 } },
        { "2147483647.0.0", true, { 2147483647, 0, 0 } },
        { "2147483648.0.0", false, {} },
        { "0.0.21474836470", false, {} },
        { "00000000001.0.0", false, {} }, // 11 digits even with a small value
        { "0000000001.0.0", true, { 1, 0, 0 } },
        { "1.2.3.", false, {} },
        { "1..3", false, {} },
        { "1.2", false, {} },
        { " 1.2.3", false, {} },
        { "1.2.3 ", false, {} },
        { "1.2.-3", false, {} },
        { "+1.2.3", false, {} },
        { "1.2.3beta", false, {} },
        { "", false, {} },
    };

    for (const auto& [text, valid, numbers] : cases)
    {
        std::array<int, 3> out{};
        EXPECT_EQ (parseVersion (text, out), valid) << text;

        // The output array is compared after a success; what it holds after a failure is left
        // open.
        if (valid)
        {
            EXPECT_EQ (out, numbers) << text;
        }
    }

    // Bytes past the third number that decode to nothing (a stray continuation byte, an overlong zero)
    // or to a character outside ASCII: the text is refused, not cut short at them.
    for (const auto* bytes : { "1.2.3\x80", "64.8.0\x80", "1.2.3\xc0\x80", "1.2\x80.3", "1.2.3\xc3\xa9", "\x80" })
    {
        std::array<int, 3> out{};
        // The failure message shows the bytes in hex because several of them don't form printable
        // text.
        EXPECT_FALSE (parseVersion (juce::String::fromUTF8 (bytes, (int) std::strlen (bytes)), out))
            << juce::String::toHexString (bytes, (int) std::strlen (bytes));
    }
}

TEST (ReleaseVersion, NewerTable)
{
    // Parts are compared as numbers from left to right: 1.10.0 is newer than 1.9.9 because 10 > 9,
    // although it sorts lower as text. If either side doesn't parse the answer is false, so a
    // broken version can't trigger an update notice.
    const std::tuple<const char*, const char*, bool> cases[] = {
        { "1.10.0", "1.9.9", true }, { "1.0.0", "1.0.0", false }, { "0.9.9", "1.0.0", false },
        { "1.0.1", "1.0.0", true },  { "2.0.0", "1.99.99", true }, { "x", "1.0.0", false },
        { "2.0.0", "x", false },     { "2147483647.0.0", "2147483646.9.9", true },
    };

    for (const auto& [candidate, reference, newer] : cases)
        EXPECT_EQ (isNewer (candidate, reference), newer) << candidate << " vs " << reference;
}

TEST (ReleaseManifest, ParseTable)
{
    struct Case
    {
        const char* name;
        juce::String body;
        bool valid;
        const char* app;
        const char* library;
        const char* demo;
    };

    // A line's last piece is taken as its version and the pieces before it as the key, regardless
    // of case. So "library 1.0.0 beta" offers "beta", which doesn't parse, and the library version
    // stays empty while the sfz line keeps the manifest valid. A manifest without an app version
    // is invalid whatever else it lists. In the two length cases the version line takes 10
    // characters and spaces fill the rest, which puts the bodies exactly at and one past the
    // limit.
    const Case cases[] = {
        { "one line", "2.0.0", true, "2.0.0", "", "" },
        { "one line that is no version", "2.0", false, "", "", "" },
        { "keyed lines", "sfz 1.2.0\nDemo Library\t1.0.3\nlibrary 1.1.0\n", true, "1.2.0", "1.1.0", "1.0.3" },
        { "first sfz wins", "sfz 1.2.3\nsfz 2.0.0", true, "1.2.3", "", "" },
        { "an invalid version does not block a later one", "sfz 1.2\nsfz 1.3.0", true, "1.3.0", "", "" },
        { "capital keys", "SFZ 1.0.0\nLIBRARY 1.0.1", true, "1.0.0", "1.0.1", "" },
        { "a suffix piece is the version", "sfz 1.0.0\nlibrary 1.0.0 beta", true, "1.0.0", "", "" },
        { "BOM, blank lines, CR LF", juce::String::charToString (0xfeff) + "\r\n\r\nsfz 1.0.0\r\n  \r\nlibrary 2.0.0\r\n",
          true, "1.0.0", "2.0.0", "" },
        { "lone CR", "sfz 1.0.0\rlibrary 2.0.0", true, "1.0.0", "2.0.0", "" },
        { "spaces between the key's words", "sfz 1.0.0\ndemo    library  \t 3.0.0", true, "1.0.0", "", "3.0.0" },
        { "only a library line", "library 1.1.0", false, "", "", "" },
        { "a single piece per line", "sfz\n1.0.0\nlibrary", false, "", "", "" },
        { "16384 characters", "sfz 1.0.0\n" + juce::String::repeatedString (" ", 16384 - 10), true, "1.0.0", "", "" },
        { "16385 characters", "sfz 1.0.0\n" + juce::String::repeatedString (" ", 16385 - 10), false, "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto m = parseManifest (c.body);
        EXPECT_EQ (m.valid, c.valid) << c.name;

        // The version fields are compared for valid manifests alone, so the empty strings in the
        // invalid rows are placeholders.
        if (c.valid)
        {
            EXPECT_EQ (m.appVersion, c.app) << c.name;
            EXPECT_EQ (m.libraryVersion, c.library) << c.name;
            EXPECT_EQ (m.demoLibraryVersion, c.demo) << c.name;
        }
    }
}

TEST (ReleaseManifest, DigestLines)
{
    // The digest lines share their first words with the version lines, and the demo digest comes
    // before its version. Neither kind may overwrite the other, in whichever order they come.
    const auto m = parseManifest ("sfz 1.0.0\nlibrary 1.1.0\nlibrary sha256 " + digestA.toUpperCase()
                                  + "\nlibrary sha256 " + digestB + "\ndemo library sha256 " + digestB
                                  + "\ndemo library 1.0.2\n");
    EXPECT_TRUE (m.valid);
    EXPECT_EQ (m.libraryVersion, "1.1.0");
    EXPECT_EQ (m.demoLibraryVersion, "1.0.2");
    EXPECT_EQ (m.librarySha256, digestA); // lower-cased; the first wins
    EXPECT_EQ (m.demoLibrarySha256, digestB);

    // A digest that is not 64 hex digits is ignored; a later good one still counts.
    const auto bad = parseManifest ("sfz 1.0.0\nlibrary sha256 " + digestA.dropLastCharacters (1) + "\nlibrary sha256 "
                                    + digestA.replaceCharacter ('a', 'g') + "\nlibrary sha256 " + digestB);
    // The first digest line has 63 digits and the second has "g" in place of "a", so the first
    // well-formed one is the third.
    EXPECT_EQ (bad.librarySha256, digestB);
    // A digest line doesn't count as a library version line.
    EXPECT_EQ (bad.libraryVersion, "");
}

TEST (ReleaseManifest, Bytes)
{
    const std::string good = "sfz 1.0.0\n";
    EXPECT_TRUE (parseManifestBytes (good.data(), good.size()).valid);

    // The first line is good, but bytes that aren't UTF-8 make the whole manifest invalid.
    const std::string invalidUtf8 = "sfz 1.0.0\n\xff\xfe";
    EXPECT_FALSE (parseManifestBytes (invalidUtf8.data(), invalidUtf8.size()).valid);

    // Overlong forms pass JUCE's own UTF-8 check; held in a String they broke the byte order mark's removal.
    for (const std::string overlong : { "\xef\xbb\xbf" "sfz 1.0.0\nx\xc0\x80y\n", "\xef\xbb\xbfsfz 1.0.0\xe0\x80\x80" })
        EXPECT_FALSE (parseManifestBytes (overlong.data(), overlong.size()).valid);

    // The explicit length keeps what follows the embedded null. Built from the literal alone, the
    // string would end after "sfz 1.0.0\n" and be a valid manifest.
    const std::string withNul ("sfz 1.0.0\n\0library 1.0.0", 25);
    EXPECT_FALSE (parseManifestBytes (withNul.data(), withNul.size()).valid);

    // Four-byte characters up to the byte cap are more than 16384 code points; more bytes are never decoded.
    std::string wide = "sfz 1.0.0\n";
    // Stops with fewer than 4 bytes left below the byte cap, so the first check below is about the
    // number of characters and not about the size.
    while (wide.size() + 4 <= (size_t) maxManifestBytes)
        wide += "\xf0\x9f\x8e\xb9";
    EXPECT_FALSE (parseManifestBytes (wide.data(), wide.size()).valid); // over 16384 code points
    // At most 3 bytes were free, so 8 more are sure to pass the cap.
    wide += "xxxxxxxx";
    EXPECT_FALSE (parseManifestBytes (wide.data(), wide.size()).valid);
}

TEST (UpdateNotice, Message)
{
    VersionCheckResult result;
    result.installedVersion = "1.0.0";
    result.latestVersion = "2.0.0";
    EXPECT_EQ (updateNoticeMessage (result),
               "A newer version of Velmora is available.\n\nInstalled version: 1.0.0\n\nLatest version: 2.0.0");
    // Without a latest version its line is left out together with the blank line before it.
    result.latestVersion.clear();
    EXPECT_EQ (updateNoticeMessage (result), "A newer version of Velmora is available.\n\nInstalled version: 1.0.0");
}

TEST (UpdateCheck, InstalledVersionMustParse)
{
    brevont::library_download::HttpClient client;
    UpdateCheckConfig config;
    config.serverBase = "https://127.0.0.1:1";
    // The version "1.0" has two parts. Its error is reported instead of a connection failure,
    // although nothing is expected to answer at this address.
    const auto result = runVersionCheck (config, client, "1.0");
    EXPECT_EQ (result.status, VersionCheckStatus::invalidInstalledVersion);
    EXPECT_EQ (result.error, "Installed version isn't in x.y.z format.");
    EXPECT_EQ (result.httpStatus, 0);
}

/** The launcher with its thread start and its delivery replaced, so no request and no message loop. */
class UpdateCheckLauncher : public ::testing::Test
{
protected:
    void SetUp() override { ManifestCheckSession::resetForTesting(); }
    void TearDown() override { ManifestCheckSession::resetForTesting(); }

    int threadsStarted = 0;

    // Counts the start, drops the work it was given and returns a thread object that runs nothing.
    // A check started this way therefore stays unfinished until the test changes the session
    // itself.
    VersionCheckLauncher::StartThread countingStart()
    {
        return [this] (std::function<void()>)
        {
            ++threadsStarted;
            return std::thread();
        };
    }
};

TEST_F (UpdateCheckLauncher, NoServerMeansNoRequestAndFinished)
{
    // An empty base and two schemes other than https: for each of them the launcher must not send
    // a request.
    for (const auto* base : { "", "http://example.com", "ftp://example.com" })
    {
        // The check runs once per process, so without this reset the second and third bases would
        // find it already started.
        ManifestCheckSession::resetForTesting();
        UpdateCheckConfig config;
        config.serverBase = base;
        VersionCheckLauncher launcher (config, [] (std::function<void()>) { FAIL() << "nothing to deliver"; },
                                       countingStart());
        launcher.start (false);
        EXPECT_EQ (threadsStarted, 0) << base;
        // With no request to wait for, the check is marked started and finished within start
        // itself, so nobody waits for a result that can't come.
        EXPECT_TRUE (launcher.isFinished()) << base;
        EXPECT_FALSE (launcher.isRunning()) << base;
        EXPECT_TRUE (ManifestCheckSession::instance().started) << base;
        EXPECT_TRUE (ManifestCheckSession::instance().finished) << base;
        EXPECT_TRUE (launcher.pendingNoticeTitle().isEmpty()) << base;
    }
}

TEST_F (UpdateCheckLauncher, AFailedThreadStartFinishesTheCheck)
{
    UpdateCheckConfig config;
    config.serverBase = "https://127.0.0.1:1";
    // Throws what std::thread throws when the system has no thread to give. The delivery function
    // is empty because no result is ever produced.
    VersionCheckLauncher launcher (config, {}, [] (std::function<void()>) -> std::thread
                                   { throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again)); });
    // The exception must stay inside start and the check must end as finished, or the session
    // would wait for good.
    EXPECT_NO_THROW (launcher.start (false));
    EXPECT_TRUE (launcher.isFinished());
    EXPECT_FALSE (launcher.isRunning());
    EXPECT_TRUE (ManifestCheckSession::instance().finished);
}

TEST_F (UpdateCheckLauncher, OncePerProcessAndNotDuringALoad)
{
    UpdateCheckConfig config;
    config.serverBase = "https://127.0.0.1:1";
    VersionCheckLauncher first (config, {}, countingStart());
    // True stands for a load in progress. The call must leave the session unstarted, so that the
    // later start (false) can still run the check.
    first.start (true);
    EXPECT_FALSE (ManifestCheckSession::instance().started);
    first.start (false);
    // The repeated call finds the session started and must not begin a second thread.
    first.start (false);
    EXPECT_EQ (threadsStarted, 1);
    EXPECT_FALSE (first.isFinished());

    // A second editor only copies the session's finished flag.
    VersionCheckLauncher second (config, {}, countingStart());
    second.start (false);
    EXPECT_EQ (threadsStarted, 1);
    EXPECT_FALSE (second.isFinished());
    // Sets by hand what a completed check would set; the second launcher picks it up at its next
    // start.
    ManifestCheckSession::instance().finished = true;
    second.start (false);
    EXPECT_TRUE (second.isFinished());
}

TEST_F (UpdateCheckLauncher, CompletionKeepsTheLastValidManifest)
{
    auto& session = ManifestCheckSession::instance();
    VersionCheckResult good;
    good.manifest = parseManifest ("sfz 1.0.0\nlibrary 1.1.0");
    completeVersionCheck (session, good);
    EXPECT_TRUE (session.finished);

    VersionCheckResult failed;
    failed.status = VersionCheckStatus::requestFailed;
    // The failed result carries an invalid, empty manifest. Copying it would lose the library
    // version that the earlier check stored.
    completeVersionCheck (session, failed);
    EXPECT_EQ (session.manifest.libraryVersion, "1.1.0");
}
} // namespace
