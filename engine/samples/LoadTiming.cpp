#include "engine/samples/LoadTiming.h"

#include "library/PlatformPaths.h"
#include "settings/store/SettingsPaths.h"

#include <utility>

#if JUCE_WINDOWS
#include <process.h>
#else
#include <unistd.h>
#endif

namespace brevont::load_timing
{
namespace
{
constexpr const char* hostName = "QUILLON";
constexpr int writeIntervalMs = 500;
constexpr int stopTimeoutMs = 2000;
constexpr size_t fileBufferBytes = 16384;

const char* laneTag (Lane lane) noexcept
{
    switch (lane)
    {
        case Lane::sfz:
            return "sfz";
    }
    return "unknown";
}

int processId() noexcept
{
#if JUCE_WINDOWS
    return _getpid();
#else
    return static_cast<int> (::getpid());
#endif
}

juce::File logFileIn (const juce::File& folder, Lane lane)
{
    folder.createDirectory(); // a failure shows later as a file that does not open
    const auto now = juce::Time (juce::Time::currentTimeMillis()).formatted ("%Y%m%d-%H%M%S");
    return folder.getChildFile (juce::String ("LoadTiming-") + laneTag (lane) + "-" + now + "-" +
                                juce::String (processId()) + ".jsonl");
}

double nowMs() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

bool enabled()
{
    static const bool isInHost = velmora::settings_paths::isRunningInQuillonHost();
    return isInHost;
}

juce::File logFolder()
{
    return velmora::library::platform_paths::userLogsFolder().getChildFile (hostName);
}

Sink::Sink (Lane lane) : Sink (lane, logFolder(), true) {}

Sink::Sink (Lane lane, const juce::File& folder, bool startWriter)
    : juce::Thread ("QUILLON load timing"), logFile (logFileIn (folder, lane)), wakeEvent (false)
{
    // JUCE keeps the current-thread record in a function-local static that the writer's start would
    // otherwise create on the writer thread, after this sink; at exit it would then be destroyed before
    // this sink stops the writer. Creating it here destroys it after the sink.
    juce::ignoreUnused (juce::Thread::getCurrentThread());

    // The same holds for JUCE's global string pool, which the property names of every line go through:
    // made after this sink (by the first JSON written after a recording started), it would be destroyed
    // first and the last flush at exit would write into freed memory.
    juce::ignoreUnused (juce::StringPool::getGlobalPool());

    if (startWriter)
        startThread (juce::Thread::Priority::low);
}

Sink::~Sink()
{
    signalThreadShouldExit();
    wakeEvent.signal();
    stopThread (stopTimeoutMs);
}

void Sink::add (Event event)
{
    bool first = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        first = events.empty() && droppedEvents == 0;
        if (events.size() < maxEvents)
            events.push_back (std::move (event));
        else
            ++droppedEvents;
    }
    if (first)
        wakeEvent.signal();
}

bool Sink::hasWaitingEvents()
{
    const std::lock_guard<std::mutex> guard (lock);
    return ! events.empty() || droppedEvents > 0;
}

void Sink::flush()
{
    std::vector<Event> batch;
    int dropped = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        batch.swap (events);
        dropped = std::exchange (droppedEvents, 0);
    }

    if (batch.empty() && dropped == 0)
        return;

    const auto text = formatBatch (batch, dropped);
    batch.clear(); // free the details before the file work, outside the lock

    juce::FileOutputStream out (logFile, fileBufferBytes);
    if (out.openedOk())
        out.writeText (text, false, false, "\r\n");
}

juce::String Sink::formatBatch (const std::vector<Event>& batch, int dropped)
{
    juce::MemoryOutputStream text;
    for (const auto& event : batch)
    {
        auto object = juce::DynamicObject::Ptr (new juce::DynamicObject());
        object->setProperty ("phase",
                             juce::String (juce::CharPointer_UTF8 (event.phase != nullptr ? event.phase : "")));
        object->setProperty ("start_ms", event.startMs);
        object->setProperty ("ms", event.durationMs);
        object->setProperty ("detail", event.detail);
        text << juce::JSON::toString (juce::var (object.get()), true, 15) << "\n";
    }

    if (dropped > 0)
        text << "{\"phase\":\"dropped_events\",\"count\":" << dropped << "}\n";

    return text.toString();
}

void Sink::run()
{
    for (;;)
    {
        // Read before the flush: a stop asked for while a flush runs gets one more, for the events
        // recorded meanwhile.
        const bool stopping = threadShouldExit();

        if (! stopping)
        {
            // Asleep until a batch begins (or the sink stops); the rest of the batch then has the write
            // interval to join it. An auto-reset signal given before the wait is not lost.
            if (! hasWaitingEvents())
                wakeEvent.wait (-1);
            if (! threadShouldExit())
                wakeEvent.wait (writeIntervalMs);
        }

        flush();

        if (stopping)
            return;
    }
}

template <Lane lane>
Sink& sink()
{
    static Sink instance (lane);
    return instance;
}

template <Lane lane>
void record (const char* phase, double startMs, juce::String detail)
{
    const auto endMs = nowMs();
    if (! enabled())
        return;

    sink<lane>().add ({ phase, startMs, endMs - startMs, std::move (detail) });
}

template <Lane lane>
Span<lane>::Span (const char* phaseName, juce::String detailText)
    : phase (phaseName), detail (std::move (detailText)), startMs (nowMs())
{
}

template <Lane lane>
Span<lane>::~Span()
{
    record<lane> (phase, startMs, std::move (detail));
}

template <Lane lane>
void Span<lane>::mark (const char* markPhase, juce::String markDetail)
{
    record<lane> (markPhase, lastMarkMs != 0.0 ? lastMarkMs : startMs, std::move (markDetail));
    lastMarkMs = nowMs();
}

template Sink& sink<Lane::sfz>();
template void record<Lane::sfz> (const char*, double, juce::String);
template class Span<Lane::sfz>;
} // namespace brevont::load_timing
