/*
 * Runs a document edit with rollback: copy, mutate, rebuild, and on failure put the copy back.
 */
#include "engine/editing/SamplerDocumentMutationRunner.h"

namespace velmora::engine
{
bool SamplerDocumentMutationRunner::run (sfz::SfzDocument& document,
                                         const std::shared_ptr<const GroupPlaybackState>& state,
                                         std::shared_ptr<const PlaybackInstrument> instrument, juce::String* error,
                                         const juce::String& failureText, bool reuseInstrument,
                                         const Mutation& mutation, const Rebuild& rebuild) const
{
    jassert (mutation && rebuild);
    if (! mutation || ! rebuild)
        return false;

    // Taken before the mutation, which may already have altered blocks by the time it returns
    // false.
    auto saved = document;

    if (! mutation())
    {
        document = std::move (saved);
        if (error != nullptr)
            *error = failureText;
        return false;
    }

    const auto mode = state != nullptr ? state->mode : InstrumentPlaybackMode::tone;
    // The instrument is passed as a copy here, since a failed rebuild still needs it for the
    // restoring one, where it is finally moved away.
    if (rebuild (mode, error, reuseInstrument, reuseInstrument ? instrument : nullptr))
        return true;

    // The first rebuild's error is what the caller reports; the restoring rebuild's own is dropped.
    document = std::move (saved);
    juce::String restoreError;
    rebuild (mode, &restoreError, reuseInstrument, std::move (instrument));
    return false;
}
} // namespace velmora::engine
