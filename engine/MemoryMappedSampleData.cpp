/*
 * Serves the frames of a memory-mapped sound file from pages that are decoded to floats when they
 * are needed. A read takes its values from a loaded page; if the page is missing, it gives silence
 * and queues a request instead of decoding. A background call then decodes the page, publishes it
 * and registers it with the page cache, and the page may be evicted later. A page's state goes
 * from empty to requested to loaded or failed, and from loaded back to empty on eviction; it is
 * changed atomically because readers and background work share it.
 */
#include "engine/MemoryMappedSampleData.h"

#include "engine/LinearReadPosition.h"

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

// Without a reader the sample comes out as mono, 44100 Hz and 0 frames long, and the constructor
// then makes no pages.
double readerSampleRate (const juce::AudioFormatReader* reader) noexcept
{
    return reader != nullptr ? reader->sampleRate : 44100.0;
}

int readerLength (const juce::AudioFormatReader* reader) noexcept
{
    return reader != nullptr ? (int) std::clamp (reader->lengthInSamples, (juce::int64) 0, maxLengthInFrames) : 0;
}

int readerChannels (const juce::AudioFormatReader* reader) noexcept
{
    return reader != nullptr && reader->numChannels >= 2 ? 2 : 1;
}

std::uint64_t fileSize (const juce::File& file)
{
    const auto size = file.getSize(); // 0 when the size cannot be read
    return size > 0 ? (std::uint64_t) size : 0;
}

// A channel past the last one reads the last, so channel 1 of a mono sample gives channel 0.
// numChannels has to be at least 1, or the result can be negative.
int clampChannel (int channel, int numChannels) noexcept
{
    return channel < 0 ? 0 : std::min (channel, numChannels - 1);
}

// Marks the offsets at which a read updates the use clock and asks for read-ahead, so that reads
// at other offsets skip that work.
bool isTouchOffset (int offset) noexcept
{
    return offset % MemoryMappedSampleData::touchIntervalFrames == 0;
}
} // namespace

// The base class is built first, while mappedReader still owns the reader its properties are taken
// from; only then is it moved into the member. The first pages are decoded here, on the calling
// thread, so that a voice can start before any background load.
MemoryMappedSampleData::MemoryMappedSampleData (juce::File fileToUse,
                                                std::unique_ptr<juce::MemoryMappedAudioFormatReader> mappedReader,
                                                int preloadFrames,
                                                std::shared_ptr<SampleStreamingManager> streamingManager)
    : SampleData (fileToUse, readerSampleRate (mappedReader.get()), readerLength (mappedReader.get()),
                  readerChannels (mappedReader.get())),
      reader (std::move (mappedReader)), manager (std::move (streamingManager)), mappedFileBytes (fileSize (fileToUse))
{
    // Held in 64 bits because rounding up to whole pages can pass the int range for a length near
    // maxLengthInFrames.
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

    // Rounds the preload up to whole pages and stops at the last page: pageFrames frames take one
    // page, pageFrames + 1 take two.
    const auto numHeadPages = std::min (numPages - 1, (preloadFrames - 1) / pageFrames) + 1;

    for (int i = 0; i < numHeadPages; ++i)
    {
        if (auto payload = decodePage (i))
        {
            auto& page = *pages[(size_t) i];
            std::atomic_store (&page.payload, std::move (payload));
            page.state.store (Page::loaded);

            // Only the use clock: no read-ahead is queued from here, as the sample is not yet owned by the
            // shared pointer its requests refer to, and a request for it would be dropped unserved.
            std::atomic_ref<std::uint64_t> (page.lastUse).store (nextUseValue (page), std::memory_order_relaxed);
        }
    }
}

// Weak pointers to this sample have expired by now, so the cache is given the plain address, cast
// to the same base class as in registerLoadedPage.
MemoryMappedSampleData::~MemoryMappedSampleData()
{
    if (manager != nullptr)
        manager->getPageCache().releaseSample (static_cast<const StreamingSamplePageClient*> (this));
}

// The cast to unsigned turns a negative index into a very large one, so one comparison checks both
// ends. Const methods can still change the page, as constness does not pass through the
// unique_ptr.
MemoryMappedSampleData::Page* MemoryMappedSampleData::findPage (int pageIndex) const noexcept
{
    return (unsigned int) pageIndex < (unsigned int) pages.size() ? pages[(size_t) pageIndex].get() : nullptr;
}

// An eviction can fall between the two loads, so that the state was read as loaded but the payload
// is already gone; the pointer is therefore checked too. A returned payload stays valid for as
// long as the caller holds it.
std::shared_ptr<const MemoryMappedSampleData::PagePayload>
MemoryMappedSampleData::loadedPayload (const Page& page) noexcept
{
    if (page.state.load() != Page::loaded)
        return {};

    auto payload = std::atomic_load (&page.payload);
    return payload != nullptr && payload->buffer.getNumChannels() >= 1 ? payload : nullptr;
}

// With a manager the value comes from its clock, so that pages of samples sharing it can be
// compared; without one a page counts up from its own last value.
std::uint64_t MemoryMappedSampleData::nextUseValue (Page& page) const noexcept
{
    if (manager != nullptr)
        return manager->advanceUseClock();

    return std::atomic_ref<std::uint64_t> (page.lastUse).load (std::memory_order_relaxed) + 1;
}

void MemoryMappedSampleData::touch (int pageIndex, Page& page) const noexcept
{
    std::atomic_ref<std::uint64_t> (page.lastUse).store (nextUseValue (page), std::memory_order_relaxed);
    requestReadAhead (pageIndex);
}

// Returns false only if the queue refused the request. True also covers a page that is already
// requested, loaded or failed, and a missing page or manager, as the caller has nothing to retry
// then.
bool MemoryMappedSampleData::requestPage (int pageIndex) const noexcept
{
    auto* page = findPage (pageIndex);

    if (page == nullptr || manager == nullptr)
        return true;

    auto expected = (std::uint32_t) Page::empty;

    // Only one thread can win the change from empty to requested, so a page is queued once however
    // many voices miss it.
    if (! page->state.compare_exchange_strong (expected, Page::requested))
        return true;

    if (manager->enqueueRequest (manager->getPlaybackQueue(), weak_from_this(), pageIndex))
        return true;

    // Taking the state back lets a later read try again; left at requested, the page would be
    // neither queued nor loaded.
    page->state.store (Page::empty);
    return false;
}

void MemoryMappedSampleData::requestReadAhead (int pageIndex) const noexcept
{
    auto* page = findPage (pageIndex);

    if (page == nullptr || pageIndex == lastPageIndex())
        return;

    auto expected = (std::uint8_t) 0;

    // The first touch of a page queues the pages after it, and the flag turns later touches away
    // until a refusal, an eviction or primeReadPosition clears it.
    if (! page->readAheadRequested.compare_exchange_strong (expected, 1))
        return;

    const auto lastAhead = std::min (pageIndex + readAheadPages, lastPageIndex());
    auto allQueued = true;

    // Every page is asked for even after a refusal: the queue may have room again for the next one.
    for (auto ahead = pageIndex + 1; ahead <= lastAhead; ++ahead)
        allQueued = requestPage (ahead) && allQueued;

    if (! allQueued)
        page->readAheadRequested.store (0);
}

std::shared_ptr<const MemoryMappedSampleData::PagePayload> MemoryMappedSampleData::decodePage (int pageIndex) const
{
    const auto* page = findPage (pageIndex);

    if (page == nullptr || reader == nullptr)
        return {};

    // The last page can be shorter: with pageFrames + 10 frames in all, page 1 gets 10.
    const auto numFrames = std::clamp (getLengthInFrames() - page->firstFrame, 0, pageFrames);

    if (numFrames < 1)
        return {};

    const auto channels = getNumChannels();
    auto payload = std::make_shared<PagePayload>();
    payload->buffer.setSize (channels, numFrames);
    payload->buffer.clear();

    // The single-frame read writes a value for every channel of the file.
    std::vector<float> frameValues ((size_t) std::max (channels, (int) reader->numChannels), 0.0f);

    for (int i = 0; i < numFrames; ++i)
    {
        reader->getSample ((juce::int64) page->firstFrame + i, frameValues.data());

        for (int channel = 0; channel < channels; ++channel)
            payload->buffer.setSample (channel, i, frameValues[(size_t) channel]);
    }

    payload->validFrames = numFrames;
    payload->bytes = (std::uint64_t) channels * (std::uint64_t) numFrames * sizeof (float);
    return payload;
}

// A frame outside the sample or on a page that is not loaded reads as 0, so a voice plays silence
// rather than wait for the page.
float MemoryMappedSampleData::getSampleValue (int channel, int frame) const noexcept
{
    if (frame < 0 || reader == nullptr || frame >= getLengthInFrames())
        return 0.0f;

    const auto pageIndex = frame / pageFrames;
    auto* page = findPage (pageIndex);

    if (page == nullptr)
        return 0.0f;

    if (const auto payload = loadedPayload (*page))
    {
        const auto offset = frame - page->firstFrame;

        if (offset >= 0 && offset < payload->validFrames)
        {
            const auto value =
                payload->buffer.getSample (clampChannel (channel, payload->buffer.getNumChannels()), offset);

            if (isTouchOffset (offset))
                touch (pageIndex, *page);

            return value;
        }
    }

    requestPage (pageIndex);

    if (isTouchOffset (frame))
        requestReadAhead (pageIndex);

    return 0.0f;
}

// Reads all the frames from one payload or none of them: a return of false comes before anything
// is written to left or right, and the callers then fall back to the base class.
template <size_t numFrames>
bool MemoryMappedSampleData::readFramesFromOnePage (const std::array<int, numFrames>& frames,
                                                    std::array<float, numFrames>& left,
                                                    std::array<float, numFrames>& right) const noexcept
{
    // Integer division rounds toward zero, so frame -1 also lands on page 0; the unsigned test
    // further down turns it away.
    const auto pageIndex = frames[0] / pageFrames;

    for (const auto frame : frames)
        if (frame / pageFrames != pageIndex)
            return false;

    auto* page = findPage (pageIndex);

    if (page == nullptr)
        return false;

    const auto payload = loadedPayload (*page);

    if (payload == nullptr)
        return false;

    // As unsigned numbers, offsets below the page's first frame are far beyond validFrames.
    for (const auto frame : frames)
        if ((unsigned int) (frame - page->firstFrame) >= (unsigned int) payload->validFrames)
            return false;

    const auto* leftChannel = payload->buffer.getReadPointer (0);
    const auto* rightChannel = payload->buffer.getNumChannels() >= 2 ? payload->buffer.getReadPointer (1) : leftChannel;

    for (size_t i = 0; i < numFrames; ++i)
    {
        const auto offset = frames[i] - page->firstFrame;
        left[i] = leftChannel[offset];
        right[i] = rightChannel[offset];
    }

    if (isTouchOffset (frames[0] - page->firstFrame))
        touch (pageIndex, *page);

    return true;
}

SampleFrames2 MemoryMappedSampleData::readSampleFrames2 (std::array<int, 2> frames) const noexcept
{
    SampleFrames2 result;

    if (readFramesFromOnePage (frames, result.left, result.right))
        return result;

    return SampleData::readSampleFrames2 (frames);
}

SampleFrames4 MemoryMappedSampleData::readSampleFrames4 (std::array<int, 4> frames) const noexcept
{
    SampleFrames4 result;

    if (readFramesFromOnePage (frames, result.left, result.right))
        return result;

    return SampleData::readSampleFrames4 (frames);
}

// Gives direct access to the whole loaded page around frame, or an empty span if there is none, in
// which case an empty page is requested. The value of a frame is at left[frame - startFrame], and
// endFrame is one past the last.
SampleReadSpan MemoryMappedSampleData::acquireReadSpan (int frame) const noexcept
{
    if ((unsigned int) frame >= (unsigned int) getLengthInFrames())
        return {};

    const auto pageIndex = frame / pageFrames;
    auto* page = findPage (pageIndex);

    if (page == nullptr)
        return {};

    if (page->state.load() != Page::loaded)
    {
        requestPage (pageIndex);
        return {};
    }

    auto payload = loadedPayload (*page);

    if (payload == nullptr)
        return {};

    touch (pageIndex, *page);

    SampleReadSpan span;
    span.left = payload->buffer.getReadPointer (0);
    span.right = payload->buffer.getNumChannels() >= 2 ? payload->buffer.getReadPointer (1) : span.left;
    span.startFrame = page->firstFrame;
    span.endFrame = page->firstFrame + payload->validFrames;
    // Moved last, as the lines above still read through payload. It keeps left and right valid
    // even if the page is evicted while the span is in use.
    span.keepAlive = std::move (payload);
    return span;
}

// Blends the two frames around position: values 0.2 and 0.6 with a fraction of 0.25 give 0.3. If
// both lie on one loaded page, a single payload serves them; otherwise, as at a page edge, each is
// read by itself and a missing one counts as 0.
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

    if (neighbours.b / pageFrames == pageIndex)
    {
        if (auto* page = findPage (pageIndex))
        {
            if (const auto payload = loadedPayload (*page))
            {
                const auto offsetA = neighbours.a - page->firstFrame;
                const auto offsetB = neighbours.b - page->firstFrame;

                if (offsetA >= 0 && offsetA < payload->validFrames && offsetB >= 0 && offsetB < payload->validFrames)
                {
                    const auto* values = payload->buffer.getReadPointer (
                        clampChannel (clampedChannel, payload->buffer.getNumChannels()));
                    const auto s0 = values[offsetA];
                    const auto s1 = values[offsetB];

                    if (isTouchOffset (offsetA))
                        touch (pageIndex, *page);

                    return s0 + (s1 - s0) * neighbours.frac;
                }
            }
        }
    }

    const auto s0 = getSampleValue (clampedChannel, neighbours.a);
    const auto s1 = getSampleValue (clampedChannel, neighbours.b);
    return s0 + (s1 - s0) * neighbours.frac;
}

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

// False even if the preload covered every page, since an eviction can empty a loaded page again.
bool MemoryMappedSampleData::isFullyPreloaded() const noexcept
{
    return false;
}

// Counts the whole mapped file, whether or not the system has it in memory, plus the page records
// and the payloads held at this moment, so the total changes as pages load and are evicted.
std::uint64_t MemoryMappedSampleData::getRetainedMemoryBytes() const noexcept
{
    auto total = mappedFileBytes + sizeof (MemoryMappedSampleData) +
                 (std::uint64_t) pages.capacity() * sizeof (std::unique_ptr<Page>) +
                 (std::uint64_t) pages.size() * sizeof (Page);

    for (const auto& page : pages)
        if (const auto payload = std::atomic_load (&page->payload))
            total += payload->bytes + sizeof (PagePayload);

    return total;
}

// Serves only a page that is still marked as requested, so a repeated call for a loaded page does
// nothing. A page that cannot be decoded becomes failed, and requestPage does not queue it again.
void MemoryMappedSampleData::loadPageOnBackgroundThread (int pageIndex) const
{
    auto* page = findPage (pageIndex);

    if (page == nullptr || reader == nullptr || page->state.load() != Page::requested)
        return;

    auto payload = decodePage (pageIndex);
    const auto bytes = payload != nullptr ? payload->bytes : 0;
    const auto lastUse = nextUseValue (*page);
    std::atomic_ref<std::uint64_t> (page->lastUse).store (lastUse, std::memory_order_relaxed);

    // Noted before the move, which leaves payload empty.
    const auto decoded = payload != nullptr;
    std::atomic_store (&page->payload, std::move (payload));

    // The payload is published before the state that tells readers to look at it.
    page->state.store (decoded ? Page::loaded : Page::failed);

    // The cache gets the use value just stored in the page and a weak pointer, which does not keep
    // the sample alive.
    if (decoded && manager != nullptr)
        manager->getPageCache().registerLoadedPage (
            weak_from_this(), static_cast<const StreamingSamplePageClient*> (this), pageIndex, bytes, lastUse);
}

void MemoryMappedSampleData::evictStreamingPageFromBackground (int pageIndex) const noexcept
{
    auto* page = findPage (pageIndex);

    if (page == nullptr)
        return;

    auto expected = (std::uint32_t) Page::loaded;

    // The state changes first, so that new reads stop looking for the payload before it is taken
    // away. A page in another state than loaded is left alone.
    if (! page->state.compare_exchange_strong (expected, Page::empty))
        return;

    // A reader (a voice, or a span it holds) may still have the payload. Then the streaming thread
    // frees it once the reader has let go, so the audio thread never drops the last reference.
    auto evicted = std::atomic_exchange (&page->payload, std::shared_ptr<const PagePayload>());

    if (evicted != nullptr && evicted.use_count() > 1 && manager != nullptr)
        manager->retire (std::move (evicted));

    // Pages whose read-ahead covered this one queue it again when next read before the gap.
    for (auto i = std::max (0, pageIndex - readAheadPages); i <= pageIndex; ++i)
        pages[(size_t) i]->readAheadRequested.store (0);
}

// An index without a page gives 0, the lowest possible value. Relaxed order is enough, as the
// value guards no other data.
std::uint64_t MemoryMappedSampleData::getStreamingPageLastUse (int pageIndex) const noexcept
{
    auto* page = findPage (pageIndex);
    return page != nullptr ? std::atomic_ref<std::uint64_t> (page->lastUse).load (std::memory_order_relaxed) : 0;
}
} // namespace velmora::engine
