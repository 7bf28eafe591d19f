#include "fx/engine/FxSlotProcessor.h"

#include "fx/FxEchoGap.h"

#include <cfloat>
#include <cmath>

namespace velmora::fx
{
namespace
{
constexpr int chunkLength = 512;

bool approximatelyEqual (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;
    const float difference = std::abs (a - b);
    return difference <= FLT_MIN || difference <= FLT_EPSILON * std::fmax (std::abs (a), std::abs (b));
}

void startFade (FxSlotAsyncState& state, float target) noexcept
{
    if (state.fadeLength > 0)
    {
        state.fadeTarget = target;
        state.fadeRemaining = state.fadeLength;
        state.fadeStep = (target - state.fadeGain) / static_cast<float> (state.fadeLength);
    }
    else
    {
        state.fadeGain = state.fadeTarget = target;
        state.fadeRemaining = 0;
    }
}

int fadeLengthFor (double sampleRate) noexcept
{
    return static_cast<int> (std::floor (std::max (sampleRate, 1.0) * 0.01));
}

/** Gives a record the slot took but will not use back to the pool. */
void giveBack (FxSlotAsyncState& state, PreparedFx* p) noexcept
{
    p->owner.store (PreparedFx::available);
    state.postToWorker();
}

/** The record the worker offers in `pending` when it has the snapshot's key (one of another key goes back
    to the pool), else one claimed from the pool (unless only the worker hands that key over); null when
    there is none. The worker is woken when the
    pool changed: it refills its spares. */
PreparedFx* takeOffered (FxSlotAsyncState& state, const FxSlotAsyncState::Snapshot& s,
                         const std::atomic<PreparedFx*>& head) noexcept
{
    auto* p = state.pending.exchange (nullptr);
    if (p != nullptr && p->key.load() != s.key)
    {
        giveBack (state, p);
        p = nullptr;
    }
    if (p != nullptr || isHandedOverByWorker (s.key))
        return p;

    auto* claimed = claimPreparedFx (head, s.key, state.ownerWord());
    if (claimed != nullptr)
        state.postToWorker();
    return claimed;
}

/** Makes an accepted record the active one, for the snapshot's reset serial; the old one is retired for
    the worker to collect. */
void takeIntoUse (FxSlotAsyncState& state, PreparedFx* p, const FxSlotAsyncState::Snapshot& s) noexcept
{
    auto* old = state.active.exchange (p);
    state.appliedResetSerial.store (s.resetSerial);
    // A processor taken into use starts its own hold towards sleep: the silence counted while the one
    // before it ran (before a reset, in the blocks a load took) would have it fall asleep early, by as
    // many frames as those blocks held, and so play on differently at every block size.
    state.silentSamples = 0;
    state.isAsleep = false;
    if (old != nullptr)
    {
        old->owner.store (PreparedFx::retired);
        state.postToWorker();
    }
}

void clearUnlessClear (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! buffer.hasBeenCleared())
        buffer.clear();
}

/** The first (or last) frame of [begin, end) where some channel's magnitude passes the silence level;
    -1 when there is none. */
int firstLoudFrame (const juce::AudioBuffer<float>& buffer, int begin, int end) noexcept
{
    if (buffer.hasBeenCleared())
        return -1;
    auto first = -1;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        const auto stop = first >= 0 ? first : end;
        for (int i = begin; i < stop; ++i)
            if (std::abs (data[i]) > FxSlotProcessor::silenceLevel)
            {
                first = i;
                break;
            }
    }
    return first;
}

int lastLoudFrame (const juce::AudioBuffer<float>& buffer, int begin, int end) noexcept
{
    if (buffer.hasBeenCleared())
        return -1;
    auto last = -1;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        for (int i = end - 1; i > std::max (last, begin - 1); --i)
            if (std::abs (data[i]) > FxSlotProcessor::silenceLevel)
            {
                last = i;
                break;
            }
    }
    return last;
}

void clearFrames (juce::AudioBuffer<float>& buffer, int begin, int end) noexcept
{
    if (buffer.hasBeenCleared() || end <= begin)
        return;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, begin, end - begin);
}

std::int64_t sleepHoldFrames (const FxSlotAsyncState::Snapshot& s, double sampleRate) noexcept
{
    const FxSlotState slot{ s.type, true, 1.0f, s.params };
    return static_cast<std::int64_t> (
        std::ceil (FxSlotProcessor::sleepHoldSeconds (slot) * std::max (sampleRate, 1.0)));
}

} // namespace

double FxSlotProcessor::sleepHoldSeconds (const FxSlotState& slot) noexcept
{
    constexpr double ringBelowEchoSeconds = 0.1;
    return longestEchoGapSeconds (slot) + ringBelowEchoSeconds;
}

void FxSlotProcessor::restartFromAudio() noexcept
{
    auto& st = *state;
    if (auto* a = st.markActive(); a != nullptr && a->processor != nullptr)
        a->processor->restart();
    st.clearMark();
    st.silentSamples = 0;
    st.isAsleep = false;
}

FxSlotProcessor::FxSlotProcessor() : FxSlotProcessor (FxPreparationWorker::shared()) {}

FxSlotProcessor::FxSlotProcessor (std::shared_ptr<FxPreparationWorker> workerToUse)
    : worker (std::move (workerToUse)), state (std::make_shared<AsyncState>())
{
    worker->registerSlot (state);
}

FxSlotProcessor::~FxSlotProcessor()
{
    // The worker collects what the slot held on its next pass and then drops the state.
    state->destroyed.store (true);
    state->postToWorker();
    state.reset();
    worker.reset();
}

void FxSlotProcessor::processProtected (juce::AudioBuffer<float>& buffer, bool sendMode, bool) noexcept
{
    auto& st = *state;
    const float m = st.mix.load (std::memory_order_relaxed);
    const auto liveType = st.type.load (std::memory_order_relaxed);

    if (liveType == EffectType::none)
    {
        st.releasePreparedEffects();
        if (sendMode)
            clearUnlessClear (buffer);
        return;
    }
    if (! st.enabled.load (std::memory_order_relaxed) || (sendMode && m <= 0.0001f))
    {
        if (sendMode)
            clearUnlessClear (buffer);
        return;
    }

    // An effect asleep on silence is not run. It wakes on the first frame that sounds and plays on from
    // where it fell asleep, which was a hold's length after the last frame that sounded in or out: where
    // blocks begin plays no part in what it plays.
    const auto numFrames = buffer.getNumSamples();
    auto begin = 0;
    if (st.isAsleep && st.generation.load (std::memory_order_acquire) != st.asleepGeneration)
    {
        st.isAsleep = false;
        st.silentSamples = 0;
    }
    if (st.isAsleep)
    {
        begin = firstLoudFrame (buffer, 0, numFrames);
        if (begin < 0)
        {
            if (sendMode)
                clearUnlessClear (buffer);
            return;
        }
        if (sendMode)
            clearFrames (buffer, 0, begin);
        st.isAsleep = false;
        st.silentSamples = 0;
    }

    const auto s = st.snapshot();
    const bool isAmplifierSlot = liveType == EffectType::amplifier;
    const double sampleRate = st.sampleRate.load (std::memory_order_relaxed);
    const auto liveFormat = st.formatId.load (std::memory_order_relaxed);

    if (isAmplifierSlot && (! st.fadeConfigured || st.fadeSampleRate != sampleRate))
    {
        st.fadeLength = fadeLengthFor (sampleRate);
        st.fadeGain = st.fadeTarget = 0.0f;
        st.fadeRemaining = 0;
    }
    st.fadeSampleRate = sampleRate;
    st.fadeConfigured = isAmplifierSlot;

    PreparedFx* a = st.markActive();
    bool matches = false, compatibleAmplifier = false;
    const auto evaluate = [&]
    {
        const auto key = a != nullptr ? a->key.load() : 0;
        matches = a != nullptr && (s.valid ? key == s.key && st.appliedResetSerial.load() == s.resetSerial
                                           : effectTypeOfKey (key) == liveType && formatOfKey (key) == liveFormat);
        compatibleAmplifier = a != nullptr && isAmplifierKey (key) && formatOfKey (key) == liveFormat;
    };
    evaluate();

    const bool settled = st.settledGeneration.load() == s.generation;
    if (isAmplifierSlot)
    {
        const float target = matches || (compatibleAmplifier && settled) ? 1.0f : 0.0f;
        if (! approximatelyEqual (target, st.fadeTarget))
            startFade (st, target);
    }

    const auto adopt = [&]
    {
        auto* p = takeOffered (st, s, worker->getHead());
        if (p == nullptr)
            return;
        if (! st.accepts (s))
        {
            giveBack (st, p);
            return;
        }

        st.clearMark();
        takeIntoUse (st, p, s);

        a = st.markActive();
        matches = a == p;
        compatibleAmplifier =
            a != nullptr && isAmplifierKey (a->key.load()) && formatOfKey (a->key.load()) == liveFormat;
        if (isAmplifierSlot && matches && ! approximatelyEqual (st.fadeTarget, 1.0f))
            startFade (st, 1.0f);
    };

    if (s.valid && ! matches && ! (isAmplifierSlot && compatibleAmplifier && st.fadeGain != 0.0f))
        adopt();

    const auto params = st.readParams();
    const int numChannels = buffer.getNumChannels();
    const auto runFrames = [&] (int first, int last)
    {
        for (int offset = first; offset < last; offset += chunkLength)
        {
            if (offset > 0 && isAmplifierSlot && s.valid && ! matches && st.fadeGain == 0.0f)
                adopt();

            const int n = std::min (chunkLength, last - offset);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, offset, n);

            auto chunkParams = params;
            const bool runsAmplifier = a != nullptr && isAmplifierSlot && compatibleAmplifier;
            if (runsAmplifier)
                chunkParams[0] = static_cast<float> (modelOfKey (a->key.load()));

            // An amplifier slot whose wanted model failed and that has no earlier model passes its input dry.
            const bool passesDry = isAmplifierSlot && ! compatibleAmplifier && s.valid && settled;

            if (a != nullptr && (matches || runsAmplifier || ! s.valid) && numChannels <= 2)
            {
                try
                {
                    a->processor->process (view, chunkParams);
                }
                catch (...)
                {
                    // The processor is given up: retired for the worker, which logs the failure once.
                    st.clearMark();
                    if (auto* failed = st.active.exchange (nullptr))
                    {
                        failed->isBroken.store (true);
                        failed->owner.store (PreparedFx::retired);
                    }
                    st.processFailed.store (true);
                    st.postToWorker();
                    a = nullptr;
                    matches = compatibleAmplifier = false;
                    if (sendMode || isAmplifierSlot)
                        view.clear();
                }
            }
            else if (passesDry && ! sendMode && numChannels <= 2)
            {
                continue;
            }
            else if (sendMode || isAmplifierSlot)
            {
                view.clear();
            }

            if (isAmplifierSlot)
            {
                for (int i = 0; i < n; ++i)
                {
                    if (st.fadeRemaining > 0)
                    {
                        if (--st.fadeRemaining == 0)
                            st.fadeGain = st.fadeTarget;
                        else
                            st.fadeGain += st.fadeStep;
                    }
                    else
                    {
                        st.fadeGain = st.fadeTarget;
                    }
                    for (int c = 0; c < numChannels; ++c)
                        view.getWritePointer (c)[i] *= st.fadeGain;
                }
            }
        }
    };

    // Silence in and out is counted frame by frame. Where silence going in would complete the hold inside
    // this block, the block is run up to that frame first: if the output stayed silent, the effect falls
    // asleep on that very frame.
    const auto canSleep = s.valid && a != nullptr;
    const auto lastLoudIn = canSleep ? lastLoudFrame (buffer, begin, numFrames) : 0;
    const auto holdFrames = canSleep && lastLoudIn < 0 ? sleepHoldFrames (s, sampleRate) : 0;
    auto end = numFrames;
    if (canSleep && lastLoudIn < 0 && st.silentSamples < holdFrames && st.silentSamples + (end - begin) > holdFrames)
        end = begin + static_cast<int> (holdFrames - st.silentSamples);

    const auto followSilence = [&] (int first, int last, int lastLoudGoingIn)
    {
        if (! canSleep || a == nullptr)
            return;
        const auto lastLoud = std::max (lastLoudGoingIn, lastLoudFrame (buffer, first, last));
        st.silentSamples = lastLoud >= 0 ? last - 1 - lastLoud : st.silentSamples + (last - first);
        st.isAsleep = lastLoudGoingIn < 0 && st.silentSamples >= holdFrames;
        if (st.isAsleep)
            st.asleepGeneration = s.generation;
    };

    runFrames (begin, end);
    followSilence (begin, end, lastLoudIn);
    if (end < numFrames)
    {
        if (! st.isAsleep)
        {
            runFrames (end, numFrames);
            followSilence (end, numFrames, -1);
        }
        else if (sendMode)
        {
            clearFrames (buffer, end, numFrames);
        }
    }

    if (sendMode && m < 0.999f && numChannels > 0 && ! buffer.hasBeenCleared())
        buffer.applyGain (m);

    st.clearMark();
}

bool FxSlotProcessor::activatePreparedForOffline() const noexcept
{
    auto& st = *state;
    const auto liveType = st.type.load (std::memory_order_relaxed);
    if (liveType == EffectType::none)
    {
        st.releasePreparedEffects();
        return true;
    }
    if (! st.enabled.load (std::memory_order_relaxed))
        return true;

    const auto s = st.snapshot();
    if (! s.valid || s.key == 0 || st.inUse.load() != nullptr)
        return false;

    if (! st.activeMatches (s))
    {
        auto* p = takeOffered (st, s, worker->getHead());
        if (p == nullptr)
            return st.settledGeneration.load() == s.generation;
        if (! st.accepts (s))
        {
            giveBack (st, p);
            return false;
        }
        takeIntoUse (st, p, s);
    }

    if (s.type == EffectType::amplifier)
    {
        const double sampleRate = st.sampleRate.load (std::memory_order_relaxed);
        st.fadeSampleRate = sampleRate;
        st.fadeConfigured = true;
        st.fadeLength = fadeLengthFor (sampleRate);
        st.fadeGain = st.fadeTarget = 1.0f;
        st.fadeRemaining = 0;
    }
    return true;
}
} // namespace velmora::fx
