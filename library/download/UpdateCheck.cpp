#include "library/download/UpdateCheck.h"

#include <juce_events/juce_events.h>

#include <system_error>

namespace velmora::releases
{
using brevont::library_download::HttpClient;
using brevont::library_download::HttpRequest;
using brevont::library_download::HttpResult;

juce::String serverAddress (const juce::String& serverBase, const juce::String& path)
{
    if (! HttpClient::isHttpsAddress (serverBase))
        return {};

    auto base = serverBase;

    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);

    return base + path;
}

VersionCheckResult runVersionCheck (const UpdateCheckConfig& config, HttpClient& client,
                                    const juce::String& installedVersion)
{
    VersionCheckResult result;
    result.installedVersion = installedVersion;
    std::array<int, 3> parsed{};

    if (! parseVersion (installedVersion, parsed))
    {
        result.status = VersionCheckStatus::invalidInstalledVersion;
        result.error = "Installed version isn't in x.y.z format.";
        return result;
    }

    HttpRequest request;
    request.url = serverAddress (config.serverBase, "/Downloads/Velmora/version.txt");
    request.caBundle = config.caBundle;
    request.connectTimeoutMs = config.connectTimeoutMs;
    request.deadlineMs = config.deadlineMs;
    request.stallSeconds = config.stallSeconds;
    request.maxBodyBytes = maxManifestBytes;
    request.maxRedirects = 5;

    juce::MemoryBlock body;
    const auto answer = client.get (request, body);
    result.httpStatus = answer.status;

    const auto notFetched = "The release list " + request.url + " could not be fetched: ";
    const auto notRead = "The release list " + request.url + " could not be read: ";

    if (answer.outcome == HttpResult::Outcome::tooLarge)
    {
        result.status = VersionCheckStatus::invalidManifest;
        result.error = "Server returned an invalid release manifest.";
        result.fetchFailure = notRead + "it is larger than a release list gets.";
        return result;
    }

    if (answer.outcome != HttpResult::Outcome::completed || answer.status == 0)
    {
        result.httpStatus = 0;
        result.error = "Could not connect to the update server.";
        result.fetchFailure = notFetched + answer.describeFailure() + ".";
        return result;
    }

    if (! answer.isSuccess())
    {
        result.error = "HTTP " + juce::String (answer.status);
        result.fetchFailure = notFetched + answer.describeFailure() + ".";
        return result;
    }

    const auto manifest = parseManifestBytes (body.getData(), body.getSize());

    if (! manifest.valid)
    {
        result.status = VersionCheckStatus::invalidManifest;
        result.error = "Server returned an invalid release manifest.";
        result.fetchFailure = notRead + "it is not a release list this program understands.";
        return result;
    }

    result.manifest = manifest;
    result.latestVersion = manifest.appVersion;
    result.status = isNewer (result.latestVersion, installedVersion) ? VersionCheckStatus::updateAvailable
                                                                      : VersionCheckStatus::upToDate;
    return result;
}

juce::String updateNoticeMessage (const VersionCheckResult& result)
{
    auto message = "A newer version of Velmora is available.\n\nInstalled version: " + result.installedVersion;

    if (result.latestVersion.isNotEmpty())
        message << "\n\nLatest version: " << result.latestVersion;

    return message;
}

void completeVersionCheck (ManifestCheckSession& session, const VersionCheckResult& result)
{
    if (result.manifest.valid)
        session.manifest = result.manifest;

    session.fetchFailure = result.manifest.valid ? juce::String() : result.fetchFailure;
    session.finished = true;
}

VersionCheckLauncher::VersionCheckLauncher (UpdateCheckConfig c, Post p, StartThread s)
    : config (std::move (c)), post (std::move (p)), startThread (std::move (s))
{
    if (! post)
        post = [] (std::function<void()> call) { juce::MessageManager::callAsync (std::move (call)); };

    if (! startThread)
        startThread = [] (std::function<void()> body) { return std::thread (std::move (body)); };
}

VersionCheckLauncher::~VersionCheckLauncher()
{
    if (thread.joinable())
        thread.join();
}

void VersionCheckLauncher::start (bool loadInProgress)
{
    if (loadInProgress)
        return;

    auto& session = ManifestCheckSession::instance();

    if (session.started)
    {
        state->finished = session.finished;
        return;
    }

    session.started = true;

    if (state->running.exchange (true))
        return;

    if (thread.joinable())
        thread.join();

    if (serverAddress (config.serverBase, "/").isEmpty())
    {
        // No server configured: nothing to ask, and the notices that wait for the check go on.
        state->running = false;
        session.finished = true;
        state->finished = true;
        return;
    }

    try
    {
        thread = startThread ([config = config, post = post, weak = std::weak_ptr<State> (state)]
        {
            HttpClient client;
            auto result = runVersionCheck (config, client);
            post ([result = std::move (result), weak]
            {
                completeVersionCheck (ManifestCheckSession::instance(), result);

                if (auto alive = weak.lock())
                {
                    alive->running = false;
                    alive->finished = true;

                    if (result.status == VersionCheckStatus::updateAvailable)
                    {
                        alive->noticeTitle = updateNoticeTitle;
                        alive->noticeMessage = updateNoticeMessage (result);
                    }
                }
            });
        });
    }
    catch (const std::system_error&)
    {
        state->running = false;
        session.finished = true;
        state->finished = true;
    }
}

void VersionCheckLauncher::clearNotice()
{
    state->noticeTitle.clear();
    state->noticeMessage.clear();
}
} // namespace velmora::releases
