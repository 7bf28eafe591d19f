#pragma once

#include "engine/samples/SampleData.h"
#include "engine/samples/SampleLoadingProfile.h"
#include "engine/samples/SampleStreamingManager.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace velmora::engine
{
/** Makes the paged samples of a stream plan: a plain WAV or AIFF file of at most two channels becomes a
    memory-mapped sample, anything else readable (archive entries, FLAC, more channels) a streamed sample
    with a preloaded head. Both fetch the rest of their audio through the manager given here. Owned by a
    sample store, which registers the formats and sets the manager of its profile; load() runs on loader
    threads (allocates, does file I/O), several at once, never alongside setManager(). */
class StreamingSampleLoader
{
public:
    StreamingSampleLoader() = default;

    StreamingSampleLoader (const StreamingSampleLoader&) = delete;
    StreamingSampleLoader& operator= (const StreamingSampleLoader&) = delete;

    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }

    /** The streaming manager of the store's current profile; empty in fullLoad mode. Samples already
        made keep the manager they were made with. */
    void setManager (std::shared_ptr<SampleStreamingManager> newManager) noexcept { manager = std::move (newManager); }
    const std::shared_ptr<SampleStreamingManager>& getManager() const noexcept { return manager; }

    /** A memory-mapped or streamed sample, or null with error set to what failed; error is left as it
        was on success. A file that cannot be mapped is streamed instead. Never throws for bad input. */
    std::shared_ptr<const SampleData> load (const juce::File& file, const SampleLoadingProfile& profile,
                                            juce::String& error) const;

    /** The same with the given manager instead of the loader's own: callers that change profiles while
        loads run pass the manager they took together with the profile. */
    std::shared_ptr<const SampleData> load (const juce::File& file, const SampleLoadingProfile& profile,
                                            const std::shared_ptr<SampleStreamingManager>& managerToUse,
                                            juce::String& error) const;

private:
    juce::AudioFormatManager formatManager;
    std::shared_ptr<SampleStreamingManager> manager;
};
} // namespace velmora::engine
