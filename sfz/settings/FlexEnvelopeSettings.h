#pragma once

namespace velmora
{
/** A multi-stage envelope: delay, attack, hold, two decays to two sustain levels, release.
    Times are seconds (0 or more), sustain levels fractions 0..1, shapes curve amounts -9..9 where 0
    is a straight segment and the sign bends it one way or the other. The defaults are the neutral
    envelope: instant attack, full sustain, instant release. Plain, trivially copyable value. */
struct FlexEnvelopeSettings
{
    double delay = 0.0;
    double attack = 0.0;
    double attackShape = 0.0;
    double hold = 0.0;
    double decay1 = 0.0;
    double decay1Shape = -5.0;
    double sustain1 = 1.0;
    double decay2 = 0.0;
    double decay2Shape = -5.0;
    double sustain2 = 1.0; // held while the note is held
    double release = 0.0;
    double releaseShape = -5.0;

    bool operator== (const FlexEnvelopeSettings&) const = default;
};
} // namespace velmora
