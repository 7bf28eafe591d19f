#include "engine/samples/ImportedSampleData.h"
#include "engine/voice/VoiceManager.h"

#include "bench/support/PairedTiming.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
using namespace velmora;
using namespace velmora::engine;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int sampleFrames = 96000; // 2 s
constexpr int firstKey = 21;
constexpr int numKeys = 88;

/** CPU seconds of this thread: the machine may be shared, and a descheduled thread must not count. */
double threadSeconds() noexcept
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** A decaying sine at the key's pitch with a 2 ms fade-in and a 20 ms fade-out, slightly different
    on the right. */
std::shared_ptr<const SampleData> keySample (int key)
{
    const auto hz = 440.0 * std::pow (2.0, (key - 69) / 12.0);
    const auto w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    juce::AudioBuffer<float> buffer (2, sampleFrames);

    for (int n = 0; n < sampleFrames; ++n)
    {
        auto g = 0.8 * std::exp (-n / (0.6 * rate));
        if (n < 96)
            g *= n / 96.0;
        else if (n >= sampleFrames - 960)
            g *= (sampleFrames - 1 - n) / 960.0;
        const auto s = (float) (g * std::sin (w * n));
        buffer.setSample (0, n, s);
        buffer.setSample (1, n, 0.98f * s);
    }
    return std::make_shared<ImportedSampleData> (juce::File ("/bench/key.wav"), std::move (buffer), rate);
}

/** 88 keys x 4 velocity layers in one group: amplitude envelope, two-pole lowpass, polyphony 128. The
    layers of a key share its audio and differ in level. */
struct Instrument
{
    Instrument()
    {
        auto built = std::make_shared<PlaybackInstrument>();
        const int layerLow[] = { 1, 33, 65, 97 };
        const int layerHigh[] = { 32, 64, 96, 127 };
        const double layerDb[] = { -10.1, -6.0, -2.5, 0.0 };

        for (int k = 0; k < numKeys; ++k)
        {
            const auto key = firstKey + k;
            const auto sample = keySample (key);
            for (int layer = 0; layer < 4; ++layer)
            {
                PlaybackRegion region;
                auto& r = region.region;
                r.groupId = "__velmora_group_1";
                r.keyLow = r.keyHigh = r.pitchKeycenter = key;
                r.velocityLow = layerLow[layer];
                r.velocityHigh = layerHigh[layer];
                r.volumeDb = layerDb[layer];
                r.ampEnvelope.attack = 0.005;
                r.ampEnvelope.decay1 = 1.5;
                r.ampEnvelope.sustain1 = 0.4;
                r.ampEnvelope.sustain2 = 0.4;
                r.ampEnvelope.release = 0.4;
                r.filters[0].type = 1; // lpf_2p
                r.filters[0].cutoff = 2000.0;
                r.filters[0].resonance = 3.0;
                region.sampleData = sample;
                built->regions.push_back (std::move (region));
            }
        }
        built->groupNames.add ("__velmora_group_1");
        instrument = built;

        auto settings = std::make_shared<GroupPlaybackState>();
        settings->globalSettings.volumeDb = -6.0;
        GroupRuntimeSettings group;
        group.polyphony = 128;
        settings->groupSettings.push_back ({ "__velmora_group_1", group, false });
        state = settings;
    }

    std::shared_ptr<const PlaybackInstrument> instrument;
    std::shared_ptr<const GroupPlaybackState> state;
};

const Instrument& benchInstrument()
{
    static const Instrument built;
    return built;
}

struct Event
{
    int sampleTime;
    int order; // at equal times: note-off 0, controller 1, note-on 2
    int kind;  // 0 note-off, 1 pedal, 2 note-on
    int note;
    int value;
};

/** 8-note chords every 125 ms, each note held 100 ms, the pedal held in 4 s stretches and lifted for
    25 ms around each 4 s boundary: about 128 to 136 voices sound at once once the pedal has held 2 s. */
std::vector<Event> densePerformance (int seconds)
{
    constexpr int samplesPerTick = 50; // 960 ticks per second
    const int chords[4][3] = { { 0, 4, 7 }, { 9, 0, 4 }, { 5, 9, 0 }, { 7, 11, 2 } };
    const auto endTick = seconds * 960;
    std::vector<Event> events;

    for (int h = 0; h * 120 < endTick; ++h)
    {
        const auto* pcs = chords[(h / 16) % 4];
        std::vector<int> candidates;
        for (int n = 36; n < 96; ++n)
            if (n % 12 == pcs[0] || n % 12 == pcs[1] || n % 12 == pcs[2])
                candidates.push_back (n);

        const auto t = h * 120;
        for (int m = 0; m < 8; ++m)
        {
            const auto note = candidates[(size_t) ((h * 7 + m * 2) % (int) candidates.size())];
            const auto velocity = 16 + ((h * 8 + m) * 37) % 108;
            events.push_back ({ t * samplesPerTick, 2, 2, note, velocity });
            events.push_back ({ (t + 96) * samplesPerTick, 0, 0, note, 64 });
        }
    }

    events.push_back ({ 0, 1, 1, 64, 127 });
    for (int b = 4 * 960; b < endTick; b += 4 * 960)
    {
        events.push_back ({ (b - 12) * samplesPerTick, 1, 1, 64, 0 });
        events.push_back ({ (b + 12) * samplesPerTick, 1, 1, 64, 127 });
    }

    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b)
                      { return a.sampleTime != b.sampleTime ? a.sampleTime < b.sampleTime : a.order < b.order; });
    return events;
}

void handle (VoiceManager& manager, const Event& event, const Instrument& instrument)
{
    if (event.kind == 2)
        manager.noteOn (instrument.instrument, instrument.state, event.note, event.value);
    else if (event.kind == 0)
        manager.noteOff (instrument.instrument, instrument.state, event.note, event.value);
    else
    {
        manager.getMidiState().controllers[64] = (float) event.value / 127.0f;
        manager.getMidiState().sustainPedal = event.value >= 64;
        manager.getMidiState().advanceRevision();
        manager.setSustainPedal (event.value >= 64, instrument.instrument, instrument.state);
    }
}

/** The performance through the manager (events, note handling and render, timed whole), and the same
    voices rendered by their own render call alone in a second, identical manager whose events are not
    timed. Both are timed block by block in turn, so the two see the same machine. */
void VoiceManagerDense (benchmark::State& state)
{
    const auto& instrument = benchInstrument();
    const auto interpolation = state.range (0) == 0 ? SampleInterpolationMode::normal : SampleInterpolationMode::high;
    const auto seconds = (int) state.range (1);
    const auto events = densePerformance (seconds);
    const auto totalSamples = seconds * (int) rate;

    auto managed = std::make_unique<VoiceManager>();
    auto voicesOnly = std::make_unique<VoiceManager>();
    for (auto* m : { managed.get(), voicesOnly.get() })
    {
        m->prepare (rate, blockSize);
        m->setSampleInterpolationMode (interpolation);
    }

    juce::AudioBuffer<float> output (2, blockSize), reference (2, blockSize);
    double managedSeconds = 0.0, referenceSeconds = 0.0, audioSeconds = 0.0;
    int peakVoices = 0;

    for (auto _ : state)
    {
        managed->reset();
        voicesOnly->reset();
        double iterationSeconds = 0.0;
        size_t next = 0;

        for (int start = 0; start < totalSamples; start += blockSize)
        {
            const auto end = std::min (start + blockSize, totalSamples);
            output.clear();
            reference.clear();
            auto t0 = threadSeconds();
            auto pos = start;
            auto e = next;

            // The processor's loop: events at their times, the voices rendered between them.
            while (pos < end)
            {
                while (e < events.size() && events[e].sampleTime <= pos)
                    handle (*managed, events[e++], instrument);
                const auto until = e < events.size() ? std::min (end, events[e].sampleTime) : end;
                managed->renderActiveVoices (output, nullptr, pos - start, until - pos, instrument.state, {});
                managed->advanceSampleClock (until - pos);
                pos = until;
            }
            const auto managedBlock = threadSeconds() - t0;

            double referenceBlock = 0.0;
            pos = start;
            e = next;
            while (pos < end)
            {
                while (e < events.size() && events[e].sampleTime <= pos)
                    handle (*voicesOnly, events[e++], instrument);
                const auto until = e < events.size() ? std::min (end, events[e].sampleTime) : end;
                auto* voices = voicesOnly->getVoices();
                t0 = threadSeconds();
                for (int v = 0; v < VoiceManager::numVoices; ++v)
                    if (voices[v].active)
                        voices[v].render (reference, nullptr, pos - start, until - pos, instrument.state,
                                          voicesOnly->getMidiState(), interpolation);
                referenceBlock += threadSeconds() - t0;
                voicesOnly->advanceSampleClock (until - pos);
                pos = until;
            }

            next = e;
            managedSeconds += managedBlock;
            referenceSeconds += referenceBlock;
            iterationSeconds += managedBlock;
            peakVoices = std::max (peakVoices, managed->getActiveVoiceCount());
            benchmark::DoNotOptimize (output.getReadPointer (0));
            benchmark::DoNotOptimize (reference.getReadPointer (0));
        }

        audioSeconds += totalSamples / rate;
        state.SetIterationTime (iterationSeconds);
    }

    if (managed->getActiveVoiceCount() != voicesOnly->getActiveVoiceCount())
        state.SkipWithError ("the two managers played different voices");

    state.counters["realTimeFactor"] = managedSeconds > 0.0 ? audioSeconds / managedSeconds : 0.0;
    state.counters["timesVoicesOnly"] = referenceSeconds > 0.0 ? managedSeconds / referenceSeconds : 0.0;
    state.counters["peakVoices"] = peakVoices;
    state.SetItemsProcessed ((int64_t) state.iterations() * totalSamples);
}

// Arguments: interpolation (0 normal, 1 high), seconds of the performance.
BENCHMARK (VoiceManagerDense)->ArgsProduct ({ { 0, 1 }, { 6 } })->UseManualTime()->Unit (benchmark::kMillisecond);

/** Groups of regions on every key, layers of them per group, each region with the same short sample
    and velocity velocityOf (group, layer); settings receives an entry for each group. */
template <typename VelocityOf>
std::shared_ptr<PlaybackInstrument> groupedInstrument (int groups, int layers, VelocityOf velocityOf,
                                                       GroupPlaybackState& settings)
{
    juce::AudioBuffer<float> audio (2, 4800);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < audio.getNumSamples(); ++n)
            audio.setSample (c, n, 0.5f * (float) std::sin (0.05 * n));
    const std::shared_ptr<const SampleData> sample =
        std::make_shared<ImportedSampleData> (juce::File ("/bench/short.wav"), std::move (audio), rate);

    auto built = std::make_shared<PlaybackInstrument>();
    for (int g = 0; g < groups; ++g)
    {
        const auto name = "__velmora_group_" + juce::String (g + 1);
        for (int k = 0; k < numKeys; ++k)
            for (int layer = 0; layer < layers; ++layer)
            {
                PlaybackRegion region;
                auto& r = region.region;
                r.groupId = name;
                r.keyLow = r.keyHigh = r.pitchKeycenter = firstKey + k;
                r.velocityLow = r.velocityHigh = velocityOf (g, layer);
                region.sampleData = sample;
                built->regions.push_back (std::move (region));
            }
        built->groupNames.add (name);
        GroupRuntimeSettings group;
        group.polyphony = 128;
        settings.groupSettings.push_back ({ name, group, false });
    }
    built->indexRegions();
    return built;
}

/** 8-note chords, each note on and off again, the voices never rendered (so a note-on takes a voice
    from the oldest once all are sounding): 256 note events. */
void playChords (VoiceManager& manager, const std::shared_ptr<const PlaybackInstrument>& instrument,
                 const std::shared_ptr<const GroupPlaybackState>& settings)
{
    for (int chord = 0; chord < 16; ++chord)
    {
        for (int m = 0; m < 8; ++m)
            manager.noteOn (instrument, settings, 36 + (chord * 5 + m * 7) % 60, 16 + (chord * 8 + m) * 37 % 108);
        for (int m = 0; m < 8; ++m)
            manager.noteOff (instrument, settings, 36 + (chord * 5 + m * 7) % 60, 64);
    }
}

/** Times the chords on instrument and snapshot against the same chords on the reference's, in turn
    on two managers. nsPerNoteEvent: the measured time per note-on or note-off; the ratio counter
    (named by ratioName) that time over the reference's. */
void timeChords (benchmark::State& state, const std::shared_ptr<const PlaybackInstrument>& instrument,
                 const std::shared_ptr<const GroupPlaybackState>& snapshot,
                 const std::shared_ptr<const PlaybackInstrument>& referenceInstrument,
                 const std::shared_ptr<const GroupPlaybackState>& referenceSnapshot, const char* ratioName)
{
    VoiceManager measured, reference;
    for (auto* m : { &measured, &reference })
        m->prepare (rate, blockSize);

    velmora::bench::PairedTiming timing (state);
    for (auto _ : state)
    {
        timing.measure ([&] { playChords (measured, instrument, snapshot); });
        timing.reference ([&] { playChords (reference, referenceInstrument, referenceSnapshot); });
    }

    const auto events = (double) state.iterations() * 16 * 16;
    state.counters["nsPerNoteEvent"] = 1.0e9 * timing.getMeasuredSeconds() / events;
    state.counters[ratioName] = timing.ratio();
}

/** Note events on 11,264 regions: 16 groups of 88 keys x 8 velocity layers, the velocities split 128
    ways across the groups' layers, so that a note-on starts one voice and its time is mostly the scan
    of the regions. With the scan entries the sample store builds, timed in turn with the same events
    on a copy without them, whose note events read every region. nsPerNoteEvent: the indexed
    instrument's time per note-on or note-off; timesFullScan: that time over the copy's. */
void BM_VoiceManagerNoteEventsLargeInstrument (benchmark::State& state)
{
    constexpr int layers = 8;
    auto settings = std::make_shared<GroupPlaybackState>();
    const std::shared_ptr<const PlaybackInstrument> indexed = groupedInstrument (
        16, layers, [] (int g, int layer) { return 1 + g * layers + layer; }, *settings);
    // A copy holds no scan entries for its regions.
    const std::shared_ptr<const PlaybackInstrument> unindexed = std::make_shared<PlaybackInstrument> (*indexed);
    timeChords (state, indexed, settings, unindexed, settings, "timesFullScan");
}
BENCHMARK (BM_VoiceManagerNoteEventsLargeInstrument)->UseManualTime();

/** Note events on 256 groups that each cover every key with one region (velocities 1 to 127 spread
    over them), so that a note event passes 256 group runs and looks each one's settings up. The
    snapshot as the engine publishes it, with its names checked, against a copy of it, which searches
    its settings by name for each run. nsPerNoteEvent: the checked snapshot's time per note-on or
    note-off; timesNameSearch: that time over the copy's. */
void BM_VoiceManagerNoteEventsManyGroups (benchmark::State& state)
{
    auto settings = std::make_shared<GroupPlaybackState>();
    const std::shared_ptr<const PlaybackInstrument> instrument =
        groupedInstrument (256, 1, [] (int g, int) { return 1 + g % 127; }, *settings);
    settings->prepareGroupLookups();
    timeChords (state, instrument, settings, instrument, std::make_shared<GroupPlaybackState> (*settings),
                "timesNameSearch");
}
BENCHMARK (BM_VoiceManagerNoteEventsManyGroups)->UseManualTime();
} // namespace
