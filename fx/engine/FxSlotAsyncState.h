#pragma once

#include "fx/FxProcessor.h"
#include "fx/FxState.h"
#include "library/WakeSignal.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::fx
{
/** The effect key: which prepared processor a slot needs. Bits 0-2 the amplifier model, 3-7 the effect
    type, 8 and up the format id of the sample rate; 0 (no processor) for no effect or no format. */
std::uint64_t makeEffectKey (std::uint32_t formatId, EffectType type, float parameter0) noexcept;

inline EffectType effectTypeOfKey (std::uint64_t key) noexcept
{
    return static_cast<EffectType> ((key >> 3) & 31);
}
inline int modelOfKey (std::uint64_t key) noexcept
{
    return static_cast<int> (key & 7);
}
inline std::uint32_t formatOfKey (std::uint64_t key) noexcept
{
    return static_cast<std::uint32_t> (key >> 8);
}
inline bool isAmplifierKey (std::uint64_t key) noexcept
{
    return (key & 0xF8) == 56;
}

/** Whether the processors of a key are handed to slots only by the worker, which makes them ready for a
    slot first (FxProcessor::leavePool): the audio thread never claims them from the pool itself. */
inline bool isHandedOverByWorker (std::uint64_t key) noexcept
{
    return isAmplifierKey (key);
}

/** One prepared processor in the preparation worker's pool. Created, filled and destroyed only by the
    worker; the pool is a singly linked list any thread may walk from its head without a lock. The
    processor and key change only while the owner word names the worker. */
struct PreparedFx
{
    /** Owner word values; any other value is the address of the claiming slot's state. */
    static constexpr std::uint64_t available = 0, heldByWorker = 1, retired = 2;

    std::atomic<std::uint64_t> owner{ heldByWorker };
    std::atomic<std::uint64_t> key{ 0 }; // 0: an empty record
    PreparedFx* next = nullptr;          // set before the record is published at the head
    std::unique_ptr<FxProcessor> processor;

    // Set by the slot that owns the record when its processor threw: the worker destroys it instead of
    // returning it to the pool.
    std::atomic<bool> isBroken{ false };

    // Worker thread only: the worker called the processor's leavePool when it offered the record to a
    // slot, and has not called enterPool since.
    bool isOutOfPool = false;
};

/** Claims a record of the key from the pool for the claimer: the first one whose owner word turns from
    available to the claimer's address while its key stays the key. Null when there is none. Lock-free,
    any thread. */
PreparedFx* claimPreparedFx (const std::atomic<PreparedFx*>& head, std::uint64_t key, std::uint64_t claimer) noexcept;

/** What one FX slot shares with the preparation worker and the threads that change its settings (one per
    slot, shared by the slot and the worker's registry). Every field a thread other than its writer reads
    is atomic; the settings fields are relaxed, made consistent by `updating` and `generation`. The fade
    fields are the audio thread's; `retired` is the worker's. */
struct FxSlotAsyncState
{
    struct Snapshot
    {
        std::uint64_t generation = 0;
        std::uint64_t resetSerial = 0;
        std::uint64_t key = 0;
        EffectType type = EffectType::none;
        bool enabled = false;
        bool valid = false;
        FxParameterValues params{};
    };

    std::atomic<EffectType> type{ EffectType::none };
    std::atomic<std::uint32_t> updating{ 0 };
    std::atomic<bool> enabled{ true };
    std::atomic<bool> destroyed{ false };
    std::atomic<float> mix{ 0.0f };
    std::array<std::atomic<float>, numFxParameters> params{};
    std::atomic<double> sampleRate{ 0.0 };
    std::atomic<std::uint32_t> formatId{ 0 };
    std::atomic<std::uint64_t> generation{ 0 };
    std::atomic<std::uint64_t> resetSerial{ 0 };
    std::atomic<std::uint64_t> appliedResetSerial{ 0 };
    std::atomic<std::uint64_t> settledGeneration{ ~std::uint64_t{ 0 } };
    std::atomic<PreparedFx*> active{ nullptr };
    std::atomic<PreparedFx*> pending{ nullptr };
    std::atomic<PreparedFx*> inUse{ nullptr }; // the audio thread's hazard mark
    std::vector<PreparedFx*> retired;          // worker only: taken from a destroyed slot

    // Set by the audio thread when a processor's process threw; the worker logs it once.
    std::atomic<bool> processFailed{ false };

    // The worker's wake-up, set when the state is registered with it.
    std::shared_ptr<library::WakeSignal> workerWake;

    // The amplifier switch fade; audio thread (and releasePreparedEffects while audio is stopped).
    float fadeGain = 0.0f;
    float fadeTarget = 0.0f;
    int fadeRemaining = 0;
    float fadeStep = 0.0f;
    int fadeLength = 0;
    double fadeSampleRate = 0.0;
    bool fadeConfigured = false;

    // The silence the slot's output has held with silence going in, in samples, and whether the effect
    // sleeps because of it (it is not run until sound comes in again); audio thread.
    std::int64_t silentSamples = 0;
    bool isAsleep = false;
    // The settings generation the slot fell asleep under: new settings (another effect, a changed state)
    // wake it, so an effect never inherits the sleep of the one before it.
    std::uint64_t asleepGeneration = 0;

    /** A consistent read of the settings, or an invalid one (key 0) while a writer is busy. */
    Snapshot snapshot() const noexcept;

    /** The live parameter values. */
    FxParameterValues readParams() const noexcept;
    void writeParams (const FxParameterValues& values) noexcept;

    /** This state's address as an owner word. */
    std::uint64_t ownerWord() const noexcept { return reinterpret_cast<std::uintptr_t> (this); }

    /** Whether the active processor matches the snapshot: its key and the reset serial it was taken into
        use for. */
    bool activeMatches (const Snapshot& s) const noexcept;

    /** The active processor matches the snapshot, or a record of its key waits in `pending`. */
    bool hasProcessorFor (const Snapshot& s) const noexcept;

    /** Whether a claimed record may become this slot's for the snapshot. */
    bool accepts (const Snapshot& s) const noexcept;

    /** Pending back to the pool, active retired, fade cleared; wakes the worker when it gave anything
        back. */
    void releasePreparedEffects() noexcept;

    /** Wakes the worker to look at this slot again: after every change of its settings or of the records
        it holds. Lock- and allocation-free, any thread. */
    void postToWorker() const noexcept
    {
        if (workerWake != nullptr)
            workerWake->post();
    }

    /** The hazard mark on `active`: returns the marked processor record, or null. */
    PreparedFx* markActive() noexcept;
    void clearMark() noexcept { inUse.exchange (nullptr); }
};

/** Runs an update of a slot state: `updating` raised around the writes, so snapshots taken meanwhile
    are invalid; then wakes the worker. */
template <typename Write>
void updateSlotState (FxSlotAsyncState& state, Write&& write) noexcept
{
    state.updating.fetch_add (1);
    write();
    state.updating.fetch_sub (1);
    state.postToWorker();
}
} // namespace velmora::fx
