#pragma once

#include "library/download/HttpClient.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace brevont::library_download
{
/** Where a library download comes from and what bounds it. The settings layer fills it from the
    network settings; tests point it at a loopback server. */
struct DownloadEndpoint
{
    juce::String serverBase;                             // https only; empty: every download fails to connect
    juce::String caBundle;                               // trusted certificates; empty: the system's
    int connectTimeoutMs = 7000;
    int stallSeconds = 30;                               // no byte for this long ends the download
    int minBytesPerSecond = 1024;                        // a stall window with fewer ends it; 0: none
    juce::int64 maxLibraryBytes = (juce::int64) 16 << 30; // larger downloads are broken off
    juce::File lockFolder;                               // holds the lock files; empty: the product folder
    std::function<juce::File()> root;                    // the library root; empty: LibraryDownloadInstaller::root
};

/** Downloads a library archive into a part file beside the installed one, checks its SHA-256, its
    structure and (through the validator) that the program can open it, and only then replaces the
    installed file in one rename. A worker thread lives as long as the object and takes one request at a
    time; the owner (the editor, on the message thread) starts, polls the atomics, reads the result once
    finished and cancels. Two installs of one target are kept apart inside the process by a claim set
    and across processes by a DownloadLock. The destructor cancels and joins the worker, which stops
    within one 50 ms network poll or one validation step. */
class LibraryDownloadInstaller
{
public:
    using Validator = std::function<bool (const juce::File&, bool full, juce::String& error)>;

    struct Request
    {
        juce::File target;
        bool full = true;
        juce::uint64 generation = 0;
        juce::String sha256; // lower-case hex digest the download must have
    };

    struct Result
    {
        bool finished = false;
        bool succeeded = false;
        juce::String message; // empty on success
        bool full = true;     // the kind of the request the result belongs to
    };

    LibraryDownloadInstaller (Validator validator, DownloadEndpoint endpoint);
    virtual ~LibraryDownloadInstaller();

    LibraryDownloadInstaller (const LibraryDownloadInstaller&) = delete;
    LibraryDownloadInstaller& operator= (const LibraryDownloadInstaller&) = delete;

    /** Cancels any running request and hands the worker a new one. False once the installer stops.
        A digest that is not 64 hex digits makes the download fail as an invalid library. */
    bool start (juce::File target, bool full, const juce::String& sha256);

    /** Abandons the current request: nothing of it stays on disk and it publishes no result. */
    void cancel();

    bool isFinished() const noexcept { return finished.load(); }
    juce::int64 getBytesReceived() const noexcept { return bytesReceived.load(); }
    juce::int64 getTotalBytes() const noexcept { return totalBytes.load(); } // -1 when unknown

    /** The published result of the current request (finished false until there is one). */
    Result getResult() const;

    /** The configured factory library root (the default root when none is configured). */
    static juce::File root();

    static juce::String installedFileName (bool full);

    /** root() with "Library.sfzlib" or "DEMO Library.sfzlib". */
    static juce::File installedFile (bool full);

    /** "exists:size:mtimeMs" ("0:0:0" for a missing file or a folder). */
    static juce::String fileVersion (const juce::File& file);

    /** Deletes the part files of downloads that ended without cleaning up (the process was killed, the
        machine lost power), beside both installed libraries of the endpoint's root: those of a target
        whose lock this process can take, so none that a running download holds. Any thread but the
        audio thread; the installer runs it before each download, the editor once at its start. */
    static void removeStalePartFiles (const DownloadEndpoint& endpoint);

    /** "The library download was stopped: ..." for an answer the endpoint's limits ended. */
    static juce::String tooLargeMessage (juce::int64 maxLibraryBytes);
    static juce::String tooSlowMessage (int minBytesPerSecond, int stallSeconds);

private:
    enum class Outcome
    {
        succeeded,
        failed,
        cancelled
    };

    Validator validator;
    DownloadEndpoint endpoint;
    mutable std::mutex stateMutex;
    std::mutex connectionMutex;
    std::condition_variable wake;
    Request request;
    bool pending = false;
    bool stopping = false;
    bool succeeded = false;
    juce::String message;
    std::atomic<juce::uint64> generation{ 0 };
    std::atomic<bool> finished{ false };
    std::atomic<juce::int64> bytesReceived{ 0 };
    std::atomic<juce::int64> totalBytes{ -1 };
    std::shared_ptr<HttpClient> connection;
    std::thread worker;

    void run();
    Outcome perform (const Request& job, juce::String& resultMessage);
    Outcome download (const Request& job, const juce::File& part, juce::String& resultMessage);
    Outcome checkPart (const Request& job, const juce::File& part, juce::String& resultMessage);
    bool isCancelled (const Request& job) const noexcept { return generation.load() != job.generation; }
    juce::File currentRoot() const;
};
} // namespace brevont::library_download

namespace velmora::library
{
/** The program's installer: the download must also open as an archive (without entering the archive
    cache, since the part file is renamed or deleted right after). */
class LibraryDownloadInstaller : public brevont::library_download::LibraryDownloadInstaller
{
public:
    explicit LibraryDownloadInstaller (brevont::library_download::DownloadEndpoint from);
};
} // namespace velmora::library
