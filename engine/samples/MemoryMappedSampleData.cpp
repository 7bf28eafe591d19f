/*
 * Plays a memory-mapped audio file through fixed-size pages of decoded floats. The constructor
 * decodes the first pages. After that a read takes its values from a loaded page, or returns
 * silence and queues the page with the streaming manager, so reads never decode. A background call
 * to loadPageOnBackgroundThread decodes and publishes the page and registers it with the page
 * cache, and evictStreamingPageFromBackground takes it away again. Each page's state goes from
 * empty to requested to loaded, and reading and loading meet only through the pages.
 */
#include "engine/samples/MemoryMappedSampleData.h"

#include "engine/samples/LinearReadPosition.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::engine
{
namespace
{
// The longest sample kept: a little below the int range, so that frame arithmetic near the end of
// the sample cannot overflow.
constexpr juce::int64 maxLengthInFrames = 2147483639;

double readerSampleRate (const juce::AudioFormatReader* reader) noexcept
{
    return reader != nullptr ? reader->sampleRate : 44100.0;
}

// Clamps in 64 bits before the cast, so an oversized or negative length cannot wrap into a wrong
// int.
int readerLength (const juce::AudioFormatReader* reader) noexcept
{
    return reader != nullptr ? (int) std::clamp (reader->lengthInSamples, (juce::int64) 0, maxLengthInFrames) : 0;
}

// Further channels of the file are dropped: a six-channel file plays its first two.
int readerChannels (const juce::AudioFormatReader* reader) noexcept
{
    return reader != nullptr && reader->numChannels >= 2 ? 2 : 1;
}

std::uint64_t fileSize (const juce::File& file)
{
    const auto size = file.getSize(); // 0 when the size cannot be read
    return size > 0 ? (std::uint64_t) size : 0;
}

int clampChannel (int channel, int numChannels) noexcept
{
    return SamplePage::clampChannel (channel, numChannels);
}

bool isTouchOffset (int offset) noexcept
{
    return SamplePage::isTouchOffset (offset);
}
} // namespace

// The base class is initialised first, so it can still look into mappedReader before the reader
// member takes it over. The file is passed on as a copy because fileSize needs it afterwards.
MemoryMappedSampleData::MemoryMappedSampleData (juce::File fileToUse,
                                                std::unique_ptr<juce::MemoryMappedAudioFormatReader> mappedReader,
                                                int preloadFrames,
                                                std::shared_ptr<SampleStreamingManager> streamingManager)
    : SampleData (fileToUse, readerSampleRate (mappedReader.get()), readerLength (mappedReader.get()),
                  readerChannels (mappedReader.get())),
      reader (std::move (mappedReader)), manager (std::move (streamingManager)), mappedFileBytes (fileSize (fileToUse))
{
    // 64-bit, so that rounding up to whole pages below cannot overflow for the longest samples.
    const auto length = (juce::int64) getLengthInFrames();

    if (length < 1)
        return;

    const auto numPages = (int) ((length + pageFrames - 1) / pageFrames);
    pages.reserve ((size_t) numPages);

    for (int i = 0; i < numPages; ++i)
    {
        auto page = std::make_unique<Page>();
        page->firstFrame = i * pageFrames;
        pages.push_back (std::move (page));
    }

    if (preloadFrames < 1)
        return;

    // Rounds the preload up to whole pages, capped at the page count: pageFrames + 1 frames need
    // two pages. Subtracting before dividing avoids overflow when preloadFrames is near the int
    // limit.
    const auto numHeadPages = std::min (numPages - 1, (preloadFrames - 1) / pageFrames) + 1;

    // These pages are not registered with the page cache here, unlike those that
    // loadPageOnBackgroundThread decodes.
    for (int i = 0; i < numHeadPages; ++i)
    {
        if (auto payload = decodePage (i))
        {
            auto& page = *pages[(size_t) i];
            page.payload.store (std::move (payload));
            page.state.store (Page::loaded);

            // Only the use clock: no read-ahead is queued from here, as the sample is not yet owned by the
            // shared pointer its requests refer to, and a request for it would be dropped unserved.
            page.markUsed (manager.get());
        }
    }
}

// The cache knows this sample by its StreamingSamplePageClient pointer, so the cast must match the
// one used when registering pages.
MemoryMappedSampleData::~MemoryMappedSampleData()
{
    if (manager != nullptr)
        manager->getPageCache().releaseSample (static_cast<const StreamingSamplePageClient*> (this));
}

// The unsigned comparison turns a negative index into a huge one, so one test rejects both ends.
MemoryMappedSampleData::Page* MemoryMappedSampleData::findPage (int pageIndex) const noexcept
{
    return (unsigned int) pageIndex < (unsigned int) pages.size() ? pages[(size_t) pageIndex].get() : nullptr;
}

// Methods that return values call this only at touch offsets, which keeps the cost off most
// frames; acquireReadSpan calls it for each span it hands out.
void MemoryMappedSampleData::touch (int pageIndex, Page& page) const noexcept
{
    page.markUsed (manager.get());
    requestReadAhead (pageIndex);
}

// Returns false only when the queue refuses the request. True also covers the cases with nothing
// to do: no such page, no manager, or a page already requested or loaded.
bool MemoryMappedSampleData::requestPage (int pageIndex) const noexcept
{
    auto* page = findPage (pageIndex);

    if (page == nullptr || manager == nullptr)
        return true;

    auto expected = (std::uint32_t) Page::empty;

    // Only one caller can move the page from empty to requested, so simultaneous reads queue it
    // once.
    if (! page->state.compare_exchange_strong (expected, Page::requested))
        return true;

    // The request holds a weak pointer, so waiting in the queue does not by itself keep the sample
    // alive.
    if (manager->enqueueRequest (manager->getPlaybackQueue(), weak_from_this(), pageIndex))
        return true;

    // Without this reset the page would stay marked as requested with nobody to load it, and later
    // reads would not ask again.
    page->state.store (Page::empty);
    return false;
}

void MemoryMappedSampleData::requestReadAhead (int pageIndex) const noexcept
{
    auto* page = findPage (pageIndex);

    if (page == nullptr || pageIndex == lastPageIndex())
        return;

    // The range stops at the last page: if readAheadPages were 4 and the last page 9, page 7 would
    // ask for 8 and 9. A false from the callback reports a full stop at the queue.
    page->requestPagesAhead (pageIndex + 1, std::min (pageIndex + readAheadPages, lastPageIndex()),
                             [this] (int ahead) { return requestPage (ahead); });
}

std::shared_ptr<const MemoryMappedSampleData::PagePayload> MemoryMappedSampleData::decodePage (int pageIndex) const
{
    const auto* page = findPage (pageIndex);

    if (page == nullptr || reader == nullptr)
        return {};

    // The last page is usually short: a sample of pageFrames + 10 frames has 10 in its second
    // page.
    const auto numFrames = std::clamp (getLengthInFrames() - page->firstFrame, 0, pageFrames);

    if (numFrames < 1)
        return {};

    const auto channels = getNumChannels();
    auto payload = PagePayload::makeCleared (channels, numFrames);

    // The single-frame read writes a value for every channel of the file.
    std::vector<float> frameValues ((size_t) std::max (channels, (int) reader->numChannels), 0.0f);

    for (int i = 0; i < numFrames; ++i)
    {
        reader->getSample ((juce::int64) page->firstFrame + i, frameValues.data());

        for (int channel = 0; channel < channels; ++channel)
            payload->buffer.setSample (channel, i, frameValues[(size_t) channel]);
    }

    return payload;
}

// Frames outside the sample and frames whose page is not loaded both read as silence, but only the
// latter cause a request.
float MemoryMappedSampleData::getSampleValue (int channel, int frame) const noexcept
{
    if (frame < 0 || reader == nullptr || frame >= getLengthInFrames())
        return 0.0f;

    const auto pageIndex = frame / pageFrames;
    auto* page = findPage (pageIndex);

    if (page == nullptr)
        return 0.0f;

    if (auto value = 0.0f; page->readValue (channel, frame, value))
    {
        if (isTouchOffset (frame - page->firstFrame))
            touch (pageIndex, *page);

        return value;
    }

    // Tried on every miss, so a request the queue refused is repeated by the next read.
    requestPage (pageIndex);

    if (isTouchOffset (frame))
        requestReadAhead (pageIndex);

    return 0.0f;
}

// Gives the page that holds all the frames, or null when they straddle a page border or lie past
// the last page.
template <size_t numFrames>
MemoryMappedSampleData::Page*
MemoryMappedSampleData::findCommonPage (const std::array<int, numFrames>& frames) const noexcept
{
    const auto pageIndex = frames[0] / pageFrames;

    for (const auto frame : frames)
        if (frame / pageFrames != pageIndex)
            return nullptr;

    return findPage (pageIndex);
}

// One page lookup serves both frames. If they lie on different pages, or the page cannot supply
// them, the base class version takes over.
SampleFrames2 MemoryMappedSampleData::readSampleFrames2 (std::array<int, 2> frames) const noexcept
{
    SampleFrames2 result;

    if (auto* page = findCommonPage (frames); page != nullptr && page->readFrames (frames, result.left, result.right))
    {
        if (isTouchOffset (frames[0] - page->firstFrame))
            touch (frames[0] / pageFrames, *page);

        return result;
    }

    return SampleData::readSampleFrames2 (frames);
}

SampleFrames4 MemoryMappedSampleData::readSampleFrames4 (std::array<int, 4> frames) const noexcept
{
    SampleFrames4 result;

    if (auto* page = findCommonPage (frames); page != nullptr && page->readFrames (frames, result.left, result.right))
    {
        if (isTouchOffset (frames[0] - page->firstFrame))
            touch (frames[0] / pageFrames, *page);

        return result;
    }

    return SampleData::readSampleFrames4 (frames);
}

SampleReadSpan MemoryMappedSampleData::acquireReadSpan (int frame) const noexcept
{
    if ((unsigned int) frame >= (unsigned int) getLengthInFrames())
        return {};

    const auto pageIndex = frame / pageFrames;
    auto* page = findPage (pageIndex);

    if (page == nullptr)
        return {};

    // An empty span tells the caller that there is nothing to read directly yet; the request makes
    // a later attempt succeed once the page is loaded.
    if (page->state.load() != Page::loaded)
    {
        requestPage (pageIndex);
        return {};
    }

    auto span = page->readSpan();

    // The span can still be empty although the state was loaded a moment ago, so the page counts
    // as used only when there is data.
    if (span.left != nullptr)
        touch (pageIndex, *page);

    return span;
}

float MemoryMappedSampleData::readLinearValue (int channel, double position, int endFrame, bool loopEnabled,
                                               int loopStart, int loopEnd) const noexcept
{
    if (endFrame <= 0 || reader == nullptr || getNumChannels() <= 0)
        return 0.0f;

    const auto clampedChannel = clampChannel (channel, getNumChannels());
    const auto found = findLinearNeighbours (position, endFrame, loopEnabled, loopStart, loopEnd);

    if (! found)
        return 0.0f;

    const auto& neighbours = *found;

    const auto pageIndex = neighbours.a / pageFrames;

    // A loop wrap or a page border can put the neighbours on different pages, which a single page
    // read cannot serve.
    if (neighbours.b / pageFrames == pageIndex)
    {
        auto* page = findPage (pageIndex);

        if (auto value = 0.0f;
            page != nullptr && page->readLinear (clampedChannel, neighbours.a, neighbours.b, neighbours.frac, value))
        {
            if (isTouchOffset (neighbours.a - page->firstFrame))
                touch (pageIndex, *page);

            return value;
        }
    }

    // Also reached when the shared page is not loaded. getSampleValue then queues what is missing,
    // and a missing neighbour counts as 0 in the blend.
    const auto s0 = getSampleValue (clampedChannel, neighbours.a);
    const auto s1 = getSampleValue (clampedChannel, neighbours.b);
    return s0 + (s1 - s0) * neighbours.frac;
}

// Reads no audio: it asks for the page at the start position first and then for those after it, so
// that they can load before playback gets there.
void MemoryMappedSampleData::primeReadPosition (int frame) const noexcept
{
    if ((unsigned int) frame >= (unsigned int) getLengthInFrames())
        return;

    const auto pageIndex = frame / pageFrames;
    auto* page = findPage (pageIndex);

    if (page == nullptr)
        return;

    // A voice starting here wants the read-ahead queued again, even if an earlier voice had queued it
    // and its pages have been evicted since.
    page->readAheadRequested.store (0);
    requestPage (pageIndex);
    requestReadAhead (pageIndex);
}

// False even when the constructor's preload decoded every page.
bool MemoryMappedSampleData::isFullyPreloaded() const noexcept
{
    return false;
}

// Counts the whole mapped file, however little of it has been read, plus the page table and the
// payloads held now, so the result changes as pages load and are evicted.
std::uint64_t MemoryMappedSampleData::getRetainedMemoryBytes() const noexcept
{
    auto total = mappedFileBytes + sizeof (MemoryMappedSampleData) +
                 (std::uint64_t) pages.capacity() * sizeof (std::unique_ptr<Page>) +
                 (std::uint64_t) pages.size() * sizeof (Page);

    for (const auto& page : pages)
        total += page->getPayloadMemoryBytes();

    return total;
}

// Serves one queued request. A page no longer in the requested state is skipped, so a stale or
// repeated request does not decode it again.
void MemoryMappedSampleData::loadPageOnBackgroundThread (int pageIndex) const
{
    auto* page = findPage (pageIndex);

    if (page == nullptr || reader == nullptr || page->state.load() != Page::requested)
        return;

    auto payload = decodePage (pageIndex);
    // Taken before the payload is moved into publish, which leaves the local pointer empty.
    const auto bytes = payload != nullptr ? payload->bytes : 0;
    const auto decoded = payload != nullptr;
    const auto lastUse = page->publish (manager.get(), std::move (payload));

    // Registered only after publishing, and only with real audio, so the cache does not count a
    // page whose decode gave nothing.
    if (decoded && manager != nullptr)
        manager->getPageCache().registerLoadedPage (
            weak_from_this(), static_cast<const StreamingSamplePageClient*> (this), pageIndex, bytes, lastUse);
}

// If the page refuses eviction, the read-ahead marks stay as they are. Otherwise, with
// readAheadPages at 2, evicting page 5 clears the marks of pages 3 to 5.
void MemoryMappedSampleData::evictStreamingPageFromBackground (int pageIndex) const noexcept
{
    auto* page = findPage (pageIndex);

    if (page == nullptr || ! page->evict (manager.get()))
        return;

    // Pages whose read-ahead covered this one queue it again when next read before the gap.
    for (auto i = std::max (0, pageIndex - readAheadPages); i <= pageIndex; ++i)
        pages[(size_t) i]->readAheadRequested.store (0);
}

// An index outside the sample gives 0, the same as the lowest possible use value.
std::uint64_t MemoryMappedSampleData::getStreamingPageLastUse (int pageIndex) const noexcept
{
    auto* page = findPage (pageIndex);
    return page != nullptr ? page->getLastUse() : 0;
}
} // namespace velmora::engine
