#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstddef>
#include <map>

namespace velmora::ui
{
/** Turns the bytes of a compiled-in font file into a typeface once and hands the same typeface to every
    later request for the same bytes, keyed by their address alone (the size plays no part). A process-
    wide singleton, deleted at shutdown (a later get builds a new, empty cache); get may be called from
    any thread and serialises on the cache's lock. Bytes that make no font give a null pointer, which is
    cached and retried by the next get of that address. */
class EmbeddedTypefaceCache : public juce::DeletedAtShutdown
{
public:
    ~EmbeddedTypefaceCache() override;

    /** The typeface made from the font file at data (created on first use), or null when the bytes do
        not make one. The caller gets its own reference. */
    static juce::Typeface::Ptr get (const void* data, size_t size);

    JUCE_DECLARE_SINGLETON (EmbeddedTypefaceCache, false)

private:
    EmbeddedTypefaceCache() = default;

    juce::Typeface::Ptr getOrCreate (const void* data, size_t size);

    juce::CriticalSection lock;
    std::map<const void*, juce::Typeface::Ptr> typefaces;
};

namespace detail
{
/** How many typefaces the cache has tried to create in this process: lets tests see a retry. */
extern std::atomic<int> embeddedTypefaceCreations;
} // namespace detail
} // namespace velmora::ui
