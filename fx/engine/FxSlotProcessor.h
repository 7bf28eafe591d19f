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
        throws is given up (the worker logs it) and the slot carries on as if it had none. */
    void processProtected (juce::AudioBuffer<float>& buffer, bool sendMode, bool unused = false) noexcept;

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
