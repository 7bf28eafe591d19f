#include "plugin/processor/VelmoraAudioProcessor.h"

// The three steps of loading an instrument while it plays: the loader thread prepares the load and
// leaves it pending, the audio thread swaps it in between two fades, and the message thread takes the
// new document over. Nothing the swap replaces is freed on the audio thread: it rides in the swapped-in
// load to the message thread, which hands it to the engine's retired snapshots.

namespace velmora::plugin
{
bool VelmoraAudioProcessor::prepareSfzFileForDeferredActivation (const juce::File& file, InstrumentPlaybackMode mode,
                                                                 juce::String* error, juce::String* warnings,
                                                                 const engine::LoadProgressCallback& progress,
                                                                 const juce::File& sampleFolder,
                                                                 const juce::String& documentText)
{
    // The activation flag is left alone: only its consumer clears it, so a swap not yet taken over is
    // never forgotten because a later preparation failed.
    auto load = samplerEngine.prepareSfzLoad (file, mode, error, warnings, progress, sampleFolder, documentText);
    if (load == nullptr)
        return false;

    deferPreparedLoad (std::move (load));
    return true;
}

bool VelmoraAudioProcessor::prepareSfzFileForDeferredActivation (
    const juce::File& file, InstrumentPlaybackMode mode, juce::String* error, juce::String* warnings,
    const engine::LoadProgressCallback& progress, const juce::File& sampleFolder, const juce::String& documentText,
    const std::function<bool()>& stillWanted, std::shared_ptr<const engine::PlaybackInstrument>* preparedInstrument)
{
    auto load = samplerEngine.prepareSfzLoad (file, mode, error, warnings, progress, sampleFolder, documentText);
    if (load == nullptr)
        return false;

    const std::lock_guard<std::mutex> guard (wantedLoadDeferLock);
    if (stillWanted && ! stillWanted())
    {
        if (error != nullptr)
            error->clear();
        samplerEngine.retirePreparedLoad (std::move (load));
        return false;
    }

    if (preparedInstrument != nullptr)
        *preparedInstrument = load->instrument;
    deferPreparedLoad (std::move (load));
    return true;
}

void VelmoraAudioProcessor::supersedeWaitingLoad (const std::function<void()>& supersede)
{
    const std::lock_guard<std::mutex> guard (wantedLoadDeferLock);
    if (supersede)
        supersede();
    samplerEngine.retirePreparedLoad (samplerEngine.pendingSfzLoad.exchange ({}));
}

bool VelmoraAudioProcessor::prepareInstrumentFileForDeferredActivation (
    const juce::File& file, InstrumentPlaybackMode sfzMode, int presetIndex, juce::String* error, juce::String* warnings,
    const engine::LoadProgressCallback& progress, std::shared_ptr<const engine::PlaybackInstrument>* preparedInstrument)
{
    std::shared_ptr<engine::PreparedSfzLoad> load;

    // An import goes through the same swap as an SFZ load, so that opening one while playing never
    // clicks or cuts a held note.
    if (engine::instrumentFileFormatOf (file) == engine::InstrumentFileFormat::sfz)
        load = samplerEngine.prepareSfzLoad (file, sfzMode, error, warnings, progress, {}, {});
    else if (! samplerEngine.loadForeignInstrumentFile (file, presetIndex, load, error, warnings, nullptr, progress))
        load = nullptr;

    if (load == nullptr)
        return false;

    if (preparedInstrument != nullptr)
        *preparedInstrument = load->instrument;

    deferPreparedLoad (std::move (load));
    return true;
}

void VelmoraAudioProcessor::deferPreparedLoad (std::shared_ptr<engine::PreparedSfzLoad> load)
{
    // The audio thread finds every group's rack in place when it applies the load's effects.
    fxEngine.reserveGroupRacks (load->groupFxStates);
    samplerEngine.retirePreparedLoad (samplerEngine.pendingSfzLoad.exchange (std::move (load)));
}

void VelmoraAudioProcessor::performDeferredSwap() noexcept
{
    // Odd from before the waiting slot is emptied until the load is in the activated slot: a reader on
    // the message thread can tell a swap halfway from one finished or not begun.
    deferredSwapSequence.fetch_add (1);
    auto load = samplerEngine.pendingSfzLoad.exchange ({});
    if (load == nullptr)
    {
        deferredSwapSequence.fetch_add (1);
        return;
    }

    // The load is the audio thread's alone until it is stored in the activated slot below, so what it
    // replaces can be parked in it without a race.
    load->replacedInstrument = samplerEngine.instrument.exchange (load->instrument);
    load->replacedPlaybackState = samplerEngine.playbackState.exchange (load->playbackState);

    samplerEngine.voiceManager.reset(); // drains the started-region queue, silences the voices, state reset
    samplerEngine.voiceManager.setProgram (0); // a new instrument starts from its first program

    fxEngine.applyPreparedInstrumentState (load->fxState, load->groupFxStates);

    // An older swapped-in load nobody took over is superseded; it too goes to the message thread. The
    // slot is emptied first so that the older load is ours before this one becomes visible.
    load->replacedLoad = samplerEngine.activatedSfzLoad.exchange ({});
    auto none = samplerEngine.activatedSfzLoad.exchange (std::move (load));
    jassert (none == nullptr); // only the audio thread stores into the activated slot
    deferredSfzActivationFlag.store (true);
    deferredSwapSequence.fetch_add (1);
}

bool VelmoraAudioProcessor::consumeDeferredSfzActivationFlag()
{
    // The slot is looked at whatever the flag says: a swapped-in load is always taken over.
    const auto wasSwapped = deferredSfzActivationFlag.exchange (false);
    const auto tookOver = samplerEngine.takeOverActivatedSfzLoad();
    return wasSwapped || tookOver;
}

bool VelmoraAudioProcessor::hasAudioCallbackStalled() const noexcept
{
    const auto last = lastAudioCallbackMs.load();
    if (last == 0 || ! samplerEngine.isAudioProcessingActive())
        return true;

    return juce::Time::getMillisecondCounter() - last >= audioCallbackStallMs; // wraps safely
}

bool VelmoraAudioProcessor::activatePendingSfzLoadDirectly()
{
    if (! hasAudioCallbackStalled())
        return false;

    auto load = samplerEngine.pendingSfzLoad.exchange ({});
    if (load == nullptr)
        return false;

    const auto fx = load->fxState;
    const auto groupFx = load->groupFxStates;
    samplerEngine.activatePreparedSfzLoad (load, true);
    fxEngine.applyPreparedInstrumentState (fx, groupFx);
    samplerEngine.retirePreparedLoad (std::move (load));
    return true;
}
} // namespace velmora::plugin
