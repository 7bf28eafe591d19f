#include "engine/samples/StreamingSampleData.h"

#include "engine/samples/LinearReadPosition.h"

#include <algorithm>

namespace velmora::engine
{
namespace
{
int pageCountFor (int lengthInFrames) noexcept
{
    // In 64 bits: rounding up near the top of the int range must not overflow.
    return lengthInFrames > 0 ? (int) (((juce::int64) lengthInFrames + StreamingSampleData::pageFrames - 1) /
                                       StreamingSampleData::pageFrames)
                              : 0;
}
} // namespace

StreamingSampleData::StreamingSampleData (juce::File fileToUse, std::unique_ptr<juce::AudioFormatReader> readerToUse,
                                          juce::AudioBuffer<float> headToUse, double rate, int numFrames, int channels,
                                          std::shared_ptr<SampleStreamingManager> streamingManager)
    : SampleData (std::move (fileToUse), rate, std::max (numFrames, 0), channels), reader (std::move (readerToUse)),
      head (std::move (headToUse)), manager (std::move (streamingManager))
{
    const auto numPages = pageCountFor (getLengthInFrames());
    pages.reserve ((size_t) numPages);

    for (int i = 0; i < numPages; ++i)
    {
        auto page = std::make_unique<Page>();
        page->firstFrame = i * pageFrames;

        // The head answers every read of such a page, so it is never requested, loaded or evicted.
        if ((juce::int64) page->firstFrame + pageFrames <= getHeadFrames())
            page->state.store (Page::loaded);

        pages.push_back (std::move (page));
    }
}

StreamingSampleData::StreamingSampleData (const SampleFileFacts& fileToOpen, juce::AudioBuffer<float> headToUse,
                                          double rate, int numFrames, int channels,
                                          std::shared_ptr<SampleStreamingManager> streamingManager)
    : StreamingSampleData (fileToOpen.file, nullptr, std::move (headToUse), rate, numFrames, channels,
                           std::move (streamingManager))
{
    reopenFrom = fileToOpen;
}

StreamingSampleData::~StreamingSampleData()
{
    if (manager != nullptr)
        manager->getPageCache().releaseSample (static_cast<const StreamingSamplePageClient*> (this));
}

StreamingSampleData::Page* StreamingSampleData::findPage (int pageIndex) const noexcept
{
    return (unsigned int) pageIndex < (unsigned int) pages.size() ? pages[(size_t) pageIndex].get() : nullptr;
}

bool StreamingSampleData::isInHead (int frame) const noexcept
{
    return frame < getHeadFrames() && headHasAudio();
}

void StreamingSampleData::touch (int pageIndex, Page& page) const noexcept
{
    page.markUsed (manager.get());
    requestReadAhead (pageIndex);
}

bool StreamingSampleData::requestPage (int pageIndex, bool background) const noexcept
{
    auto* page = findPage (pageIndex);

    if (page == nullptr || manager == nullptr)
        return true;

    auto previous = (std::uint32_t) Page::empty;
    page->state.compare_exchange_strong (previous, Page::requested);

    if (background)
    {
        if (previous != Page::empty)
            return true;

        if (manager->enqueueRequest (manager->getBackgroundQueue(), weak_from_this(), pageIndex))
            return true;

        page->state.store (Page::empty);
        return false;
    }

    // A page waiting only on the background queue goes on the playback queue as well: whichever
    // request is served first loads it, and the other finds it no longer requested.
    if (previous != Page::empty && previous != Page::requested)
        return true;

    auto alreadyQueued = (std::uint8_t) 0;

    if (! page->playbackQueued.compare_exchange_strong (alreadyQueued, 1))
        return true;

    if (manager->enqueueRequest (manager->getPlaybackQueue(), weak_from_this(), pageIndex))
        return true;

    page->playbackQueued.store (0);

    if (previous == Page::empty)
        page->state.store (Page::empty);

    return false;
}

void StreamingSampleData::requestReadAhead (int pageIndex) const noexcept
{
    auto* page = findPage (pageIndex);

    if (page == nullptr || pageIndex == lastPageIndex())
        return;

    page->requestPagesAhead (pageIndex + 1, std::min (pageIndex + readAheadPages, lastPageIndex()),
                             [this] (int ahead) { return requestPage (ahead, false); });
}

float StreamingSampleData::getSampleValue (int channel, int frame) const noexcept
{
    if (frame < 0 || frame >= getLengthInFrames() || getNumChannels() < 1)
        return 0.0f;

    const auto pageIndex = frame / pageFrames;

    if (isInHead (frame))
    {
        const auto value = head.getSample (SamplePage::clampChannel (channel, head.getNumChannels()), frame);

        if (SamplePage::isTouchOffset (frame))
            requestReadAhead (pageIndex);

        return value;
    }

    auto* page = findPage (pageIndex);

    if (page == nullptr)
        return 0.0f;

    if (auto value = 0.0f; page->readValue (channel, frame, value))
    {
        if (SamplePage::isTouchOffset (frame - page->firstFrame))
            touch (pageIndex, *page);

        return value;
    }

    requestPage (pageIndex, false);
    return 0.0f;
}

template <size_t numFrames>
bool StreamingSampleData::readFrames (const std::array<int, numFrames>& frames, std::array<float, numFrames>& left,
                                      std::array<float, numFrames>& right) const noexcept
{
    const auto pageIndex = frames[0] / pageFrames;

    // As unsigned numbers, negative frames are far beyond the head.
    const auto allInHead =
        headHasAudio() &&
        std::all_of (frames.begin(), frames.end(),
                     [this] (int frame) { return (unsigned int) frame < (unsigned int) getHeadFrames(); });

    if (allInHead)
    {
        const auto* leftChannel = head.getReadPointer (0);
        const auto* rightChannel = head.getNumChannels() >= 2 ? head.getReadPointer (1) : leftChannel;

        for (size_t i = 0; i < numFrames; ++i)
        {
            left[i] = leftChannel[frames[i]];
            right[i] = rightChannel[frames[i]];
        }

        if (SamplePage::isTouchOffset (frames[0]))
            requestReadAhead (pageIndex);

        return true;
    }

    for (const auto frame : frames)
        if (frame / pageFrames != pageIndex)
            return false;

    auto* page = findPage (pageIndex);

    if (page == nullptr || ! page->readFrames (frames, left, right))
        return false;

    if (SamplePage::isTouchOffset (frames[0] - page->firstFrame))
        touch (pageIndex, *page);

    return true;
}

SampleFrames2 StreamingSampleData::readSampleFrames2 (std::array<int, 2> frames) const noexcept
{
    SampleFrames2 result;

    if (readFrames (frames, result.left, result.right))
        return result;

    return SampleData::readSampleFrames2 (frames);
}

SampleFrames4 StreamingSampleData::readSampleFrames4 (std::array<int, 4> frames) const noexcept
{
    SampleFrames4 result;

    if (readFrames (frames, result.left, result.right))
        return result;

    return SampleData::readSampleFrames4 (frames);
}

SampleReadSpan StreamingSampleData::acquireReadSpan (int frame) const noexcept
{
    if ((unsigned int) frame >= (unsigned int) getLengthInFrames())
        return {};

    const auto pageIndex = frame / pageFrames;

    if (isInHead (frame))
    {
        // A span is taken once per stretch of frames, so every one may queue what follows.
        requestReadAhead (pageIndex);

        SampleReadSpan span;
        span.left = head.getReadPointer (0);
        span.right = head.getNumChannels() >= 2 ? head.getReadPointer (1) : span.left;
        span.startFrame = 0;
        span.endFrame = getHeadFrames();
        return span;
    }

    auto* page = findPage (pageIndex);

    if (page == nullptr)
        return {};

    if (page->state.load() != Page::loaded)
    {
        requestPage (pageIndex, false);
        return {};
    }

    auto span = page->readSpan();

    if (span.left != nullptr)
        touch (pageIndex, *page);

    return span;
}

float StreamingSampleData::readLinearValue (int channel, double position, int endFrame, bool loopEnabled, int loopStart,
                                            int loopEnd) const noexcept
{
    if (endFrame <= 0 || getNumChannels() <= 0)
        return 0.0f;

    const auto clampedChannel = SamplePage::clampChannel (channel, getNumChannels());
    const auto found = findLinearNeighbours (position, endFrame, loopEnabled, loopStart, loopEnd);

    if (! found)
        return 0.0f;

    const auto& neighbours = *found;

    if (neighbours.a >= 0 && neighbours.b >= neighbours.a && isInHead (neighbours.b))
    {
        const auto* values = head.getReadPointer (SamplePage::clampChannel (clampedChannel, head.getNumChannels()));
        const auto s0 = values[neighbours.a];
        const auto s1 = values[neighbours.b];
        return s0 + (s1 - s0) * neighbours.frac;
    }

    const auto pageIndex = neighbours.a / pageFrames;

    if (neighbours.b / pageFrames == pageIndex)
    {
        auto* page = findPage (pageIndex);

        if (auto value = 0.0f;
            page != nullptr && page->readLinear (clampedChannel, neighbours.a, neighbours.b, neighbours.frac, value))
        {
            if (SamplePage::isTouchOffset (neighbours.a - page->firstFrame))
                touch (pageIndex, *page);

            return value;
        }
    }

    const auto s0 = getSampleValue (clampedChannel, neighbours.a);
    const auto s1 = getSampleValue (clampedChannel, neighbours.b);
    return s0 + (s1 - s0) * neighbours.frac;
}

void StreamingSampleData::primeReadPosition (int frame) const noexcept
{
    if ((unsigned int) frame >= (unsigned int) getLengthInFrames())
        return;

    const auto pageIndex = frame / pageFrames;
    auto* page = findPage (pageIndex);

    if (page == nullptr)
        return;

    // A voice starting here wants the read-ahead queued again, even if an earlier voice had queued it
    // and its pages have been evicted since. A page the head covers is not queued: it counts as loaded.
    page->readAheadRequested.store (0);
    requestPage (pageIndex, false);
    requestReadAhead (pageIndex);
}

bool StreamingSampleData::isFullyPreloaded() const noexcept
{
    return false;
}

std::uint64_t StreamingSampleData::getRetainedMemoryBytes() const noexcept
{
    auto total = (std::uint64_t) getHeadFrames() * (std::uint64_t) head.getNumChannels() * sizeof (float) +
                 (std::uint64_t) pages.capacity() * sizeof (std::unique_ptr<Page>) +
                 (std::uint64_t) pages.size() * sizeof (Page) + sizeof (StreamingSampleData);

    for (const auto& page : pages)
        total += page->getPayloadMemoryBytes();

    return total;
}

void StreamingSampleData::loadPageOnBackgroundThread (int pageIndex) const
{
    auto* page = findPage (pageIndex);

    if (page == nullptr || page->state.load() != Page::requested)
        return;

    if (reader == nullptr && reopenFrom.has_value())
        reader = SampleReaderFactory::createReader (SampleReaderFactory::basicFormats(), *reopenFrom);

    if (reader == nullptr)
    {
        // A reader that never was, or a file that no longer opens: the page stays silent.
        if (reopenFrom.has_value())
        {
            page->state.store (Page::failed);
            page->playbackQueued.store (0);
        }
        return;
    }

    const auto numFrames = std::clamp (getLengthInFrames() - page->firstFrame, 0, pageFrames);

    // Without a channel there is nothing to read into; such a page stays silent like one past the end.
    if (numFrames < 1 || getNumChannels() < 1)
    {
        page->state.store (Page::failed);
        page->playbackQueued.store (0);
        return;
    }

    // One block through the reader; with both reader channels asked for, a mono buffer takes the first
    // channel and a stereo buffer the first two (a mono file fills both).
    auto payload = PagePayload::makeCleared (std::min (getNumChannels(), 2), numFrames);
    const auto isRead = reader->read (&payload->buffer, 0, numFrames, page->firstFrame, true, true);
    const auto bytes = payload->bytes;

    const auto lastUse = page->publish (manager.get(), isRead ? std::move (payload) : nullptr);
    page->playbackQueued.store (0);

    if (reopenFrom.has_value() && manager != nullptr)
        manager->noteReaderInUse (weak_from_this(), static_cast<const StreamingSamplePageClient*> (this));

    if (isRead && manager != nullptr)
        manager->getPageCache().registerLoadedPage (
            weak_from_this(), static_cast<const StreamingSamplePageClient*> (this), pageIndex, bytes, lastUse);
}

void StreamingSampleData::evictStreamingPageFromBackground (int pageIndex) const noexcept
{
    auto* page = findPage (pageIndex);

    // Pages the head covers have no payload and stay loaded.
    if (page == nullptr || (juce::int64) page->firstFrame + pageFrames <= getHeadFrames() ||
        ! page->evict (manager.get()))
        return;

    // Pages whose read-ahead covered this one queue it again when next read before the gap.
    for (auto i = std::max (0, pageIndex - readAheadPages); i <= pageIndex; ++i)
        pages[(size_t) i]->readAheadRequested.store (0);

    page->playbackQueued.store (0);
}

void StreamingSampleData::closeReaderOnBackgroundThread() const
{
    if (reopenFrom.has_value())
        reader.reset();
}

std::uint64_t StreamingSampleData::getStreamingPageLastUse (int pageIndex) const noexcept
{
    const auto* page = findPage (pageIndex);
    return page != nullptr ? page->getLastUse() : 0;
}
} // namespace velmora::engine
