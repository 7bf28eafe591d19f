#include "fx/engine/FxEngine.h"

#include <algorithm>

namespace velmora::fx
{
namespace
{
bool isActiveSendSlot (const FxSlotAsyncState& state) noexcept
{
    return state.type.load (std::memory_order_relaxed) != EffectType::none &&
           state.enabled.load (std::memory_order_relaxed) && state.mix.load (std::memory_order_relaxed) > 0.0001f;
}

void setRackSlots (FxRackProcessor& rack, const FxState& state, RackType source) noexcept
{
    for (int i = 0; i < FxRackProcessor::numSlots; ++i)
        rack.setSlotState (i, state.slots[static_cast<std::size_t> (FxState::slotIndex (source, i))]);
}

void readRackSlots (const FxRackProcessor& rack, FxState& state, RackType target) noexcept
{
    for (int i = 0; i < FxRackProcessor::numSlots; ++i)
        state.slots[static_cast<std::size_t> (FxState::slotIndex (target, i))] = rack.getSlotState (i);
}

void requestRackReset (FxRackProcessor& rack) noexcept
{
    for (int i = 0; i < FxRackProcessor::numSlots; ++i)
    {
        auto& state = rack.getSlot (i).getState();
        state.resetSerial.fetch_add (1);
        state.generation.fetch_add (1);
        state.postToWorker();
    }
}

const FxState& defaultFxState() noexcept
{
    static const FxState state;
    return state;
}
} // namespace

FxEngine::FxEngine() : FxEngine (FxPreparationWorker::shared()) {}

FxEngine::FxEngine (const std::shared_ptr<FxPreparationWorker>& workerToUse)
    : worker (workerToUse), sendRack (workerToUse), groupRack (workerToUse), masterRack (workerToUse)
{
}

FxEngine::~FxEngine()
{
    // Group racks first, then master, shared group and send racks: the reverse of the members.
    for (auto& bucket : groupBuckets)
        bucket.store (nullptr);
    formerEntries.clear();
    groupEntries.clear();
}

std::uint32_t FxEngine::groupNameHash (const juce::String& name) noexcept
{
    std::uint32_t h = 0;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        h = h * 31u + static_cast<std::uint32_t> (p.getAndAdvance());
    return h;
}

template <typename Function>
void FxEngine::forEachGroupEntry (Function&& function) const noexcept
{
    // Only the buckets that ever held an entry are walked, in bucket order: the audio thread asks this
    // several times a block, and most instruments have no group racks at all.
    for (std::size_t word = 0; word < occupiedBuckets.size(); ++word)
    {
        for (auto bits = occupiedBuckets[word].load(); bits != 0; bits &= bits - 1)
        {
            const auto bucket = word * 64 + static_cast<std::size_t> (__builtin_ctzll (bits));
            for (auto* entry = groupBuckets[bucket].load(); entry != nullptr; entry = entry->next)
                if (! entry->isFormer.load())
                    function (*entry);
        }
    }
}

void FxEngine::prepare (double newSampleRate, int newBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    numChannels = newNumChannels;
    sendRack.prepare (sampleRate, blockSize, numChannels);
    groupRack.prepare (sampleRate, blockSize, numChannels);
    masterRack.prepare (sampleRate, blockSize, numChannels);

    const juce::SpinLock::ScopedLockType lock (groupLock);
    for (auto& [name, entry] : groupEntries)
        entry->rack->prepare (sampleRate, blockSize, numChannels);
}

void FxEngine::requestReset() noexcept
{
    requestRackReset (sendRack);
    requestRackReset (groupRack);
    requestRackReset (masterRack);
    forEachGroupEntry ([] (GroupRackEntry& entry) { requestRackReset (*entry.rack); });
}

void FxEngine::restartFromAudio() noexcept
{
    sendRack.restartFromAudio();
    groupRack.restartFromAudio();
    masterRack.restartFromAudio();
    forEachGroupEntry ([] (const GroupRackEntry& entry) { entry.rack->restartFromAudio(); });
}

void FxEngine::releaseResourcesForStoppedAudio() const noexcept
{
    sendRack.releaseResourcesForStoppedAudio();
    groupRack.releaseResourcesForStoppedAudio();
    masterRack.releaseResourcesForStoppedAudio();
    forEachGroupEntry ([] (const GroupRackEntry& entry) { entry.rack->releaseResourcesForStoppedAudio(); });
}

FxEngine::GroupRackEntry* FxEngine::getOrCreateGroupEntryLocked (const juce::String& name)
{
    return getOrCreateGroupEntryLocked (name, {});
}

FxEngine::GroupRackEntry* FxEngine::getOrCreateGroupEntryLocked (const juce::String& name, const GroupFxStateMap& keep)
{
    if (const auto found = groupEntries.find (name); found != groupEntries.end())
        return found->second.get();
    if (groupEntries.size() + formerEntries.size() >= static_cast<std::size_t> (maxGroupEntries))
        return nullptr;

    auto entry = std::make_unique<GroupRackEntry>();
    entry->name = name;

    // A group no longer in use hands its rack over rather than have the racks grow with every name.
    const auto reusable =
        std::find_if (groupEntries.begin(), groupEntries.end(),
                      [&] (const auto& e) { return ! e.second->active.load() && keep.count (e.first) == 0; });
    if (reusable != groupEntries.end())
    {
        entry->rack = reusable->second->rack;
        for (int i = 0; i < FxRackProcessor::numSlots; ++i)
            entry->rack->setSlotState (i, FxSlotState{});
        reusable->second->isFormer.store (true);
        formerEntries.push_back (std::move (reusable->second));
        groupEntries.erase (reusable);
    }
    else if (groupEntries.size() >= static_cast<std::size_t> (maxGroupRacks))
    {
        return nullptr;
    }
    else
    {
        entry->rack = std::make_shared<FxRackProcessor> (worker);
        entry->rack->prepare (sampleRate, blockSize, numChannels);
    }

    const auto bucketIndex = static_cast<std::size_t> (groupBucket (name));
    auto& bucket = groupBuckets[bucketIndex];
    entry->next = bucket.load();
    auto* published = entry.get();
    groupEntries.emplace (name, std::move (entry));
    bucket.store (published); // complete before the audio thread can see it
    occupiedBuckets[bucketIndex / 64].fetch_or (std::uint64_t{ 1 } << (bucketIndex % 64));
    return published;
}

std::shared_ptr<FxRackProcessor> FxEngine::getGroupRackForEditing (const juce::String& groupName)
{
    const auto name = groupName.trim();
    if (name.isEmpty())
        return std::shared_ptr<FxRackProcessor> (std::shared_ptr<FxRackProcessor>{}, &groupRack);

    const juce::SpinLock::ScopedLockType lock (groupLock);
    auto* entry = getOrCreateGroupEntryLocked (name);
    if (entry == nullptr)
        return nullptr;
    entry->active.store (true);
    return entry->rack;
}

FxState FxEngine::getState() const noexcept
{
    FxState state;
    readRackSlots (sendRack, state, RackType::send);
    readRackSlots (groupRack, state, RackType::group);
    readRackSlots (masterRack, state, RackType::master);
    return state;
}

void FxEngine::setState (const FxState& state) noexcept
{
    applyPreparedInstrumentState (state, {});
}

void FxEngine::applyPreparedInstrumentState (const FxState& state, const GroupFxStateMap& groups) noexcept
{
    setRackSlots (sendRack, state, RackType::send);
    setRackSlots (groupRack, state, RackType::group);
    setRackSlots (masterRack, state, RackType::master);
    applyPreparedGroupStates (groups);
}

void FxEngine::applyPreparedGroupStates (const GroupFxStateMap& groups) noexcept
{
    forEachGroupEntry (
        [&] (GroupRackEntry& entry)
        {
            const auto mapped = groups.find (entry.name);
            setRackSlots (*entry.rack, mapped != groups.end() ? mapped->second : defaultFxState(), RackType::group);
            entry.active.store (mapped != groups.end());
        });
}

GroupFxStateMap FxEngine::getGroupStates() const
{
    GroupFxStateMap result;
    const juce::SpinLock::ScopedLockType lock (groupLock);
    for (const auto& [name, entry] : groupEntries)
    {
        if (! entry->active.load())
            continue;
        FxState state;
        readRackSlots (*entry->rack, state, RackType::group);
        result.emplace (name, state);
    }
    return result;
}

void FxEngine::setGroupStates (const GroupFxStateMap& groups)
{
    GroupFxStateMap trimmed;
    for (const auto& [name, state] : groups)
        if (const auto key = name.trim(); key.isNotEmpty())
            trimmed[key] = state; // a later name with the same trimmed text wins
    reserveGroupRacks (trimmed);
    applyPreparedGroupStates (trimmed);
}

void FxEngine::reserveGroupRacks (const GroupFxStateMap& groups)
{
    const juce::SpinLock::ScopedLockType lock (groupLock);
    GroupFxStateMap keep;
    for (const auto& [name, state] : groups)
        if (const auto key = name.trim(); key.isNotEmpty())
            keep.emplace (key, FxState{});
    for (const auto& [name, state] : keep)
        getOrCreateGroupEntryLocked (name, keep);

    int eqCount = 0, compressorCount = 0;
    for (const auto& [name, state] : groups)
        for (int i = 0; i < FxState::numSlotsPerRack; ++i)
        {
            const auto& slot = state.slots[static_cast<std::size_t> (FxState::slotIndex (RackType::group, i))];
            if (! slot.enabled)
                continue;
            eqCount += slot.type == EffectType::eq ? 1 : 0;
            compressorCount += slot.type == EffectType::compressor ? 1 : 0;
        }
    worker->raiseSpareCounts (worker->configure (sampleRate), eqCount, compressorCount);
}

void FxEngine::processSends (juce::AudioBuffer<float>& main, std::array<juce::AudioBuffer<float>, 4>& sends) noexcept
{
    if (! isSendFxActive())
        return;

    for (int i = 0; i < FxRackProcessor::numSlots; ++i)
    {
        auto& send = sends[static_cast<std::size_t> (i)];
        if (send.getNumChannels() < 1 || send.getNumSamples() < 1)
            continue;
        sendRack.getSlot (i).processProtected (send, true);
        if (send.hasBeenCleared())
            continue;
        const int channels = std::min (main.getNumChannels(), send.getNumChannels());
        const int samples = std::min (main.getNumSamples(), send.getNumSamples());
        for (int c = 0; c < channels; ++c)
            main.addFrom (c, 0, send, c, 0, samples);
    }
}

//==================================================================================================
namespace
{
bool hasEnabledEffect (const FxRackProcessor& rack) noexcept
{
    for (int i = 0; i < FxRackProcessor::numSlots; ++i)
    {
        const auto& state = rack.getSlot (i).getState();
        if (state.type.load (std::memory_order_relaxed) != EffectType::none &&
            state.enabled.load (std::memory_order_relaxed))
            return true;
    }
    return false;
}

bool activateRackForOffline (const FxRackProcessor& rack) noexcept
{
    bool ready = true;
    for (int i = 0; i < FxRackProcessor::numSlots; ++i)
        ready = rack.getSlot (i).activatePreparedForOffline() && ready; // every slot is asked
    return ready;
}

std::uint64_t generationSumOf (const FxRackProcessor& rack) noexcept
{
    std::uint64_t sum = 0;
    for (int i = 0; i < FxRackProcessor::numSlots; ++i)
        sum += rack.getSlot (i).getState().generation.load();
    return sum;
}
} // namespace

void FxEngine::releaseInactiveFromAudio() const noexcept
{
    sendRack.releaseInactiveFromAudio();
    groupRack.releaseInactiveFromAudio();
    masterRack.releaseInactiveFromAudio();
    forEachGroupEntry ([] (const GroupRackEntry& entry) { entry.rack->releaseInactiveFromAudio(); });
}

bool FxEngine::isGroupFxActive() const noexcept
{
    if (hasEnabledEffect (groupRack))
        return true;

    bool active = false;
    forEachGroupEntry ([&active] (const GroupRackEntry& entry)
                       { active = active || (entry.active.load() && hasEnabledEffect (*entry.rack)); });
    return active;
}

bool FxEngine::isMasterFxActive() const noexcept
{
    return hasEnabledEffect (masterRack);
}

bool FxEngine::isSendFxActive() const noexcept
{
    for (int i = 0; i < FxRackProcessor::numSlots; ++i)
        if (isActiveSendSlot (sendRack.getSlot (i).getState()))
            return true;
    return false;
}

void FxEngine::processMaster (juce::AudioBuffer<float>& buffer) noexcept
{
    masterRack.processInsert (buffer);
}

bool FxEngine::isPreparationPending() const noexcept
{
    if (sendRack.isPreparationPending() || groupRack.isPreparationPending() || masterRack.isPreparationPending())
        return true;

    bool pending = false;
    forEachGroupEntry ([&pending] (const GroupRackEntry& entry)
                       { pending = pending || (entry.active.load() && entry.rack->isPreparationPending()); });
    return pending;
}

bool FxEngine::activatePreparedForOffline() const noexcept
{
    auto ready = activateRackForOffline (sendRack);
    ready = activateRackForOffline (groupRack) && ready;
    ready = activateRackForOffline (masterRack) && ready;
    forEachGroupEntry (
        [&ready] (const GroupRackEntry& entry)
        {
            if (entry.active.load())
                ready = activateRackForOffline (*entry.rack) && ready;
        });
    return ready;
}

std::uint64_t FxEngine::getConfigurationGenerationSum() const noexcept
{
    auto sum = generationSumOf (sendRack) + generationSumOf (groupRack) + generationSumOf (masterRack);
    forEachGroupEntry ([&sum] (const GroupRackEntry& entry) { sum += generationSumOf (*entry.rack); });
    return sum;
}

FxEngine::GroupRackEntry* FxEngine::findGroupEntry (const juce::String& name) const noexcept
{
    for (auto* entry = groupBuckets[static_cast<std::size_t> (groupBucket (name))].load(); entry != nullptr;
         entry = entry->next)
        if (entry->name == name && ! entry->isFormer.load())
            return entry;
    return nullptr;
}

bool FxEngine::processGroup (const juce::String& groupName, juce::AudioBuffer<float>& buffer) noexcept
{
    return processGroup (groupName, juce::String(), buffer);
}

bool FxEngine::processGroup (const juce::String& groupName, const juce::String& fallbackName,
                             juce::AudioBuffer<float>& buffer) noexcept
{
    auto* entry = findGroupEntry (groupName);
    if ((entry == nullptr || ! entry->active.load()) && fallbackName.isNotEmpty() && fallbackName != groupName)
        entry = findGroupEntry (fallbackName);

    if (entry != nullptr && entry->active.load())
    {
        entry->rack->processInsert (buffer);
        return hasEnabledEffect (*entry->rack);
    }

    // The shared rack is one set of effects that every group's buffer passes in turn: it gives no group
    // a tail of its own.
    groupRack.processInsert (buffer);
    return false;
}
} // namespace velmora::fx
