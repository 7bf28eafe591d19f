#pragma once

#include "engine/instrument/SharedSamplePool.h"
#include "engine/sampler/SamplerEngine.h"
#include "engine/state/PluginStateSerializer.h"
#include "fx/LinearSmoother.h"
#include "fx/engine/FxEngine.h"
#include "plugin/midi/MidiActivityRecorder.h"
#include "plugin/processor/AuditionRing.h"
#include "plugin/processor/DeferredSwapFade.h"
#include "plugin/processor/HostPace.h"
#include "plugin/processor/PlaybackStateEdits.h"
#include "sfz/settings/EngineModes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace velmora::plugin
{
class InstrumentFileOpener;

/** The program's audio processor: what the standalone wrapper or a plug-in host creates, prepares,
    feeds with audio blocks and MIDI, and asks for an editor. It joins the process-wide sample pool for
    its life, applies the stored sample-loading preferences, plays on a mono or stereo output, and keeps
    the small state that lies between the audio thread and the editor: the output trim, the meters and
    the MIDI activity rings.

    Created, configured and destroyed on the message thread; prepared and released by the wrapper, never
    while processBlock runs on the audio thread. The values other threads read (meters, load, modes) are
    atomics. */
class VelmoraAudioProcessor : public juce::AudioProcessor
{
public:
    using MidiNoteUiEvent = MidiActivityRecorder::NoteEvent;
    using MidiControllerUiEvent = MidiActivityRecorder::ControllerEvent;
    using MidiProgramChangeUiEvent = MidiActivityRecorder::ProgramChangeEvent;

    static constexpr float minOutputTrimDb = -96.0f;
    static constexpr float maxOutputTrimDb = 6.0f;
    static constexpr float maxOutputTrimPan = 100.0f;
    static constexpr float meterFloorDb = -60.0f;

    /** What a test replaces; the defaults are the product's. */
    struct Options
    {
        engine::SharedSamplePool* pool = nullptr;          // null: the process-wide pool
        juce::File temporaryRoot;                          // empty: "Temp" in the product folder
        std::shared_ptr<fx::FxPreparationWorker> fxWorker; // null: the process-wide effect worker
        /** How the engine compiles what it loads and rebuilds; empty: the product's instrument builder. */
        engine::SamplerEngine::BuildFunction build;
        /** Builds the processor's editor; without one the processor has none (tests, the renderer). */
        std::function<juce::AudioProcessorEditor*(VelmoraAudioProcessor&)> editorFactory;
    };

    /** Builds the engines, joins the sample pool and applies the stored interface settings (sample
        loading, library preload, interpolation, and, for the first processor of the process, the idle
        sample cache). Message thread. */
    VelmoraAudioProcessor();
    explicit VelmoraAudioProcessor (Options options);

    /** Releases, clears the instrument and leaves the pool before the engines go. */
    ~VelmoraAudioProcessor() override;

    //==============================================================================================
    const juce::String getName() const override { return "Velmora"; }

    /** Full preparation for a new rate, block size or output channel count; a repeat with the same
        three only silences everything and asks the effects to reset. */
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;

    /** Stops all sound and hands the effects' audio-side resources back; the preparation is remembered. */
    void releaseResources() override;

    /** The host's reset: the effects start their signal afresh at the next block (as after a
        preparation, and as when the host's play head starts or jumps). Any thread but the audio one. */
    void reset() override;

    /** Renders the block's MIDI through the voices, the group, master and send effects, the output trim,
        the deferred instrument swap, the sanitiser (non-finite samples to 0, the rest within -2..2) and
        the meters. A block longer than the prepared size is rendered in chunks of that size. When
        rendering offline it first waits (at most 30 s) for effects still being prepared. Audio thread:
        no allocation, locks or I/O (the offline wait sleeps). */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The longest tail the loaded effects can ring after the last sound (fx::longestTailSeconds of the
        racks and group racks, at least the engine's hold of a group's own effects when there are any),
        limited to maxTailSeconds, the tail an offline render plays at most. Message thread (reads the
        group racks under their lock). */
    double getTailLengthSeconds() const override;
    static constexpr double maxTailSeconds = 10.0;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    /** The editor the options' factory builds, or null without a factory. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return editorFactory != nullptr; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Mono or stereo output only; an input bus must be disabled. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================================
    /** Applies the mode's sample-loading profile (fast disk, slow disk; any other value full load) to the
        engine, which reopens a loaded instrument's samples under it. An unchanged mode does nothing and
        succeeds. On failure the mode and the pool's configuration stay and error (when given) says why.
        Message thread. */
    bool setSampleLoadingMode (engine::SampleLoadingMode mode, juce::String* error);
    engine::SampleLoadingMode getSampleLoadingMode() const noexcept { return sampleLoadingMode.load(); }

    /** Stores the preload wish (always off inside Quillon) and, when it changed, hands it to the pool. */
    void setLibraryPreloadMode (engine::LibraryPreloadMode mode);
    engine::LibraryPreloadMode getLibraryPreloadMode() const noexcept { return libraryPreloadMode.load(); }
    /** Whether the user's library preload is offered: not inside Quillon, whose manifest decides what
        is preloaded (the mode stays off there). Any thread. */
    static bool isLibraryPreloadAvailable();

    /** The user's interpolation quality, for the voices too. Any thread. */
    void setSampleInterpolationMode (engine::SampleInterpolationMode mode) noexcept;
    engine::SampleInterpolationMode getSampleInterpolationMode() const noexcept
    {
        return sampleInterpolationMode.load (std::memory_order_relaxed);
    }

    /** Hands the current loading profile and preload wishes to the sample pool: inside Quillon the host's
        manifest beside the settings file; elsewhere the library folders of the stored library preferences,
        then no host manifest. Message thread (reads the settings files). */
    void refreshLibraryPreloadConfiguration();

    //==============================================================================================
    /** Stores the volume limited to -96..6 dB and the pan to -100..100 (a non-finite value keeps the one
        stored before); the audio callback ramps toward them over 20 ms. Any thread. */
    void setOutputTrim (double volumeDb, double pan) noexcept;
    float getOutputTrimVolumeDb() const noexcept { return outputTrimVolumeDb.load (std::memory_order_relaxed); }
    float getOutputTrimPan() const noexcept { return outputTrimPan.load (std::memory_order_relaxed); }

    /** The two ramps toward the trims, for the audio callback (and for inspection while audio is stopped). */
    const fx::LinearSmoother& getOutputTrimVolumeSmoother() const noexcept { return outputTrimVolumeSmoother; }
    const fx::LinearSmoother& getOutputTrimPanSmoother() const noexcept { return outputTrimPanSmoother; }

    /** Samples in the 20 ms trim ramp at a rate: max (1, round (0.02 x rate)), 44100 for a rate not above 0. */
    static int getOutputTrimRampLength (double sampleRate) noexcept;

    //==============================================================================================
    /** The MIDI activity for the editor's timer (message thread): the events since the last drain,
        oldest first, at most 255, 255 and 63 (the newest); the flag that MIDI arrived. */
    std::vector<MidiNoteUiEvent> drainMidiNoteUiEvents() { return midiActivity.drainNoteEvents(); }
    std::vector<MidiControllerUiEvent> drainMidiControllerUiEvents() { return midiActivity.drainControllerEvents(); }
    std::vector<MidiProgramChangeUiEvent> drainMidiProgramChangeUiEvents()
    {
        return midiActivity.drainProgramChangeEvents();
    }
    bool consumeMidiActivityFlag() noexcept { return midiActivity.consumeActivityFlag(); }

    /** The recorder the rings live in (the bank select state included). */
    const MidiActivityRecorder& getMidiActivity() const noexcept { return midiActivity; }

    float getCpuLoadPercent() const noexcept { return cpuLoadPercent.load (std::memory_order_relaxed); }

    /** How many chunks of audio have waited for the streamed pages their voices asked for: in a
        non-realtime render, while the host calls faster than real time in real-time mode, or in a block of
        at least the fast-disk mode's head (4096 samples). Shorter blocks at real-time pace never add to
        it. Any thread. */
    std::uint64_t getStreamingWaitCount() const noexcept { return streamingWaitCount.load (std::memory_order_relaxed); }

    /** How many of those waits gave up at their limit (the offline limit, or a real-time block's share of
        its own duration) with pages still on their way; later chunks then wait no more until the stream
        has caught up. Any thread. */
    std::uint64_t getStreamingStallCount() const noexcept { return streamingStallCount.load (std::memory_order_relaxed); }

    /** How many blocks a host called faster than real time while it said it played in real time, so that
        their voices waited for their pages as an offline render's do. Any thread. */
    std::uint64_t getFastHostBlockCount() const noexcept { return fastHostBlockCount.load (std::memory_order_relaxed); }

    /** How many blocks took the quiet path (nothing sounding but what the effects still ring: see
        isQuietBlock). Any thread. */
    std::uint64_t getQuietBlockCount() const noexcept { return quietBlockCount.load (std::memory_order_relaxed); }

    float getOutputPeakDb (int channel) const noexcept
    {
        return outputPeakDb[static_cast<size_t> (channel == 1 ? 1 : 0)].load (std::memory_order_relaxed);
    }

    //==============================================================================================
    double getPreparedSampleRate() const noexcept { return preparedSampleRate; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }
    int getPreparedOutputChannels() const noexcept { return preparedOutputChannels; }

    /** Called with the name of every timing phase that preparation and release record ("sfz.dsp_prepare",
        "sfz.dsp_reuse_reset", "sfz.sampler_prepare", "sfz.fx_prepare"), inside the host or not; for tests.
        Set it while audio is stopped. */
    std::function<void (const char* phase)> preparationPhaseObserver;

    /** Bit set the editor ORs into so that its library download offer appears once per processor. */
    std::atomic<std::uint8_t> libraryDownloadOfferFlags{ 0 };

    //==============================================================================================
    /** The sampler and the effects, for the editor and the audio callback. */
    engine::SamplerEngine& getEngine() noexcept { return samplerEngine; }
    fx::FxEngine& getFxEngine() noexcept { return fxEngine; }
    engine::SharedSamplePool& getSamplePool() noexcept { return pool; }

    //==============================================================================================
    // The loaded instrument for the editor: read from the published snapshots and the engine's
    // document, changed only through new snapshots. Message thread.

    /** The published instrument's source file and its name with extension; empty with nothing published. */
    juce::File getLoadedSfzFile() const;
    juce::String getLoadedSfzName() const;

    /** Copies of the published instrument's group names and structure (empty ones, reference key 60,
        with nothing published). */
    juce::StringArray getLoadedGroupNames() const;
    InstrumentStructure getLoadedInstrumentStructure() const;

    /** Settings as the engine's current document gives them in the published mode (tone with nothing
        published); the group and note settings are plain defaults while no instrument is published. */
    GroupRuntimeSettings getLoadedGlobalRuntimeSettings() const;
    GroupRuntimeSettings getLoadedGroupRuntimeSettings (const juce::String& groupName) const;
    GroupRuntimeSettings getLoadedNoteRuntimeSettings (int note) const;

    /** Gives every runtime group the (trimmed) tone-group name stands for the settings, in one new
        published playback state; a blank name does nothing. The document is not changed. */
    void setGroupRuntimeSettings (const juce::String& groupName, const GroupRuntimeSettings& settings);

    /** All the edits in one copy of the published playback state, published once: group settings and
        switch-offs for the runtime groups each (trimmed, non-blank) name stands for, resolved as
        setGroupRuntimeSettings resolves them, and note settings (the state then plays drums, notes
        limited to 0..127). Nothing is published for edits that are empty or name only blank groups.
        The document is not changed. True when a state was published. Message thread. */
    bool applyPlaybackStateEdits (const PlaybackStateEdits& edits);

    /** Sets one effect slot (0..3) of the send or master rack, or of the group rack of the (trimmed)
        target: the shared group rack for an empty one, else that runtime group's or "note:N" rack,
        made when missing. The slot is limited first: an unknown effect becomes none, the amount lies
        in 0..1 (non-finite: 0) and each parameter within its row of the effect's table (non-finite:
        the row's default; past the table: 0). Then the plug-in state's text is brought up to date.
        False, changing nothing, for a slot outside 0..3, an unknown rack or no rack left for the group.
        Message thread. */
    bool setFxSlot (const juce::String& target, fx::RackType rack, int slot, const fx::FxSlotState& state);

    /** The engine's renameGroup, with the group's own effect rack moved from its old label to the new
        name; then the plug-in state's text is brought up to date. Message thread. */
    bool renameGroup (const juce::String& target, const juce::String& newName, juce::String* error);

    /** The engine's setToneGroupOrder, with the effect racks named by group numbers
        ("__velmora_group_2") moved to the numbers their groups have after it, so that each rack stays
        with the voices it played; racks named otherwise stay. Then the plug-in state's text is brought
        up to date. Message thread. */
    bool setToneGroupOrder (const std::vector<int>& order, juce::String* error);

    //==============================================================================================
    // Auditions: the editor's keyboard and region previews, played by the audio thread at the start
    // of its next block. Message thread (one producer). Each returns false when the command is
    // dropped: outside 0..127, with the ring full, or, for a start, while no audio callback runs
    // (hasAudioCallbackStalled), when it would sound only much later, if at all. A release waits
    // through such a pause: what was started before it must not sound on when the audio runs again.

    /** A note-on on the engine's voices, velocity limited to 1..127. */
    bool pushUiNoteOn (int note, int velocity);
    bool pushUiNoteOff (int note);
    /** One voice on the loaded instrument's region (its index in the structure's rows), with its
        group's or note's settings; it replaces an audition still sounding and plays until stopped. */
    bool startRegionPreview (int regionIndex, int velocity);
    /** The audition fades out within the voices' short fade. */
    bool stopRegionPreview();

    /** Pastes the copied group as a group labelled newName, appended or (replace) in place of
        targetName, and rebuilds; false with "Could not paste group." (in error) when it is refused,
        leaving the document as it was. */
    bool pasteGroupFromClipboard (const sfz::SfzGroupClipboardSnapshot& snapshot, const juce::String& newName,
                                  const juce::String& targetName, bool replace, juce::String* error);

    /** The effects a newly loaded document starts with: for an SFZ file written for other players only
        the effects it states (none, unless it carries this program's rack opcodes); the mode's stored
        (or built-in) defaults for another instrument without the program's marker (an import);
        otherwise the document's own, with its empty send slots taken from the defaults. */
    fx::FxState makeInitialFxStateForLoadedDocument() const;

    /** The send, shared group and master racks take makeInitialFxStateForLoadedDocument(); the group
        racks the swapped-in load brought (the document's own) stay. Message thread, after a load was
        taken over. */
    void applyInitialFxStateForLoadedDocument();

    /** Brings the instrument text that saving the plug-in state serves up to date with the published
        instrument, playback state and effects; does nothing when it already is. Message thread (the
        editor's timer may call it so that hosts saving from other threads never wait). */
    void refreshPluginStateCache();

    //==============================================================================================
    // Loading an instrument while it plays

    /** Prepares the SFZ file (or documentText, read as its content) for the mode on the calling thread and
        leaves it waiting for the audio thread, which swaps it in, with a 10 ms fade, once no key is held
        or sustained. A load still waiting is replaced (the newest wins). False when the preparation
        failed (error says why); a load that waited before then still waits. Loader thread; blocks. */
    bool prepareSfzFileForDeferredActivation (const juce::File& file, InstrumentPlaybackMode mode, juce::String* error,
                                              juce::String* warnings, const engine::LoadProgressCallback& progress,
                                              const juce::File& sampleFolder, const juce::String& documentText);

    /** prepareSfzFileForDeferredActivation for a loader that may have asked for a newer load while this
        one prepared: the prepared load is left waiting only when stillWanted() says so, checked and
        stored under one lock, so that of two loads finishing in either order the newer request's is the
        one left waiting and an older one never replaces it. An unwanted load goes to the retired
        snapshots and false is returned with an empty error. preparedInstrument (when given) receives the
        instrument of a load left waiting, which tells it from any other load. Loader thread; blocks. */
    bool prepareSfzFileForDeferredActivation (const juce::File& file, InstrumentPlaybackMode mode, juce::String* error,
                                              juce::String* warnings, const engine::LoadProgressCallback& progress,
                                              const juce::File& sampleFolder, const juce::String& documentText,
                                              const std::function<bool()>& stillWanted,
                                              std::shared_ptr<const engine::PlaybackInstrument>* preparedInstrument);

    /** For a loader asking for a newer load: runs supersede (which makes the loader's older requests
        unwanted) and withdraws the load left waiting, under the lock of the wanted check above, so an
        older request's load is never left waiting once the newer one is asked for: it either swapped in
        before (and plays) or goes to the retired snapshots. Message thread. */
    void supersedeWaitingLoad (const std::function<void()>& supersede);

    /** Prepares any instrument file the program opens as a load waiting for the audio thread's swap,
        the load chosen by the file's extension (engine::instrumentFileFormatOf): an SFZ file (or archive
        entry) as prepareSfzFileForDeferredActivation prepares it, in sfzMode; a foreign file through
        the engine's import of its format, in the import's own mode (a SoundFont's preset presetIndex).
        preparedInstrument (when given) receives the load's instrument, which tells it from any other
        load. False, with the error and nothing new pending, for a file of unknown kind or one that
        fails to load. Loader thread; blocks. */
    bool
    prepareInstrumentFileForDeferredActivation (const juce::File& file, InstrumentPlaybackMode sfzMode, int presetIndex,
                                                juce::String* error, juce::String* warnings,
                                                const engine::LoadProgressCallback& progress,
                                                std::shared_ptr<const engine::PlaybackInstrument>* preparedInstrument);

    /** What opens instrument files in this processor, for every road a file comes by (the standalone's
        command line, a file dropped on the editor, the file commands); made on first use. Message
        thread. */
    InstrumentFileOpener& getInstrumentFileOpener();

    /** Takes over an instrument the audio thread has swapped in: the engine's document, settings and
        effect state become the new instrument's. True when a swap happened since the last call (once per
        swap). The editor calls it from its timer until it returns true. Message thread. */
    bool consumeDeferredSfzActivationFlag();

    /** Whether a load waits for the audio thread's swap. Any thread. */
    bool isDeferredSfzLoadPending() const { return samplerEngine.pendingSfzLoad.load() != nullptr; }

    /** True when no audio callback has run for audioCallbackStallMs (or none ever ran, or audio is
        released): a waiting load would never be swapped in. Any thread. */
    bool hasAudioCallbackStalled() const noexcept;
    static constexpr std::uint32_t audioCallbackStallMs = 250;

    /** For a device that never calls back: when hasAudioCallbackStalled, activates the waiting load at
        once (voices faded out, effects applied) and returns true; otherwise, or with nothing waiting,
        changes nothing and returns false. Message thread. */
    bool activatePendingSfzLoadDirectly();

    /** Moves on by one when the audio thread begins swapping the waiting load in and by one when the
        swapped-in load is in the activated slot: odd while a swap is under way. Whoever reads the same
        even value before and after looking at the slots and the playing instrument saw no swap halfway
        (the new instrument playing, its document not yet to be taken over). Any thread. */
    std::uint32_t getDeferredSwapSequence() const noexcept { return deferredSwapSequence.load(); }

    /** The swap's fade, for inspection while audio is stopped. */
    const DeferredSwapFade& getDeferredSwapFade() const noexcept { return deferredSwap; }

    /** The deferred activation and state restore flags the editor's timer polls. */
    std::atomic<bool> deferredSfzActivationFlag{ false };
    std::atomic<bool> pluginStateRestored{ false };
    std::atomic<std::uint64_t> stateRestoreGeneration{ 0 };

private:
    void notePhase (const char* phase) const;
    void deferPreparedLoad (std::shared_ptr<engine::PreparedSfzLoad> load);
    void silenceVoices() noexcept;

    // The audio callback's steps (VelmoraAudioProcessorCallback.cpp), audio thread.
    void waitForOfflineEffects() noexcept;
    /** Whether the host's play head starts playing with this block or has jumped since the last one;
        a loop's jump back to its start, with the host saying it loops, does not count. */
    bool playbackStartsOrJumps (int numSamples) noexcept;
    /** In a non-realtime render, one the host runs faster than real time, or a block long enough to play
        a note past its sample's head, waits for the streamed pages the voices have asked for: up to
        budgetMs, which it lowers by the time waited, or up to the offline limit when budgetMs is negative. */
    void waitForStreamedPages (double& budgetMs) noexcept;
    /** Whether nothing can sound in this block but what the effects still ring: no voice plays, no group's
        effects ring on, no MIDI, no audition and no instrument waiting to be swapped in. */
    bool isQuietBlock (const juce::MidiBuffer& midi) const noexcept;
    /** One chunk of the block. A quiet chunk (isQuietBlock) renders no voice and reads no instrument: the
        voices' clock moves on as a render would move it, the effects that are awake run, and the meters
        fall. instrument is the block's; a swap to a new instrument in the chunk replaces it. */
    void renderChunk (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int chunkStart, bool isFirstChunk,
                      bool isLastChunk, bool isOffline, bool isQuiet,
                      std::shared_ptr<const engine::PlaybackInstrument>& instrument) noexcept;
    void renderSends (juce::AudioBuffer<float>& output) noexcept;
    void applyOutputTrim (juce::AudioBuffer<float>& output) noexcept;
    /** The output meters fall or rise to the block's peaks (its largest magnitudes, channels 0 and 1). */
    void updateMeters (const juce::AudioBuffer<float>& output, const std::array<float, 2>& peaks) noexcept;
    void performDeferredSwap() noexcept;
    bool pushAudition (const AuditionCommand& command) noexcept;
    void playAuditions (const std::shared_ptr<const engine::PlaybackInstrument>& instrument,
                        const std::shared_ptr<const engine::GroupPlaybackState>& state) noexcept;
    void invalidatePluginStateCache();

    std::function<juce::AudioProcessorEditor*(VelmoraAudioProcessor&)> editorFactory;
    engine::SharedSamplePool& pool;
    engine::SamplerEngine samplerEngine;
    fx::FxEngine fxEngine;

    std::atomic<float> outputTrimVolumeDb{ 0.0f };
    std::atomic<float> outputTrimPan{ 0.0f };
    fx::LinearSmoother outputTrimVolumeSmoother, outputTrimPanSmoother;

    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;
    int preparedOutputChannels = 0;

    MidiActivityRecorder midiActivity;
    std::atomic<float> cpuLoadPercent{ 0.0f };
    std::array<std::atomic<float>, 2> outputPeakDb{ meterFloorDb, meterFloorDb };

    std::atomic<engine::SampleLoadingMode> sampleLoadingMode{ engine::SampleLoadingMode::fastDisk };
    std::atomic<engine::LibraryPreloadMode> libraryPreloadMode{ engine::LibraryPreloadMode::off };
    std::atomic<engine::SampleInterpolationMode> sampleInterpolationMode{ engine::SampleInterpolationMode::normal };

    // The deferred swap's fade (audio thread; reset by preparation).
    DeferredSwapFade deferredSwap;

    // The editor's auditions on their way to the audio thread.
    AuditionRing auditions;

    // What the voice manager calls with each group's mixed buffer while group effects are active, and
    // the empty callback otherwise; made once so the audio thread never builds a std::function.
    engine::VoiceManager::ContextCallback groupFxCallback, noGroupFxCallback;

    // Set off the audio thread (preparation, release, the host's reset): the next block restarts the
    // effects' signal.
    std::atomic<bool> effectsRestartRequested{ true };
    // The play head as the last block saw it, and where the next block starts when the head only plays
    // on (-1: not known). Audio thread only.
    bool playHeadWasPlaying = false;
    std::int64_t nextPlayHeadSample = -1;

    // Set when a chunk gave up waiting for streamed pages at its limit; later chunks then only look
    // until the stream has caught up. Audio thread only.
    bool streamingStalled = false;

    // The pace of the host's calls, for a host that bounces faster than real time in real-time mode.
    // Audio thread only.
    HostPace hostPace;
    // Chunks whose voices waited for streamed pages (the wait path taken); any thread reads it.
    std::atomic<std::uint64_t> streamingWaitCount{ 0 };
    // Waits for streamed pages that gave up at their limit; any thread reads it.
    std::atomic<std::uint64_t> streamingStallCount{ 0 };
    std::atomic<std::uint64_t> fastHostBlockCount{ 0 };
    // Blocks rendered on the quiet path; any thread reads it.
    std::atomic<std::uint64_t> quietBlockCount{ 0 };

    // juce::Time::getMillisecondCounter at the start of the last audio callback; 0 before the first.
    std::atomic<std::uint32_t> lastAudioCallbackMs{ 0 };
    std::atomic<std::uint32_t> deferredSwapSequence{ 0 }; // see getDeferredSwapSequence

    // Plug-in state: the captured instrument text that saving serves from any thread, with what it was
    // captured from (the message thread refreshes it; the lock guards it against saving threads).
    struct PluginStateCache
    {
        std::mutex lock;
        bool valid = false;
        std::weak_ptr<const engine::PlaybackInstrument> instrument;
        std::weak_ptr<const engine::GroupPlaybackState> playbackState;
        fx::FxState fx;
        juce::String documentText;
    };
    PluginStateCache pluginStateCache;
    // Serialises the loads that restores prepare on their calling threads.
    std::mutex stateRestorePrepareLock;
    std::mutex wantedLoadDeferLock; // the wanted check and the store of a loader's SFZ load
    // Made on first use on the message thread; destroyed first, as it works on everything above.
    std::unique_ptr<InstrumentFileOpener> fileOpener;
    // Lets work posted to the message thread find out that the processor is gone.
    std::shared_ptr<int> messageThreadToken = std::make_shared<int> (0);

    juce::String getCachedPluginDocument();
    bool runOnMessageThread (std::function<void()> work, int timeoutMs);
    void restorePluginState (const engine::PluginStateSerializer::Snapshot& saved, double phaseStartMs);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraAudioProcessor)
};
} // namespace velmora::plugin
