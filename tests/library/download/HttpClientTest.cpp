#include "library/download/HttpClient.h"
#include "tests/support/HttpsTestServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using brevont::library_download::HttpRequest;
using brevont::library_download::HttpResult;
using Outcome = HttpResult::Outcome;

juce::MemoryBlock bytesOf (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

class HttpClientFixture : public ::testing::Test
{
protected:
    velmora::test::HttpsTestServer server;

    void SetUp() override
    {
        if (! server.isAvailable())
            GTEST_SKIP() << server.skipReason();

        server.serve ("hello.txt", bytesOf ("hello over https"));
    }

    HttpRequest request (const juce::String& path) const
    {
        HttpRequest r;
        r.url = server.base (path);
        r.caBundle = server.certificate().getFullPathName();
        r.connectTimeoutMs = 5000;
        r.deadlineMs = 10000;
        return r;
    }
};

class HttpClient : public HttpClientFixture
{
};

class HttpClientThreaded : public HttpClientFixture
{
};

TEST_F (HttpClient, AnswersTable)
{
    struct Case
    {
        const char* name;
        juce::String url; // relative to the server unless it has a scheme
        Outcome outcome;
        int status;
        const char* body;
    };

    const Case cases[] = {
        { "a file", "/hello.txt", Outcome::completed, 200, "hello over https" },
        { "a missing file", "/missing.txt", Outcome::completed, 404, "" },
        { "a server error", "/status/500/x", Outcome::completed, 500, "" },
        { "a redirect to https is followed", "/redirect/https/hello.txt", Outcome::completed, 200, "hello over https" },
        { "a redirect to http is refused", "/redirect/http/hello.txt", Outcome::failed, 302, "" },
        { "an endless redirect stops", "/redirect/loop/x", Outcome::failed, 302, "" },
        { "a length longer than the body", "/longer/10/hello.txt", Outcome::failed, 200, "hello over https" },
        { "a length shorter than the body", "/shorter/6/hello.txt", Outcome::completed, 200, "hello over" },
    };

    for (const auto& c : cases)
    {
        brevont::library_download::HttpClient client;
        juce::MemoryBlock body;
        const auto result = client.get (request (c.url), body);
        EXPECT_EQ (result.outcome, c.outcome) << c.name << ": " << result.detail;
        EXPECT_EQ (result.status, c.status) << c.name;
        EXPECT_EQ (body.toString(), c.body) << c.name;
    }

    // The http address is refused by the client before it connects; followed, it would end in some
    // other failure against this https-only server.
    brevont::library_download::HttpClient client;
    juce::MemoryBlock body;
    EXPECT_EQ (client.get (request ("/redirect/http/hello.txt"), body).detail, "Unsupported protocol");
}

TEST_F (HttpClient, TrustAndScheme)
{
    brevont::library_download::HttpClient client;
    juce::MemoryBlock body;

    // The server's certificate is trusted only through caBundle.
    auto untrusted = request ("/hello.txt");
    untrusted.caBundle.clear();
    EXPECT_EQ (client.get (untrusted, body).outcome, Outcome::failed);

    // The certificate names 127.0.0.1 and localhost: either name reaches the server.
    auto byName = request ("/hello.txt");
    byName.url = byName.url.replace ("127.0.0.1", "localhost");
    EXPECT_TRUE (client.get (byName, body).isSuccess());

    // Plain http is refused before any connection, loopback included.
    for (const auto* url : { "http://127.0.0.1:1/x", "HTTP://localhost/x", "file:///etc/passwd", "https://", "ftp://x/y" })
    {
        auto plain = request ("/x");
        plain.url = url;
        EXPECT_EQ (client.get (plain, body).outcome, Outcome::refused) << url;
    }

    // Nothing listening: a connection failure with no status.
    auto closed = request ("/x");
    closed.url = "https://127.0.0.1:1/x";
    const auto result = client.get (closed, body);
    EXPECT_EQ (result.outcome, Outcome::failed);
    EXPECT_EQ (result.status, 0);
}

TEST_F (HttpClient, ByteCap)
{
    server.serve ("big.bin", juce::MemoryBlock (100000, true));
    brevont::library_download::HttpClient client;
    juce::MemoryBlock body;

    for (const auto* path : { "/big.bin", "/nolength/big.bin", "/endless/x" })
    {
        auto capped = request (path);
        capped.maxBodyBytes = 65540;
        const auto result = client.get (capped, body);
        EXPECT_EQ (result.outcome, Outcome::tooLarge) << path;
        EXPECT_LE (body.getSize(), (size_t) 65540) << path;
    }

    auto exact = request ("/big.bin");
    exact.maxBodyBytes = 100000;
    EXPECT_TRUE (client.get (exact, body).isSuccess());
    EXPECT_EQ (body.getSize(), (size_t) 100000);
}

TEST_F (HttpClient, SinkStopsTheTransfer)
{
    brevont::library_download::HttpClient client;
    int started = 0;
    const auto result = client.get (
        request ("/endless/x"), [&] (int status, juce::int64 length)
        {
            ++started;
            EXPECT_EQ (status, 200);
            EXPECT_EQ (length, -1);
        },
        [] (const void*, size_t) { return false; });
    EXPECT_EQ (result.outcome, Outcome::stoppedBySink);
    EXPECT_EQ (started, 1);
}

TEST_F (HttpClientThreaded, DeadlineAndStallEndSlowAnswers)
{
    brevont::library_download::HttpClient client;
    juce::MemoryBlock body;

    // A body that trickles forever is ended by the deadline, not by the stall limit. The limits leave
    // room for a slow handshake on a busy machine: the stall clock runs from the request's start.
    auto slow = request ("/slow/x");
    slow.deadlineMs = 3000;
    slow.stallSeconds = 2;
    EXPECT_EQ (client.get (slow, body).outcome, Outcome::timedOut);
    EXPECT_GT (body.getSize(), (size_t) 0);

    // A body that stops is ended by the stall limit.
    server.serve ("half.bin", juce::MemoryBlock (1000, true));
    auto stalled = request ("/stall/100/half.bin");
    stalled.deadlineMs = 0;
    stalled.stallSeconds = 2;
    EXPECT_EQ (client.get (stalled, body).outcome, Outcome::stalled);
    EXPECT_EQ (body.getSize(), (size_t) 100);

    // A byte just inside every stall window is never a stall, but it is below a minimum rate; a slow
    // answer above the rate goes on until something else ends it.
    auto trickle = request ("/trickle/1500/half.bin");
    trickle.deadlineMs = 0;
    trickle.stallSeconds = 2;
    trickle.minBytesPerSecond = 100;
    EXPECT_EQ (client.get (trickle, body).outcome, Outcome::tooSlow);
    EXPECT_LE (body.getSize(), (size_t) 3);

    auto honest = request ("/slow/x"); // 20 bytes a second
    honest.deadlineMs = 5000;
    honest.stallSeconds = 2;
    honest.minBytesPerSecond = 5;
    EXPECT_EQ (client.get (honest, body).outcome, Outcome::timedOut);
}

TEST_F (HttpClientThreaded, CancelFromAnotherThread)
{
    server.serve ("half.bin", juce::MemoryBlock (1000, true));

    for (const auto* path : { "/stall/100/half.bin", "/slow/x", "/endless/x" })
    {
        brevont::library_download::HttpClient client;
        auto r = request (path);
        r.deadlineMs = 0;
        std::atomic<juce::int64> received{ 0 };
        HttpResult result;

        std::thread requester ([&]
        {
            result = client.get (r, {}, [&] (const void*, size_t n)
            {
                received += (juce::int64) n;
                return true;
            });
        });

        while (received.load() == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));

        client.cancel();
        requester.join();
        EXPECT_EQ (result.outcome, Outcome::cancelled) << path;
        EXPECT_TRUE (client.wasCancelled());
    }

    // A client cancelled before its request never connects.
    brevont::library_download::HttpClient early;
    early.cancel();
    juce::MemoryBlock body;
    EXPECT_EQ (early.get (request ("/hello.txt"), body).outcome, Outcome::cancelled);
    EXPECT_EQ (body.getSize(), (size_t) 0);
}
} // namespace
