#pragma once

#include "engine/voice/VoiceEq.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace velmora::engine
{
/** The equalisers that voices with the same fixed region bands share within a render context: each
    such voice renders, every gain applied, into its bus, and the bus is equalised once per chunk and
    added to the context's buffer, which by linearity is the sum of the voices each equalised after
    its gains. A bus keeps its filter state from chunk to chunk while a voice feeds it, so the voices'
    output rings on through it as it would through their own filters. Owned by the voice manager;
    prepare() allocates, everything else runs on the audio thread without allocation, locks or I/O. */
class SharedEqBuses
{
public:
    static constexpr int maxBuses = 32;
    static constexpr int maxVoices = 160;
    static constexpr int numSends = 4;
    using SendLevels = std::array<float, numSends>;

    /** Sizes every bus for chunks of up to maximumBlockSize samples and clears every state. */
    void prepare (int maximumBlockSize);

    /** No voice on a bus, every filter state cleared. */
    void reset() noexcept;

    /** Starts a chunk of numSamples with channels channels (1 or 2): every bus unclaimed, and a voice
        that is no longer active off its bus. */
    void beginChunk (const bool* voiceActive, int channels, int numSamples) noexcept;

    /** The buffer voice voiceIndex renders into in this chunk (from its sample 0, without sends),
        cleared when first claimed, for its equaliser in context with the send levels its output goes to
        the send buses at: its bus of the last chunk when that one has the same bands and levels and is
        free or context's, else a bus of context with them, else a free one; null (and the voice off any
        bus) when there is none, and then the voice equalises itself. */
    juce::AudioBuffer<float>* claim (int voiceIndex, const VoiceEq& eq, int context, const SendLevels& sendLevels) noexcept;

    /** The voice's bus in this chunk, after a claim, or -1. */
    int busOf (int voiceIndex) const noexcept;

    /** Hands a voice's own equaliser state, scaled by its output gains, to its bus (when it has one),
        which then rings on with the voice's past: for a voice that equalised itself until this chunk. */
    void takeStateOf (int voiceIndex, const VoiceEq& eq, std::array<float, 2> gains, bool monoSource) noexcept;

    /** Takes voice voiceIndex off its bus (it equalises itself, or has no bands). */
    void leave (int voiceIndex) noexcept;

    /** Equalises every bus claimed in this chunk and adds it to its context's buffer from startSample
        (contextBuffers indexed by context) and, at its send levels, to the send buses when sends is not
        null; a bus no voice fed in this chunk lets its state go. */
    void finishChunk (juce::AudioBuffer<float>* contextBuffers, int startSample,
                      juce::AudioBuffer<float>* const* sends) noexcept;

private:
    struct Bus
    {
        VoiceEq eq;
        juce::AudioBuffer<float> buffer;
        SendLevels sendLevels{};
        int context = -1;       // the context that claimed it in this chunk, or -1
        int users = 0;          // voices whose bus it is
        bool holdsState = false; // its filter has run since it was last cleared
    };

    juce::AudioBuffer<float>* take (int voiceIndex, const VoiceEq& eq, int bus, int context) noexcept;
    bool fits (const Bus& bus, const VoiceEq& eq, const SendLevels& sendLevels) const noexcept;

    std::array<Bus, maxBuses> buses;
    std::array<int, maxVoices> voiceBuses{}; // each voice's bus, or -1
    // The equaliser each voice's bus was last claimed with and its bands' revision then: while they
    // hold, the voice's bands are still its bus's (which keeps its bands while it has voices).
    std::array<const VoiceEq*, maxVoices> claimedEqs{};
    std::array<std::uint32_t, maxVoices> claimedRevisions{};
    int voicesOnBuses = 0;
    bool anyClaimed = false; // some bus was claimed in this chunk
    bool anyHeld = false;    // some bus may hold its filter's state from an earlier chunk
    int chunkChannels = 2;
    int chunkSamples = 0;
    int capacity = 0;
};
} // namespace velmora::engine
