#pragma once

namespace velmora
{
/** One of a scope's five LFOs. Plain, trivially copyable value. */
struct LfoSettings
{
    /** 0 sine, 1 saw, 2 square, 4 triangle, 5 pulse 75 % duty, 6 pulse 25 %, 7 pulse 12.5 %,
        8 random sample-and-hold. 3 is never produced. */
    int waveform = 0;
    bool bipolar = true;
    bool freeRunning = false; // runs free (SFZ "free") instead of restarting with each note
    float frequency = 5.0f;   // Hz, 0.01..20
    float delay = 0.0f;       // seconds before it starts, 0..10
    float attack = 0.0f;      // fade-in seconds, 0..10
    float phase = 0.0f;       // where in its cycle it starts, 0..1 of a cycle
    int count = 0;            // cycles it swings after its delay before it holds still at 0; 0 swings on

    bool operator== (const LfoSettings&) const = default;
};
} // namespace velmora
