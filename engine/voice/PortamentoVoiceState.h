#pragma once

#include <cstdint>
#include <type_traits>

namespace velmora::engine
{
/** What the glide generator gives the voice for one output sample. */
struct PortamentoSample
{
    float gain = 1.0f;
    float pitchOffset = 0.0f; // semitones relative to the voice's own note
    float cutoff = 20000.0f;  // Hz, for the glide lowpass
    bool gainValid = false;   // a glide ran for this sample, so gain and cutoff apply
    bool lowpass = false;     // the voice runs its glide lowpass with cutoff
    bool fade = false;        // the glide fades the voice in
    bool finished = false;    // a fading re-pitched voice reached the end of its glide: end the voice
};

/** The glide generator of one voice. The voice and the voice manager fill the fields directly when a
    glide begins: either a re-pitch, where a sounding voice glides to the new note and fades out, or a
    glide in, where a new voice glides from the old pitch. The voice then calls processSample() once
    per output sample while mode is not 0. Plain and trivially copyable; allocates nothing. */
struct PortamentoVoiceState
{
    static constexpr std::int32_t modeNone = 0;
    static constexpr std::int32_t modeRepitch = 2; // this voice glides to the new note and fades out
    static constexpr std::int32_t modeGlideIn = 3; // a new voice glides from the old pitch

    /** The output rate, set by the owner's preparation (44100 when the rate is not positive). */
    double sampleRate = 44100.0;
    std::int32_t mode = modeNone;
    std::int32_t totalSamples = 0; // glide length; 0 or less counts as no glide
    std::int32_t elapsedSamples = 0;
    /** Length of the edge fade: the last samples of a re-pitch fade to 0, the first samples of a
        glide in fade from 0; 0 = none. */
    std::int32_t fadeSamples = 0;
    float fromPitch = 0.0f;       // semitones on the MIDI note scale
    float toPitch = 0.0f;         // semitones on the MIDI note scale
    std::int32_t baseNote = 0;    // the voice's own note; pitch offsets are relative to it
    float startGain = 1.0f;       // the gain a re-pitch's fade-out starts from
    float pitchOffset = 0.0f;     // current offset in semitones
    float gain = 1.0f;            // current output gain
    float startCutoff = 20000.0f; // Hz at the start of the glide
    float cutoff = 20000.0f;      // current Hz
    float toneCutoff = 2000.0f;   // Hz reached at mid-glide
    float boostGain = 1.2589254f; // gain at mid-glide when boostEnabled (+2 dB)
    float curve = 0.0f;           // -100 (fast start) to 100 (slow start); 0 = linear
    bool boostEnabled = true;
    bool lowpassEnabled = true;
    bool fadeEnabled = false; // a glide in fades in with the crossfade curve
    /** Linear instead of equal-power crossfade curves, for two voices that play the same sample data
        and so add up coherently. */
    bool linearFade = false;

    /** Advances the glide by one sample and returns its gain, pitch offset and cutoff. With no glide
        running it returns unity gain, the last pitch offset and an open cutoff and changes nothing.
        At the glide's end the mode returns to 0. Non-finite pitches, curve, gains or cutoffs never
        produce non-finite output. Audio thread: no allocation, locks or I/O. */
    PortamentoSample processSample() noexcept;
};

static_assert (std::is_trivially_copyable_v<PortamentoVoiceState>);
} // namespace velmora::engine
