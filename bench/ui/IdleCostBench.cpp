// What an idle instrument costs the machine: the processor with an instrument loaded, alone and with its
// editor open on a screen, left to settle and then watched for ten seconds in which nothing is played,
// loaded or touched; beside them an empty window, the part JUCE's own window machinery costs. Each case
// runs in a process of its own, so that the figures are the whole process's (every thread's CPU time and
// wake-ups) and nothing another benchmark left running counts.

#include "bench/plugin/KeysInstrument.h"
#include "bench/support/ChildTask.h"
#include "bench/support/TemporaryConfiguration.h"
#include "plugin/processor/VelmoraAudioProcessor.h"
#include "tests/ui/support/IgnoreXErrors.h"
#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using velmora::plugin::VelmoraAudioProcessor;
using velmora::ui::VelmoraAudioProcessorEditor;

constexpr int settleMs = 2000;
constexpr int measureMs = 10000;
constexpr const char* taskName = "idle-cost";
constexpr const char* withEditor = "editor";
constexpr const char* emptyWindow = "window";

double secondsOf (const timeval& t)
{
    return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec;
}

/** The voluntary context switches of each thread of this process so far, by thread id, with the
    thread's name: each one is a sleep the thread woke from. */
struct ThreadWakeUps
{
    juce::String name;
    long long count = 0;
};

std::map<juce::String, ThreadWakeUps> readThreadWakeUps()
{
    std::map<juce::String, ThreadWakeUps> threads;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        ThreadWakeUps thread;
        thread.name = task.getChildFile ("comm").loadFileAsString().trim();
        for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                thread.count = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        threads[task.getFileName()] = thread;
    }
    return threads;
}

/** Lets what was built settle, then measures the next ten seconds and prints "coreFraction",
    "wakeUpsPerSecond" and one "thread <name> <wake-ups per second>" line for each thread that woke. */
void measureIdle()
{
    // A plain thread keeps the time, so that no JUCE timer runs for the measurement's sake (JUCE's timer
    // thread, once started, wakes every 100 ms for as long as the process lives).
    rusage before{}, after{};
    std::map<juce::String, ThreadWakeUps> threadsBefore, threadsAfter;
    std::thread clock (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (settleMs));
            threadsBefore = readThreadWakeUps();
            getrusage (RUSAGE_SELF, &before);
            std::this_thread::sleep_for (std::chrono::milliseconds (measureMs));
            getrusage (RUSAGE_SELF, &after);
            threadsAfter = readThreadWakeUps();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    // The real message loop, which sleeps until a message or a timer is due (runDispatchLoopUntil would
    // poll every millisecond and measure itself).
    juce::MessageManager::getInstance()->runDispatchLoop();
    clock.join();

    const auto seconds = measureMs / 1000.0;
    const auto cpu = secondsOf (after.ru_utime) + secondsOf (after.ru_stime) - secondsOf (before.ru_utime)
                     - secondsOf (before.ru_stime);
    std::cout << "coreFraction " << cpu / seconds << "\n";
    std::cout << "wakeUpsPerSecond " << (double) (after.ru_nvcsw - before.ru_nvcsw) / seconds << "\n";
    for (const auto& [id, thread] : threadsAfter)
    {
        const auto earlier = threadsBefore.find (id);
        const auto woke = thread.count - (earlier != threadsBefore.end() ? earlier->second.count : 0);
        if (woke > 0)
            std::cout << "thread " << thread.name.replaceCharacter (' ', '_') << " " << (double) woke / seconds << "\n";
    }
}

/** An empty window of the editor's size: what JUCE's own window machinery costs while idle (on Linux its
    peer runs a timer at the display's refresh rate), the floor under the editor's figure. */
class EmptyWindow : public juce::Component
{
public:
    EmptyWindow() { setSize (1500, 1006); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

/** The child's work: builds the case (the processor with an instrument, with or without its editor
    shown; or only an empty window), then measures it. */
int runIdleCase (const juce::String& argument)
{
    const bool editorShown = argument == withEditor, windowOnly = argument == emptyWindow;
    if (editorShown || windowOnly)
        velmora::ui::test::ignoreXErrors();
    const juce::ScopedJuceInitialiser_GUI gui;
    const velmora::bench::TemporaryConfiguration configuration;

    if (windowOnly)
    {
        EmptyWindow window;
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        measureIdle();
        return 0;
    }

    VelmoraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::String error;
    if (! velmora::bench::loadInstrumentDirectly (
            processor, velmora::bench::writeKeysInstrument (configuration.getFolder()), error))
    {
        std::cerr << "the instrument did not load: " << error << "\n";
        return 1;
    }

    std::unique_ptr<VelmoraAudioProcessorEditor> editor;
    if (editorShown)
    {
        editor = std::make_unique<VelmoraAudioProcessorEditor> (processor);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
    }
    measureIdle();
    editor.reset();
    processor.releaseResources();
    return 0;
}

const velmora::bench::ChildTask idleTask (taskName, runIdleCase);

/** The wake-up rates of the busiest threads of a child's output, for the label (most threads carry the
    program's name, the names given to JUCE threads being too long for the system to keep). */
juce::String busiestThreads (const juce::String& output)
{
    std::vector<double> rates;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("thread "))
            rates.push_back (line.fromLastOccurrenceOf (" ", false, false).getDoubleValue());
    std::sort (rates.begin(), rates.end(), std::greater<>());
    juce::StringArray parts;
    for (size_t i = 0; i < rates.size() && i < 6; ++i)
        parts.add (juce::String (rates[i], 0));
    return (int) rates.size() > 0 ? juce::String ((int) rates.size()) + " threads woke; busiest /s: " + parts.joinIntoString (" ")
                                  : juce::String ("no thread woke");
}

/** One case in a child process; coreFraction is the fraction of one core the whole process used while
    idle (goals: at most 0.001 without the editor, 0.005 with it; the empty window is the floor JUCE's
    window sets), wakeUpsPerSecond its threads' voluntary context switches per second. Without a display
    a case with a window starts the child on a virtual screen of its own (xvfb-run), and says so in its
    label when it cannot. */
void idleCost (benchmark::State& state, const char* idleCase)
{
    juce::StringArray launcher;
    if (juce::String (idleCase) != "plain" && std::getenv ("DISPLAY") == nullptr)
    {
        if (! juce::File ("/usr/bin/xvfb-run").existsAsFile())
        {
            for (auto _ : state)
                ;
            state.SetLabel ("not measured: no display, and xvfb-run is not installed");
            return;
        }
        launcher = { "/usr/bin/xvfb-run", "-a" };
    }

    std::optional<juce::String> output;
    for (auto _ : state)
        output = velmora::bench::runChildTask (taskName, idleCase, 60 * 1000, launcher);

    if (! output.has_value())
    {
        state.SkipWithError ("the idle process did not run to its end");
        return;
    }
    state.counters["coreFraction"] = velmora::bench::figureOf (*output, "coreFraction");
    state.counters["wakeUpsPerSecond"] = velmora::bench::figureOf (*output, "wakeUpsPerSecond");
    state.SetLabel (busiestThreads (*output).toStdString());
}

void BM_IdleProcessor (benchmark::State& state)
{
    idleCost (state, "plain");
}
void BM_IdleProcessorWithEditor (benchmark::State& state)
{
    idleCost (state, withEditor);
}
void BM_IdleEmptyWindow (benchmark::State& state)
{
    idleCost (state, emptyWindow);
}
BENCHMARK (BM_IdleProcessor)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_IdleProcessorWithEditor)->Iterations (1)->Unit (benchmark::kSecond);
BENCHMARK (BM_IdleEmptyWindow)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
