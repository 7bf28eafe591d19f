#pragma once

#include "fx/engine/FxPreparationWorker.h"
#include "fx/engine/FxSlotAsyncState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace velmora::fx
{
/** One effect slot as the audio thread runs it: the slot's active processor over the buffer in chunks of
    at most 512 samples, adopting a newly prepared processor when the active one no longer matches the
    slot's settings, with a 10 ms fade around an amplifier's model changes. In send mode it returns only
    its wet signal scaled by its amount.

    Constructed and destroyed off the audio thread (it registers its state with the worker, which later
    collects the processors it held); processProtected and activatePreparedForOffline on the audio thread,
    without locks or allocation. */
class FxSlotProcessor
{
public:
    using AsyncState = FxSlotAsyncState;

    /** Registers a new state with the process-wide worker. */
    FxSlotProcessor();
    explicit FxSlotProcessor (std::shared_ptr<FxPreparationWorker> worker);
    ~FxSlotProcessor();

    FxSlotProcessor (const FxSlotProcessor&) = delete;
    FxSlotProcessor& operator= (const FxSlotProcessor&) = delete;

    /** Processes the buffer in place. Audio thread: no allocation, locks or I/O. A processor whose process
        throws is given up (the worker logs it) and the slot carries on as if it had none. Once the
        output has stayed silent with silence going in for sleepHoldSeconds, the effect is not run on
        silence any more (an insert passes its input, a send returns nothing); the next block with sound
        restarts it and runs it again. */
    void processProtected (juce::AudioBuffer<float>& buffer, bool sendMode, bool unused = false) noexcept;

    /** Below this peak (-120 dBFS) a block counts as silent for the slot's sleep. */
    static constexpr float silenceLevel = 1.0e-6f;

    /** How long the output of an effect with these settings must stay silent, with silence going in,
        before the slot stops running it: the longest silence it can leave before an echo (FxEchoGap)
        and the 100 ms its loops and filters may ring below that. Pure, any thread. */
    static double sleepHoldSeconds (const FxSlotState& slot) noexcept;

    /** The held processor starts its signal afresh (FxProcessor::restart) and the slot wakes. Audio
        thread: no allocation, locks or I/O. */
    void restartFromAudio() noexcept;

    /** Whether the slot has stopped running its effect on silence. Audio thread (or audio stopped). */
    bool isAsleep() const noexcept { return state->isAsleep; }

    /** Offline rendering: takes the wanted processor into use at once; true when the slot is ready. Audio
        thread. */
    bool activatePreparedForOffline() const noexcept;

    AsyncState& getState() const noexcept { return *state; }
    std::shared_ptr<AsyncState> getSharedState() const noexcept { return state; }
    FxPreparationWorker& getWorker() const noexcept { return *worker; }

private:
    std::shared_ptr<FxPreparationWorker> worker;
    std::shared_ptr<AsyncState> state;
};
} // namespace velmora::fx
