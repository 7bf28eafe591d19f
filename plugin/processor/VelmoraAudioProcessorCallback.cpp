#include "engine/samples/SampleLoadingProfile.h"
#include "plugin/midi/MidiEventHandler.h"
#include "plugin/processor/VelmoraAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace velmora::plugin
{
namespace
{
constexpr double offlineWaitLimitMs = 30000.0;
// While the voices wait for their pages, a chunk is at most this long: a voice that starts in one reads no
// further than a streamed sample's head holds (4096 frames in the fast-disk mode, at up to four times its
// rate) before the next chunk waits for the pages it asked for.
constexpr int pageWaitChunkSamples = 1024;
// A block at least this long (the frames the fast-disk mode keeps in memory from a streamed sample's start)
// plays a note that starts in it past its head within the same call, whatever the host's pace, so its
// chunks wait for their pages even at real-time pace; there the waits of one block together stay within
// this share of the block's own duration, so that a device at such a block size keeps its deadline.
constexpr int longBlockSamples = engine::SampleLoadingProfile{}.preloadFrames;
constexpr double realTimeWaitShare = 0.25;
constexpr float sanitiserLimit = 2.0f;
constexpr float meterFallDbPerSecond = 30.0f;
constexpr float loadSmoothing = 0.15f;

/** The output trim's volume gain: -96 dB and below is silence. */
float trimGainOf (float volumeDb) noexcept
{
    return volumeDb > VelmoraAudioProcessor::minOutputTrimDb ? std::pow (10.0f, volumeDb * 0.05f) : 0.0f;
}

/** The balance factors of a pan value: the far side is attenuated, the near side stays at unity. */
struct PanFactors
{
    float left = 1.0f, right = 1.0f;
};

PanFactors panFactorsOf (float pan) noexcept
{
    const auto p = juce::jlimit (-1.0f, 1.0f, pan / VelmoraAudioProcessor::maxOutputTrimPan);
    return { p > 0.0f ? 1.0f - p : 1.0f, p < 0.0f ? 1.0f + p : 1.0f };
}

void multiplyUnlessUnity (juce::AudioBuffer<float>& buffer, int channel, float gain) noexcept
{
    if (gain != 1.0f)
        buffer.applyGain (channel, 0, buffer.getNumSamples(), gain);
}

/** Non-finite samples become 0, every other is limited to the sanitiser's range. Four samples at a
    time where the processor allows: |x| <= FLT_MAX is std::isfinite, and for a finite x the max and
    min give what juce::jlimit gives. Returns the largest magnitude of channels 0 and 1 as they
    leave (channel 0's twice for mono, 0 without channels), which is what the meters read. */
std::array<float, 2> sanitise (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    std::array<float, 2> peaks{};
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        auto peak = 0.0f;
        auto i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        const auto lowest = _mm_set1_ps (-sanitiserLimit);
        const auto highest = _mm_set1_ps (sanitiserLimit);
        const auto largestFinite = _mm_set1_ps (FLT_MAX);
        const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto limited = [&] (int at) noexcept
        {
            const auto x = _mm_loadu_ps (data + at);
            const auto finite = _mm_cmple_ps (_mm_and_ps (x, magnitudeBits), largestFinite);
            const auto out = _mm_and_ps (finite, _mm_min_ps (_mm_max_ps (x, lowest), highest));
            _mm_storeu_ps (data + at, out);
            return _mm_and_ps (out, magnitudeBits);
        };

        // Four running maxima, so that no sample waits for the one before it; every magnitude is a
        // number at or above +0, and the largest of them does not depend on the order they are taken in.
        auto peaksA = _mm_setzero_ps(), peaksB = _mm_setzero_ps(), peaksC = _mm_setzero_ps(), peaksD = _mm_setzero_ps();
        for (; i + 16 <= numSamples; i += 16)
        {
            peaksA = _mm_max_ps (peaksA, limited (i));
            peaksB = _mm_max_ps (peaksB, limited (i + 4));
            peaksC = _mm_max_ps (peaksC, limited (i + 8));
            peaksD = _mm_max_ps (peaksD, limited (i + 12));
        }
        for (; i + 4 <= numSamples; i += 4)
            peaksA = _mm_max_ps (peaksA, limited (i));

        const auto peaks4 = _mm_max_ps (_mm_max_ps (peaksA, peaksB), _mm_max_ps (peaksC, peaksD));
        float lanes[4];
        _mm_storeu_ps (lanes, peaks4);
        peak = std::max ({ lanes[0], lanes[1], lanes[2], lanes[3] });
#endif
        for (; i < numSamples; ++i)
        {
            data[i] = std::isfinite (data[i]) ? juce::jlimit (-sanitiserLimit, sanitiserLimit, data[i]) : 0.0f;
            peak = std::max (peak, std::abs (data[i]));
        }

        if (c < 2)
            peaks[(size_t) c] = peak;
    }

    if (buffer.getNumChannels() == 1)
        peaks[1] = peaks[0];
    return peaks;
}

float meterLevelOf (float peak) noexcept
{
    return peak > 0.0f ? std::max (20.0f * std::log10 (peak), VelmoraAudioProcessor::meterFloorDb)
                       : VelmoraAudioProcessor::meterFloorDb;
}

double blockSecondsOf (int numSamples, double sampleRate) noexcept
{
    return sampleRate > 0.0 ? static_cast<double> (numSamples) / sampleRate : 0.0;
}
} // namespace

//==================================================================================================
void VelmoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto startTicks = juce::Time::getHighResolutionTicks();
    lastAudioCallbackMs.store (std::max (juce::Time::getMillisecondCounter(), std::uint32_t{ 1 }));

    samplerEngine.beginAudioBlock(); // voice resets asked for off the audio thread

    const auto isOffline = isNonRealtime();
    if (isOffline)
        waitForOfflineEffects();

    // A host may bounce far faster than real time while it says it plays in real time; its voices then
    // wait for their pages as an offline render's do, and stop waiting with its first call at real-time pace.
    const auto blockSeconds = blockSecondsOf (buffer.getNumSamples(), preparedSampleRate);
    const auto isFast = hostPace.beginBlock (juce::Time::highResolutionTicksToSeconds (startTicks), blockSeconds);
    // A long block waits for its pages at any pace: at real-time pace within its share of the block's time,
    // otherwise up to the offline limit (a negative budget).
    const auto waitsUnbounded = isOffline || isFast;
    const auto waitsForPages = waitsUnbounded || buffer.getNumSamples() >= longBlockSamples;
    auto waitBudgetMs = waitsUnbounded ? -1.0 : 1000.0 * realTimeWaitShare * blockSeconds;
    if (isFast && ! isOffline)
        fastHostBlockCount.fetch_add (1, std::memory_order_relaxed);

    fxEngine.releaseInactiveFromAudio();

    // Bounces repeat: the LFOs, delay lines and reverb of every effect start afresh where the host starts
    // playing, wherever they stood after the silence it played before.
    const auto startsPlaying = playbackStartsOrJumps (buffer.getNumSamples());
    if (effectsRestartRequested.exchange (false) || startsPlaying)
        fxEngine.restartFromAudio();

    // A quiet block reads no instrument; any other reads it once, for its MIDI and every chunk.
    const auto isQuiet = isQuietBlock (midi);
    if (isQuiet)
        quietBlockCount.fetch_add (1, std::memory_order_relaxed);
    auto instrument = isQuiet ? std::shared_ptr<const engine::PlaybackInstrument>() : samplerEngine.getInstrument();

    // The editor's rings see the whole block before anything renders. An instrument that states
    // programs takes the program changes itself: they select none of the library's patches.
    if (! midi.isEmpty())
        midiActivity.scan (midi, instrument == nullptr || ! instrument->statesPrograms);

    // Longer host blocks than prepared are rendered in chunks of the prepared size: every buffer (voice
    // scratch, sends, effects) was sized for it, so nothing grows or overruns here. A block that waits for
    // its pages waits before every pageWaitChunkSamples of it, as a long block (a host's bounce in blocks of
    // 8192 samples, or a device at that size) would otherwise play the notes that start early in it past
    // their heads into silence.
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto preparedChunk = preparedBlockSize > 0 ? preparedBlockSize : std::max (numSamples, 1);
    const auto chunkSize = waitsForPages ? std::min (preparedChunk, pageWaitChunkSamples) : preparedChunk;

    for (int start = 0;;)
    {
        const auto length = std::min (chunkSize, numSamples - start);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, start, length);
        const auto isLast = start + length >= numSamples;
        if (waitsForPages)
            waitForStreamedPages (waitBudgetMs);
        renderChunk (chunk, midi, start, start == 0, isLast, isOffline, isQuiet, instrument);

        if (isLast)
            break;
        start += length;
    }

    const auto seconds = blockSecondsOf (numSamples, preparedSampleRate);
    if (seconds > 0.0)
    {
        const auto elapsed =
            juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
        const auto load = static_cast<float> (juce::jlimit (0.0, 999.0, 100.0 * elapsed / seconds));
        const auto smoothed = cpuLoadPercent.load (std::memory_order_relaxed);
        cpuLoadPercent.store (smoothed + (load - smoothed) * loadSmoothing, std::memory_order_relaxed);
    }
}

bool VelmoraAudioProcessor::isQuietBlock (const juce::MidiBuffer& midi) const noexcept
{
    const auto& voices = samplerEngine.voiceManager;
    return midi.isEmpty() && auditions.isEmpty() && voices.getActiveVoiceCount() == 0 && ! voices.hasRingingTails()
           && deferredSwap.getPhase() == DeferredSwapFade::Phase::idle && ! isDeferredSfzLoadPending();
}

bool VelmoraAudioProcessor::playbackStartsOrJumps (int numSamples) noexcept
{
    const auto* head = getPlayHead();
    const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>{};
    const auto isPlaying = position.hasValue() && position->getIsPlaying();
    const auto time = position.hasValue() ? position->getTimeInSamples() : juce::Optional<std::int64_t>{};

    auto starts = false;
    if (isPlaying)
    {
        // A cycle's wrap is left alone: a tail ringing over it belongs to the music.
        const auto jumps =
            time.hasValue() && nextPlayHeadSample >= 0 && *time != nextPlayHeadSample && ! position->getIsLooping();
        starts = ! playHeadWasPlaying || jumps;
        nextPlayHeadSample = time.hasValue() ? *time + numSamples : -1;
    }
    else
    {
        nextPlayHeadSample = -1;
    }

    playHeadWasPlaying = isPlaying;
    return starts;
}

void VelmoraAudioProcessor::waitForOfflineEffects() noexcept
{
    fxEngine.releaseInactiveFromAudio();
    // Read from the clock only once the effects are found waiting, which most blocks never are.
    auto deadline = -1.0;

    for (;;)
    {
        const auto pending = fxEngine.isPreparationPending();
        const auto generations = fxEngine.getConfigurationGenerationSum();

        if (! pending && fxEngine.activatePreparedForOffline())
            return;

        // An earlier wait gave up on this very set of requests: render without waiting again.
        if (generations == fxEngine.offlineGenerationStamp)
            return;

        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (deadline < 0.0)
            deadline = now + offlineWaitLimitMs;
        else if (now >= deadline)
        {
            fxEngine.offlineGenerationStamp = generations;
            return;
        }

        juce::Thread::sleep (1);
    }
}

void VelmoraAudioProcessor::waitForStreamedPages (double& budgetMs) noexcept
{
    // In real time a streamed voice reads silence where a page it asked for has not arrived. A bounce runs
    // far faster than real time and would reach such gaps within a few blocks of a note, and a long block
    // reaches them within the call, so each of their chunks first waits for the pages asked for before it:
    // what plays is then what a load of every sample plays. A stream that once kept a chunk waiting past
    // its limit (a stalled disk) is not waited for again until a chunk finds it caught up.
    const auto streaming = samplerEngine.sampleStore.getStreamingManager();
    if (streaming == nullptr)
        return;

    if (! streaming->hasPlaybackRequests())
    {
        streamingStalled = false;
        return;
    }

    // A budget of a millisecond or less is spent: the rest of the block plays what has arrived.
    const auto timeoutMs = static_cast<int> (budgetMs < 0.0 ? offlineWaitLimitMs : budgetMs);
    if (streamingStalled || timeoutMs <= 0)
        return;

    // The time waited is the processor's own, not the host's pace.
    const auto waitStart = juce::Time::getHighResolutionTicks();
    streamingWaitCount.fetch_add (1, std::memory_order_relaxed);
    streamingStalled = ! streaming->waitForPlaybackRequests (timeoutMs);
    if (streamingStalled)
        streamingStallCount.fetch_add (1, std::memory_order_relaxed);

    const auto waitedSeconds =
        juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - waitStart);
    hostPace.addWaitedSeconds (waitedSeconds);
    if (budgetMs >= 0.0)
        budgetMs = std::max (0.0, budgetMs - 1000.0 * waitedSeconds);
}

void VelmoraAudioProcessor::renderChunk (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int chunkStart,
                                         bool isFirstChunk, bool isLastChunk, bool isOffline, bool isQuiet,
                                         std::shared_ptr<const engine::PlaybackInstrument>& instrument) noexcept
{
    const auto numChannels = output.getNumChannels();
    const auto numSamples = output.getNumSamples();
    auto& voices = samplerEngine.voiceManager;

    output.clear();

    const auto groupFxActive = fxEngine.isGroupFxActive();
    const auto masterFxActive = fxEngine.isMasterFxActive();
    const auto sendFxActive = fxEngine.isSendFxActive();
    const auto& contextCallback = groupFxActive ? groupFxCallback : noGroupFxCallback;

    if (numChannels > 0 && numSamples > 0 &&
        (samplerEngine.sendBufferChannels != numChannels || samplerEngine.sendBufferSamples < numSamples))
        samplerEngine.prepareSendBuffers (numChannels, numSamples); // allocates: more channels than prepared

    if (sendFxActive)
    {
        for (auto& send : samplerEngine.sendBuffers)
        {
            if (numSamples >= send.getNumSamples())
                send.clear(); // the whole buffer: marked clear
            else
                for (int c = 0; c < send.getNumChannels(); ++c)
                    send.clear (c, 0, numSamples);
        }
    }

    if (isQuiet)
    {
        // Nothing to render: the clock moves on as a render of the chunk would move it.
        voices.advanceSampleClock (numSamples);
    }
    else
    {
        voices.setSampleInterpolationMode (isOffline ? engine::SampleInterpolationMode::high
                                                     : sampleInterpolationMode.load (std::memory_order_relaxed));
        const auto state = samplerEngine.getPlaybackState();
        voices.adoptControllerStartValues (instrument.get()); // before the block's MIDI and auditions
        auto* sends = sendFxActive ? &samplerEngine.sendBufferPointers : nullptr;

        // The editor's auditions start with the block, before its MIDI.
        if (isFirstChunk && ! auditions.isEmpty())
            playAuditions (instrument, state);

        auto rendered = 0;
        const auto renderUpTo = [&] (int position)
        {
            if (position <= rendered)
                return;
            voices.renderActiveVoices (output, sends, rendered, position - rendered, state, contextCallback);
            voices.advanceSampleClock (position - rendered);
            rendered = position;
        };

        // Events are read from their raw bytes (no juce::MidiMessage, which allocates for long system
        // exclusive messages); each belongs to the chunk its position falls in, the first chunk taking
        // those before the block and the last those beyond it.
        const auto chunkEnd = chunkStart + numSamples;
        for (const auto event : midi)
        {
            const auto position = event.samplePosition;
            if ((position < chunkStart && ! isFirstChunk) || (position >= chunkEnd && ! isLastChunk))
                continue;

            renderUpTo (juce::jlimit (0, numSamples, position - chunkStart));
            MidiEventHandler::applyMidiEvent (voices, event.data, event.numBytes, instrument, state);
        }
        renderUpTo (numSamples);
    }

    if (masterFxActive && fxEngine.isMasterFxActive())
        fxEngine.processMaster (output);

    if (sendFxActive)
        renderSends (output);

    applyOutputTrim (output);

    const auto quiet = voices.getActiveNoteCount() <= 0 && ! voices.isAnyNoteSustained();
    deferredSwap.process (output, DeferredSwapFade::getFadeLength (preparedSampleRate), isDeferredSfzLoadPending(),
                          quiet,
                          [this, &instrument]
                          {
                              performDeferredSwap();
                              instrument = samplerEngine.getInstrument();
                          });

    // A cleared buffer holds zeros: nothing to limit, and its peaks are 0.
    updateMeters (output, output.hasBeenCleared() ? std::array<float, 2>{} : sanitise (output));
}

void VelmoraAudioProcessor::renderSends (juce::AudioBuffer<float>& output) noexcept
{
    const auto numChannels = output.getNumChannels();
    const auto numSamples = output.getNumSamples();
    auto& buses = samplerEngine.sendBuffers;

    // The effects see this chunk's samples of each bus, not the buffers' prepared length, so that their
    // state advances exactly as far as the output does.
    const auto viewOf = [numSamples] (juce::AudioBuffer<float>& bus)
    {
        return juce::AudioBuffer<float> (bus.getArrayOfWritePointers(), bus.getNumChannels(),
                                         std::min (numSamples, bus.getNumSamples()));
    };

    const auto state = samplerEngine.getPlaybackState();
    const auto isDrums = state != nullptr && state->mode == InstrumentPlaybackMode::drums;

    if (! isDrums)
    {
        // Tone mode sends the mixed output (after the master rack); the voices wrote nothing to the buses.
        if (! fxEngine.isSendFxActive())
            return;

        for (auto& bus : buses)
        {
            if (bus.getNumChannels() < numChannels || bus.getNumSamples() < numSamples)
                continue;

            for (int c = 0; c < numChannels; ++c)
            {
                if (output.hasBeenCleared())
                    bus.clear (c, 0, numSamples);
                else
                    bus.copyFrom (c, 0, output, c, 0, numSamples);
            }
        }
    }

    std::array<juce::AudioBuffer<float>, engine::SamplerEngine::numSendBuses> views{
        viewOf (buses[0]), viewOf (buses[1]), viewOf (buses[2]), viewOf (buses[3])
    };
    fxEngine.processSends (output, views);
}

void VelmoraAudioProcessor::applyOutputTrim (juce::AudioBuffer<float>& output) noexcept
{
    const auto numChannels = output.getNumChannels();
    const auto numSamples = output.getNumSamples();
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const auto volumeDb = getOutputTrimVolumeDb();
    outputTrimVolumeSmoother.setTargetValue (volumeDb);
    outputTrimPanSmoother.setTargetValue (getOutputTrimPan());

    auto& volume = outputTrimVolumeSmoother;
    auto& pan = outputTrimPanSmoother;

    // Silence stays silence at any gain; only a ramp under way has to move on.
    if (output.hasBeenCleared() && ! volume.isSmoothing() && ! pan.isSmoothing())
        return;

    if (numChannels == 1)
    {
        if (! volume.isSmoothing())
        {
            multiplyUnlessUnity (output, 0, trimGainOf (volume.getCurrentValue()));
            return;
        }

        auto* data = output.getWritePointer (0);
        for (int i = 0; i < numSamples; ++i)
            data[i] *= trimGainOf (volume.getNextValue()); // past the ramp's end: the target's gain
        return;
    }

    if (! volume.isSmoothing() && ! pan.isSmoothing())
    {
        const auto gain = trimGainOf (volume.getCurrentValue());
        const auto factors = panFactorsOf (pan.getCurrentValue());
        multiplyUnlessUnity (output, 0, factors.left * gain);
        multiplyUnlessUnity (output, 1, factors.right * gain);
        for (int c = 2; c < numChannels; ++c)
            multiplyUnlessUnity (output, c, gain);
        return;
    }

    auto* left = output.getWritePointer (0);
    auto* right = output.getWritePointer (1);
    for (int i = 0; i < numSamples; ++i)
    {
        // A smoother that is not ramping returns its value unchanged.
        const auto gain = trimGainOf (volume.getNextValue());
        const auto factors = panFactorsOf (pan.getNextValue());
        left[i] *= factors.left * gain;
        right[i] *= factors.right * gain;
    }

    for (int c = 2; c < numChannels; ++c)
        multiplyUnlessUnity (output, c, trimGainOf (volumeDb));
}

void VelmoraAudioProcessor::updateMeters (const juce::AudioBuffer<float>& output,
                                          const std::array<float, 2>& peaks) noexcept
{
    const auto numSamples = output.getNumSamples();
    const auto fall =
        juce::jlimit (0.0f, meterFallDbPerSecond,
                      static_cast<float> (meterFallDbPerSecond * blockSecondsOf (numSamples, preparedSampleRate)));

    for (size_t i = 0; i < outputPeakDb.size(); ++i)
    {
        const auto previous = outputPeakDb[i].load (std::memory_order_relaxed);
        outputPeakDb[i].store (std::max (meterLevelOf (peaks[i]), previous - fall), std::memory_order_relaxed);
    }
}
} // namespace velmora::plugin
