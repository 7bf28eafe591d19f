#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace velmora
{
/** What a point envelope moves, each by its depth times the envelope's level: the pitch in cents, the
    first filter's cutoff in cents and resonance in dB, the volume in dB, the amplitude in percent of
    the level (multiplied), the pan and the stereo width in percent, and each band of the region's
    equaliser in dB, Hz and octaves. */
enum class PointEnvelopeTarget : std::uint8_t
{
    pitch,
    cutoff,
    resonance,
    volume,
    amplitude,
    pan,
    width,
    eq1Gain,
    eq1Frequency,
    eq1Bandwidth,
    eq2Gain,
    eq2Frequency,
    eq2Bandwidth,
    eq3Gain,
    eq3Frequency,
    eq3Bandwidth
};

/** An envelope of any number of points (up to 32), as other players' files draw theirs: point 0 is the
    level the envelope starts at after its time (a delay); each later point is reached from the one
    before over its time in seconds, bent by its shape (the curve law of this program's envelopes), to
    its level (-1..1). The sustain point is held until the note is released; the points after it then
    follow from the level reached. Without one the envelope stays on its last point. Controllers read at
    note-on move the points' times and levels and the depths. Plain, trivially copyable value; numPoints
    0 is off. */
struct PointEnvelopeSettings
{
    static constexpr int maxPoints = 32;
    static constexpr int maxControllers = 32;
    static constexpr int numTargets = 16;

    struct Point
    {
        float timeSeconds = 0.0f; // 0 or more
        float level = 0.0f;       // -1..1
        float shape = 0.0f;       // -9..9, 0 straight
        bool operator== (const Point&) const = default;
    };

    /** What a controller moves at note-on: a point's time (seconds) or level, or a target's depth, by
        amount at the controller's full reach. */
    enum class Field : std::uint8_t
    {
        time,
        level,
        depth
    };

    struct Controller
    {
        Field field = Field::time;
        std::uint8_t index = 0;     // the point, or the target (a PointEnvelopeTarget) for a depth
        std::int16_t controller = 0; // 0..141, the extended controllers included
        float amount = 0.0f;
        bool operator== (const Controller&) const = default;
    };

    int number = 0; // the envelope's number in its file, 1..99; 0 for an unused slot
    std::array<Point, maxPoints> points{};
    int numPoints = 0;     // 0: off; otherwise 2 or more
    int sustainPoint = -1; // 1..numPoints - 1, or -1 for none
    std::array<float, numTargets> depths{};
    std::array<Controller, maxControllers> controllers{};
    int numControllers = 0;

    float depth (PointEnvelopeTarget target) const noexcept { return depths[(std::size_t) target]; }

    /** Something plays: points, and a depth or a depth's controller. */
    bool isActive() const noexcept
    {
        if (numPoints < 2)
            return false;
        for (const auto d : depths)
            if (d != 0.0f)
                return true;
        for (int k = 0; k < numControllers; ++k)
            if (controllers[(std::size_t) k].field == Field::depth)
                return true;
        return false;
    }

    bool operator== (const PointEnvelopeSettings&) const = default;
};

/** The point envelopes of one scope. */
constexpr int maxPointEnvelopes = 8;
using PointEnvelopeSet = std::array<PointEnvelopeSettings, maxPointEnvelopes>;

static_assert (std::is_trivially_copyable_v<PointEnvelopeSettings>);
} // namespace velmora
