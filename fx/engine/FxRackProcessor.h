#pragma once

#include "fx/engine/FxSlotProcessor.h"

#include <array>
#include <memory>

namespace velmora::fx
{
/** Four FX slots. An insert rack runs them one after the other on one buffer; the send rack's slots each
    process their own send bus. Slot settings enter the shared slot states here, where each change decides
    whether the slot needs another prepared processor (the generation advances) or whether the running one
    simply reads the new values.

    The setters run on any thread, the audio thread included, without locks or allocation; prepare and
    releaseResourcesForStoppedAudio only while audio is stopped; the process calls on the audio thread. */
class FxRackProcessor
{
public:
    static constexpr int numSlots = 4;

    FxRackProcessor();
    explicit FxRackProcessor (const std::shared_ptr<FxPreparationWorker>& worker);
    ~FxRackProcessor();

    FxRackProcessor (const FxRackProcessor&) = delete;
    FxRackProcessor& operator= (const FxRackProcessor&) = delete;

    /** Gives every slot the format of the rate (releasing its processors when the format changed) and
        advances its generation. Block size and channel count are not used. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Audio thread: no allocation, locks or I/O. */
    void processInsert (juce::AudioBuffer<float>& buffer) noexcept;

    /** Every slot's processor starts its signal afresh (FxSlotProcessor::restartFromAudio). Audio thread. */
    void restartFromAudio() noexcept;

    /** Whether an enabled slot with an effect still waits for its processor. */
    bool isPreparationPending() const noexcept;

    /** Releases the processors of slots without an effect; the audio thread, at the start of a block. */
    void releaseInactiveFromAudio() const noexcept;

    void releaseResourcesForStoppedAudio() const noexcept;

    void setSlotState (int index, const FxSlotState& slot) noexcept;
    void setSlotParameterValues (int index, const FxParameterValues& values) noexcept;
    void setSlotEffectType (int index, EffectType type) noexcept;
    void setSlotEnabled (int index, bool isEnabled) noexcept;
    void setSlotAmount (int index, float amount) noexcept;

    /** The slot's settings as stored (plain reads, no snapshot). */
    FxSlotState getSlotState (int index) const noexcept;

    FxSlotProcessor& getSlot (int index) noexcept { return *slots[static_cast<std::size_t> (index)]; }
    const FxSlotProcessor& getSlot (int index) const noexcept { return *slots[static_cast<std::size_t> (index)]; }

private:
    // Held by pointer so the slots are destroyed from the last to the first.
    std::array<std::unique_ptr<FxSlotProcessor>, numSlots> slots;
};
} // namespace velmora::fx
