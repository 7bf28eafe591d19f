#pragma once

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test
{
/** Makes a named pipe with no writer at the path (replacing what is there), as a user or another
    program may leave one where the program reads a file. */
inline bool makeNamedPipe (const juce::File& path)
{
    path.getParentDirectory().createDirectory();
    path.deleteFile();
    return ::mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0;
}

/** Runs the step on a thread of its own and waits at most the limit for it. A step still blocked on the
    pipe then is freed by opening its other end and closing it (its reader sees the end), so that the
    test fails instead of hanging. True when the step ended in time. */
inline bool endsWithin (std::chrono::milliseconds limit, const juce::File& pipe, const std::function<void()>& step)
{
    auto done = std::async (std::launch::async, step);

    if (done.wait_for (limit) == std::future_status::ready)
    {
        done.get();
        return true;
    }

    for (int i = 0; i < 100 && done.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready; ++i)
    {
        const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close (writer);
    }

    done.wait();
    return false;
}
} // namespace velmora::test
