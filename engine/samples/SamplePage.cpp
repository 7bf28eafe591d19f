/*
 * Reads, publishes and evicts the decoded audio of one page through two atomics, the state and the
 * payload pointer. Readers check the state first and then take their own reference to the payload,
 * so an eviction during a read cannot free the samples under them. Publishing stores the payload
 * before the state, while eviction withdraws the state before the payload. Touches write a
 * use-clock value that orders evictions.
 */
#include "engine/samples/SamplePage.h"

#include "engine/samples/SampleStreamingManager.h"

namespace velmora::engine
{
std::shared_ptr<SamplePagePayload> SamplePagePayload::makeCleared (int numChannels, int numFrames)
{
    auto payload = std::make_shared<SamplePagePayload>();
    payload->buffer.setSize (numChannels, numFrames);
    payload->buffer.clear();
    payload->validFrames = numFrames;
    // Widened before multiplying, so the product is not computed in int: 2 channels of 4096 frames
    // give 32768 bytes.
    payload->bytes = (std::uint64_t) numChannels * (std::uint64_t) numFrames * sizeof (float);
    return payload;
}

std::shared_ptr<const SamplePagePayload> SamplePage::loadedPayload() const noexcept
{
    if (state.load() != loaded)
        return {};

    // Null is possible even after the check above: an eviction may clear the payload between the
    // two loads. The caller then sees a page that is not loaded.
    auto published = payload.load();
    return published != nullptr && published->buffer.getNumChannels() >= 1 ? published : nullptr;
}

std::uint64_t SamplePage::nextUseValue (SampleStreamingManager* manager) const noexcept
{
    if (manager != nullptr)
        return manager->advanceUseClock();

    // Without a manager there is no common clock, so the value orders only this page's own
    // touches: 7 becomes 8.
    return getLastUse() + 1;
}

std::uint64_t SamplePage::markUsed (SampleStreamingManager* manager) noexcept
{
    const auto value = nextUseValue (manager);
    std::atomic_ref<std::uint64_t> (lastUse).store (value, std::memory_order_relaxed);
    return value;
}

std::uint64_t SamplePage::getLastUse() const noexcept
{
    // The record is shared state; the reference only reads it.
    return std::atomic_ref<std::uint64_t> (const_cast<std::uint64_t&> (lastUse)).load (std::memory_order_relaxed);
}

bool SamplePage::readValue (int channel, int frame, float& value) const noexcept
{
    const auto published = loadedPayload();

    if (published == nullptr)
        return false;

    // With firstFrame 4096 and validFrames 1000, frame 5095 is offset 999 and is read, while 5096
    // is refused.
    const auto offset = frame - firstFrame;

    if (offset < 0 || offset >= published->validFrames)
        return false;

    value = published->buffer.getSample (clampChannel (channel, published->buffer.getNumChannels()), offset);
    return true;
}

template <size_t numFrames>
bool SamplePage::readFrames (const std::array<int, numFrames>& frames, std::array<float, numFrames>& left,
                             std::array<float, numFrames>& right) const noexcept
{
    const auto published = loadedPayload();

    if (published == nullptr)
        return false;

    // As unsigned numbers, offsets below the page's first frame are far beyond validFrames.
    for (const auto frame : frames)
        if ((unsigned int) (frame - firstFrame) >= (unsigned int) published->validFrames)
            return false;

    const auto* leftChannel = published->buffer.getReadPointer (0);
    const auto* rightChannel =
        published->buffer.getNumChannels() >= 2 ? published->buffer.getReadPointer (1) : leftChannel;

    for (size_t i = 0; i < numFrames; ++i)
    {
        const auto offset = frames[i] - firstFrame;
        left[i] = leftChannel[offset];
        right[i] = rightChannel[offset];
    }

    return true;
}

// The template's body is visible only here, so a further frame count needs its own instantiation
// here to link.
template bool SamplePage::readFrames<2> (const std::array<int, 2>&, std::array<float, 2>&,
                                         std::array<float, 2>&) const noexcept;
template bool SamplePage::readFrames<4> (const std::array<int, 4>&, std::array<float, 4>&,
                                         std::array<float, 4>&) const noexcept;

bool SamplePage::readLinear (int channel, int a, int b, float frac, float& value) const noexcept
{
    const auto published = loadedPayload();

    if (published == nullptr)
        return false;

    // Both frames must lie in this page. A pair that straddles its end is refused, and the caller
    // has to fetch the two values separately.
    const auto offsetA = a - firstFrame;
    const auto offsetB = b - firstFrame;

    if (offsetA < 0 || offsetA >= published->validFrames || offsetB < 0 || offsetB >= published->validFrames)
        return false;

    const auto* values = published->buffer.getReadPointer (clampChannel (channel, published->buffer.getNumChannels()));
    const auto s0 = values[offsetA];
    const auto s1 = values[offsetB];
    value = s0 + (s1 - s0) * frac;
    return true;
}

SampleReadSpan SamplePage::readSpan() const noexcept
{
    auto published = loadedPayload();

    if (published == nullptr)
        return {};

    SampleReadSpan span;
    span.left = published->buffer.getReadPointer (0);
    span.right = published->buffer.getNumChannels() >= 2 ? published->buffer.getReadPointer (1) : span.left;
    span.startFrame = firstFrame;
    span.endFrame = firstFrame + published->validFrames;
    // Moved last, since the lines above still read through it. The reference keeps left and right
    // valid after the page is evicted.
    span.keepAlive = std::move (published);
    return span;
}

std::uint64_t SamplePage::publish (SampleStreamingManager* manager,
                                   std::shared_ptr<const SamplePagePayload> decoded) noexcept
{
    // Touched before the page becomes loaded, so it never shows as loaded with only its old use
    // value.
    const auto used = markUsed (manager);
    const auto isDecoded = decoded != nullptr;
    payload.store (std::move (decoded));

    // The payload is published before the state that tells readers to look at it.
    state.store (isDecoded ? loaded : failed);
    return used;
}

bool SamplePage::evict (SampleStreamingManager* manager) noexcept
{
    auto expected = (std::uint32_t) loaded;

    // Only a loaded page passes; empty, requested and failed ones keep their state.
    if (! state.compare_exchange_strong (expected, empty))
        return false;

    // A reader (a voice, or a span it holds) may still have the payload. Then the streaming thread
    // frees it once the reader has let go, so the audio thread never drops the last reference.
    auto evicted = payload.exchange (std::shared_ptr<const SamplePagePayload>());

    // The local pointer is one reference, so a count above 1 means another holder. Otherwise the
    // payload is freed here on return.
    if (evicted != nullptr && evicted.use_count() > 1 && manager != nullptr)
        manager->retire (std::move (evicted));

    return true;
}

std::uint64_t SamplePage::getPayloadMemoryBytes() const noexcept
{
    const auto published = payload.load();
    return published != nullptr ? published->bytes + sizeof (SamplePagePayload) : 0;
}
} // namespace velmora::engine
