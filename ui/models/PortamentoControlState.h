#pragma once

#include <cstdint>
#include <type_traits>

namespace velmora::ui
{
/** A tone group's glide settings as the editor carries them between the portamento page, the group
    settings panel and the main view. A plain record copied by value; it holds no invariant itself:
    canonicalise gives the form every editor shows and publishes. */
struct PortamentoControlState
{
    std::int32_t type = 1;            // 1 Re-Trigger, 2 Re-Pitch
    std::int32_t mode = 1;            // 1 Fixed, 2 Scaled (the time of a one-octave glide)
    float timeMs = 0.0f;              // 0 "Off", 0.001 "Mono", else 1..500
    float curve = 0.0f;               // -100..100, 0 linear
    std::int32_t limit = 127;         // widest gliding interval in semitones, 1..23; 127 "All"
    float velocityTimePercent = 0.0f; // -100..100
    std::int32_t velocityMode = 1;    // 1 Last, 2 First, 3 Per Note
    bool referenceManual = false;     // false Auto, true the incoming voice starts at referenceMs
    float referenceMs = 0.0f;         // 0.1..5000 once canonical; 0 until the user sets one

    bool operator== (const PortamentoControlState&) const = default;
};

static_assert (std::is_trivially_copyable_v<PortamentoControlState>);

/** The record limited to what the editors can show: type and mode 1 or 2; time 0..500 with anything
    strictly between 0.0001 and 1 ms becoming the 0.001 "Mono" setting; curve and velocity-to-time
    within +-100; limit 1..23 or 127; velocity mode 1..3; the reference time within 0.1..5000, rounded
    to 0.1 ms below 10 ms and to whole ms from there (halves away from zero). Non-finite numbers take
    the low end of their range. Pure. */
PortamentoControlState canonicalise (PortamentoControlState state) noexcept;

/** The reference time as canonicalise keeps it: within 0.1 ... 5000 ms (a non-finite time gives 0.1),
    rounded to 0.1 ms below 10 ms and to whole ms from there, halves away from zero. Pure. */
float canonicalReferenceMs (float ms) noexcept;
} // namespace velmora::ui
