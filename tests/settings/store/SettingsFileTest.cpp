#include "settings/store/SettingsFile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velmora::settings_file
{
namespace
{
/** A second process that takes the lock of one settings file and keeps it until told to let go. */
class LockHolder
{
public:
    explicit LockHolder (const juce::File& file)
    {
        if (::pipe (toChild) != 0 || ::pipe (toParent) != 0)
            return;

        pid = ::fork();
        if (pid == 0)
        {
            {
                const ScopedLock lock (file);
                char byte = 1;
                [[maybe_unused]] const auto written = ::write (toParent[1], &byte, 1);
                [[maybe_unused]] const auto read = ::read (toChild[0], &byte, 1);
            }
            ::_exit (0);
        }

        char byte = 0;
        holds = pid > 0 && ::read (toParent[0], &byte, 1) == 1;
    }

    ~LockHolder()
    {
        release();
        for (const auto fd : { toChild[0], toChild[1], toParent[0], toParent[1] })
            if (fd >= 0)
                ::close (fd);
    }

    void release()
    {
        if (pid <= 0)
            return;
        char byte = 1;
        [[maybe_unused]] const auto written = ::write (toChild[1], &byte, 1);
        ::waitpid (pid, nullptr, 0);
        pid = -1;
    }

    bool holds = false;

private:
    int toChild[2] = { -1, -1 };
    int toParent[2] = { -1, -1 };
    pid_t pid = -1;
};

TEST (SettingsFileLock, AnotherProcessHoldingOneFilesLockKeepsOnlyThatFileWaiting)
{
    test::TempFolder folder;
    const auto held = folder.getFolder().getChildFile ("first home/settings.xml");
    const auto other = folder.getFolder().getChildFile ("second home/settings.xml");

    LockHolder holder (held);
    ASSERT_TRUE (holder.holds);

    // Programs with settings of their own (another user, a test's home folder) do not wait for each
    // other: a lock shared by every settings file would cost this the whole 5 s wait.
    const auto start = std::chrono::steady_clock::now();
    {
        const ScopedLock lock (other);
    }
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (2500));

    // The same file waits until the other process lets go.
    std::atomic<bool> acquired{ false };
    std::thread waiter (
        [&]
        {
            const ScopedLock lock (held);
            acquired = true;
        });
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_FALSE (acquired.load()) << "the lock of a file another process holds was taken at once";
    holder.release();
    waiter.join();
    EXPECT_TRUE (acquired.load());
}
} // namespace
} // namespace velmora::settings_file
