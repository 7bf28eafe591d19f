#pragma once

#include "tests/support/TestFiles.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora::test
{
using Clock = std::chrono::steady_clock;

// The sanitizer build starts slowly; a load of a small instrument takes well under a second.
constexpr auto startTimeout = std::chrono::seconds (60);
constexpr auto exitTimeout = std::chrono::seconds (30);

/** The program running with its standard output and error in one pipe, in a home folder of its own
    (the XDG folders below it too) so that it neither reads nor writes the user's settings, logs or
    caches. Killed when the test ends early. */
class StandaloneProgram
{
public:
    /** Starts it with the arguments; extra entries ("NAME=value") are added to its environment, and
        prepareHome may write its settings into the home folder before it starts. Without a
        JACK_DEFAULT_SERVER entry it starts under a private JACK server name, so it never finds a server
        running on the machine. */
    explicit StandaloneProgram (const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment = {},
                                const std::function<void (const juce::File& home)>& prepareHome = {})
    {
        if (prepareHome)
            prepareHome (home.getFolder());
        int fds[2];
        if (::pipe (fds) != 0)
            return;

        const auto homeVariable = "HOME=" + home.getFolder().getFullPathName().toStdString();
        const auto configVariable = "XDG_CONFIG_HOME=" + homeVariable.substr (5) + "/.config";
        const auto isReplaced = [] (const char* variable)
        {
            for (const auto* name : { "HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_STATE_HOME=", "XDG_CACHE_HOME=",
                                      "JACK_DEFAULT_SERVER=" })
                if (std::strncmp (variable, name, std::strlen (name)) == 0)
                    return true;
            return false;
        };
        // A program that is given no JACK server looks for one under a name of its own, which nothing
        // runs: a server running on the machine (the user's, another test's) is never found.
        const auto namesJackServer = std::any_of (extraEnvironment.begin(), extraEnvironment.end(), [] (const auto& v)
                                                  { return v.rfind ("JACK_DEFAULT_SERVER=", 0) == 0; });
        const auto privateJackServer = "JACK_DEFAULT_SERVER=velmora-no-server-" + std::to_string (::getpid());
        std::vector<char*> environment;
        for (auto** variable = environ; *variable != nullptr; ++variable)
            if (! isReplaced (*variable))
                environment.push_back (*variable);
        environment.push_back (const_cast<char*> (homeVariable.c_str()));
        environment.push_back (const_cast<char*> (configVariable.c_str()));
        if (! namesJackServer)
            environment.push_back (const_cast<char*> (privateJackServer.c_str()));
        for (const auto& variable : extraEnvironment)
            environment.push_back (const_cast<char*> (variable.c_str()));
        environment.push_back (nullptr);

        std::vector<char*> argv{ const_cast<char*> (VELMORA_STANDALONE_PROGRAM) };
        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 2);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environment.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);

        ::close (fds[1]);
        output = fds[0];
    }

    ~StandaloneProgram()
    {
        if (isRunning())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        if (output >= 0)
            ::close (output);
    }

    bool started() const { return pid > 0; }
    /** The home folder it runs in (its settings under .config). */
    const juce::File& getHome() const { return home.getFolder(); }

    /** The next line that matches, reading at most until the deadline; every line read is kept. */
    bool waitForLine (const std::regex& pattern, std::string& found, Clock::duration timeout = startTimeout)
    {
        const auto deadline = Clock::now() + timeout;
        for (;;)
        {
            while (next < lines.size())
                if (std::regex_search (lines[next++], pattern))
                {
                    found = lines[next - 1];
                    return true;
                }
            if (! readUntil (deadline))
                return false;
        }
    }

    /** The next line read (waiting at most a few seconds for it). */
    std::string nextLine()
    {
        const auto deadline = Clock::now() + std::chrono::seconds (5);
        while (next >= lines.size())
            if (! readUntil (deadline))
                return {};
        return lines[next++];
    }

    bool isRunning()
    {
        if (pid <= 0 || exited)
            return false;
        if (::waitpid (pid, &status, WNOHANG) == pid)
            exited = true;
        return ! exited;
    }

    /** The exit status once it ends within the timeout (reading its output meanwhile); -1 when it
        still runs, -100 - n when signal n ended it. */
    int waitForExit (Clock::duration timeout = exitTimeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (isRunning() && Clock::now() < deadline)
            if (! readUntil (std::min (deadline, Clock::now() + std::chrono::milliseconds (100))))
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
        if (isRunning() || pid <= 0)
            return -1;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -100 - WTERMSIG (status);
    }

    /** Sends SIGTERM and waits for the end, as waitForExit. */
    int terminate()
    {
        if (! isRunning())
            return -1;
        ::kill (pid, SIGTERM);
        return waitForExit();
    }

    std::string transcript() const
    {
        std::string all;
        for (const auto& line : lines)
            all += line + "\n";
        return all + pending;
    }

private:
    bool readUntil (Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        if (left <= 0 || output < 0)
            return false;

        pollfd readable{ output, POLLIN, 0 };
        if (::poll (&readable, 1, (int) left) <= 0)
            return false;

        char buffer[4096];
        const auto count = ::read (output, buffer, sizeof (buffer));
        if (count <= 0)
        {
            ::close (output);
            output = -1;
            return false;
        }

        pending.append (buffer, (size_t) count);
        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            lines.push_back (pending.substr (0, end));
            pending.erase (0, end + 1);
        }
        return true;
    }

    TempFolder home;
    pid_t pid = -1;
    int output = -1;
    int status = 0;
    bool exited = false;
    std::vector<std::string> lines;
    size_t next = 0;
    std::string pending;
};

} // namespace velmora::test
