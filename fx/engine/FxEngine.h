#pragma once

#include "fx/engine/FxRackProcessor.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace velmora::fx
{
/** The effects section of one audio processor: a send rack whose four slots process the four send buses,
    a shared group rack, a master rack, and a rack for each named group with effects of its own. Group
    racks are created off the audio thread and found by name on it without a lock, in 256 buckets.

    Owned by value by the audio processor. processGroup, processSends, applyPreparedInstrumentState and
    requestReset run on the audio thread without locks or allocation; the group spin lock is taken only
    off it, before the worker's mutex, never after. */
class FxEngine
{
public:
    /** A group's own rack. Entries are never unlinked or freed while the engine lives: the audio thread
        may be walking them. */
    struct GroupRackEntry
    {
        juce::String name; // trimmed, not empty; never changes
        std::shared_ptr<FxRackProcessor> rack;
        GroupRackEntry* next = nullptr;
        std::atomic<bool> active{ false };
        std::atomic<bool> isFormer{ false }; // its rack went to another group; it only stays linked
    };

    static constexpr int numBuckets = 256;

    /** At most this many groups have racks of their own (each registers four slots that the worker scans
        every pass). An inactive group's rack is handed to a new group before a new one is made; past the
        bound, further groups play through the shared group rack. */
    static constexpr int maxGroupRacks = 256;

    /** At most this many entries are made over the engine's life (an entry whose rack went to another group
        stays linked); past it, new groups play through the shared group rack. */
    static constexpr int maxGroupEntries = 4 * maxGroupRacks;

    FxEngine();
    explicit FxEngine (const std::shared_ptr<FxPreparationWorker>& worker);
    ~FxEngine();

    FxEngine (const FxEngine&) = delete;
    FxEngine& operator= (const FxEngine&) = delete;

    static std::uint32_t groupNameHash (const juce::String& name) noexcept;
    static int groupBucket (const juce::String& name) noexcept { return static_cast<int> (groupNameHash (name) & 255); }

    /** Prepares the three racks and every group rack; audio stopped. */
    void prepare (double sampleRate, int blockSize, int numChannels);

    /** Every slot takes a freshly reset processor. Any thread. */
    void requestReset() noexcept;

    /** Every effect of the three racks and of every group rack starts its signal afresh, in place: tails,
        delay lines, LFO phases and smoothing, as a playback start wants them. Unlike requestReset it
        needs no new processors, so the effects play on in the very next sample. Audio thread: no
        allocation, locks or I/O. */
    void restartFromAudio() noexcept;

    /** Every rack gives back its audio-side resources: send, shared group and master, then the group racks
        in bucket order. Only while audio is stopped. */
    void releaseResourcesForStoppedAudio() const noexcept;

    /** The entry of a trimmed, non-empty name, created (rack made and prepared) when missing; null past the
        bounds. The caller holds getGroupLock(); never the audio thread. */
    GroupRackEntry* getOrCreateGroupEntryLocked (const juce::String& name);

    /** The same, never handing over the rack of a group named in keep (the groups being reserved). */
    GroupRackEntry* getOrCreateGroupEntryLocked (const juce::String& name, const GroupFxStateMap& keep);

    /** The rack the editor's single-slot edits of a group go to: for a name that trims to text, the group's
        own rack (created when missing) and the group is made active; for an empty name, the shared group
        rack (not owned by the pointer). Null past the group-rack bound. Takes the group lock; never the
        audio thread. */
    std::shared_ptr<FxRackProcessor> getGroupRackForEditing (const juce::String& groupName);

    FxState getState() const noexcept;
    void setState (const FxState& state) noexcept;

    /** Sets the three racks from the state and the group racks from the map; no lock, no allocation, so it
        may run on the audio thread once reserveGroupRacks made every group's rack. */
    void applyPreparedInstrumentState (const FxState& state, const GroupFxStateMap& groups) noexcept;
    void applyPreparedGroupStates (const GroupFxStateMap& groups) noexcept;

    GroupFxStateMap getGroupStates() const;
    void setGroupStates (const GroupFxStateMap& groups);

    /** Creates the racks of every mapped group and raises the worker's spare EQ and compressor counts to what
        the groups use. Loader thread; takes the group lock. */
    void reserveGroupRacks (const GroupFxStateMap& groups);

    /** Runs each send bus through its send slot and adds it into the main buffer; returns at once, touching
        nothing, when no send slot is active. Audio thread. */
    void processSends (juce::AudioBuffer<float>& main, std::array<juce::AudioBuffer<float>, 4>& sends) noexcept;

    /** Runs the buffer through the group's own rack when it has an active one, else the shared group rack.
        True when the group's own rack ran an enabled effect, whose output may go on after its input
        ends (a reverb's or a delay's tail). Audio thread. */
    bool processGroup (const juce::String& groupName, juce::AudioBuffer<float>& buffer) noexcept;

    /** The same, with a second name the group's rack may be kept under (a tone group's label, under
        which older states and renames keep it): the first name's active rack wins, then the second's,
        then the shared group rack. Audio thread. */
    bool processGroup (const juce::String& groupName, const juce::String& fallbackName,
                       juce::AudioBuffer<float>& buffer) noexcept;

    //==============================================================================================
    // What the audio callback asks of the racks once per block (audio thread, no locks or allocation)

    /** releaseInactiveFromAudio on the send, shared group and master racks, then every group rack in
        bucket and chain order. */
    void releaseInactiveFromAudio() const noexcept;

    /** Some slot of the shared group rack or of an active group rack has an effect and is enabled. */
    bool isGroupFxActive() const noexcept;
    /** Some master slot has an effect and is enabled. */
    bool isMasterFxActive() const noexcept;
    /** Some send slot has an effect, is enabled and returns more than 0.0001 of its signal. */
    bool isSendFxActive() const noexcept;

    /** Runs the buffer through master slots 1 to 4. */
    void processMaster (juce::AudioBuffer<float>& buffer) noexcept;

    /** For offline rendering: whether an enabled effect of the three racks or of an active group rack
        still waits for its processor (stops at the first). */
    bool isPreparationPending() const noexcept;
    /** activatePreparedForOffline on the twelve rack slots and the slots of every active group rack;
        true when every slot is ready. */
    bool activatePreparedForOffline() const noexcept;
    /** The wrapping sum of the configuration generations of the twelve rack slots and of every group
        rack's slots, active or not: it moves whenever a new preparation is asked for. */
    std::uint64_t getConfigurationGenerationSum() const noexcept;

    FxRackProcessor& getSendRack() noexcept { return sendRack; }
    FxRackProcessor& getGroupRack() noexcept { return groupRack; }
    FxRackProcessor& getMasterRack() noexcept { return masterRack; }
    juce::SpinLock& getGroupLock() noexcept { return groupLock; }

    /** The entry a name plays through (its text compared exactly), or null; lock-free. */
    GroupRackEntry* findGroupEntry (const juce::String& name) const noexcept;

    /** The generation sum at which an offline wait last gave up; the audio thread's. */
    std::uint64_t offlineGenerationStamp = ~std::uint64_t{ 0 };

private:
    template <typename Function>
    void forEachGroupEntry (Function&& function) const noexcept;

    std::shared_ptr<FxPreparationWorker> worker;
    FxRackProcessor sendRack, groupRack, masterRack;
    mutable juce::SpinLock groupLock;
    std::map<juce::String, std::unique_ptr<GroupRackEntry>> groupEntries; // by trimmed name
    std::vector<std::unique_ptr<GroupRackEntry>> formerEntries;           // renamed away, still linked
    std::array<std::atomic<GroupRackEntry*>, numBuckets> groupBuckets{};
    std::array<std::atomic<std::uint64_t>, numBuckets / 64> occupiedBuckets{}; // bit set: the bucket has entries
    double sampleRate = 44100.0;
    int blockSize = 0;
    int numChannels = 0;
};
} // namespace velmora::fx
