#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

/** Timing of the loading phases while the plug-in runs inside Quillon, the maker's host application.
    Callers on any thread (loaders, the message thread, the pool thread; never the audio callback)
    record phases into an in-memory list under a short lock; a low-priority writer thread appends them
    as JSON lines to a log file every 500 ms. Outside the host every call returns at once and nothing
    is created. */
namespace brevont::load_timing
{
/** Which component writes; each lane has its own sink and log file. */
enum class Lane
{
    sfz = 1
};

/** True when the program runs inside Quillon (settings_paths::isRunningInQuillonHost). Decided once
    per process; thread-safe. */
bool enabled();

/** Where the lane logs live: the user's Logs folder + "QUILLON". On macOS that is ~/Library/Logs; on
    Linux the XDG state folder ($XDG_STATE_HOME when set to an absolute path, else ~/.local/state),
    the place the XDG rules give to logs. Reads the environment on every call. */
juce::File logFolder();

/** One lane's log writer. Created on first use by sink() and destroyed at process exit; its thread
    runs from construction to destruction, asleep while nothing was recorded: the first event of a batch
    wakes it, and it writes the batch one write interval (500 ms) later. Recording takes the lock only
    for an append that never formats text; the writer holds it only to swap the list out. */
class Sink : public juce::Thread
{
public:
    struct Event
    {
        const char* phase = nullptr; // a literal: stored, never copied
        double startMs = 0.0;        // high-resolution millisecond counter
        double durationMs = 0.0;
        juce::String detail;
    };

    /** The most events kept between two flushes; further ones are only counted. */
    static constexpr size_t maxEvents = 8192;

    /** Creates the log folder (a failure is ignored), fixes the file name and starts the writer. */
    explicit Sink (Lane lane);

    /** The same with the log file in the given folder; with startWriter false no thread runs and the
        owner calls flush() itself (tests step the writer this way). */
    Sink (Lane lane, const juce::File& folder, bool startWriter);

    /** Asks the writer to exit, wakes it and waits at most 2000 ms; the writer flushes once more on
        its way out, so the last events are written. */
    ~Sink() override;

    /** Appends the event under the lock unless maxEvents are already waiting, in which case it is
        counted as dropped. Wakes the writer for the first event of a batch only. */
    void add (Event event);

    /** One pass of the writer: takes the waiting events and the drop count and appends their lines to
        the log file. A batch whose file cannot be opened is lost. Called by the writer thread only,
        or by the owner of a sink created without one. */
    void flush();

    /** The lines for one batch: each event as a one-line JSON object ("phase", "start_ms", "ms",
        "detail"), then a "dropped_events" line when dropped > 0; each line ends with a line feed. */
    static juce::String formatBatch (const std::vector<Event>& batch, int dropped);

    const juce::File& getLogFile() const noexcept { return logFile; }

private:
    void run() override;
    bool hasWaitingEvents();

    const juce::File logFile;
    std::mutex lock;
    std::vector<Event> events;
    int droppedEvents = 0;
    juce::WaitableEvent wakeEvent;
};

/** The lane's sink, constructed on first use (thread-safe). */
template <Lane lane>
Sink& sink();

/** Records the phase from startMs (counter value) to now with the detail. Returns at once outside the
    host. Never touches the file system or formats text. */
template <Lane lane>
void record (const char* phase, double startMs, juce::String detail);

/** Scope timer: the whole scope becomes one event, recorded when the span is destroyed; marks divide
    it into consecutive steps recorded as they happen. */
template <Lane lane>
class Span
{
public:
    Span (const char* phase, juce::String detail);
    ~Span();

    Span (const Span&) = delete;
    Span& operator= (const Span&) = delete;

    /** Records a step from the previous mark (from the span's start for the first) to now. */
    void mark (const char* phase, juce::String detail);

private:
    const char* phase;
    juce::String detail;
    double startMs;
    double lastMarkMs = 0.0; // 0 until the first mark
};

extern template Sink& sink<Lane::sfz>();
extern template void record<Lane::sfz> (const char*, double, juce::String);
extern template class Span<Lane::sfz>;
} // namespace brevont::load_timing
