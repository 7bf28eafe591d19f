#include "bench/support/ChildTask.h"

#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace velmora::bench
{
namespace
{
constexpr const char* childTaskFlag = "--child-task";

std::map<std::string, ChildTask::Task>& tasks()
{
    static std::map<std::string, ChildTask::Task> registered;
    return registered;
}
} // namespace

ChildTask::ChildTask (const char* name, Task task)
{
    tasks()[name] = std::move (task);
}

std::optional<int> ChildTask::runIfRequested (int argc, char** argv)
{
    if (argc < 3 || std::strcmp (argv[1], childTaskFlag) != 0)
        return std::nullopt;

    const auto found = tasks().find (argv[2]);

    if (found == tasks().end())
        return 2;

    return found->second (argc > 3 ? juce::String::fromUTF8 (argv[3]) : juce::String());
}

double figureOf (const juce::String& output, const juce::String& name)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.upToFirstOccurrenceOf (" ", false, false) == name)
            return line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();

    return 0.0;
}

std::optional<juce::String> runChildTask (const juce::String& name, const juce::String& argument, int timeoutMs,
                                          const juce::StringArray& launcher)
{
    juce::ChildProcess process;
    juce::StringArray command (launcher);
    command.add (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());
    command.add (childTaskFlag);
    command.add (name);
    command.add (argument);

    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return std::nullopt;

    // Reading to the end keeps the pipe from filling up and returns when the child exits.
    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (timeoutMs) || process.getExitCode() != 0)
    {
        process.kill();
        return std::nullopt;
    }

    return output;
}

namespace
{
/** A size line of /proc/self/status ("VmHWM:", "VmRSS:") in bytes; 0 when absent. */
std::int64_t statusBytes (const std::string& key)
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind (key, 0) == 0)
            return std::stoll (line.substr (key.size())) * 1024; // the kernel writes kB

    return 0;
}
} // namespace

std::int64_t peakResidentBytes()
{
    return statusBytes ("VmHWM:");
}

std::int64_t currentResidentBytes()
{
    return statusBytes ("VmRSS:");
}
} // namespace velmora::bench
