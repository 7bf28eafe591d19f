#pragma once

#include "engine/instrument/AtomicSharedPtr.h"
#include "engine/instrument/GroupPlaybackState.h"
#include "engine/instrument/LoadProgress.h"
#include "engine/instrument/PlaybackInstrument.h"
#include "engine/instrument/PreparedSfzLoad.h"
#include "engine/instrument/SampleStore.h"
#include "engine/instrument/SharedSamplePool.h"
#include "engine/instrument/SnapshotPublisher.h"
#include "engine/sampler/ForeignImport.h"
#include "engine/sampler/InstrumentFileFormat.h"
#include "engine/samples/SampleLoadingProfile.h"
#include "engine/samples/TemporarySampleSession.h"
#include "engine/saving/SfzSaveFeaturePolicy.h"
#include "engine/voice/TriggeredRegionQueue.h"
#include "engine/voice/VoiceManager.h"
#include "fx/FxState.h"
#include "sfz/compiler/SfzCompiler.h"
#include "sfz/document/SfzDocument.h"
#include "sfz/editing/SfzDocumentEditor.h"
#include "sfz/editing/SfzGroupClipboard.h"
#include "sfz/settings/GroupRuntimeSettings.h"
#include "sfz/settings/InstrumentPlaybackMode.h"
#include "sfz/settings/MicrotuningScale.h"
#include "sfz/structure/InstrumentStructure.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmora::engine
{
/** The sampler one audio processor owns by value: the SFZ document of the loaded instrument with its
    global settings and effect states, the sample store, the 160 voices, the four send buses, the two
    published snapshots the audio thread plays from (instrument and playback state), the two slots of
    the deferred load and the queue of started regions. Neither copied nor moved; large, so it lives
    inside a heap object.

    Threads: loads are prepared on loader threads (prepareSfzLoad touches only the sample store and
    reads the published instrument); everything else that changes the engine runs on the message
    thread; the audio thread calls beginAudioBlock, prepareSendBuffers and the voice manager, and reads
    the snapshots. Every voice stop or reset requested off the audio thread goes through
    requestVoiceReset, which the audio thread carries out at the start of its next block (or the caller
    at once while no audio runs), so no compile or load ever holds the audio callback off. Replaced
    snapshots are kept by the publisher and freed on the message thread, never on the audio thread. */
class SamplerEngine
{
public:
    static constexpr int numVoices = VoiceManager::numVoices;
    static constexpr int numSendBuses = VoiceManager::numSends;

    /** The instrument builder the engine compiles with: (document, mode, leading warnings, whether to add
        the round-robin conversion notes) to the compiled instrument; an error text fails the build. */
    using BuildFunction =
        std::function<sfz::SfzCompiler::Result (const sfz::SfzDocument&, InstrumentPlaybackMode, juce::String, bool)>;

    /** What a test or benchmark replaces; the defaults are those of the product. */
    struct Options
    {
        SharedSamplePool* pool = nullptr; // null: the process-wide pool
        juce::File temporaryRoot;         // empty: "Temp" in the product folder
        BuildFunction build;              // empty: SamplerInstrumentBuilder
    };

    /** A voice stop or reset asked for from outside the audio thread. */
    enum class VoiceReset : std::uint32_t
    {
        roundRobinPositions = 1, // only the round-robin positions start over; voices keep playing
        stopWithShortFade = 2,   // every voice fades out over 10 ms; the performance state is reset
        hardReset = 4,           // the started-region queue is drained, voices silenced, state reset
        firstProgram = 8         // the MIDI program is 0 again: a new instrument starts from it
    };

    SamplerEngine();
    explicit SamplerEngine (Options options);
    ~SamplerEngine();

    SamplerEngine (const SamplerEngine&) = delete;
    SamplerEngine& operator= (const SamplerEngine&) = delete;

    //==============================================================================================
    // Send buses, the empty state and what is loaded

    /** Makes the four send buffers numChannels x numSamples (each at least 1), reallocating only to
        grow, and clears them (a buffer marked clear is left as it is). Allocates when it grows. */
    void prepareSendBuffers (int numChannels, int numSamples);

    /** Back to the empty state: slots and snapshots emptied, document emptied, default settings and
        effects, mode defaults on, and a hard voice reset. Message thread. */
    void clearInstrument();

    /** The published playback state's mode; tone while nothing is published. Any thread. */
    InstrumentPlaybackMode getPlaybackMode() const;

    /** The per-group effect states of the current document, read against the published instrument's
        structure (an empty one while nothing is published). Message thread. */
    fx::GroupFxStateMap getLoadedGroupFxStates() const;

    /** The published snapshots (one atomic load each). Any thread; the audio thread loads them once per
        block and never keeps the last reference. */
    std::shared_ptr<const PlaybackInstrument> getInstrument() const { return instrument.load(); }
    std::shared_ptr<const GroupPlaybackState> getPlaybackState() const { return playbackState.load(); }

    /** Replaces a published snapshot; the previous one is kept until no one else holds it. Message or
        loader thread. */
    void publishInstrument (std::shared_ptr<const PlaybackInstrument> newInstrument);
    void publishPlaybackState (std::shared_ptr<const GroupPlaybackState> newState);
    /** The render counts of all voices summed (SamplerVoice::getRenderCounts): how often a render
        worked its control part out afresh. Read while the audio callback is held off or stopped. */
    SamplerVoice::RenderCounts getVoiceRenderCounts() const noexcept;

    /** How many playback states have been published over the engine's life (for inspection). */
    std::uint64_t getPlaybackStatePublishCount() const noexcept { return playbackStatePublishes.load(); }

    /** Keeps an object the audio thread handed back (the deferred swap's replaced snapshots) until no
        one else holds it. Not on the audio thread. */
    void retire (std::shared_ptr<const void> replaced) { publisher.retire (std::move (replaced)); }

    /** Frees the replaced snapshots nobody holds any more; the editor's timer calls it. Message thread. */
    void collectRetiredSnapshots() { publisher.collect(); }
    size_t getNumRetainedSnapshots() { return publisher.getNumRetained(); }

    //==============================================================================================
    // Voice stops and resets from other threads

    /** Whether an audio callback may be running: the owner sets it in prepareToPlay (true) and
        releaseResources (false). While false, requestVoiceReset works at once on the calling thread. */
    void setAudioProcessingActive (bool active) noexcept { audioProcessingActive.store (active); }
    bool isAudioProcessingActive() const noexcept { return audioProcessingActive.load(); }

    /** Asks for a voice stop or reset. While audio runs it is carried out by the next beginAudioBlock;
        several requests before that merge into the strongest. Any thread but the audio thread. */
    void requestVoiceReset (VoiceReset kind);

    /** True while a requested reset waits for the audio thread. Any thread. */
    bool isVoiceResetPending() const noexcept;

    /** The start of every audio block: carries out a requested voice reset. Audio thread: no
        allocation, locks or I/O. */
    void beginAudioBlock() noexcept;

    //==============================================================================================
    // Loading

    /** Parses the file (or documentText, read as that file's content), compiles it for the mode, loads
        its samples (reusing those of the published instrument) and reads its settings and effects,
        reporting progress stage by stage. Null on failure with the failing stage's text in error; the
        engine is not changed. sampleFolder, when an existing folder, is searched for missing samples.
        Loader thread; blocks, allocates and does file I/O. */
    std::shared_ptr<PreparedSfzLoad> prepareSfzLoad (const juce::File& file, InstrumentPlaybackMode mode,
                                                     juce::String* error, juce::String* warnings,
                                                     const LoadProgressCallback& progress,
                                                     const juce::File& sampleFolder, const juce::String& documentText);

    /** Installs a prepared load: document, settings and effects taken in, then the instrument and the
        state published. stopVoices fades every voice out; otherwise only the round-robin positions
        start over. Null changes nothing. The group effect states stay with the caller. Message thread. */
    void activatePreparedSfzLoad (std::shared_ptr<PreparedSfzLoad> prepared, bool stopVoices);

    /** Takes over a load the audio thread's deferred swap installed (the activated slot): the engine's
        document, mode-defaults flag, effect state and global settings become the load's, so that what is
        edited and saved is what plays; everything the swap replaced goes to the retired snapshots. False
        when none waited. Every edit of the engine calls it first, so that it never works on a document
        that no longer matches the instrument. Message thread. */
    bool takeOverActivatedSfzLoad();

    /** Hands a load, with what it carries, to the retired snapshots instead of dropping it: a thread that
        still holds any part of it never becomes its last owner on the audio thread. Not on the audio
        thread. */
    void retirePreparedLoad (std::shared_ptr<PreparedSfzLoad> load);

    //==============================================================================================
    // Instruments of other samplers

    /** Imports an instrument of another sampler and prepares it as a load: the importer runs, the
        document keeps only its sample map, is compiled (SoundFont drum presets in drum mode, everything
        else as tone) and its samples loaded, decoded audio from memory and nothing reused; the load
        carries mode defaults, default effects and no group effects. Progress: 0.03 with firstStage,
        0.18 "Compiling regions", 0.26 "Preparing samples", the store's own stages from 0.26 to 0.96,
        1.0 "Ready". On success true with the load in prepared, which the message thread installs with
        activatePreparedSfzLoad (prepared, true); on failure false with the failing stage's own text.
        Either way the engine itself is not touched, so it may run beside the audio thread and beside
        edits on the message thread. Import thread; blocks, allocates and does file I/O. */
    bool loadForeignInstrument (const juce::String& firstStage, const ForeignImporter& importer,
                                std::shared_ptr<PreparedSfzLoad>& prepared, juce::String* error, juce::String* warnings,
                                juce::String* instrumentName, const LoadProgressCallback& progress);

    /** loadForeignInstrument with each format's importer. */
    bool loadSf2Preset (const juce::File& file, int presetIndex, std::shared_ptr<PreparedSfzLoad>& prepared,
                        juce::String* error, juce::String* warnings, juce::String* instrumentName,
                        const LoadProgressCallback& progress);
    bool loadExsInstrument (const juce::File& file, std::shared_ptr<PreparedSfzLoad>& prepared, juce::String* error,
                            juce::String* warnings, juce::String* instrumentName, const LoadProgressCallback& progress);
    bool loadKmpFiles (const juce::Array<juce::File>& files, std::shared_ptr<PreparedSfzLoad>& prepared,
                       juce::String* error, juce::String* warnings, juce::String* instrumentName,
                       const LoadProgressCallback& progress);
    bool loadDecentSamplerPreset (const juce::File& file, std::shared_ptr<PreparedSfzLoad>& prepared,
                                  juce::String* error, juce::String* warnings, juce::String* instrumentName,
                                  const LoadProgressCallback& progress);
    bool loadKontaktInstrument (const juce::File& file, std::shared_ptr<PreparedSfzLoad>& prepared, juce::String* error,
                                juce::String* warnings, juce::String* instrumentName,
                                const LoadProgressCallback& progress);
    bool loadYamahaInstrument (const juce::File& file, std::shared_ptr<PreparedSfzLoad>& prepared, juce::String* error,
                               juce::String* warnings, juce::String* instrumentName,
                               const LoadProgressCallback& progress);

    /** The import of a foreign instrument file by its format (instrumentFileFormatOf): a SoundFont's
        preset presetIndex, the other formats whole (a ".kmp" file alone). An SFZ file or one of unknown
        kind fails (unknownInstrumentFormatError) with nothing prepared. Import thread, as the loads above. */
    bool loadForeignInstrumentFile (const juce::File& file, int presetIndex, std::shared_ptr<PreparedSfzLoad>& prepared,
                                    juce::String* error, juce::String* warnings, juce::String* instrumentName,
                                    const LoadProgressCallback& progress);

    //==============================================================================================
    // Rebuilding

    /** Compiles the current document, loads its samples (reusing previous's), rereads the global
        settings and publishes the new instrument; the playback state is left alone. resetVoices resets
        every voice; otherwise only round-robin positions start over. On failure the error says why and
        nothing changes. Message thread. */
    bool rebuildInstrumentFromCurrentDocument (InstrumentPlaybackMode mode, juce::String* error, bool resetVoices,
                                               std::shared_ptr<const PlaybackInstrument> previous);

    /** Uses the profile from now on and, when an instrument is loaded, opens every sample again under it
        (a rebuild with a voice reset). Message thread. */
    bool setSampleLoadingProfile (SampleLoadingProfile profile, juce::String* error);

    /** Publishes a playback state read afresh from the saved document (without the mode defaults) for
        the published instrument, carrying the switched-off tone groups of previousState over to the
        tone groups that match them. Nothing happens while no instrument is published. Message thread. */
    void rebuildPlaybackStateAfterCanonicalSave (InstrumentPlaybackMode mode,
                                                 const std::shared_ptr<const GroupPlaybackState>& previousState,
                                                 const std::shared_ptr<const PlaybackInstrument>& previousInstrument);

    //==============================================================================================
    // Structural group edits (message thread; each a transaction: a refused edit or a failed rebuild
    // leaves document, instrument and state as they were)

    /** Moves the regions of the named groups into one new group named target at the end of the
        document; with asRoundRobin each named group becomes one step of a sequence. Names repeated
        (ignoring case) count once. "Could not merge groups." when fewer than two names remain or no
        region moves. Voices keep playing. */
    bool mergeGroups (const juce::StringArray& names, const juce::String& target, bool asRoundRobin,
                      juce::String* error);

    /** Copies the source group's regions into a new group newName that becomes another round-robin copy
        of the source (a member of a linked family gives an independent group instead) and gives it the
        source's runtime settings. "Could not duplicate group regions." when nothing is copied. Voices
        are reset. */
    bool duplicateGroupRegions (const juce::String& source, const juce::String& newName, juce::String* error);

    /** Pastes the copied group labelled newName, appended (replace false) or in place of targetName.
        The snapshot's sample data is handed to the rebuild, so the pasted regions play from memory
        without their files being read again. "Could not paste group." when the paste is refused.
        Voices are reset. */
    bool pasteGroupFromClipboard (const sfz::SfzGroupClipboardSnapshot& snapshot, const juce::String& newName,
                                  const juce::String& targetName, bool replace, juce::String* error);

    /** Rewrites the drum instrument as it plays into the canonical layout and replaces the notes from
        targetKey upwards (the first copied note, which must be the lowest, lands on targetKey; the others
        keep their distance to it) with the copied layers, their key centres moved along and kept within
        0..127 (the pitch kept through "tune"). A new drum instrument (nothing loaded, drum mode) takes
        them as its first notes. "The copied notes do not fit from this key through MIDI note 127." when
        a note would leave the keyboard, two would land on one key or the instrument is not a drum
        instrument (no layer is ever refused). Afterwards the settings are read without mode
        defaults. Voices are reset. */
    bool pasteDrumNotesFromClipboard (const std::vector<sfz::SfzDrumNoteClipboardSnapshot>& notes, int targetKey,
                                      juce::String* error);

    /** Labels the group the target names ("group_label" of its headers, and of its regions that repeat
        the old label) newName, trimmed, and rebuilds; the target is a runtime identity, or a tone group's
        name or label (every header of that tone group is renamed). Settings entries and switched-off
        names stored under an old label follow the new name; those under runtime identities stay, as do
        the effects written in the headers. previousNames (when given) receives the old labels, for the
        caller's per-group effect racks. "Could not rename group." for a blank target or name, a name
        with a line break, a name another group carries (ignoring case) or a target that names no
        group; the same name changes nothing and succeeds. Voices keep playing. */
    bool renameGroup (const juce::String& target, const juce::String& newName, juce::String* error,
                      juce::StringArray* previousNames = nullptr);

    /** The named drum notes of the instrument as it plays, each with one group per layer (its blocks as
        the canonical drum layout writes them, samples named by absolute path, and the audio the
        instrument holds for them), lowest note first, each note once; notes the instrument lacks are
        left out. Empty outside drum mode. The paste counterpart is pasteDrumNotesFromClipboard. */
    std::vector<sfz::SfzDrumNoteClipboardSnapshot> copyDrumNotesToClipboard (const std::vector<int>& notes) const;

    /** Every tone group of the instrument as it plays, in the structure's order: its blocks and regions
        from the document, named as the structure shows it, with the audio the instrument holds for it.
        Groups without regions are left out; empty outside tone mode. What pasteGroupFromClipboard takes. */
    std::vector<sfz::SfzGroupClipboardSnapshot> copyToneGroupsToClipboard() const;

    /** Puts the layers of drum notes into the requested orders; an empty list changes nothing. "Could
        not save Drum Layer order." when the order is refused. Voices keep playing. */
    bool setDrumLayerOrders (const std::vector<DrumLayerGroupOrder>& orders, juce::String* error);

    /** Rewrites the round-robin opcodes from the edited structure; in tone mode runtime groups that are
        new get their settings read from the document. "Could not update round robin mode." when the
        structure is refused. Voices keep playing. */
    bool setRoundRobinStructure (const InstrumentStructure& structure, juce::String* error);

    /** Puts the tone groups (numbered 1... among the group headers) into the order given; the state's
        entries and switched-off names of unlabelled groups follow their groups. Fails, changing nothing,
        with "Load a Tone instrument and choose distinct physical groups to reorder.", "Could not save
        Tone group order across these SFZ scopes.", "Could not reorder these legacy round-robin groups
        without changing their membership." or the compiler's or store's error. Voices are reset.
        renumbered (may be null) receives, for each group number whose synthetic identity moved, its old
        and new number: the caller moves the per-group effect states named by those identities the same
        way (VelmoraAudioProcessor::setToneGroupOrder). */
    bool setToneGroupOrder (const std::vector<int>& order, juce::String* error,
                            std::map<int, int>* renumbered = nullptr);

    //==============================================================================================
    // Settings that republish without a rebuild

    /** Writes volume and bend range into the document (when it has blocks) and publishes a state with
        the new global settings; false with "Could not update SFZ global settings." when the write fails.
        The engine's own globalSettings is left for the next rebuild. Message thread. */
    bool setGlobalRuntimeSettings (const GroupRuntimeSettings& settings, juce::String* error);

    /** Publishes a copy of the state in the mode; instrument, document and voices are untouched.
        Message thread. */
    void setPlaybackMode (InstrumentPlaybackMode mode);

    //==============================================================================================
    // Capture, export and document edits

    /** The instrument as it plays as canonical SFZ text for the plug-in state: every sample named by its
        absolute path, loop ends within the loaded samples, no "default_path". Reads the document, so
        message thread. */
    juce::String capturePluginDocument (const fx::FxState& fx, const SfzSaveFeaturePolicy& policy,
                                        const fx::GroupFxStateMap* groupFx) const;

    /** A task exporting a snapshot of the instrument (a copy of the document, the published snapshots)
        with its samples to destination, whenever and on whatever thread it runs; it fails with the
        export's message, or "Unknown Error" without one. Called on the message thread. */
    std::function<juce::Result()> makeExportCopyTask (const juce::File& destination, fx::FxState fx,
                                                      SfzSaveFeaturePolicy policy, fx::GroupFxStateMap groupFx) const;

    /** Saves the instrument as it plays as a canonical SFZ file at destination (".sfz" forced), its
        samples where they lie: each region names its sample relative to the file when it lies in the
        file's folder or below, else by absolute path. The file is replaced only when completely
        written. The written document becomes the engine's document, with destination as its source
        file, and is compiled again (reusing the loaded samples, voices keep playing) so that what plays
        is what was saved: a group transpose the save bakes into the key mapping keeps sounding the
        same. Then the playback state is read afresh from it, switched-off groups carried over. On
        failure false with the reason; the engine is not changed (a file written before a failed
        rebuild stays). Message thread; does file I/O. */
    bool saveCanonicalFile (const juce::File& destination, const fx::FxState& fx, const fx::GroupFxStateMap* groupFx,
                            juce::String* error);

    /** How many files the open instrument's "#include" lines brought text from (0 for an instrument of
        one file, and after a save, which writes all of it into one file). Message thread. */
    int getNumIncludedFiles();

    /** Writes the region table's rows into the document and rebuilds, reusing the loaded samples; a
        moved tone round-robin position also links the groups of legacy families. All or nothing: a
        refused row gives "Could not update SFZ region." (one row) or "Could not update SFZ regions.".
        An empty list changes nothing. Message thread. */
    bool setRegionEditStates (const std::vector<RegionEditState>& edits, juce::String* error);

    /** Writes the scale into the document and rebuilds; "Load an SFZ instrument before changing the
        scale." without a document, "Could not update microtuning scale." when refused. Message thread. */
    bool setMicrotuningScale (const MicrotuningScale& scale, juce::String* error);

    /** Rewrites the document from the structure the caller took the regions out of. deleteFiles (the
        samples are about to be deleted) rebuilds without reusing samples and resets the voices. False
        with "Could not remove SFZ region." / "...regions." when the structure cannot be written. */
    bool removeRegions (const InstrumentStructure& structure, const std::vector<int>& regionIndices, bool deleteFiles,
                        juce::String* error);

    /** Removes the named groups (by identity or label) with their regions, rebuilds with a voice reset
        and publishes the state with the remaining groups' settings and switched-off flags under their
        new identities. False with "Could not remove group." when nothing matched; false without a text
        for a list of blank names. Message thread. */
    bool removeGroups (const juce::StringArray& names, juce::String* error);

    //==============================================================================================
    // Members, in construction order (destroyed in reverse)

    std::shared_ptr<TemporarySampleSession> temporarySampleSession;
    SampleStore sampleStore;
    VoiceManager voiceManager;

    // Message thread only.
    sfz::SfzDocument document;
    GroupRuntimeSettings globalSettings;
    fx::FxState fxState;
    bool useModeDefaults = true;

    // Audio thread (sized by prepareSendBuffers).
    std::array<juce::AudioBuffer<float>, numSendBuses> sendBuffers;
    VoiceManager::SendBuffers sendBufferPointers{};
    int sendBufferChannels = 0;
    int sendBufferSamples = 0;

    // Published snapshots and the deferred load's slots. Writers on the message thread store through
    // publishInstrument and publishPlaybackState; the audio thread's swap exchanges and hands what it
    // replaced back to the message thread.
    AtomicSharedPtr<const PlaybackInstrument> instrument;
    AtomicSharedPtr<const GroupPlaybackState> playbackState;
    AtomicSharedPtr<PreparedSfzLoad> pendingSfzLoad;
    AtomicSharedPtr<PreparedSfzLoad> activatedSfzLoad;

    TriggeredRegionQueue triggeredRegionQueue;

private:
    /** The instrument as it plays, written as a canonical document from the published snapshots. */
    struct CanonicalDocument
    {
        std::shared_ptr<const PlaybackInstrument> instrument;
        std::shared_ptr<const GroupPlaybackState> state;
        sfz::SfzDocument document;
        juce::String header;
        std::vector<int> regionIndexList;
    };
    CanonicalDocument buildCanonicalDocument (const fx::FxState& fx, const SfzSaveFeaturePolicy& policy,
                                              const fx::GroupFxStateMap* groupFx) const;

    void applyVoiceReset (std::uint32_t requested) noexcept;
    /** Runs the mutation on the document through the mutation runner with the edits' standard rebuild
        (samples reused; voices reset when resetVoices says so). */
    bool runDocumentEdit (const juce::String& failureText, bool resetVoices, const std::function<bool()>& mutation,
                          juce::String* error);
    /** The pastes' rebuild: voices reset, the copied sample data reused as if the previous instrument
        held it. */
    bool rebuildForPaste (InstrumentPlaybackMode mode, juce::String* error,
                          std::shared_ptr<const PlaybackInstrument> previous,
                          const std::vector<std::shared_ptr<const SampleData>>& copiedSamples);
    sfz::SfzCompiler::Result build (const sfz::SfzDocument& source, InstrumentPlaybackMode mode,
                                    juce::String priorWarnings, bool withConversionNotes) const;

    SharedSamplePool& pool;
    BuildFunction buildFunction;
    SnapshotPublisher publisher;
    std::atomic<bool> audioProcessingActive{ false };
    std::atomic<std::uint64_t> playbackStatePublishes{ 0 };
    std::atomic<std::uint32_t> pendingVoiceResets{ 0 };
    std::atomic<std::uint64_t> voiceResetRequests{ 0 };
    std::atomic<std::uint64_t> voiceResetsDone{ 0 };
};
} // namespace velmora::engine
