#include "library/download/LibraryDownloadInstaller.h"

#include "library/FileStamp.h"
#include "library/LibraryLocation.h"
#include "library/SfzLibraryArchive.h"
#include "library/StoredPaths.h"
#include "library/download/DownloadLock.h"
#include "library/download/LibraryValidation.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <iterator>
#include <set>

namespace brevont::library_download
{
namespace
{
/** What a failed connection or an error status reports: the address and what went wrong. */
juce::String connectFailure (const juce::String& url, const HttpResult& answer)
{
    return "Could not download the library from " + url + " (" + answer.describeFailure()
           + "). Check your connection and try again.";
}
constexpr const char* interrupted = "The library download was interrupted. Please try again.";
constexpr int chunkBytes = 131072;
constexpr int outputBufferBytes = 32768;

struct Claims
{
    std::mutex lock;
    std::set<juce::String> targets;
};

Claims& claims()
{
    static Claims c;
    return c;
}

/** Releases whatever perform took, in reverse order, also when an exception passes. */
struct Guard
{
    std::function<void()> release;
    ~Guard()
    {
        if (release)
            release();
    }
};

/** A file stream that reports its end early once the request is cancelled, so hashing a large file
    stops promptly. */
class StoppableStream : public juce::InputStream
{
public:
    StoppableStream (const juce::File& file, std::function<bool()> stop) : in (file), shouldStop (std::move (stop)) {}

    bool openedOk() const { return in.openedOk(); }
    bool wasStopped() const noexcept { return stopped; }

    juce::int64 getTotalLength() override { return in.getTotalLength(); }
    bool isExhausted() override { return stopped || in.isExhausted(); }
    juce::int64 getPosition() override { return in.getPosition(); }
    bool setPosition (juce::int64 position) override { return in.setPosition (position); }

    int read (void* destination, int numBytes) override
    {
        if (shouldStop())
        {
            stopped = true;
            return 0;
        }

        return in.read (destination, numBytes);
    }

private:
    juce::FileInputStream in;
    std::function<bool()> shouldStop;
    bool stopped = false;
};

bool isHexDigest (const juce::String& text)
{
    return text.length() == 64 && text.toLowerCase().containsOnly ("0123456789abcdef");
}

/** "16 GB", "1 KB", "48.8 KB": in the largest unit of 1024 that leaves at least 1, whole when exact. */
juce::String sizeText (juce::int64 bytes)
{
    const char* const units[] = { "bytes", "KB", "MB", "GB", "TB", "PB" };
    auto value = (double) juce::jmax ((juce::int64) 0, bytes);
    size_t unit = 0;

    while (value >= 1024.0 && unit + 1 < std::size (units))
    {
        value /= 1024.0;
        ++unit;
    }

    const auto isWhole = std::abs (value - std::round (value)) < 0.05;
    return (isWhole ? juce::String ((juce::int64) std::round (value)) : juce::String (value, 1)) + " " + units[unit];
}

juce::File lockFolderOf (const DownloadEndpoint& endpoint)
{
    return endpoint.lockFolder == juce::File() ? brevont::library_location::defaultRoot() : endpoint.lockFolder;
}

/** The lock's key for a target: its canonical path in lower case. */
juce::String lockKeyOf (const juce::File& canonicalTarget)
{
    return canonicalTarget.getFullPathName().toLowerCase();
}

/** Deletes the part files of the target ("<name>.<32 hex digits>.part.sfzlib" beside it). Only for a
    caller that holds the target's lock. */
void removePartFilesOf (const juce::File& canonicalTarget)
{
    const auto prefix = canonicalTarget.getFileName() + ".";
    const juce::String suffix (".part.sfzlib");

    for (const auto& entry : juce::RangedDirectoryIterator (canonicalTarget.getParentDirectory(), false,
                                                            "*" + suffix, juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        if (name.length() != prefix.length() + 32 + suffix.length() || ! name.startsWith (prefix))
            continue;

        if (name.substring (prefix.length(), prefix.length() + 32).containsOnly ("0123456789abcdef"))
            entry.getFile().deleteFile();
    }
}
} // namespace

LibraryDownloadInstaller::LibraryDownloadInstaller (Validator v, DownloadEndpoint e)
    : validator (std::move (v)), endpoint (std::move (e))
{
    worker = std::thread ([this] { run(); });
}

LibraryDownloadInstaller::~LibraryDownloadInstaller()
{
    cancel();
    {
        const std::lock_guard<std::mutex> guard (stateMutex);
        pending = false;
        stopping = true;
    }
    wake.notify_all();

    if (worker.joinable())
        worker.join();
}

bool LibraryDownloadInstaller::start (juce::File target, bool full, const juce::String& sha256)
{
    cancel();
    {
        const std::lock_guard<std::mutex> guard (stateMutex);

        if (stopping)
            return false;

        request = { std::move (target), full, ++generation, sha256.toLowerCase() };
        pending = true;
        finished = false;
        succeeded = false;
        message.clear();
        bytesReceived = 0;
        totalBytes = -1;
    }
    wake.notify_all();
    return true;
}

void LibraryDownloadInstaller::cancel()
{
    ++generation;
    {
        const std::lock_guard<std::mutex> guard (stateMutex);
        pending = false;
    }
    std::shared_ptr<HttpClient> running;
    {
        const std::lock_guard<std::mutex> guard (connectionMutex);
        running = connection;
    }

    if (running != nullptr)
        running->cancel();

    wake.notify_all();
}

LibraryDownloadInstaller::Result LibraryDownloadInstaller::getResult() const
{
    const std::lock_guard<std::mutex> guard (stateMutex);
    return { finished.load(), succeeded, message, request.full };
}

juce::File LibraryDownloadInstaller::root()
{
    return brevont::library_location::getRoot ({});
}

juce::String LibraryDownloadInstaller::installedFileName (bool full)
{
    return full ? "Library.sfzlib" : "DEMO Library.sfzlib";
}

juce::File LibraryDownloadInstaller::installedFile (bool full)
{
    return root().getChildFile (installedFileName (full));
}

juce::String LibraryDownloadInstaller::fileVersion (const juce::File& file)
{
    const bool isFile = file.existsAsFile();
    const auto stamp = velmora::library::statStamp (file);
    return juce::String (isFile ? 1 : 0) + ":" + juce::String (isFile ? stamp.size : 0) + ":"
           + juce::String (isFile ? stamp.modificationTimeMs : 0);
}

juce::File LibraryDownloadInstaller::currentRoot() const
{
    return endpoint.root ? endpoint.root() : root();
}

void LibraryDownloadInstaller::removeStalePartFiles (const DownloadEndpoint& endpoint)
{
    const auto libraryRoot = endpoint.root ? endpoint.root() : root();

    for (const auto full : { true, false })
    {
        const auto canonical =
            brevont::resources::canonicalFileForContainment (libraryRoot.getChildFile (installedFileName (full)));

        if (canonical == juce::File() || ! canonical.getParentDirectory().isDirectory())
            continue;

        // Held by a download of another process (or of this one): its part file is in use.
        DownloadLock lock;
        if (lock.tryEnter (lockFolderOf (endpoint), lockKeyOf (canonical)))
            removePartFilesOf (canonical);
    }
}

juce::String LibraryDownloadInstaller::tooLargeMessage (juce::int64 maxLibraryBytes)
{
    return "The library download was stopped: the library is larger than the download size limit of " +
           sizeText (maxLibraryBytes) + ".";
}

juce::String LibraryDownloadInstaller::tooSlowMessage (int minBytesPerSecond, int stallSeconds)
{
    return "The library download was stopped: it received less than " +
           sizeText (minBytesPerSecond) + " per second over " + juce::String (stallSeconds) +
           " seconds. Please try again.";
}

void LibraryDownloadInstaller::run()
{
    for (;;)
    {
        Request job;
        {
            std::unique_lock<std::mutex> lock (stateMutex);
            wake.wait (lock, [this] { return pending || stopping; });

            if (stopping)
                return;

            job = request;
            pending = false;
        }

        juce::String resultMessage;
        Outcome outcome = Outcome::failed;

        try
        {
            outcome = perform (job, resultMessage);
        }
        catch (...)
        {
            outcome = Outcome::failed;
            resultMessage = "The library download could not be completed. Please try again.";
        }

        const std::lock_guard<std::mutex> guard (stateMutex);

        if (outcome != Outcome::cancelled && generation.load() == job.generation)
        {
            succeeded = outcome == Outcome::succeeded;
            message = succeeded ? juce::String() : resultMessage;
            finished = true;
        }
    }
}

LibraryDownloadInstaller::Outcome LibraryDownloadInstaller::perform (const Request& job, juce::String& resultMessage)
{
    const auto fail = [&resultMessage] (const juce::String& text)
    {
        resultMessage = text;
        return Outcome::failed;
    };

    const auto canonical = brevont::resources::canonicalFileForContainment (job.target);

    if (canonical == juce::File() || canonical.getFileName().isEmpty())
        return fail ("Invalid library folder.");

    const auto key = lockKeyOf (canonical);
    {
        const std::lock_guard<std::mutex> guard (claims().lock);

        if (! claims().targets.insert (key).second)
            return fail ("A library download is already running.");
    }
    Guard releaseClaim{ [key]
    {
        const std::lock_guard<std::mutex> guard (claims().lock);
        claims().targets.erase (key);
    } };

    DownloadLock lock;

    if (! lock.tryEnter (lockFolderOf (endpoint), key))
        return fail ("Velmora or QUILLON is already downloading this library.");

    // With the lock held no other download of this target runs: part files beside it are left over.
    removePartFilesOf (canonical);

    if (isCancelled (job))
        return Outcome::cancelled;

    if (! HttpClient::isHttpsAddress (endpoint.serverBase))
        return fail (noServerMessage);

    // Without the publisher's digest nothing proves where the bytes came from: refused before any
    // byte is fetched.
    if (! isHexDigest (job.sha256))
        return fail (noChecksumMessage);

    const auto folder = canonical.getParentDirectory();

    if (! folder.createDirectory())
        return fail ("Could not create the library folder.");

    const auto stamp = fileVersion (canonical);
    const auto part = folder.getChildFile (canonical.getFileName() + "." + juce::Uuid().toString() + ".part.sfzlib");
    Guard cleanup{ [part] { part.deleteFile(); } };

    const auto downloaded = download (job, part, resultMessage);

    if (downloaded != Outcome::succeeded)
        return downloaded;

    const auto checked = checkPart (job, part, resultMessage);

    if (checked != Outcome::succeeded)
        return checked;

    if (isCancelled (job))
        return Outcome::cancelled;

    const auto now = brevont::resources::canonicalFileForContainment (
        currentRoot().getChildFile (installedFileName (job.full)));

    if (! now.getFullPathName().equalsIgnoreCase (canonical.getFullPathName()))
        return fail ("The Library Folder changed during download. Please try again in the new location.");

    if (fileVersion (canonical) != stamp)
        return fail ("The library file changed during download. The existing file was kept.");

    if (! part.replaceFileIn (canonical))
        return fail ("Could not install the library.");

    resultMessage.clear();
    return Outcome::succeeded;
}

LibraryDownloadInstaller::Outcome LibraryDownloadInstaller::download (const Request& job, const juce::File& part,
                                                                      juce::String& resultMessage)
{
    auto client = std::make_shared<HttpClient>();
    {
        const std::lock_guard<std::mutex> guard (connectionMutex);
        connection = client;
    }
    Guard clearConnection{ [this]
    {
        const std::lock_guard<std::mutex> guard (connectionMutex);
        connection.reset();
    } };

    // A cancel that came before the connection was published could not reach it.
    if (isCancelled (job))
        return Outcome::cancelled;

    HttpRequest get;
    get.url = juce::String();

    if (HttpClient::isHttpsAddress (endpoint.serverBase))
    {
        auto base = endpoint.serverBase;
        while (base.endsWithChar ('/'))
            base = base.dropLastCharacters (1);
        get.url = base + "/Downloads/Velmora/" + juce::URL::addEscapeChars (installedFileName (job.full), false);
    }

    get.caBundle = endpoint.caBundle;
    get.connectTimeoutMs = endpoint.connectTimeoutMs;
    get.stallSeconds = endpoint.stallSeconds;
    get.minBytesPerSecond = endpoint.minBytesPerSecond;
    get.maxBodyBytes = endpoint.maxLibraryBytes;
    get.maxRedirects = 5;

    std::unique_ptr<juce::FileOutputStream> out;
    bool started = false, createFailed = false, writeFailed = false, closeFailed = false, overrun = false;
    bool estimating = true;
    char head[16] = {};
    juce::int64 headerEnd = -1;

    const auto onStart = [&] (int, juce::int64 contentLength)
    {
        started = true;
        totalBytes = contentLength;
        out = std::make_unique<juce::FileOutputStream> (part, outputBufferBytes);

        if (! out->openedOk())
            createFailed = true;
    };

    const auto onBody = [&] (const void* data, size_t numBytes)
    {
        if (isCancelled (job) || createFailed)
            return false;

        // The copy loop's chunk size bounds each write, so a failed write is noticed within one chunk.
        for (size_t done = 0; done < numBytes;)
        {
            const auto n = juce::jmin (numBytes - done, (size_t) chunkBytes);

            if (! out->write (static_cast<const char*> (data) + done, n))
            {
                writeFailed = true;
                return false;
            }

            done += n;
        }

        const auto before = bytesReceived.load();
        const auto received = before + (juce::int64) numBytes;
        bytesReceived = received;

        if (before < 16)
            std::memcpy (head + before, data, (size_t) juce::jmin ((juce::int64) 16 - before, (juce::int64) numBytes));

        // Without a length the header tells the size, once it has arrived whole; it is read only once.
        if (estimating && totalBytes.load() < 1 && received >= 16)
        {
            if (headerEnd < 0)
            {
                const auto length = readHeaderLength (head);
                headerEnd = (length >= 1 && length <= maxHeaderBytes) ? 16 + length : 0;
                estimating = headerEnd > 0;
            }

            if (estimating && received >= headerEnd)
            {
                estimating = false;
                out->flush();
                const auto estimate = estimateArchiveSize (part);

                if (estimate > 0)
                    totalBytes = estimate;
            }
        }

        const auto total = totalBytes.load();

        if (total > 0 && received > total)
        {
            overrun = true;
            return false;
        }

        return true;
    };

    const auto answer = client->get (get, onStart, onBody);

    if (out != nullptr)
    {
        out->flush();
        closeFailed = out->getStatus().failed(); // reported as an interruption, as a stream error is
        out.reset();
    }

    if (isCancelled (job) || answer.outcome == HttpResult::Outcome::cancelled)
        return Outcome::cancelled;

    // An answer that one of the endpoint's limits ended says which.
    juce::String limitMessage;
    if (answer.outcome == HttpResult::Outcome::tooLarge)
        limitMessage = tooLargeMessage (endpoint.maxLibraryBytes);
    else if (answer.outcome == HttpResult::Outcome::tooSlow)
        limitMessage = tooSlowMessage (endpoint.minBytesPerSecond, endpoint.stallSeconds);

    resultMessage = limitMessage.isNotEmpty() ? limitMessage : juce::String (interrupted);

    if (! started)
    {
        if (answer.outcome == HttpResult::Outcome::completed && answer.status == 404)
            resultMessage = "This library is not available for download yet.";
        else if (answer.isSuccess())
            resultMessage = invalidLibraryMessage; // an empty body
        else if (limitMessage.isEmpty())
            resultMessage = connectFailure (get.url, answer);

        return Outcome::failed;
    }

    if (createFailed)
        resultMessage = "Could not write to the library folder.";
    else if (writeFailed)
        resultMessage = "Could not write the library. Check available disk space.";

    if (createFailed || writeFailed || closeFailed || overrun || answer.outcome != HttpResult::Outcome::completed)
        return Outcome::failed;

    const auto total = totalBytes.load();

    if (total > 0 && total != bytesReceived.load())
        return Outcome::failed;

    resultMessage.clear();
    return Outcome::succeeded;
}

LibraryDownloadInstaller::Outcome LibraryDownloadInstaller::checkPart (const Request& job, const juce::File& part,
                                                                       juce::String& resultMessage)
{
    const auto stop = [this, &job] { return isCancelled (job); };
    {
        StoppableStream in (part, stop);

        if (! in.openedOk())
        {
            resultMessage = invalidLibraryMessage;
            return Outcome::failed;
        }

        const auto digest = juce::SHA256 (in).toHexString().toLowerCase();

        if (in.wasStopped() || stop())
            return Outcome::cancelled;

        if (digest != job.sha256)
        {
            resultMessage = invalidLibraryMessage;
            return Outcome::failed;
        }
    }

    if (! validateFile (part, job.full, resultMessage, stop))
        return stop() ? Outcome::cancelled : Outcome::failed;

    if (stop())
        return Outcome::cancelled;

    if (validator && ! validator (part, job.full, resultMessage))
        return stop() ? Outcome::cancelled : Outcome::failed;

    return Outcome::succeeded;
}
} // namespace brevont::library_download

namespace velmora::library
{
LibraryDownloadInstaller::LibraryDownloadInstaller (brevont::library_download::DownloadEndpoint from)
    : brevont::library_download::LibraryDownloadInstaller (
          [] (const juce::File& file, bool, juce::String& error)
          { return SfzLibraryArchive::openWithoutCache (file, error) != nullptr; },
          std::move (from))
{
}
} // namespace velmora::library
