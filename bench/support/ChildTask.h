#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace velmora::bench
{
/** A step a benchmark runs in a fresh process of this program, for figures that only a process of its
    own shows (its peak memory, a load with nothing cached in the process). A task registers itself
    with a static ChildTask; the benchmark runs it with runChildTask, which starts this program with
    "--child-task <name> <argument>" and returns what the task wrote to its output. */
class ChildTask
{
public:
    /** The task: takes its argument, writes its figures to stdout, returns the exit code. */
    using Task = std::function<int (const juce::String& argument)>;

    ChildTask (const char* name, Task task);

    /** Runs a registered task when the arguments ask for one (the program's main calls this first). */
    static std::optional<int> runIfRequested (int argc, char** argv);
};

/** Starts this program as a child running the named task and waits at most the timeout for it;
    the child's output, or nothing when it could not start, failed or took too long. A launcher (such
    as {"xvfb-run", "-a"}) is put before the program's path in the command. */
std::optional<juce::String> runChildTask (const juce::String& name, const juce::String& argument,
                                          int timeoutMs = 120 * 1000, const juce::StringArray& launcher = {});

/** A figure a child task wrote, one "name value" pair a line; 0 for a name it did not write. */
double figureOf (const juce::String& output, const juce::String& name);

/** The largest resident set of this process so far in bytes (VmHWM in /proc/self/status); 0 when the
    system does not report it. */
std::int64_t peakResidentBytes();

/** The resident set of this process now in bytes (VmRSS); 0 when the system does not report it. */
std::int64_t currentResidentBytes();
} // namespace velmora::bench
