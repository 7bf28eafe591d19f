#pragma once

#include "library/download/HttpClient.h"
#include "library/download/ReleaseManifest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

/** The once-per-process update check: the manifest request and its outcome, and the launcher the
    editor drives from its timer. The request runs on a thread of its own; everything else on the
    message thread. */
namespace velmora::releases
{
enum class VersionCheckStatus
{
    updateAvailable = 0,
    upToDate = 1,
    requestFailed = 2,
    invalidManifest = 3,
    invalidInstalledVersion = 4
};

struct VersionCheckResult
{
    VersionCheckStatus status = VersionCheckStatus::requestFailed;
    juce::String installedVersion;
    juce::String latestVersion; // the manifest's application version when the manifest is valid
    juce::String error;         // never shown to the user
    juce::String fetchFailure;  // for the user: why the release list could not be had, with its address
    int httpStatus = 0;         // 0 when no answer came
    Manifest manifest;
};

/** Where and how the manifest is fetched. An empty or non-https serverBase means no check at all. */
struct UpdateCheckConfig
{
    juce::String serverBase; // "https://host[:port][/prefix]"
    juce::String caBundle;   // trusted certificates for the server; empty: the system's
    int connectTimeoutMs = 5000;
    int deadlineMs = 20000;
    int stallSeconds = 30;
};

inline constexpr const char* updateNoticeTitle = "Update Available";

/** serverBase + path, without a doubled "/"; empty when serverBase is not an https address. */
juce::String serverAddress (const juce::String& serverBase, const juce::String& path);

/** The blocking check: requests base + "/Downloads/Velmora/version.txt" through client and judges the
    answer against installedVersion. Any thread. */
VersionCheckResult runVersionCheck (const UpdateCheckConfig& config, brevont::library_download::HttpClient& client,
                                    const juce::String& installedVersion = applicationVersion);

/** The text of the update notice for a result. */
juce::String updateNoticeMessage (const VersionCheckResult& result);

/** Stores a delivered result in the session: a valid manifest replaces the stored one; finished is set
    either way. */
void completeVersionCheck (ManifestCheckSession& session, const VersionCheckResult& result);

/** The editor's share of the update check. The editor calls start on every timer tick until finished()
    is true and then shows the pending notice when there is one. The request thread's result comes back
    through post (the message loop by default); it updates the session even after this object is gone.
    Message thread only; the destructor joins the request thread (bounded by the config's deadline). */
class VersionCheckLauncher
{
public:
    using Post = std::function<void (std::function<void()>)>;
    using StartThread = std::function<std::thread (std::function<void()>)>;

    /** post and startThread default to juce::MessageManager::callAsync and std::thread. */
    explicit VersionCheckLauncher (UpdateCheckConfig config, Post post = {}, StartThread startThread = {});
    ~VersionCheckLauncher();

    VersionCheckLauncher (const VersionCheckLauncher&) = delete;
    VersionCheckLauncher& operator= (const VersionCheckLauncher&) = delete;

    /** One tick of the check: nothing while a load runs; launches the check once per process; later
        editors only learn whether it has finished. A thread that cannot be started, or a server address
        that is not set, finishes the check at once with no request. */
    void start (bool loadInProgress);

    bool isFinished() const noexcept { return state->finished; }
    bool isRunning() const noexcept { return state->running.load(); }

    /** The notice to show ("Update Available" and its message), or empty; cleared by clearNotice. */
    const juce::String& pendingNoticeTitle() const noexcept { return state->noticeTitle; }
    const juce::String& pendingNoticeMessage() const noexcept { return state->noticeMessage; }
    void clearNotice();

private:
    struct State
    {
        std::atomic<bool> running{ false };
        bool finished = false;
        juce::String noticeTitle, noticeMessage;
    };

    UpdateCheckConfig config;
    Post post;
    StartThread startThread;
    std::shared_ptr<State> state = std::make_shared<State>();
    std::thread thread;

    void deliver (const VersionCheckResult& result);
};
} // namespace velmora::releases
