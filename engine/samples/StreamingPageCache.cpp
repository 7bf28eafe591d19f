#include "engine/samples/StreamingPageCache.h"

#include <algorithm>

namespace velmora::engine
{
void StreamingPageCache::registerLoadedPage (std::weak_ptr<const StreamingSamplePageClient> client,
                                             const StreamingSamplePageClient* identity, int page, std::uint64_t bytes,
                                             std::uint64_t lastUse)
{
    if (bytes == 0 || identity == nullptr || page < 0)
        return;

    // Declared before the lock so that it is destroyed after the lock is left: a sample whose last
    // reference is in here runs its destructor, which takes this lock again, outside the eviction loop.
    TouchedSamples touched;
    const juce::ScopedLock scopedLock (lock);

    const auto existing =
        std::find_if (entries.begin(), entries.end(),
                      [&] (const Entry& entry) { return entry.identity == identity && entry.page == page; });

    if (existing != entries.end())
    {
        subtractBytes (existing->bytes);
        existing->client = std::move (client);
        existing->bytes = bytes;
        existing->lastUse = lastUse;
    }
    else
    {
        entries.push_back ({ std::move (client), identity, page, bytes, lastUse });
    }

    usedBytes += bytes;
    applyBudget (touched);
}

void StreamingPageCache::releaseSample (const StreamingSamplePageClient* identity)
{
    if (identity == nullptr)
        return;

    const juce::ScopedLock scopedLock (lock);

    for (auto i = entries.size(); i-- > 0;)
    {
        if (entries[i].identity == identity)
        {
            subtractBytes (entries[i].bytes);
            entries.erase (entries.begin() + (std::ptrdiff_t) i);
        }
    }
}

void StreamingPageCache::setBudgetBytes (std::uint64_t newBudgetBytes)
{
    TouchedSamples touched;
    const juce::ScopedLock scopedLock (lock);
    budgetBytes = newBudgetBytes;
    applyBudget (touched);
}

std::uint64_t StreamingPageCache::getBudgetBytes() const
{
    const juce::ScopedLock scopedLock (lock);
    return budgetBytes;
}

std::uint64_t StreamingPageCache::getUsedBytes() const
{
    const juce::ScopedLock scopedLock (lock);
    return usedBytes;
}

size_t StreamingPageCache::getNumEntries() const
{
    const juce::ScopedLock scopedLock (lock);
    return entries.size();
}

bool StreamingPageCache::containsPage (const StreamingSamplePageClient* identity, int page) const
{
    const juce::ScopedLock scopedLock (lock);
    return std::any_of (entries.begin(), entries.end(),
                        [&] (const Entry& entry) { return entry.identity == identity && entry.page == page; });
}

void StreamingPageCache::applyBudget (TouchedSamples& touched)
{
    if (budgetBytes == 0)
    {
        while (! entries.empty())
            removeEntry (entries.size() - 1, touched);

        return;
    }

    while (usedBytes > budgetBytes && ! entries.empty())
    {
        // The samples' own clocks are newer than what was recorded at registration; a gone sample
        // keeps its recorded value and so tends to go first.
        for (auto& entry : entries)
        {
            if (auto sample = entry.client.lock())
            {
                entry.lastUse = sample->getStreamingPageLastUse (entry.page);
                touched.push_back (std::move (sample));
            }
        }

        const auto oldest = std::min_element (entries.begin(), entries.end(),
                                              [] (const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });

        removeEntry ((size_t) std::distance (entries.begin(), oldest), touched);
    }
}

void StreamingPageCache::removeEntry (size_t index, TouchedSamples& touched)
{
    auto entry = std::move (entries[index]);
    entries.erase (entries.begin() + (std::ptrdiff_t) index);
    subtractBytes (entry.bytes);

    if (auto sample = entry.client.lock())
    {
        sample->evictStreamingPageFromBackground (entry.page);
        touched.push_back (std::move (sample));
    }
}

void StreamingPageCache::subtractBytes (std::uint64_t bytes) noexcept
{
    usedBytes -= std::min (bytes, usedBytes);
}
} // namespace velmora::engine
