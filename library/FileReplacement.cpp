#include "library/FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace velmora::library
{
namespace
{
// As the kernel's own limit on a chain of links.
constexpr int maxLinkHops = 40;

// Set while the program's static objects are made, at its start: temporary files written before it
// cannot belong to a replacement of this process.
const juce::int64 processStartMs = juce::Time::currentTimeMillis();

/** Holds a shared lock on a replacement's temporary file while it is written and renamed, so that a
    clean-up in another instance can tell it from one a killed process left. */
class TemporaryHold
{
public:
    explicit TemporaryHold (const juce::File& file)
        : descriptor (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
        if (descriptor >= 0)
            ::flock (descriptor, LOCK_SH);
    }

    ~TemporaryHold()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    TemporaryHold (const TemporaryHold&) = delete;
    TemporaryHold& operator= (const TemporaryHold&) = delete;

private:
    int descriptor;
};

/** ".NAME_temp" + up to 8 hex digits (JUCE's TemporaryFile with a hidden name), + ".sfz" or ".wav". */
bool isReplacementTemporaryName (const juce::String& name)
{
    if (! name.startsWithChar ('.') ||
        ! (name.endsWithIgnoreCase (".sfz") || name.endsWithIgnoreCase (".wav")))
        return false;

    const auto stem = name.substring (1, name.length() - 4);
    const auto at = stem.lastIndexOf ("_temp");
    if (at <= 0)
        return false;

    const auto digits = stem.substring (at + 5);
    return digits.length() >= 1 && digits.length() <= 8 && digits.containsOnly ("0123456789abcdef");
}

bool isLink (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

juce::String kindOf (mode_t mode)
{
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISFIFO (mode))
        return "a FIFO";
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";
    return "not a regular file";
}

/** True when the file system of the file's folder has (nearly) no room left for an ordinary user. */
bool isDiskFull (const juce::File& file)
{
    struct statvfs info
    {
    };
    return ::statvfs (file.getParentDirectory().getFullPathName().toRawUTF8(), &info) == 0 &&
           (juce::int64) info.f_bavail * (juce::int64) info.f_frsize < 64 * 1024;
}

juce::Result failWithErrno (const juce::String& what, const juce::File& file)
{
    return juce::Result::fail (what + " " + file.getFullPathName() + ": " + juce::String (std::strerror (errno)));
}
} // namespace

juce::File FileReplacement::resolveTarget (const juce::File& target)
{
    auto file = target;

    for (int hop = 0; hop < maxLinkHops && isLink (file); ++hop)
    {
        std::error_code error;
        const auto link = std::filesystem::read_symlink (file.getFullPathName().toStdString(), error);
        if (error)
            break;

        const juce::String linked (link.string());
        file =
            juce::File::isAbsolutePath (linked) ? juce::File (linked) : file.getParentDirectory().getChildFile (linked);
    }

    return file;
}

juce::Result FileReplacement::checkTarget (const juce::File& target)
{
    if (target == juce::File())
        return juce::Result::fail ("No file was named.");

    const auto file = resolveTarget (target);
    const auto path = file.getFullPathName();
    struct stat info
    {
    };

    if (::lstat (path.toRawUTF8(), &info) == 0)
    {
        if (S_ISLNK (info.st_mode))
            return juce::Result::fail (target.getFullPathName() + " is a chain of too many symbolic links");

        if (! S_ISREG (info.st_mode))
            return juce::Result::fail (path + " is " + kindOf (info.st_mode) + ", not a file that can be replaced");

        // Root may write anything; a file nobody may write is still kept as it is.
        if ((info.st_mode & 0222) == 0 || ::access (path.toRawUTF8(), W_OK) != 0)
            return juce::Result::fail (path + " is read-only");
    }
    else if (errno != ENOENT)
    {
        return failWithErrno ("Cannot look at", file);
    }

    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " does not exist");

    if (::access (folder.getFullPathName().toRawUTF8(), W_OK) != 0)
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " cannot be written");

    return juce::Result::ok();
}

juce::Result FileReplacement::replace (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write,
                                       Temporary temporary, Writing writing)
{
    if (const auto checked = checkTarget (target); checked.failed())
        return checked;

    const auto file = resolveTarget (target);
    juce::TemporaryFile written (file, temporary == Temporary::hidden ? juce::TemporaryFile::useHiddenFile : 0);
    {
        juce::FileOutputStream stream (written.getFile(), writing == Writing::synced ? 16384 : 0);

        // The stream's status holds the system's reason when a write failed outright; a write the disk
        // took only part of leaves none, so the disk's free space tells. A full disk is said so.
        const auto failure = [&]
        {
            const auto reason = stream.getStatus().getErrorMessage();
            if (reason == std::strerror (ENOSPC) || reason == std::strerror (EDQUOT) || isDiskFull (file))
                return juce::Result::fail (file.getFullPathName() + " could not be written: the disk is full");
            if (reason.isEmpty())
                return juce::Result::fail (file.getFullPathName() + " could not be written");
            return juce::Result::fail (file.getFullPathName() + " could not be written: " + reason.toLowerCase());
        };

        if (stream.failedToOpen())
            return failure();

        const TemporaryHold hold (written.getFile());
        const auto isWritten = write (stream);

        if (writing == Writing::synced)
            stream.flush();

        if (! isWritten || stream.getStatus().failed())
            return failure();
    }

    struct stat info
    {
    };
    const auto from = written.getFile().getFullPathName(), to = file.getFullPathName();

    if (::stat (to.toRawUTF8(), &info) == 0 && ::chmod (from.toRawUTF8(), info.st_mode & 0777) != 0)
        return failWithErrno ("Could not set the permissions of", written.getFile());

    // One rename: the target is whole before and after, never removed first. The temporary object
    // then finds nothing left to delete.
    if (std::rename (from.toRawUTF8(), to.toRawUTF8()) != 0)
        return failWithErrno ("Could not replace", file);

    return juce::Result::ok();
}

int FileReplacement::removeKilledTemporaries (const juce::File& folder)
{
    if (! folder.isDirectory())
        return 0;

    int removed = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*_temp*", juce::File::FollowSymlinks::no))
    {
        const auto path = file.getFullPathName();
        struct stat info
        {
        };

        if (! isReplacementTemporaryName (file.getFileName()) || ::lstat (path.toRawUTF8(), &info) != 0 ||
            ! S_ISREG (info.st_mode) ||
            (juce::int64) info.st_mtim.tv_sec * 1000 + info.st_mtim.tv_nsec / 1000000 >= processStartMs)
            continue;

        // A running replacement holds a shared lock on its file: the exclusive one is then refused.
        const auto descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (descriptor < 0)
            continue;

        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0 && ::unlink (path.toRawUTF8()) == 0)
            ++removed;

        ::close (descriptor);
    }

    return removed;
}

juce::Result FileReplacement::replaceWithText (const juce::File& target, const juce::String& text, const char* lineEnd,
                                               Temporary temporary)
{
    return replace (
        target,
        [&text, lineEnd] (juce::OutputStream& stream) { return stream.writeText (text, false, false, lineEnd); },
        temporary);
}
} // namespace velmora::library
