#pragma once

#include <juce_core/juce_core.h>

#include <functional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test
{
/** In a forked child with a user and mount namespace of its own (so no privilege is needed), mounts a
    2 MB tmpfs at the folder and returns the step's exit code; 77 when the system allows no such thing. */
inline int inTwoMegabyteFileSystem (const juce::File& mountPoint, const std::function<int()>& step)
{
    const auto child = ::fork();
    if (child < 0)
        return 77;

    if (child == 0)
    {
        const auto uid = ::getuid(), gid = ::getgid();
        if (::unshare (CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit (77);

        const auto writeTo = [] (const char* path, const juce::String& text)
        {
            const auto fd = ::open (path, O_WRONLY);
            const auto isWritten = fd >= 0 && ::write (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()) > 0;
            if (fd >= 0)
                ::close (fd);
            return isWritten;
        };
        writeTo ("/proc/self/setgroups", "deny");
        if (! writeTo ("/proc/self/uid_map", "0 " + juce::String ((int) uid) + " 1") ||
            ! writeTo ("/proc/self/gid_map", "0 " + juce::String ((int) gid) + " 1") ||
            ::mount ("none", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=2m") != 0)
            ::_exit (77);

        ::_exit (step());
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 99;
}

} // namespace velmora::test
