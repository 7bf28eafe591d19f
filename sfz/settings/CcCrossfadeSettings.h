#pragma once

namespace velmora
{
/** Shape of a controller crossfade. Stored as an int; the SFZ words are "gain" and "power". */
enum class CcCrossfadeCurve : int
{
    gain = 0, // linear gain ramps
    power = 1 // equal-power ramps: sine of the position times a quarter turn in, cosine out
};

/** How a layer fades over its trigger controller: an automatic crossfade width between neighbouring
    layers, or explicit fade-in and fade-out ranges. Plain, trivially copyable value; read on the
    audio thread from published copies. */
struct CcCrossfadeSettings
{
    float percent = 30.0f; // 0..100; at 0.0001 or less the layer switches hard on its trigger range
    CcCrossfadeCurve curve = CcCrossfadeCurve::power;

    bool hasFadeIn = false;
    int fadeInLow = 0;  // controller value 0..127 where the fade-in starts (gain 0)
    int fadeInHigh = 0; // where it ends (gain 1); equal to fadeInLow is a valid, steep range

    bool hasFadeOut = false;
    int fadeOutLow = 127;  // where the fade-out starts (gain 1)
    int fadeOutHigh = 127; // where it ends (gain 0)

    bool operator== (const CcCrossfadeSettings&) const = default;
};

/** For a layer on low..high (either order, 0..127) without a fade of its own: edges one controller
    step wide, so that it plays whole from low to high and not at all outside, as an SFZ controller
    condition holds or not; an end at 0 or 127 needs none. A layer with a fade keeps it. */
void giveHardEdges (CcCrossfadeSettings& crossfade, int low, int high) noexcept;
} // namespace velmora
