#pragma once

#include <cstdint>

namespace velmora::engine
{
/** One trapezoidal state-variable section in its solved form: no division per sample and a short
    chain from sample to sample. */
struct SvfCoefficients
{
    float k = 1.0f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    std::int32_t type = 0;

    /** The same values to the bit (a NaN matches itself, 0 does not match -0). */
    bool isSameAs (const SvfCoefficients& other) const noexcept;
};

/** The same section as a linear state-space system, s' = A s + B x and y = C s + D x, taken four
    samples at a time: the four outputs come from the state and the four inputs through the powers of A
    and the first four terms of the impulse response, and the state moves on by A^4. The recursion
    from one group of four to the next is one multiply and two adds deep, and the outputs fill the
    lanes of one vector. The fused form takes eight samples at a time the same way (the state moves on
    by A^8), so its recursion, which bounds the speed, is half as long per sample. The 512-bit form takes
    fourteen samples of a channel a group in one vector whose top two lanes carry the state after the
    group, so each input's one multiply-add serves the outputs and the next state. The products are
    formed in double, so the result stays within rounding of the solved form. Working out the powers
    costs a few hundred operations, so a filter keeps its system while its coefficients stay. Any
    thread; nothing allocates. */
class SvfBlockSystem
{
public:
    /** Works the system out for the coefficients. */
    void build (const SvfCoefficients& c) noexcept;

    /** Built, and for these coefficients to the bit. */
    bool isBuiltFor (const SvfCoefficients& c) const noexcept { return built && coefficients.isSameAs (c); }

    /** The form run() takes: the widest the voices take (vectorKernels()), the 256-bit form with fused
        multiply-adds, the 256-bit form without them, or 128 bits. A form the voices do not take falls
        back to the next narrower one. The 128- and plain 256-bit forms give the same results to the
        bit; the fused one (eight samples a group) and the 512-bit one (fourteen samples a group) stay
        within rounding of them (tests compare them). */
    enum class Form
    {
        widest,
        wideFused,
        wideUnfused,
        narrow
    };

    /** True when the processor has the 256-bit form. */
    static bool hasWideForm() noexcept;
    /** True when the voices take the 256-bit fused form. */
    static bool hasFusedForm() noexcept;
    /** True when the widest form is the 512-bit one. */
    static bool hasAvx512Form() noexcept;

    /** Samples a group of the 512-bit form: its sixteen lanes hold the group's outputs and, in the top
        two, the state after the group. A run's last few samples make a shorter group the same way. */
    static constexpr int wideGroup = 14;

    /** Filters both channels in place from the states (s1, s2) of each; the two recursions are
        independent, so the processor overlaps them. Returns true when every output is finite. */
    bool run (float* left, float* right, int numSamples, float (&l)[2], float (&r)[2],
              Form form = Form::widest) const noexcept;

    /** True when runWhileFinite() has a form to run in the widest form the voices take. */
    static bool hasWhileFiniteForm() noexcept;

    /** run() in the 512-bit or the fused 256-bit form (widest: the 512-bit one where the voices take
        it), stopping before the first group of samples with an infinite or NaN output; the fused
        form's last samples after its groups of eight and four go one at a time. Returns the samples
        filtered, all of them when every output is finite. Those samples hold their outputs and the
        states are the ones after them; the samples from there on keep their inputs, so a caller can
        take them on in another way. Does nothing (returns 0) where the form asked for is not one of
        these two or the voices do not take it. */
    int runWhileFinite (float* left, float* right, int numSamples, float (&l)[2], float (&r)[2],
                        Form form = Form::widest) const noexcept;

private:
    friend struct SvfBlockGroups;
    using Lanes = float __attribute__ ((vector_size (16)));

    void groupOfFour (float* x, float (&s)[2], Lanes& finite) const noexcept;
    void step (float& x, float (&s)[2], float& finite) const noexcept;

    Lanes fromState1{}, fromState2{};         // lane k: C A^k, first and second component
    Lanes fromInput[4]{};                     // lane k: the response at sample k to an impulse at sample j
    Lanes nextFromState1{}, nextFromState2{}; // lanes 0, 1: A^4, first and second column
    Lanes nextFromInput[4]{};                 // lanes 0, 1: A^(3 - j) B
    // Groups of eight: the later four outputs and the state after eight samples.
    Lanes lateFromState1{}, lateFromState2{};   // lane k: C A^(4 + k)
    Lanes lateFromInput[8]{};                   // lane k: the response at sample 4 + k to an impulse at sample j
    Lanes eightFromState1{}, eightFromState2{}; // lanes 0, 1: A^8, first and second column
    Lanes eightFromInputPairs[4]{};             // lanes 0, 1: A^(7 - 2m) B; lanes 2, 3: A^(6 - 2m) B
    // Groups of fourteen in sixteen lanes, for the 512-bit form. Lane k < 14 of the column for input j is
    // the response at sample k to an impulse at sample j (wideResponse[16 + m] is the response m
    // samples on, the sixteen before it are 0, so the column starts at wideResponse + 16 - j); lanes
    // 14 and 15 are A^(13 - j) B. The state columns: lane k < 14 C A^k, lanes 14 and 15 A^14.
    float wideResponse[32]{};
    float wideFromInput[wideGroup][2]{}; // A^(13 - j) B
    float wideFromState1[16]{}, wideFromState2[16]{};
    float widePowers[wideGroup][2][2]{}; // [r][column][row]: A^r, for a last group of r samples
    // One step, for the samples after the last group.
    float a11 = 0.0f, a12 = 0.0f, a21 = 0.0f, a22 = 0.0f, b1 = 0.0f, b2 = 0.0f, c1 = 0.0f, c2 = 0.0f, d = 0.0f;
    SvfCoefficients coefficients;
    bool built = false;
};
} // namespace velmora::engine
