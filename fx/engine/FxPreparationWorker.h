#pragma once

#include "fx/engine/FxSlotAsyncState.h"
#include "library/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace velmora::fx
{
/** The one background thread per process ("SFZ FX preparation") that builds and prepares the effect
    processors every FX slot needs, keeps a pool of prepared spares, collects the processors slots give
    up, and resets and reuses or destroys them. Slots know it through shared(); the audio thread meets it
    only through the ownership words of the pool records.

    Owns every PreparedFx record and processor. Its mutex guards the registered slots and the formats and
    is never held while a processor is called. Its thread sleeps until a slot, a format or a spare count
    changes (each wakes it, the audio thread without a lock), and polls only while a record it is to
    collect is still marked in use by the audio thread. */
class FxPreparationWorker : private juce::Thread
{
public:
    /** Builds the processor of an effect type; throws for a type it cannot build. Worker thread. */
    using Factory = std::function<std::unique_ptr<FxProcessor> (EffectType)>;

    struct Format
    {
        std::uint32_t id = 0;
        double sampleRate = 0.0;
        int eqSpareCount = 8;
        int compressorSpareCount = 8;
    };

    struct Wanted
    {
        std::uint64_t key = 0;
        FxParameterValues params{};
    };

    /** Whether the worker keeps prepared spares of every effect for slots that may change while playing
        (a player's), or builds only what slots want (an offline render, whose effects are known before
        its first block and which waits for them). */
    enum class Spares
    {
        kept,
        none
    };

    /** The process-wide worker, created with its thread running on first use; its thread is stopped and
        joined when the program exits, before the statics it reads are destroyed, even while slots still
        hold it. */
    static std::shared_ptr<FxPreparationWorker> shared();

    /** A worker of its own, for tests: with startsThread false nothing runs until runPass is called. */
    FxPreparationWorker (Factory factory, bool startsThread, Spares spares = Spares::kept);
    ~FxPreparationWorker() override;

    /** The format id of a sample rate (ids start at 1), creating the format and waking the worker for a new
        one; 0 for a rate that is not positive and finite. Any thread but the audio thread. */
    std::uint32_t configure (double sampleRate);

    /** Registers a slot state and hands it the worker's wake-up; the slot's constructor. */
    void registerSlot (std::shared_ptr<FxSlotAsyncState> state);

    /** Raises the spare counts of a format (each limited to 0..128, never lowered) and wakes the worker. */
    void raiseSpareCounts (std::uint32_t formatId, int eqCount, int compressorCount);

    /** One pass of the worker's loop; returns whether it built or collected a processor. Call it only on a
        worker created without its thread. */
    bool runPass();

    /** The pool's head, for slots claiming records. */
    const std::atomic<PreparedFx*>& getHead() const noexcept { return head; }

    /** Whether the worker's thread runs: from its start until the worker is destroyed or, for the shared
        worker, until the program exits. */
    bool isPreparing() const { return isThreadRunning(); }

    std::vector<Format> getFormats() const;
    std::size_t getNumRegisteredSlots() const;

    /** The built-in factory: the seven effects by type; "Unknown SFZ effect" for any other. */
    static std::unique_ptr<FxProcessor> createProcessor (EffectType type);

private:
    void run() override;
    void destroyAll();
    void stopThreadAtExit();

    int spareCountFor (std::uint64_t key, const std::vector<Format>& formats) const noexcept;
    int availableCount (std::uint64_t key) const noexcept;
    void collectRetired (FxSlotAsyncState& state) noexcept;
    bool collectOneRetired (const std::set<std::uint32_t>& formatsInUse, const std::vector<Format>& formats);
    void build (const Wanted& wanted, const std::vector<Format>& formats,
                const std::vector<std::shared_ptr<FxSlotAsyncState>>& states);
    void settleFailure (std::uint64_t key, const char* what,
                        const std::vector<std::shared_ptr<FxSlotAsyncState>>& states);
    void trimPool (const std::set<std::uint32_t>& formatsInUse, const std::vector<Format>& formats);
    /** Calls leavePool on a record the worker claimed for a slot (once until it is back in the pool);
        false when it threw, the record then emptied. */
    bool makeReadyForSlot (PreparedFx& record) noexcept;
    void returnUnusedToPool() noexcept;
    void addSpareWants (std::vector<Wanted>& wanted, const std::set<std::uint32_t>& formatsInUse,
                        const std::vector<Format>& formats) const;

    Factory factory;
    const Spares spares;
    const std::shared_ptr<library::WakeSignal> wakeSignal = std::make_shared<library::WakeSignal>();
    // Worker thread only: the last pass left a record of a destroyed slot that the audio thread still
    // marks in use. Nobody says when the mark goes, so the thread looks again after a short wait.
    bool waitsForAudioThread = false;

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<FxSlotAsyncState>> slots;
    std::vector<Format> formats;
    std::uint32_t currentFormatId = 0;

    std::atomic<PreparedFx*> head{ nullptr };
    std::vector<std::unique_ptr<PreparedFx>> prepared; // worker thread only
    std::set<std::uint64_t> failedKeys;                // worker thread only
};
} // namespace velmora::fx
