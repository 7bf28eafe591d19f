#pragma once

#include "engine/samples/StreamingSamplePageClient.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::engine
{
/** The byte-budgeted record of the streamed pages a streaming manager has loaded, evicting the least
    recently used pages once their bytes pass the budget. Owned by a SampleStreamingManager; used by its
    streaming thread (registration, eviction) and by paged samples' destructors, all under one recursive
    lock. Not for the audio thread: it locks and its entry list grows. Head pages are never registered. */
class StreamingPageCache
{
public:
    struct Entry
    {
        std::weak_ptr<const StreamingSamplePageClient> client;

        /** The sample's page-client address; finds its entries also after the sample has gone. */
        const StreamingSamplePageClient* identity = nullptr;
        int page = 0;
        std::uint64_t bytes = 0;
        std::uint64_t lastUse = 0;
    };

    StreamingPageCache() = default;
    StreamingPageCache (const StreamingPageCache&) = delete;
    StreamingPageCache& operator= (const StreamingPageCache&) = delete;

    /** Records a page its sample has just published (replacing the record of the same sample and page),
        then evicts pages until the budget holds; the new page itself may be the one evicted. No bytes, no
        identity or a negative page is ignored. Samples touched while evicting are released only after the
        lock is left, so one destroyed then can call releaseSample(). */
    void registerLoadedPage (std::weak_ptr<const StreamingSamplePageClient> client,
                             const StreamingSamplePageClient* identity, int page, std::uint64_t bytes,
                             std::uint64_t lastUse);

    /** Forgets every entry of the sample without calling it; a null identity is ignored. Called from the
        sample's destructor, on whatever thread drops the sample. */
    void releaseSample (const StreamingSamplePageClient* identity);

    /** Sets the budget and evicts down to it at once. A budget of 0 keeps no page at all. Set once,
        when the manager is made. */
    void setBudgetBytes (std::uint64_t newBudgetBytes);

    std::uint64_t getBudgetBytes() const;
    std::uint64_t getUsedBytes() const;
    size_t getNumEntries() const;
    bool containsPage (const StreamingSamplePageClient* identity, int page) const;

private:
    using TouchedSamples = std::vector<std::shared_ptr<const StreamingSamplePageClient>>;

    void applyBudget (TouchedSamples& touched);
    void removeEntry (size_t index, TouchedSamples& touched);
    void subtractBytes (std::uint64_t bytes) noexcept;

    juce::CriticalSection lock;
    std::vector<Entry> entries; // in order of first registration
    std::uint64_t usedBytes = 0;
    std::uint64_t budgetBytes = 0;
};
} // namespace velmora::engine
