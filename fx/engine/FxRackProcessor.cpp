#include "fx/engine/FxRackProcessor.h"

#include "fx/amplifier/AmplifierModelIndex.h"

#include <algorithm>

namespace velmora::fx
{
namespace
{
bool isSlotIndex (int index) noexcept
{
    return index >= 0 && index < FxRackProcessor::numSlots;
}

float clampAmount (float amount) noexcept
{
    return std::isnan (amount) ? 0.0f : std::clamp (amount, 0.0f, 1.0f);
}

bool modelChanges (const FxSlotAsyncState& state, const FxParameterValues& values) noexcept
{
    return modelIndexFor (state.params[0].load (std::memory_order_relaxed)) != modelIndexFor (values[0]);
}
} // namespace

FxRackProcessor::FxRackProcessor() : FxRackProcessor (FxPreparationWorker::shared()) {}

FxRackProcessor::FxRackProcessor (const std::shared_ptr<FxPreparationWorker>& worker)
{
    for (auto& slot : slots)
        slot = std::make_unique<FxSlotProcessor> (worker);
}

FxRackProcessor::~FxRackProcessor()
{
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot)
        slot->reset();
}

void FxRackProcessor::prepare (double sampleRate, int, int)
{
    for (auto& slot : slots)
    {
        auto& state = slot->getState();
        const auto formatId = slot->getWorker().configure (sampleRate);
        if (formatId != state.formatId.load (std::memory_order_relaxed))
            state.releasePreparedEffects();
        updateSlotState (state,
                         [&]
                         {
                             state.sampleRate.store (sampleRate, std::memory_order_relaxed);
                             state.formatId.store (formatId, std::memory_order_relaxed);
                             state.generation.fetch_add (1);
                         });
    }
}

void FxRackProcessor::processInsert (juce::AudioBuffer<float>& buffer) noexcept
{
    for (auto& slot : slots)
        slot->processProtected (buffer, false);
}

void FxRackProcessor::restartFromAudio() noexcept
{
    for (auto& slot : slots)
        slot->restartFromAudio();
}

bool FxRackProcessor::isPreparationPending() const noexcept
{
    for (const auto& slot : slots)
    {
        const auto& state = slot->getState();
        if (state.type.load (std::memory_order_relaxed) == EffectType::none ||
            ! state.enabled.load (std::memory_order_relaxed))
            continue;

        const auto s = state.snapshot();
        if (! s.valid || s.key == 0)
            return true;
        if (! state.hasProcessorFor (s) && state.settledGeneration.load() != s.generation)
            return true;
    }
    return false;
}

void FxRackProcessor::releaseInactiveFromAudio() const noexcept
{
    for (const auto& slot : slots)
        if (slot->getState().type.load (std::memory_order_relaxed) == EffectType::none)
            slot->getState().releasePreparedEffects();
}

void FxRackProcessor::releaseResourcesForStoppedAudio() const noexcept
{
    for (const auto& slot : slots)
        slot->getState().releasePreparedEffects();
}

void FxRackProcessor::setSlotState (int index, const FxSlotState& slot) noexcept
{
    if (! isSlotIndex (index))
        return;
    auto& state = getSlot (index).getState();
    updateSlotState (state,
                     [&]
                     {
                         const auto oldType = state.type.load (std::memory_order_relaxed);
                         const bool needsAnother = slot.type != oldType || (slot.type == EffectType::amplifier &&
                                                                            modelChanges (state, slot.params));
                         state.writeParams (slot.params);
                         state.mix.store (clampAmount (slot.amount), std::memory_order_relaxed);
                         state.enabled.store (slot.enabled, std::memory_order_relaxed);
                         state.type.store (slot.type, std::memory_order_relaxed);
                         // A settled generation is the worker giving up: a new state tries again.
                         if (needsAnother || state.settledGeneration.load() == state.generation.load())
                             state.generation.fetch_add (1);
                     });
}

void FxRackProcessor::setSlotParameterValues (int index, const FxParameterValues& values) noexcept
{
    if (! isSlotIndex (index))
        return;
    auto& state = getSlot (index).getState();
    updateSlotState (state,
                     [&]
                     {
                         const bool needsAnother =
                             state.type.load (std::memory_order_relaxed) == EffectType::amplifier &&
                             modelChanges (state, values);
                         state.writeParams (values);
                         if (needsAnother)
                             state.generation.fetch_add (1);
                     });
}

void FxRackProcessor::setSlotEffectType (int index, EffectType type) noexcept
{
    if (! isSlotIndex (index))
        return;
    auto& state = getSlot (index).getState();
    if (state.type.exchange (type) != type)
    {
        state.generation.fetch_add (1);
        state.postToWorker();
    }
}

void FxRackProcessor::setSlotEnabled (int index, bool isEnabled) noexcept
{
    if (! isSlotIndex (index))
        return;
    auto& state = getSlot (index).getState();
    state.enabled.store (isEnabled, std::memory_order_relaxed);
    state.postToWorker();
}

void FxRackProcessor::setSlotAmount (int index, float amount) noexcept
{
    if (isSlotIndex (index))
        getSlot (index).getState().mix.store (clampAmount (amount), std::memory_order_relaxed);
}

FxSlotState FxRackProcessor::getSlotState (int index) const noexcept
{
    FxSlotState slot;
    if (! isSlotIndex (index))
        return slot;
    const auto& state = getSlot (index).getState();
    slot.type = state.type.load (std::memory_order_relaxed);
    slot.enabled = state.enabled.load (std::memory_order_relaxed);
    slot.amount = state.mix.load (std::memory_order_relaxed);
    slot.params = state.readParams();
    return slot;
}
} // namespace velmora::fx
