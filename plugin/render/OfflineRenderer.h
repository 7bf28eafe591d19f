#pragma once

#include "engine/instrument/DeferredSampleReach.h"
#include "engine/midi/MidiScore.h"
#include "plugin/processor/VelmoraAudioProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace velmora::plugin
{
/** Plays an SFZ instrument from a MIDI score through the product's own audio processor, as a host
    renders offline: the processor is made, set non-realtime and prepared at the given rate and block
    size on a stereo output; samples are decoded whole (the full-load profile), so no block ever waits
    for the disk; the instrument comes in through the deferred swap a host's load uses; every block of
    the score goes through processBlock, then the tail until it has been silent for as long as the loaded
    effects can stay silent before an echo (a single silent block without such an effect), at most
    maxTailSeconds. The render ends with the tail's last block that sounded: the silent blocks held
    past it are not handed on, and those followed by sound are handed on as they were played.

    The load reads only the samples' headers; before its first block a render decodes the samples its
    notes can reach (every region whose key range holds a key the score plays and whose velocity range
    holds a velocity a start can play at, whatever else decides between them), so a sample no note
    reaches costs neither the decode nor its memory, and what plays is exactly what a load of every
    sample plays. The voices' state carries from one render into the next (a held note, its velocity,
    a phrase's first velocity), so each render reaches with the keys and velocities of every score
    rendered so far. Should a streaming profile be set on the processor instead, every block first
    waits for the pages the blocks before it asked the streaming thread for (the processor does so in
    every non-realtime block), so the render plays what a load of every sample plays there too.

    The rendering thread is the processor's audio thread for the renderer's life; loading and rendering
    are called on it in turn. Allocates while loading; the render loop allocates nothing of its own. */
class OfflineRenderer
{
public:
    using MidiScore = engine::MidiScore;

    struct Settings
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        double maxTailSeconds = VelmoraAudioProcessor::maxTailSeconds;
        /** False decodes every sample at the load, as a player does. */
        bool decodeSamplesWhenReached = true;
    };

    /** Below this peak, with no voice sounding, a block past the score counts as silent (-120 dBFS). */
    static constexpr float silenceThreshold = 1.0e-6f;

    explicit OfflineRenderer (Settings settings, VelmoraAudioProcessor::Options options = {});
    ~OfflineRenderer();

    OfflineRenderer (const OfflineRenderer&) = delete;
    OfflineRenderer& operator= (const OfflineRenderer&) = delete;

    /** Loads the file in the given mode (tone unless told) and plays silent blocks until the swap has
        taken it in and faded back in; those blocks are not part of any render. The file gets the effects the
       processor's own file opener gives a loaded file (makeInitialFxStateForLoadedDocument: a file of this program
       without effects has the mode's default sends, one written for other players only the effects it states),
       and the effects are then reset, as a host's bounce resets them, so that what the score plays does not
       depend on the block size the load ran at. False with the load's error (warnings, when given, get
       the load's warnings either way). */
    bool loadSfzFile (const juce::File& file, juce::String* error, juce::String* warnings,
                      InstrumentPlaybackMode mode = InstrumentPlaybackMode::tone);

    /** The same for any instrument file the program opens, its load chosen by its extension: an SFZ
        file in the mode its header comment names (tone without one), another sampler's instrument
        through its format's import (a SoundFont's preset presetIndex), its decoded samples in memory. */
    bool loadInstrumentFile (const juce::File& file, int presetIndex, juce::String* error, juce::String* warnings);

    /** Receives each rendered block (numSamples valid frames of every channel); false stops the render
        as failed. Its own CPU time is not counted in the render's figures. */
    using BlockSink = std::function<bool (const juce::AudioBuffer<float>& block, int numSamples)>;

    struct Result
    {
        bool success = false;
        juce::String error;
        std::int64_t numFrames = 0;  // frames handed to the sink
        double audioSeconds = 0.0;   // numFrames at the rate
        double cpuSeconds = 0.0;     // CPU time of the whole process while rendering (the closing silent
                                     // blocks included), the sink's excluded
        double realTimeFactor = 0.0; // audioSeconds / cpuSeconds
        int peakVoices = 0;          // the most voices sounding after any block
        juce::String warnings;       // a line per reached sample whose audio could not be decoded
    };

    /** Renders the score from its start, then its tail; the closing silent blocks are not handed on. */
    Result render (const MidiScore& score, const BlockSink& sink);

    /** CPU time of the whole process during the last load (its swap-in blocks included), and of the
        decode of the samples each render since has reached. */
    double getLoadCpuSeconds() const noexcept { return loadCpuSeconds; }

    VelmoraAudioProcessor& getProcessor() noexcept { return *processor; }
    const Settings& getSettings() const noexcept { return settings; }

private:
    template <typename Prepare>
    bool load (Prepare&& prepare, juce::String* error);
    bool playUntilSwapped (juce::String* error);
    void renderBlock (const MidiScore& score, size_t& nextEvent, std::int64_t blockStart);
    /** How many silent blocks in a row end the tail: one without an effect that can leave a silence before
        its echo; with one, enough for the longest such silence the loaded effects can leave (at most the
        longest tail). Reads the effects' state; allocates. */
    int silentBlocksEndingTheTail (std::int64_t maxTailFrames) const;
    /** Decodes the samples the score, after those rendered before it, can reach; returns a line for each
        that failed (it plays silent). */
    juce::String decodeSamplesReachedBy (const MidiScore& score);

    Settings settings;
    std::unique_ptr<VelmoraAudioProcessor> processor;
    juce::AudioBuffer<float> block;
    juce::AudioBuffer<float> heldBlocks; // the tail's silent blocks not yet written
    juce::MidiBuffer midi;
    double loadCpuSeconds = 0.0;
    // The keys and the start velocities of every score rendered so far.
    engine::DeferredSampleReach::Keys keysPlayed;
    engine::DeferredSampleReach::Velocities velocitiesPlayed;
};
} // namespace velmora::plugin
