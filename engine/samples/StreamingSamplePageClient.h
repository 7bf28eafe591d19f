#pragma once

#include <cstdint>

namespace velmora::engine
{
/** What the streaming thread and the page cache need of a paged sample: load a page, drop a page, and
    say when a page was last used. The paged sample kinds implement it as a second base and are reached
    through weak pointers to this part, so a queued request or a cache entry never keeps a sample alive.
    Every operation is called on the streaming thread (eviction also under the page cache's lock). */
class StreamingSamplePageClient
{
public:
    virtual ~StreamingSamplePageClient();

    /** Decodes and publishes the page if it is still wanted; an index out of range is ignored. */
    virtual void loadPageOnBackgroundThread (int pageIndex) const = 0;

    /** Drops the page's payload; readers that still hold it keep it until they let go. */
    virtual void evictStreamingPageFromBackground (int pageIndex) const noexcept = 0;

    /** The use-clock value of the page's last touch; 0 for an index out of range. */
    virtual std::uint64_t getStreamingPageLastUse (int pageIndex) const noexcept = 0;

    /** Closes the file and decoder the sample keeps open for its page reads, when it can open them again
        for the next one; the manager asks the one used longest ago once too many are open. */
    virtual void closeReaderOnBackgroundThread() const {}
};
} // namespace velmora::engine
