#include "library/download/HttpClient.h"

#include <curl/curl.h>

#include <mutex>
#include <optional>

namespace brevont::library_download
{
namespace
{
void initialiseCurlOnce()
{
    // curl_global_init is not thread-safe and must run once before any handle exists.
    static std::once_flag once;
    std::call_once (once, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });
}

/** The transfer's state, shared with libcurl's callbacks; all on the requesting thread. */
struct Transfer
{
    CURL* easy = nullptr;
    const HttpRequest* request = nullptr;
    const HttpClient::ResponseStart* onStart = nullptr;
    const HttpClient::BodySink* onBody = nullptr;
    const HttpClient* client = nullptr;

    HttpResult result;
    bool started = false;      // the answer's status was looked at
    bool notSuccess = false;   // the final answer is not 2xx: its body is dropped
    bool tooLarge = false;
    bool stoppedBySink = false;
    bool cancelled = false;
    double lastActivityMs = 0.0;
    juce::int64 bodyBytesAtWindowStart = 0;
    double windowStartMs = 0.0;
};

/** True once a whole stall window has passed with fewer body bytes than the minimum rate asks for; a
    window that passes the test starts the next one. A server that sends one byte just inside every
    stall window is never stalled, but it is this slow. */
bool isTooSlow (Transfer& t, double now)
{
    const auto& request = *t.request;
    if (request.minBytesPerSecond <= 0 || request.stallSeconds <= 0)
        return false;

    if (now - t.windowStartMs < request.stallSeconds * 1000.0)
        return false;

    if (t.result.bodyBytes - t.bodyBytesAtWindowStart < (juce::int64) request.minBytesPerSecond * request.stallSeconds)
        return true;

    t.windowStartMs = now;
    t.bodyBytesAtWindowStart = t.result.bodyBytes;
    return false;
}

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

void readStatus (Transfer& t)
{
    long status = 0;
    curl_easy_getinfo (t.easy, CURLINFO_RESPONSE_CODE, &status);
    t.result.status = (int) status;

    curl_off_t length = -1;
    curl_easy_getinfo (t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t.result.contentLength = length >= 0 ? (juce::int64) length : -1;
}

size_t onHeaderLine (char*, size_t size, size_t count, void* user)
{
    static_cast<Transfer*> (user)->lastActivityMs = nowMs();
    return size * count;
}

size_t onBodyBytes (char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*> (user);
    const auto numBytes = size * count;
    t.lastActivityMs = nowMs();

    if (t.client->wasCancelled())
    {
        t.cancelled = true;
        return 0; // a short count makes libcurl end the transfer
    }

    if (! t.started)
    {
        t.started = true;
        readStatus (t);
        t.notSuccess = t.result.status < 200 || t.result.status > 299;

        if (t.notSuccess)
            return 0;

        if (t.request->maxBodyBytes > 0 && t.result.contentLength > t.request->maxBodyBytes)
        {
            t.tooLarge = true;
            return 0;
        }

        if (*t.onStart)
            (*t.onStart) (t.result.status, t.result.contentLength);
    }

    if (t.notSuccess)
        return 0;

    if (t.request->maxBodyBytes > 0 && (juce::int64) numBytes > t.request->maxBodyBytes - t.result.bodyBytes)
    {
        t.tooLarge = true;
        return 0;
    }

    if (*t.onBody && ! (*t.onBody) (data, numBytes))
    {
        t.stoppedBySink = true;
        return 0;
    }

    t.result.bodyBytes += (juce::int64) numBytes;
    return numBytes;
}

bool configure (CURL* easy, const HttpRequest& request, Transfer& transfer)
{
    const auto url = request.url.toStdString();
    const auto caBundle = request.caBundle.toStdString();
    bool ok = true;
    const auto set = [&] (CURLoption option, auto value) { ok = ok && curl_easy_setopt (easy, option, value) == CURLE_OK; };

    set (CURLOPT_URL, url.c_str());
    set (CURLOPT_PROTOCOLS_STR, "https");
    set (CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set (CURLOPT_FOLLOWLOCATION, 1L);
    set (CURLOPT_MAXREDIRS, (long) juce::jmax (0, request.maxRedirects));
    set (CURLOPT_SSL_VERIFYPEER, 1L);
    set (CURLOPT_SSL_VERIFYHOST, 2L);
    set (CURLOPT_NOSIGNAL, 1L); // no SIGALRM from name look-ups on a worker thread
    set (CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (1, request.connectTimeoutMs));

    if (request.deadlineMs > 0)
        set (CURLOPT_TIMEOUT_MS, (long) request.deadlineMs);

    if (request.maxBodyBytes > 0)
        set (CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) request.maxBodyBytes);

    if (caBundle.empty() == false)
        set (CURLOPT_CAINFO, caBundle.c_str());

    set (CURLOPT_HEADERFUNCTION, onHeaderLine);
    set (CURLOPT_HEADERDATA, (void*) &transfer);
    set (CURLOPT_WRITEFUNCTION, onBodyBytes);
    set (CURLOPT_WRITEDATA, (void*) &transfer);
    return ok;
}

HttpResult::Outcome outcomeOf (CURLcode code, const Transfer& t)
{
    if (t.cancelled)
        return HttpResult::Outcome::cancelled;
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return HttpResult::Outcome::tooLarge;
    if (t.stoppedBySink)
        return HttpResult::Outcome::stoppedBySink;
    if (t.notSuccess || code == CURLE_OK)
        return HttpResult::Outcome::completed;
    if (code == CURLE_OPERATION_TIMEDOUT && t.request->deadlineMs > 0)
        return HttpResult::Outcome::timedOut;
    return HttpResult::Outcome::failed;
}
} // namespace

juce::String HttpResult::describeFailure() const
{
    if (outcome == Outcome::completed)
        return "the server answered " + juce::String (status);
    if (outcome == Outcome::refused)
        return "the address was refused";
    if (outcome == Outcome::timedOut || outcome == Outcome::stalled)
        return "the server did not answer in time";
    return detail.isNotEmpty() ? detail : juce::String ("no connection");
}

HttpClient::HttpClient()
{
    initialiseCurlOnce();
}

HttpClient::~HttpClient() = default;

bool HttpClient::isHttpsAddress (const juce::String& url)
{
    return url.startsWithIgnoreCase ("https://") && url.length() > 8 && ! url.containsAnyOf (" \t\r\n")
           && url.substring (8, 9) != "/";
}

HttpResult HttpClient::get (const HttpRequest& request, const ResponseStart& onStart, const BodySink& onBody)
{
    HttpResult refused;

    if (! isHttpsAddress (request.url))
    {
        refused.outcome = HttpResult::Outcome::refused;
        refused.detail = "not an https address";
        return refused;
    }

    if (wasCancelled())
    {
        refused.outcome = HttpResult::Outcome::cancelled;
        return refused;
    }

    Transfer t;
    t.request = &request;
    t.onStart = &onStart;
    t.onBody = &onBody;
    t.client = this;

    t.easy = curl_easy_init();
    auto* multi = curl_multi_init();

    if (t.easy == nullptr || multi == nullptr || ! configure (t.easy, request, t)
        || curl_multi_add_handle (multi, t.easy) != CURLM_OK)
    {
        if (multi != nullptr)
            curl_multi_cleanup (multi);
        if (t.easy != nullptr)
            curl_easy_cleanup (t.easy);
        t.result.outcome = HttpResult::Outcome::failed;
        t.result.detail = "could not set up the request";
        return t.result;
    }

    const auto startMs = nowMs();
    t.lastActivityMs = startMs;
    t.windowStartMs = startMs;
    std::optional<HttpResult::Outcome> stoppedBy;
    CURLcode code = CURLE_OK;
    bool done = false;

    // The multi interface lets this loop look at the cancel flag, the deadline and the stall limit every
    // 50 ms even while no byte arrives, so a cancel from another thread takes effect promptly.
    while (! done)
    {
        int running = 0;

        if (curl_multi_perform (multi, &running) != CURLM_OK)
        {
            code = CURLE_FAILED_INIT;
            break;
        }

        int queued = 0;

        while (auto* message = curl_multi_info_read (multi, &queued))
        {
            if (message->msg == CURLMSG_DONE)
            {
                code = message->data.result;
                done = true;
            }
        }

        if (done)
            break;

        const auto now = nowMs();

        if (wasCancelled())
            stoppedBy = HttpResult::Outcome::cancelled;
        else if (request.deadlineMs > 0 && now - startMs > request.deadlineMs)
            stoppedBy = HttpResult::Outcome::timedOut;
        else if (request.stallSeconds > 0 && now - t.lastActivityMs > request.stallSeconds * 1000.0)
            stoppedBy = HttpResult::Outcome::stalled;
        else if (isTooSlow (t, now))
            stoppedBy = HttpResult::Outcome::tooSlow;

        if (stoppedBy)
            break;

        curl_multi_poll (multi, nullptr, 0, 50, nullptr);
    }

    if (! t.started)
        readStatus (t);

    t.result.outcome = stoppedBy ? *stoppedBy : outcomeOf (code, t);

    if (code != CURLE_OK)
        t.result.detail = curl_easy_strerror (code);

    curl_multi_remove_handle (multi, t.easy);
    curl_easy_cleanup (t.easy);
    curl_multi_cleanup (multi);
    return t.result;
}

HttpResult HttpClient::get (const HttpRequest& request, juce::MemoryBlock& body)
{
    body.reset();
    return get (request, {}, [&body] (const void* data, size_t numBytes)
    {
        body.append (data, numBytes);
        return true;
    });
}
} // namespace brevont::library_download
