// What an idle instrument costs the machine: the processor with an instrument loaded, alone and with its
// editor open on a screen, left to settle and then watched for ten seconds in which nothing is played,
// loaded or touched; beside them an empty window, the part JUCE's own window machinery costs. With the
// editor the instrument is a real one (the Splendid Grand Piano of the shared test data, the generated
// keys where that is absent) and the audio callback runs on silence at a device's pace, as in a
// standalone program left alone. Each case runs in a process of its own, so that the figures are the
// whole process's (every thread's CPU time and wake-ups) and nothing another benchmark left running
// counts.

#include "bench/plugin/KeysInstrument.h"
#include "bench/support/BenchWorkloads.h"
#include "bench/support/ChildTask.h"
#include "bench/support/TemporaryConfiguration.h"
#include "plugin/processor/VelmoraAudioProcessor.h"
#include "tests/ui/support/IgnoreXErrors.h"
#include "ui/plugineditor/VelmoraAudioProcessorEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <functional>
#include <map>
#include <optional>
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
constexpr const char* emptyWindowWithDevice = "window-device";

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
    long long runNs = 0; // time on a core so far (the scheduler's own count, in nanoseconds)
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
        thread.runNs = task.getChildFile ("schedstat").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
        threads[task.getFileName()] = thread;
    }
    return threads;
}

/** Lets what was built settle, then measures the next ten seconds and prints "coreFraction",
    "wakeUpsPerSecond", one "thread <name> <wake-ups per second>" line for each thread that woke and one
    "threadCost <name> <fraction of a core>" line for each thread that ran. */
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
        const auto ranNs = thread.runNs - (earlier != threadsBefore.end() ? earlier->second.runNs : 0);
        if (ranNs > 0)
            std::cout << "threadCost " << thread.name.replaceCharacter (' ', '_') << " " << 1.0e-9 * (double) ranNs / seconds
                      << "\n";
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

/** Calls the processor's audio callback on silence at the pace of a device (512 frames at 48 kHz), as a
    running device does while nobody plays; without a processor it only keeps that pace, which is what
    the device's own thread costs the machine whatever it calls. Stops and joins in its destructor. */
class SilentAudioCallback
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit SilentAudioCallback (VelmoraAudioProcessor* processor) : thread ([this, processor] { run (processor); }) {}
    ~SilentAudioCallback()
    {
        running = false;
        thread.join();
    }

private:
    void run (VelmoraAudioProcessor* processor)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double> (blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            if (processor != nullptr)
            {
                buffer.clear();
                processor->processBlock (buffer, midi);
            }
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    std::atomic<bool> running{ true };
    std::thread thread;
};

/** The instrument of the case with the editor: the piano of the shared test data where it is, else the
    generated keys. */
juce::File idleInstrument (const juce::File& folder, bool editorShown)
{
    if (editorShown)
        if (const auto piano = velmora::bench::sharedTestDataFile ("sfz-real/SplendidGrandPiano/Splendid Grand Piano.sfz");
            piano.existsAsFile())
            return piano;
    return velmora::bench::writeKeysInstrument (folder);
}

/** The child's work: builds the case (the processor with an instrument, with or without its editor
    shown; or only an empty window), then measures it. */
int runIdleCase (const juce::String& argument)
{
    const bool editorShown = argument == withEditor,
               windowOnly = argument == emptyWindow || argument == emptyWindowWithDevice;
    if (editorShown || windowOnly)
        velmora::ui::test::ignoreXErrors();
    const juce::ScopedJuceInitialiser_GUI gui;
    const velmora::bench::TemporaryConfiguration configuration;

    if (windowOnly)
    {
        EmptyWindow window;
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        std::unique_ptr<SilentAudioCallback> device;
        if (argument == emptyWindowWithDevice)
            device = std::make_unique<SilentAudioCallback> (nullptr);
        measureIdle();
        return 0;
    }

    VelmoraAudioProcessor processor;
    processor.prepareToPlay (SilentAudioCallback::sampleRate, SilentAudioCallback::blockSize);
    juce::String error;
    const auto instrument = idleInstrument (configuration.getFolder(), editorShown);
    if (! velmora::bench::loadInstrumentDirectly (processor, instrument, error))
    {
        std::cerr << "the instrument did not load: " << error << "\n";
        return 1;
    }
    std::cout << "instrument " << instrument.getFileNameWithoutExtension().replaceCharacter (' ', '_') << "\n";

    std::unique_ptr<VelmoraAudioProcessorEditor> editor;
    std::unique_ptr<SilentAudioCallback> audio;
    if (editorShown)
    {
        editor = std::make_unique<VelmoraAudioProcessorEditor> (processor);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        audio = std::make_unique<SilentAudioCallback> (&processor);
    }
    measureIdle();
    audio.reset();
    editor.reset();
    processor.releaseResources();
    return 0;
}

const velmora::bench::ChildTask idleTask (taskName, runIdleCase);

/** The wake-up rates of the busiest threads of a child's output and the cores the costliest took, for the
    label (most threads carry the program's name, the names given to JUCE threads being too long for the
    system to keep). */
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
    auto label = (int) rates.size() > 0
                     ? juce::String ((int) rates.size()) + " threads woke; busiest /s: " + parts.joinIntoString (" ")
                     : juce::String ("no thread woke");

    // What the costliest threads took, by name (the program's threads mostly carry its own).
    std::vector<std::pair<double, juce::String>> costs;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("threadCost "))
            costs.emplace_back (line.fromLastOccurrenceOf (" ", false, false).getDoubleValue(),
                                line.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" ", false, false));
    std::sort (costs.begin(), costs.end(), std::greater<>());
    juce::StringArray costParts;
    for (size_t i = 0; i < costs.size() && i < 4; ++i)
        costParts.add (costs[i].second + " " + juce::String (costs[i].first, 4));
    return costs.empty() ? label : label + "; costliest: " + costParts.joinIntoString (", ");
}

/** One case in a child process: its output, or none when it did not run (the state then says why).
    Without a display a case with a window starts the child on a virtual screen of its own (xvfb-run). */
std::optional<juce::String> runIdleChild (benchmark::State& state, const char* idleCase)
{
    juce::StringArray launcher;
    if (juce::String (idleCase) != "plain" && std::getenv ("DISPLAY") == nullptr)
    {
        if (! juce::File ("/usr/bin/xvfb-run").existsAsFile())
        {
            state.SkipWithError ("not measured: no display, and xvfb-run is not installed");
            return std::nullopt;
        }
        launcher = { "/usr/bin/xvfb-run", "-a" };
    }
    auto output = velmora::bench::runChildTask (taskName, idleCase, 60 * 1000, launcher);
    if (! output.has_value())
        state.SkipWithError ("the idle process did not run to its end");
    return output;
}

/** coreFraction is the fraction of one core the whole process used while idle (goals: at most 0.001
    without the editor; with it, at most 0.005 over the empty window, which is the floor JUCE's window
    sets), wakeUpsPerSecond its threads' voluntary context switches per second. The case with the
    editor also measures, in the same run, the empty window (overEmptyWindow: its own figure over that)
    and the empty window beside a thread that only keeps a device's pace (overEmptyWindowAndDevice: what
    the program itself adds, the device's own wake-ups being counted in the floor as they would be in
    any program a running device calls; devicePace: what keeping that pace alone costs here). */
void idleCost (benchmark::State& state, const char* idleCase)
{
    std::optional<juce::String> output, floor, floorWithDevice;
    for (auto _ : state)
    {
        output = runIdleChild (state, idleCase);
        if (output.has_value() && juce::String (idleCase) == withEditor)
        {
            floor = runIdleChild (state, emptyWindow);
            floorWithDevice = runIdleChild (state, emptyWindowWithDevice);
        }
    }
    if (! output.has_value())
        return;
    const auto coreFraction = velmora::bench::figureOf (*output, "coreFraction");
    state.counters["coreFraction"] = coreFraction;
    state.counters["wakeUpsPerSecond"] = velmora::bench::figureOf (*output, "wakeUpsPerSecond");
    if (floor.has_value())
        state.counters["overEmptyWindow"] = coreFraction - velmora::bench::figureOf (*floor, "coreFraction");
    if (floor.has_value() && floorWithDevice.has_value())
    {
        const auto withDevice = velmora::bench::figureOf (*floorWithDevice, "coreFraction");
        state.counters["overEmptyWindowAndDevice"] = coreFraction - withDevice;
        state.counters["devicePace"] = withDevice - velmora::bench::figureOf (*floor, "coreFraction");
    }
    auto label = busiestThreads (*output);
    for (const auto& line : juce::StringArray::fromLines (*output))
        if (line.startsWith ("instrument "))
            label = line.fromFirstOccurrenceOf (" ", false, false) + ", " + label;
    state.SetLabel (label.toStdString());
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
