#include "engine/voice/SvfBlockSystem.h"

#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_SVF_SSE2 1
#else
#define VELMORA_SVF_SSE2 0
#endif

namespace velmora::engine
{
bool SvfCoefficients::isSameAs (const SvfCoefficients& other) const noexcept
{
    const auto same = [] (float a, float b)
    { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b); };
    return same (k, other.k) && same (a1, other.a1) && same (a2, other.a2) && same (a3, other.a3) && type == other.type;
}

void SvfBlockSystem::build (const SvfCoefficients& c) noexcept
{
    using Matrix = std::array<std::array<double, 2>, 2>;
    using Vector = std::array<double, 2>;
    const auto times = [] (const Matrix& x, const Matrix& y)
    {
        Matrix r{};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                r[(size_t) i][(size_t) j] = x[(size_t) i][0] * y[0][(size_t) j] + x[(size_t) i][1] * y[1][(size_t) j];
        return r;
    };
    const auto apply = [] (const Matrix& x, const Vector& v) {
        return Vector{ x[0][0] * v[0] + x[0][1] * v[1], x[1][0] * v[0] + x[1][1] * v[1] };
    };
    const auto row = [] (const Vector& v, const Matrix& x) {
        return Vector{ v[0] * x[0][0] + v[1] * x[1][0], v[0] * x[0][1] + v[1] * x[1][1] };
    };

    const double s1 = c.a1, s2 = c.a2, s3 = c.a3, k = c.k;
    const Matrix A{ { { 2.0 * s1 - 1.0, -2.0 * s2 }, { 2.0 * s2, 1.0 - 2.0 * s3 } } };
    const Vector B{ 2.0 * s2, 2.0 * s3 };
    Vector C;
    double D;

    if (c.type == 3 || c.type == 4)
    {
        C = { -(k * s1 + s2), k * s2 - 1.0 + s3 };
        D = 1.0 - k * s2 - s3;
    }
    else if (c.type == 5 || c.type == 6)
    {
        C = { s1, -s2 };
        D = s2;
    }
    else
    {
        C = { s2, 1.0 - s3 };
        D = s3;
    }

    const Matrix identity{ { { 1.0, 0.0 }, { 0.0, 1.0 } } };
    Matrix powers[5]{ identity };
    for (int p = 1; p < 5; ++p)
        powers[p] = times (powers[p - 1], A);

    double response[4]{ D }; // response[m]: m samples after the impulse
    for (int m = 1; m < 4; ++m)
    {
        const auto v = apply (powers[m - 1], B);
        response[m] = C[0] * v[0] + C[1] * v[1];
    }

    for (int lane = 0; lane < 4; ++lane)
    {
        const auto r = row (C, powers[lane]);
        fromState1[lane] = (float) r[0];
        fromState2[lane] = (float) r[1];
        for (int j = 0; j < 4; ++j)
            fromInput[j][lane] = lane >= j ? (float) response[lane - j] : 0.0f;
    }

    nextFromState1 = Lanes{ (float) powers[4][0][0], (float) powers[4][1][0], 0.0f, 0.0f };
    nextFromState2 = Lanes{ (float) powers[4][0][1], (float) powers[4][1][1], 0.0f, 0.0f };
    for (int j = 0; j < 4; ++j)
    {
        const auto v = apply (powers[3 - j], B);
        nextFromInput[j] = Lanes{ (float) v[0], (float) v[1], 0.0f, 0.0f };
    }

    a11 = (float) A[0][0];
    a12 = (float) A[0][1];
    a21 = (float) A[1][0];
    a22 = (float) A[1][1];
    b1 = (float) B[0];
    b2 = (float) B[1];
    c1 = (float) C[0];
    c2 = (float) C[1];
    d = (float) D;
    coefficients = c;
    built = true;
}

bool SvfBlockSystem::run (float* left, float* right, int numSamples, float (&l)[2], float (&r)[2]) const noexcept
{
    // x - x is 0 for every finite x and NaN otherwise, so a sum of them is 0 exactly when all are finite.
    auto finiteTail = 0.0f;
    auto i = 0;

#if VELMORA_SVF_SSE2
    // Both channels' groups side by side: lanes 0 and 1 of the state vector are the left channel's
    // state, lanes 2 and 3 the right's, so one multiply of the next-state terms serves both. Each lane
    // meets the same products in the same order as groupOfFour, so the results are the same to the bit.
    const auto pairOf = [] (Lanes v) { return _mm_movelh_ps (v, v); };
    // One lane (or pair) of a register spread across it, in one instruction that leaves its source.
    const auto spread = [] (__m128 v, auto pattern)
    { return _mm_castsi128_ps (_mm_shuffle_epi32 (_mm_castps_si128 (v), decltype (pattern)::value)); };
    using Lane0 = std::integral_constant<int, _MM_SHUFFLE (0, 0, 0, 0)>;
    using Lane1 = std::integral_constant<int, _MM_SHUFFLE (1, 1, 1, 1)>;
    using Lane2 = std::integral_constant<int, _MM_SHUFFLE (2, 2, 2, 2)>;
    using Lane3 = std::integral_constant<int, _MM_SHUFFLE (3, 3, 3, 3)>;
    using BothFirst = std::integral_constant<int, _MM_SHUFFLE (2, 2, 0, 0)>;  // each channel's first state
    using BothSecond = std::integral_constant<int, _MM_SHUFFLE (3, 3, 1, 1)>; // and its second
    const __m128 nextState1 = pairOf (nextFromState1), nextState2 = pairOf (nextFromState2);
    const __m128 nextInput0 = pairOf (nextFromInput[0]), nextInput1 = pairOf (nextFromInput[1]);
    const __m128 nextInput2 = pairOf (nextFromInput[2]), nextInput3 = pairOf (nextFromInput[3]);
    auto state = _mm_setr_ps (l[0], l[1], r[0], r[1]);
    auto finite = _mm_setzero_ps();

    for (; i + 4 <= numSamples; i += 4)
    {
        const auto xl = _mm_loadu_ps (left + i);
        const auto xr = _mm_loadu_ps (right + i);

        const auto outputOf = [this, &spread] (__m128 x, __m128 s0, __m128 s1)
        {
            const auto fromState = _mm_add_ps (_mm_mul_ps (fromState1, s0), _mm_mul_ps (fromState2, s1));
            const auto early = _mm_add_ps (_mm_mul_ps (fromInput[0], spread (x, Lane0{})),
                                           _mm_mul_ps (fromInput[1], spread (x, Lane1{})));
            const auto late = _mm_add_ps (_mm_mul_ps (fromInput[2], spread (x, Lane2{})),
                                          _mm_mul_ps (fromInput[3], spread (x, Lane3{})));
            return _mm_add_ps (fromState, _mm_add_ps (early, late));
        };

        const auto yl = outputOf (xl, spread (state, Lane0{}), spread (state, Lane1{}));
        const auto yr = outputOf (xr, spread (state, Lane2{}), spread (state, Lane3{}));

        const auto nextFromState = _mm_add_ps (_mm_mul_ps (nextState1, spread (state, BothFirst{})),
                                               _mm_mul_ps (nextState2, spread (state, BothSecond{})));
        const auto nextEarly = _mm_add_ps (_mm_mul_ps (nextInput0, _mm_shuffle_ps (xl, xr, _MM_SHUFFLE (0, 0, 0, 0))),
                                           _mm_mul_ps (nextInput1, _mm_shuffle_ps (xl, xr, _MM_SHUFFLE (1, 1, 1, 1))));
        const auto nextLate = _mm_add_ps (_mm_mul_ps (nextInput2, _mm_shuffle_ps (xl, xr, _MM_SHUFFLE (2, 2, 2, 2))),
                                          _mm_mul_ps (nextInput3, _mm_shuffle_ps (xl, xr, _MM_SHUFFLE (3, 3, 3, 3))));
        state = _mm_add_ps (nextFromState, _mm_add_ps (nextEarly, nextLate));

        _mm_storeu_ps (left + i, yl);
        _mm_storeu_ps (right + i, yr);
        finite = _mm_add_ps (finite, _mm_sub_ps (yl, yl));
        finite = _mm_add_ps (finite, _mm_sub_ps (yr, yr));
    }

    float states[4];
    _mm_storeu_ps (states, state);
    l[0] = states[0];
    l[1] = states[1];
    r[0] = states[2];
    r[1] = states[3];
    auto allFinite = _mm_movemask_ps (_mm_cmpneq_ps (finite, _mm_setzero_ps())) == 0;
#else
    Lanes finite{};
    for (; i + 4 <= numSamples; i += 4)
    {
        groupOfFour (left + i, l, finite);
        groupOfFour (right + i, r, finite);
    }
    auto allFinite = finite[0] == 0.0f && finite[1] == 0.0f && finite[2] == 0.0f && finite[3] == 0.0f;
#endif

    for (; i < numSamples; ++i)
    {
        step (left[i], l, finiteTail);
        step (right[i], r, finiteTail);
    }

    return allFinite && finiteTail == 0.0f;
}

void SvfBlockSystem::groupOfFour (float* x, float (&s)[2], Lanes& finite) const noexcept
{
    const auto x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    const Lanes y = (fromState1 * s[0] + fromState2 * s[1]) +
                    ((fromInput[0] * x0 + fromInput[1] * x1) + (fromInput[2] * x2 + fromInput[3] * x3));
    const Lanes next =
        (nextFromState1 * s[0] + nextFromState2 * s[1]) +
        ((nextFromInput[0] * x0 + nextFromInput[1] * x1) + (nextFromInput[2] * x2 + nextFromInput[3] * x3));
    std::memcpy (x, &y, sizeof (y));
    finite += y - y;
    s[0] = next[0];
    s[1] = next[1];
}

void SvfBlockSystem::step (float& x, float (&s)[2], float& finite) const noexcept
{
    const auto input = x;
    x = c1 * s[0] + c2 * s[1] + d * input;
    finite += x - x;
    const auto next1 = a11 * s[0] + a12 * s[1] + b1 * input;
    const auto next2 = a21 * s[0] + a22 * s[1] + b2 * input;
    s[0] = next1;
    s[1] = next2;
}
} // namespace velmora::engine
