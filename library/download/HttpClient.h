#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** The program's only way onto the network: HTTPS GETs over libcurl with the certificate and host name
    checked, redirects followed only to https addresses, a cap on the body, a connect time-out, an
    overall deadline, a stall limit, a minimum rate and a cancel that another thread may call. Plain http is refused
    before any connection is made. */
namespace brevont::library_download
{
struct HttpRequest
{
    juce::String url;
    juce::String caBundle;         // a PEM file of trusted certificates; empty: the system's store
    int connectTimeoutMs = 5000;
    int deadlineMs = 0;            // the whole request, redirects included; 0: none
    int stallSeconds = 30;         // give up when no byte arrived for this long; 0: never
    int minBytesPerSecond = 0;     // give up when a stall window (stallSeconds) brought fewer body bytes
                                   // than this many per second; 0 (or no stall limit): never
    juce::int64 maxBodyBytes = 0;  // stop once the body would grow past this; 0: no cap
    int maxRedirects = 5;
};

struct HttpResult
{
    enum class Outcome
    {
        completed,     // the answer arrived whole (any status)
        refused,       // not an https address, before connecting
        failed,        // no connection, TLS failure, a refused redirect, a broken transfer
        tooLarge,      // the body (or its announced length) passed maxBodyBytes
        stalled,       // no byte for stallSeconds
        tooSlow,       // fewer than minBytesPerSecond over a stall window
        timedOut,      // deadlineMs passed
        cancelled,     // cancel() was called
        stoppedBySink  // the body sink returned false
    };

    Outcome outcome = Outcome::failed;
    int status = 0;                 // the last HTTP status received; 0 when none
    juce::int64 contentLength = -1; // of the final answer; -1 when not sent
    juce::int64 bodyBytes = 0;      // bytes handed to the sink
    juce::String detail;            // libcurl's reason, for diagnostics only

    bool isSuccess() const noexcept { return outcome == Outcome::completed && status >= 200 && status <= 299; }

    /** What went wrong, as the rest of a sentence for the user: "the server answered 404", "the address
        was refused", "the server did not answer in time", else libcurl's reason or "no connection". */
    juce::String describeFailure() const;
};

/** One request at a time, on the calling thread (which it blocks). cancel() and wasCancelled() may be
    called from any thread, also before get(), which then returns at once. Not copyable. */
class HttpClient
{
public:
    /** Called once, before the first body byte of a 2xx answer, with its status and length (-1). */
    using ResponseStart = std::function<void (int status, juce::int64 contentLength)>;

    /** Takes the next piece of the body of a 2xx answer; false stops the transfer. */
    using BodySink = std::function<bool (const void* data, size_t numBytes)>;

    HttpClient();
    ~HttpClient();
    HttpClient (const HttpClient&) = delete;
    HttpClient& operator= (const HttpClient&) = delete;

    HttpResult get (const HttpRequest& request, const ResponseStart& onStart, const BodySink& onBody);

    /** A GET that keeps the whole body (for small answers: always give maxBodyBytes). */
    HttpResult get (const HttpRequest& request, juce::MemoryBlock& body);

    void cancel() noexcept { cancelled.store (true); }
    bool wasCancelled() const noexcept { return cancelled.load(); }

    /** True for "https://" followed by a host, in any case. */
    static bool isHttpsAddress (const juce::String& url);

private:
    std::atomic<bool> cancelled{ false };
};
} // namespace brevont::library_download
