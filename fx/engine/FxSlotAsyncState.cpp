#include "fx/engine/FxSlotAsyncState.h"

#include "fx/amplifier/AmplifierModelIndex.h"

namespace velmora::fx
{
std::uint64_t makeEffectKey (std::uint32_t formatId, EffectType type, float parameter0) noexcept
{
    if (type == EffectType::none || formatId == 0)
        return 0;
    const auto model = type == EffectType::amplifier ? static_cast<std::uint64_t> (modelIndexFor (parameter0)) : 0u;
    return (static_cast<std::uint64_t> (formatId) << 8) | ((static_cast<std::uint64_t> (type) & 31) << 3) | model;
}

PreparedFx* claimPreparedFx (const std::atomic<PreparedFx*>& head, std::uint64_t key, std::uint64_t claimer) noexcept
{
    if (key == 0)
        return nullptr;

    for (auto* record = head.load(); record != nullptr; record = record->next)
    {
        if (record->key.load() != key)
            continue;
        auto expected = PreparedFx::available;
        if (! record->owner.compare_exchange_strong (expected, claimer))
            continue;
        if (record->key.load() == key)
            return record;
        // The worker rewrote the record between the key test and the claim.
        record->owner.store (PreparedFx::available);
    }
    return nullptr;
}

FxParameterValues FxSlotAsyncState::readParams() const noexcept
{
    FxParameterValues values;
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = params[i].load (std::memory_order_relaxed);
    return values;
}

void FxSlotAsyncState::writeParams (const FxParameterValues& values) noexcept
{
    for (std::size_t i = 0; i < values.size(); ++i)
        params[i].store (values[i], std::memory_order_relaxed);
}

FxSlotAsyncState::Snapshot FxSlotAsyncState::snapshot() const noexcept
{
    Snapshot s;
    if (updating.load() != 0)
        return s;

    s.generation = generation.load();
    s.resetSerial = resetSerial.load();
    s.type = type.load (std::memory_order_relaxed);
    s.enabled = enabled.load (std::memory_order_relaxed);
    s.params = readParams();
    s.key = makeEffectKey (formatId.load (std::memory_order_relaxed), s.type, s.params[0]);
    s.valid = updating.load() == 0 && generation.load() == s.generation;
    if (! s.valid)
        s.key = 0;
    return s;
}

bool FxSlotAsyncState::activeMatches (const Snapshot& s) const noexcept
{
    const auto* a = active.load();
    return a != nullptr && a->key.load() == s.key && appliedResetSerial.load() == s.resetSerial;
}

bool FxSlotAsyncState::hasProcessorFor (const Snapshot& s) const noexcept
{
    if (activeMatches (s))
        return true;
    const auto* p = pending.load();
    return p != nullptr && p->key.load() == s.key;
}

bool FxSlotAsyncState::accepts (const Snapshot& s) const noexcept
{
    return ! destroyed.load() && s.valid && updating.load() == 0 && generation.load() == s.generation;
}

void FxSlotAsyncState::releasePreparedEffects() noexcept
{
    // Asked of every empty slot several times a block: a slot holding nothing costs two loads, not two
    // exchanges (an exchange that finds null is the same as finding it null a moment earlier).
    bool gaveBack = false;
    if (pending.load() != nullptr)
        if (auto* p = pending.exchange (nullptr))
        {
            p->owner.store (PreparedFx::available);
            gaveBack = true;
        }
    if (active.load() != nullptr)
        if (auto* a = active.exchange (nullptr))
        {
            a->owner.store (PreparedFx::retired);
            gaveBack = true;
        }
    if (gaveBack)
        postToWorker();
    fadeGain = fadeTarget = 0.0f;
    fadeRemaining = 0;
    fadeConfigured = false;
}

PreparedFx* FxSlotAsyncState::markActive() noexcept
{
    auto* a = active.load();
    inUse.exchange (a);
    if (active.load() == a)
        return a;

    a = active.load();
    inUse.exchange (a);
    if (active.load() == a)
        return a;

    inUse.exchange (nullptr);
    return nullptr;
}
} // namespace velmora::fx
