#include "plugin/render/OfflineRenderer.h"

#include "engine/instrument/DeferredSampleReach.h"
#include "engine/sampler/SfzLoadFixups.h"
#include "fx/FxEchoGap.h"
#include "fx/engine/FxPreparationWorker.h"

#include <ctime>

#if defined(__linux__)
    #include <sched.h>
#endif

namespace velmora::plugin
{
namespace
{
double cpuSecondsOf (clockid_t clock) noexcept
{
    timespec now{};
    clock_gettime (clock, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

// Room for the MIDI of a dense block, so the buffer does not grow while rendering.
constexpr int midiBytesReserved = 16384;

/** The options with an effect worker of the render's own unless one is given: it builds the effects the
    instrument's slots want and no spares, which only a player changing effects while playing needs. */
VelmoraAudioProcessor::Options withRenderEffectWorker (VelmoraAudioProcessor::Options options)
{
    if (options.fxWorker == nullptr)
        options.fxWorker = std::make_shared<fx::FxPreparationWorker> (&fx::FxPreparationWorker::createProcessor, true,
                                                                      fx::FxPreparationWorker::Spares::none);
    return options;
}

// The decode of the reached samples runs on this many threads at most, fewer when the process may use
// fewer cores.
constexpr int maxDecodeThreads = 4;

int decodeThreads() noexcept
{
#if defined(__linux__)
    cpu_set_t cores;
    if (sched_getaffinity (0, sizeof (cores), &cores) == 0)
        return std::clamp (CPU_COUNT (&cores), 1, maxDecodeThreads);
#endif
    return std::clamp (juce::SystemStats::getNumCpus(), 1, maxDecodeThreads);
}

/** The keys of the score's note-ons and note-offs, on any channel, and the velocities its starts can
    play at. */
struct NotesPlayed
{
    engine::DeferredSampleReach::Keys keys;
    engine::DeferredSampleReach::Velocities velocities;
};

NotesPlayed notesPlayedIn (const engine::MidiScore& score) noexcept
{
    NotesPlayed played;
    engine::DeferredSampleReach::Velocities noteOns, noteOffs;

    for (const auto& event : score.events)
    {
        const auto kind = event.bytes[0] & 0xf0;
        if ((kind != 0x80 && kind != 0x90) || event.numBytes < 2)
            continue;

        played.keys.set ((size_t) (event.bytes[1] & 0x7f));
        if (event.numBytes >= 3)
            (kind == 0x90 ? noteOns : noteOffs).set ((size_t) (event.bytes[2] & 0x7f));
    }

    played.velocities = engine::DeferredSampleReach::startVelocities (noteOns, noteOffs);
    return played;
}
} // namespace

OfflineRenderer::OfflineRenderer (Settings renderSettings, VelmoraAudioProcessor::Options options)
    : settings (renderSettings),
      processor (std::make_unique<VelmoraAudioProcessor> (withRenderEffectWorker (std::move (options))))
{
    settings.blockSize = std::max (1, settings.blockSize);
    processor->setNonRealtime (true);
    processor->setSampleLoadingMode (engine::SampleLoadingMode::fullLoad, nullptr);
    processor->getEngine().sampleStore.setWholeSamplesDeferred (settings.decodeSamplesWhenReached);
    processor->setRateAndBufferSizeDetails (settings.sampleRate, settings.blockSize);
    processor->prepareToPlay (settings.sampleRate, settings.blockSize);

    block.setSize (std::max (1, processor->getTotalNumOutputChannels()), settings.blockSize);
    midi.ensureSize (midiBytesReserved);
}

OfflineRenderer::~OfflineRenderer()
{
    processor->releaseResources();
}

bool OfflineRenderer::loadSfzFile (const juce::File& file, juce::String* error, juce::String* warnings,
                                   InstrumentPlaybackMode mode)
{
    // Loaded as a host loads while playing: the audio thread swaps the prepared instrument in between
    // blocks, and the message side then takes the swapped-in load over.
    return load ([&]
                 { return processor->prepareSfzFileForDeferredActivation (file, mode, error, warnings, {}, {}, {}); },
                 error);
}

bool OfflineRenderer::loadInstrumentFile (const juce::File& file, int presetIndex, juce::String* error,
                                          juce::String* warnings)
{
    const auto mode = engine::sfz_load_fixups::markedPlaybackMode (file).value_or (InstrumentPlaybackMode::tone);
    return load ([&]
                 { return processor->prepareInstrumentFileForDeferredActivation (file, mode, presetIndex, error, warnings,
                                                                                 {}, nullptr); },
                 error);
}

template <typename Prepare>
bool OfflineRenderer::load (Prepare&& prepare, juce::String* error)
{
    const auto cpuStart = cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID);
    const auto loaded = prepare() && playUntilSwapped (error);
    loadCpuSeconds = cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    return loaded;
}

bool OfflineRenderer::playUntilSwapped (juce::String* error)
{
    const MidiScore nothing;
    size_t nextEvent = 0;
    const auto fadeLength = DeferredSwapFade::getFadeLength (settings.sampleRate);
    const auto fadeBlocks = (fadeLength + settings.blockSize - 1) / settings.blockSize;

    // Nothing sounds, so the swap lands once one fade-out has passed; a generous bound guards a swap
    // that never comes.
    auto swapped = false;
    for (int i = 0; i < 4 * fadeBlocks + 16 && ! swapped; ++i)
    {
        renderBlock (nothing, nextEvent, 0);
        swapped = processor->consumeDeferredSfzActivationFlag();
    }

    if (! swapped)
    {
        if (error != nullptr)
            *error = "the instrument was not swapped in";
        return false;
    }

    // The effects a loaded document starts with, as the processor's own file opener and the editor give
    // them once the swap is taken over (a file of this program without effects gets the mode's default
    // sends, one written for other players only what it states), so that a render plays what the plug-in
    // plays.
    processor->applyInitialFxStateForLoadedDocument();

    // Past the fade back in, so the score starts at full gain.
    for (int i = 0; i <= fadeBlocks; ++i)
        renderBlock (nothing, nextEvent, 0);

    // The effects start the score afresh, as a host's bounce starts them (it prepares the processor
    // again): how many blocks of which size the load took leaves no trace in what the score plays.
    processor->getFxEngine().requestReset();
    return true;
}

void OfflineRenderer::renderBlock (const MidiScore& score, size_t& nextEvent, std::int64_t blockStart)
{
    const auto blockEnd = blockStart + settings.blockSize;
    midi.clear();

    for (; nextEvent < score.events.size() && score.events[nextEvent].samplePosition < blockEnd; ++nextEvent)
    {
        const auto& event = score.events[nextEvent];
        midi.addEvent (event.bytes.data(), event.numBytes, static_cast<int> (event.samplePosition - blockStart));
    }

    processor->processBlock (block, midi);
}

juce::String OfflineRenderer::decodeSamplesReachedBy (const MidiScore& score)
{
    // Counted even without an instrument: the notes' state stays for the next render.
    const auto played = notesPlayedIn (score);
    keysPlayed |= played.keys;
    velocitiesPlayed |= played.velocities;

    auto& sampler = processor->getEngine();
    const auto instrument = sampler.getInstrument();
    if (instrument == nullptr)
        return {};

    const auto state = sampler.getPlaybackState();
    const auto keys = engine::DeferredSampleReach::transposedKeys (keysPlayed, state.get());
    const auto samples = engine::DeferredSampleReach::samplesToDecode (*instrument, keys, velocitiesPlayed);
    engine::DeferredSampleData::makeResident (samples, decodeThreads());

    // The header read at the load, the audio did not: say so, as the load says of a sample it skips.
    juce::StringArray failed;
    for (const auto& sample : samples)
        if (sample != nullptr && sample->getDecodeError().isNotEmpty())
            failed.add ("could not decode " + sample->getFile().getFullPathName() + ": " + sample->getDecodeError());
    return failed.joinIntoString ("\n");
}

int OfflineRenderer::silentBlocksEndingTheTail (std::int64_t maxTailFrames) const
{
    // As long a silence as the effects can leave before an echo, and a little more for the echo to rise
    // above the threshold; no longer than the longest tail.
    auto& fxEngine = processor->getFxEngine();
    const auto gapSeconds = fx::longestEchoGapSeconds (fxEngine.getState(), fxEngine.getGroupStates());
    if (gapSeconds <= 0.0)
        return 1;

    constexpr double echoRiseSeconds = 0.01;
    const auto gapFrames = std::min (maxTailFrames, static_cast<std::int64_t> (std::ceil (
                                                        (gapSeconds + echoRiseSeconds) * settings.sampleRate)));
    return 1 + static_cast<int> ((gapFrames + settings.blockSize - 1) / settings.blockSize);
}

OfflineRenderer::Result OfflineRenderer::render (const MidiScore& score, const BlockSink& sink)
{
    // Before the first block, so that no block waits for a sample; counted with the load.
    const auto decodeStart = cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID);
    const auto decodeWarnings = decodeSamplesReachedBy (score);
    loadCpuSeconds += cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID) - decodeStart;

    Result result;
    result.warnings = decodeWarnings;
    const auto numSamples = settings.blockSize;
    const auto maxTailFrames =
        static_cast<std::int64_t> (std::ceil (std::max (0.0, settings.maxTailSeconds) * settings.sampleRate));
    auto& voices = processor->getEngine().voiceManager;

    // Silent blocks of the tail wait here until sound comes back (then they are written as they were)
    // or the tail ends (then they are not).
    const auto silentBlocksToEnd = silentBlocksEndingTheTail (maxTailFrames);
    heldBlocks.setSize (block.getNumChannels(), (silentBlocksToEnd - 1) * numSamples, false, false, true);
    int numHeld = 0;

    size_t nextEvent = 0;
    std::int64_t blockStart = 0;
    std::int64_t tailFrames = 0;
    double sinkSeconds = 0.0;
    const auto cpuStart = cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID);

    const auto handOn = [&] (const juce::AudioBuffer<float>& audio)
    {
        if (sink)
        {
            const auto sinkStart = cpuSecondsOf (CLOCK_THREAD_CPUTIME_ID);
            const auto accepted = sink (audio, numSamples);
            sinkSeconds += cpuSecondsOf (CLOCK_THREAD_CPUTIME_ID) - sinkStart;

            if (! accepted)
            {
                result.error = "the rendered audio could not be written";
                return false;
            }
        }
        result.numFrames += numSamples;
        return true;
    };

    for (;; blockStart += numSamples)
    {
        const auto inScore = blockStart < score.lengthInSamples || nextEvent < score.events.size();
        if (! inScore && tailFrames >= maxTailFrames)
            break;

        renderBlock (score, nextEvent, blockStart);
        const auto sounding = voices.getActiveVoiceCount();
        result.peakVoices = std::max (result.peakVoices, sounding);

        if (! inScore)
        {
            tailFrames += numSamples;
            // Every channel counts: a sound panned hard to one side keeps the tail going.
            if (sounding == 0 && block.getMagnitude (0, numSamples) <= silenceThreshold)
            {
                if (numHeld + 1 >= silentBlocksToEnd)
                    break;

                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                    heldBlocks.copyFrom (channel, numHeld * numSamples, block, channel, 0, numSamples);
                ++numHeld;
                continue;
            }
        }

        for (int i = 0; i < numHeld; ++i)
        {
            // A view of the held block: no allocation for up to 32 channels.
            const juce::AudioBuffer<float> held (heldBlocks.getArrayOfWritePointers(), heldBlocks.getNumChannels(),
                                                 i * numSamples, numSamples);
            if (! handOn (held))
                return result;
        }
        numHeld = 0;

        if (! handOn (block))
            return result;
    }

    result.success = true;
    result.cpuSeconds = std::max (1.0e-9, cpuSecondsOf (CLOCK_PROCESS_CPUTIME_ID) - cpuStart - sinkSeconds);
    result.audioSeconds = static_cast<double> (result.numFrames) / settings.sampleRate;
    result.realTimeFactor = result.audioSeconds / result.cpuSeconds;
    return result;
}
} // namespace velmora::plugin
