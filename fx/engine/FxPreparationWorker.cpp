#include "fx/engine/FxPreparationWorker.h"

#include "fx/FxParameterTables.h"
#include "fx/amplifier/AmplifierFxProcessor.h"
#include "fx/amplifier/AmplifierModelIndex.h"
#include "fx/engine/FxProcessorFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace velmora::fx
{
namespace
{
constexpr int maxSpareCount = 128;

// How soon a record that the audio thread still marks in use is looked at again.
constexpr int markRecheckMs = 2;

void logFailure (const juce::String& text)
{
    juce::Logger::writeToLog (text);
}

FxParameterValues defaultParams (EffectType type, int model)
{
    FxParameterValues params{};
    const auto rows = getParameterDefinitions (type);
    for (std::size_t i = 0; i < rows.size() && i < params.size(); ++i)
        params[i] = rows[i].defaultValue;
    if (type == EffectType::amplifier)
        params[0] = static_cast<float> (model);
    return params;
}
} // namespace

std::shared_ptr<FxPreparationWorker> FxPreparationWorker::shared()
{
    static std::shared_ptr<FxPreparationWorker> instance = []
    {
        // The worker's thread looks up the executable's path whenever it loads an amplifier, and it keeps
        // running until this instance is destroyed at exit. JUCE keeps that path in a function-local static:
        // creating it before the instance makes it outlive the instance and so the thread.
        juce::ignoreUnused (AmplifierFxProcessor::findNamModelsDirectory());
        return std::make_shared<FxPreparationWorker> (&FxPreparationWorker::createProcessor, true);
    }();

    // A host that quits with an instance still alive keeps the worker past the instance above, and its
    // thread would go on building amplifiers while the statics it reads are destroyed. Registered once
    // the instance exists, this runs before the instance's destructor and before every static created
    // earlier: the thread is stopped and joined there, whoever owns the worker last.
    static const bool stopsAtExit = []
    {
        std::atexit ([] { instance->stopThreadAtExit(); });
        return true;
    }();
    juce::ignoreUnused (stopsAtExit);
    return instance;
}

void FxPreparationWorker::stopThreadAtExit()
{
    signalThreadShouldExit();
    // The thread sleeps on its wake-up, not on the thread's own notification.
    wakeSignal->post();
    // As in the destructor: a model load in progress is finished first.
    stopThread (-1);
}

std::unique_ptr<FxProcessor> FxPreparationWorker::createProcessor (EffectType type)
{
    return createFxProcessor (type);
}

FxPreparationWorker::FxPreparationWorker (Factory factoryToUse, bool startsThread, Spares sparesToKeep)
    : juce::Thread ("SFZ FX preparation"), factory (std::move (factoryToUse)), spares (sparesToKeep)
{
    if (startsThread)
        startThread (juce::Thread::Priority::normal);
}

FxPreparationWorker::~FxPreparationWorker()
{
    signalThreadShouldExit();
    wakeSignal->post();
    // A model load in progress is finished first: its processor must not be abandoned half built.
    stopThread (-1);
    destroyAll();
}

void FxPreparationWorker::destroyAll()
{
    {
        const std::lock_guard lock (mutex);
        slots.clear();
    }
    head.store (nullptr);
    prepared.clear();
}

std::uint32_t FxPreparationWorker::configure (double sampleRate)
{
    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
        return 0;

    std::uint32_t id = 0;
    {
        const std::lock_guard lock (mutex);
        for (const auto& format : formats)
            if (format.sampleRate == sampleRate)
            {
                currentFormatId = format.id;
                return format.id;
            }
        id = static_cast<std::uint32_t> (formats.size() + 1);
        formats.push_back ({ id, sampleRate, 8, 8 });
        currentFormatId = id;
    }
    wakeSignal->post();
    return id;
}

void FxPreparationWorker::registerSlot (std::shared_ptr<FxSlotAsyncState> state)
{
    state->workerWake = wakeSignal;
    {
        const std::lock_guard lock (mutex);
        slots.push_back (std::move (state));
    }
    wakeSignal->post();
}

void FxPreparationWorker::raiseSpareCounts (std::uint32_t formatId, int eqCount, int compressorCount)
{
    {
        const std::lock_guard lock (mutex);
        for (auto& format : formats)
            if (format.id == formatId)
            {
                format.eqSpareCount = std::max (format.eqSpareCount, std::clamp (eqCount, 0, maxSpareCount));
                format.compressorSpareCount =
                    std::max (format.compressorSpareCount, std::clamp (compressorCount, 0, maxSpareCount));
            }
    }
    wakeSignal->post();
}

std::vector<FxPreparationWorker::Format> FxPreparationWorker::getFormats() const
{
    const std::lock_guard lock (mutex);
    return formats;
}

std::size_t FxPreparationWorker::getNumRegisteredSlots() const
{
    const std::lock_guard lock (mutex);
    return slots.size();
}

int FxPreparationWorker::spareCountFor (std::uint64_t key, const std::vector<Format>& formatsCopy) const noexcept
{
    const auto type = effectTypeOfKey (key);
    const bool counted = type == EffectType::eq || type == EffectType::compressor;
    for (const auto& format : formatsCopy)
        if (format.id == formatOfKey (key))
            return type == EffectType::eq ? format.eqSpareCount
                                          : (type == EffectType::compressor ? format.compressorSpareCount : 1);
    return counted ? 8 : 1;
}

int FxPreparationWorker::availableCount (std::uint64_t key) const noexcept
{
    int count = 0;
    for (const auto& record : prepared)
        if (record->key.load() == key && record->owner.load() == PreparedFx::available)
            ++count;
    return count;
}

void FxPreparationWorker::collectRetired (FxSlotAsyncState& state) noexcept
{
    auto& list = state.retired;
    const auto* inUse = state.inUse.load();
    list.erase (std::remove_if (list.begin(), list.end(),
                                [&] (PreparedFx* record)
                                {
                                    if (record == inUse)
                                        return false;
                                    record->owner.store (PreparedFx::retired);
                                    return true;
                                }),
                list.end());
}

void FxPreparationWorker::run()
{
    // Every change a pass looks at wakes the thread, so an idle worker sleeps until one comes.
    while (! threadShouldExit())
        if (! runPass())
            wakeSignal->wait (waitsForAudioThread ? markRecheckMs : -1);
    destroyAll();
}

bool FxPreparationWorker::runPass()
{
    std::vector<std::shared_ptr<FxSlotAsyncState>> states;
    std::vector<Format> formatsCopy;
    std::set<std::uint32_t> formatsInUse;
    {
        const std::lock_guard lock (mutex);
        states = slots;
        formatsCopy = formats;
        formatsInUse.insert (currentFormatId);
    }

    std::vector<Wanted> wanted;
    waitsForAudioThread = false;
    for (const auto& statePointer : states)
    {
        auto& state = *statePointer;
        collectRetired (state);
        const auto s = state.snapshot();

        if (state.processFailed.exchange (false))
            logFailure ("SFZ FX effect processing failed; the slot plays without it until its effect changes");

        if (state.destroyed.load())
        {
            if (auto* p = state.pending.exchange (nullptr))
                p->owner.store (PreparedFx::available);
            if (auto* a = state.active.exchange (nullptr))
                state.retired.push_back (a);
            collectRetired (state);
            waitsForAudioThread = waitsForAudioThread || ! state.retired.empty();
            continue;
        }

        if (s.valid && s.enabled && s.key != 0)
        {
            if (! state.hasProcessorFor (s))
            {
                if (auto* p = state.pending.exchange (nullptr))
                    p->owner.store (PreparedFx::available);
                if (auto* claimed = claimPreparedFx (head, s.key, state.ownerWord()))
                {
                    if (! state.accepts (s))
                        claimed->owner.store (PreparedFx::available);
                    else if (makeReadyForSlot (*claimed))
                        state.pending.store (claimed);
                }
                else if (state.settledGeneration.load() != s.generation)
                {
                    wanted.push_back ({ s.key, s.params });
                }
            }
        }
        else if (auto* p = state.pending.exchange (nullptr))
        {
            p->owner.store (PreparedFx::available);
        }

        if (state.type.load (std::memory_order_relaxed) != EffectType::none)
            formatsInUse.insert (state.formatId.load (std::memory_order_relaxed));
    }

    // Everything else before any amplifier: a model load can take long.
    std::stable_sort (wanted.begin(), wanted.end(),
                      [] (const Wanted& a, const Wanted& b)
                      { return ! isAmplifierKey (a.key) && isAmplifierKey (b.key); });
    if (wanted.empty() && spares == Spares::kept)
        addSpareWants (wanted, formatsInUse, formatsCopy);

    bool didWork = collectOneRetired (formatsInUse, formatsCopy);
    if (! didWork && ! wanted.empty())
    {
        build (wanted.front(), formatsCopy, states);
        didWork = true;
    }

    trimPool (formatsInUse, formatsCopy);
    returnUnusedToPool();

    {
        const std::lock_guard lock (mutex);
        slots.erase (std::remove_if (slots.begin(), slots.end(),
                                     [] (const std::shared_ptr<FxSlotAsyncState>& state)
                                     {
                                         return state->destroyed.load() && state->active.load() == nullptr &&
                                                state->pending.load() == nullptr && state->retired.empty();
                                     }),
                     slots.end());
    }
    return didWork;
}

void FxPreparationWorker::addSpareWants (std::vector<Wanted>& wanted, const std::set<std::uint32_t>& formatsInUse,
                                         const std::vector<Format>& formatsCopy) const
{
    constexpr EffectType spareOrder[]{ EffectType::eq,     EffectType::compressor, EffectType::phaser,
                                       EffectType::chorus, EffectType::delay,      EffectType::reverb };
    for (const auto& format : formatsCopy)
    {
        if (formatsInUse.count (format.id) == 0)
            continue;

        const auto consider = [&] (EffectType type, int model)
        {
            const auto params = defaultParams (type, model);
            const auto key = makeEffectKey (format.id, type, params[0]);
            if (failedKeys.count (key) == 0 && availableCount (key) < spareCountFor (key, formatsCopy))
                wanted.push_back ({ key, params });
        };
        for (const auto type : spareOrder)
            consider (type, 0);
        for (int model = 0; model < numAmplifierModels; ++model)
            consider (EffectType::amplifier, model);
    }
}

bool FxPreparationWorker::collectOneRetired (const std::set<std::uint32_t>& formatsInUse,
                                             const std::vector<Format>& formatsCopy)
{
    for (const auto& record : prepared)
    {
        const auto key = record->key.load();
        auto expected = PreparedFx::retired;
        if (key == 0 || ! record->owner.compare_exchange_strong (expected, PreparedFx::heldByWorker))
            continue;

        const bool isBroken = record->isBroken.exchange (false);
        if (! isBroken && formatsInUse.count (formatOfKey (key)) != 0 &&
            availableCount (key) < spareCountFor (key, formatsCopy))
        {
            try
            {
                record->processor->reset();
                record->processor->enterPool();
                record->isOutOfPool = false;
                record->owner.store (PreparedFx::available);
                return true;
            }
            catch (...)
            {
            }
        }
        record->processor.reset();
        record->key.store (0);
        return true;
    }
    return false;
}

void FxPreparationWorker::build (const Wanted& wanted, const std::vector<Format>& formatsCopy,
                                 const std::vector<std::shared_ptr<FxSlotAsyncState>>& states)
{
    const auto format = std::find_if (formatsCopy.begin(), formatsCopy.end(),
                                      [&] (const Format& f) { return f.id == formatOfKey (wanted.key); });
    if (format != formatsCopy.end())
    {
        try
        {
            auto processor = factory (effectTypeOfKey (wanted.key));
            if (processor == nullptr)
                throw std::runtime_error ("Unknown SFZ effect");
            processor->prepare (format->sampleRate, 512, 2);
            processor->prepareParameters (wanted.params);
            processor->enterPool();

            auto empty = std::find_if (prepared.begin(), prepared.end(),
                                       [] (const std::unique_ptr<PreparedFx>& r) { return r->key.load() == 0; });
            PreparedFx* record = nullptr;
            if (empty != prepared.end())
            {
                record = empty->get();
            }
            else
            {
                prepared.push_back (std::make_unique<PreparedFx>());
                record = prepared.back().get();
                record->next = head.load();
                head.store (record);
            }
            record->processor = std::move (processor);
            record->isOutOfPool = false;
            // The key before the owner word: no slot can claim a record that is not complete.
            record->key.store (wanted.key);
            record->owner.store (PreparedFx::available);
        }
        catch (const std::exception& e)
        {
            settleFailure (wanted.key, e.what(), states);
            return;
        }
        catch (...)
        {
            settleFailure (wanted.key, "an unknown exception", states);
            return;
        }
    }
    failedKeys.erase (wanted.key);
}

void FxPreparationWorker::settleFailure (std::uint64_t key, const char* what,
                                         const std::vector<std::shared_ptr<FxSlotAsyncState>>& states)
{
    failedKeys.insert (key);
    for (const auto& state : states)
        if (const auto s = state->snapshot(); s.valid && s.key == key)
            state->settledGeneration.store (s.generation);
    logFailure ("SFZ FX preparation failed; retaining a compatible active effect (effect key " +
                juce::String (static_cast<juce::int64> (key)) +
                "): " + juce::String::createStringFromData (what, static_cast<int> (std::strlen (what))));
}

bool FxPreparationWorker::makeReadyForSlot (PreparedFx& record) noexcept
{
    if (record.isOutOfPool)
        return true;
    try
    {
        record.processor->leavePool();
        record.isOutOfPool = true;
        return true;
    }
    catch (...)
    {
        // The claim made the record the slot's: it becomes an empty record of the worker's.
        record.owner.store (PreparedFx::heldByWorker);
        record.processor.reset();
        record.key.store (0);
        return false;
    }
}

void FxPreparationWorker::returnUnusedToPool() noexcept
{
    // A record offered to a slot that gave it back unused is available again, but still holds what a
    // slot needs (the amplifier's loader thread): it lets go of it as any spare does.
    for (const auto& record : prepared)
    {
        auto expected = PreparedFx::available;
        if (! record->isOutOfPool || record->key.load() == 0
            || ! record->owner.compare_exchange_strong (expected, PreparedFx::heldByWorker))
            continue;
        try
        {
            record->processor->enterPool();
            record->isOutOfPool = false;
            record->owner.store (PreparedFx::available);
        }
        catch (...)
        {
            record->processor.reset();
            record->key.store (0);
        }
    }
}

void FxPreparationWorker::trimPool (const std::set<std::uint32_t>& formatsInUse, const std::vector<Format>& formatsCopy)
{
    for (const auto& record : prepared)
    {
        const auto key = record->key.load();
        if (key == 0)
            continue;
        const int wantedCount = formatsInUse.count (formatOfKey (key)) != 0 ? spareCountFor (key, formatsCopy) : 0;
        auto expected = PreparedFx::available;
        if (availableCount (key) > wantedCount &&
            record->owner.compare_exchange_strong (expected, PreparedFx::heldByWorker))
        {
            record->processor.reset();
            record->key.store (0);
        }
    }
}
} // namespace velmora::fx
