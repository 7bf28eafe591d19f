#include "engine/voice/SvfBlockSystem.h"

#include "engine/voice/ProcessorFeatures.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_SVF_SSE2 1
#else
#define VELMORA_SVF_SSE2 0
#endif

// The 256-bit form is compiled for AVX on its own and chosen when the processor has it.
#if VELMORA_SVF_SSE2 && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VELMORA_SVF_AVX 1
#else
#define VELMORA_SVF_AVX 0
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

#if VELMORA_SVF_SSE2
/** The groups of four of SvfBlockSystem::run. Both channels' groups go side by side: lanes 0 and 1 of
    the state vector are the left channel's state, lanes 2 and 3 the right's, so one multiply of the
    next-state terms serves both. Each lane meets the same products in the same order as
    SvfBlockSystem::groupOfFour, so the results are the same to the bit whichever form runs. */
struct SvfBlockGroups
{
    using Lanes = SvfBlockSystem::Lanes;

    template <int pattern>
    static __m128 spread (__m128 v) noexcept
    {
        // One lane (or pair) of a register spread across it, in one instruction that leaves its source.
        return _mm_castsi128_ps (_mm_shuffle_epi32 (_mm_castps_si128 (v), pattern));
    }

    static constexpr int lane0 = _MM_SHUFFLE (0, 0, 0, 0), lane1 = _MM_SHUFFLE (1, 1, 1, 1);
    static constexpr int lane2 = _MM_SHUFFLE (2, 2, 2, 2), lane3 = _MM_SHUFFLE (3, 3, 3, 3);
    static constexpr int bothFirst = _MM_SHUFFLE (2, 2, 0, 0);  // each channel's first state
    static constexpr int bothSecond = _MM_SHUFFLE (3, 3, 1, 1); // and its second

    /** The next-state coefficients of both channels: lanes 0 and 1 repeated in lanes 2 and 3. */
    struct NextTerms
    {
        __m128 state1, state2, input0, input1, input2, input3;

        explicit NextTerms (const SvfBlockSystem& system) noexcept
        {
            const auto pairOf = [] (Lanes v) { return _mm_movelh_ps (v, v); };
            state1 = pairOf (system.nextFromState1);
            state2 = pairOf (system.nextFromState2);
            input0 = pairOf (system.nextFromInput[0]);
            input1 = pairOf (system.nextFromInput[1]);
            input2 = pairOf (system.nextFromInput[2]);
            input3 = pairOf (system.nextFromInput[3]);
        }

        /** Both channels' states after the group with inputs xl and xr. */
        __m128 next (__m128 state, __m128 xl, __m128 xr) const noexcept
        {
            const auto fromState = _mm_add_ps (_mm_mul_ps (state1, spread<bothFirst> (state)),
                                               _mm_mul_ps (state2, spread<bothSecond> (state)));
            const auto early = _mm_add_ps (_mm_mul_ps (input0, _mm_shuffle_ps (xl, xr, lane0)),
                                           _mm_mul_ps (input1, _mm_shuffle_ps (xl, xr, lane1)));
            const auto late = _mm_add_ps (_mm_mul_ps (input2, _mm_shuffle_ps (xl, xr, lane2)),
                                          _mm_mul_ps (input3, _mm_shuffle_ps (xl, xr, lane3)));
            return _mm_add_ps (fromState, _mm_add_ps (early, late));
        }
    };

    /** Runs the whole groups from the states in state (left s1, s2, right s1, s2); returns the samples
        done and whether every output was finite. */
    static int narrow (const SvfBlockSystem& system, float* left, float* right, int numSamples, __m128& stateInOut,
                       bool& finiteOut) noexcept
    {
        // A local copy, so that the recursion stays in a register (the outputs' stores might alias it).
        auto state = stateInOut;
        const NextTerms nextTerms (system);
        auto finite = _mm_setzero_ps();
        auto i = 0;

        const auto outputOf = [&system] (__m128 x, __m128 s0, __m128 s1)
        {
            const auto fromState = _mm_add_ps (_mm_mul_ps (system.fromState1, s0), _mm_mul_ps (system.fromState2, s1));
            const auto early = _mm_add_ps (_mm_mul_ps (system.fromInput[0], spread<lane0> (x)),
                                           _mm_mul_ps (system.fromInput[1], spread<lane1> (x)));
            const auto late = _mm_add_ps (_mm_mul_ps (system.fromInput[2], spread<lane2> (x)),
                                          _mm_mul_ps (system.fromInput[3], spread<lane3> (x)));
            return _mm_add_ps (fromState, _mm_add_ps (early, late));
        };

        for (; i + 4 <= numSamples; i += 4)
        {
            const auto xl = _mm_loadu_ps (left + i);
            const auto xr = _mm_loadu_ps (right + i);
            const auto yl = outputOf (xl, spread<lane0> (state), spread<lane1> (state));
            const auto yr = outputOf (xr, spread<lane2> (state), spread<lane3> (state));
            state = nextTerms.next (state, xl, xr);

            _mm_storeu_ps (left + i, yl);
            _mm_storeu_ps (right + i, yr);
            finite = _mm_add_ps (finite, _mm_sub_ps (yl, yl));
            finite = _mm_add_ps (finite, _mm_sub_ps (yr, yr));
        }

        stateInOut = state;
        finiteOut = _mm_movemask_ps (_mm_cmpneq_ps (finite, _mm_setzero_ps())) == 0;
        return i;
    }

#if VELMORA_SVF_AVX
    /** A 128-bit vector in both halves of a 256-bit one. */
    __attribute__ ((target ("avx"))) static __m256 both (__m128 v) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (v), v, 1);
    }

    /** narrow() with each group's two channels in one 256-bit vector (left in the low half), for
        processors that have AVX. The states live in the same layout, each channel's s1 and s2 in the
        lowest two lanes of its half, so the broadcasts of the states and the inputs serve both the
        outputs and the next states; the next-state coefficients are NextTerms' in both halves, so
        each state lane meets the products and sums of NextTerms::next(). */
    __attribute__ ((target ("avx"))) static int wide (const SvfBlockSystem& system, float* left, float* right,
                                                      int numSamples, __m128& stateInOut, bool& finiteOut) noexcept
    {
        const auto fromState1 = both (system.fromState1), fromState2 = both (system.fromState2);
        const auto fromInput0 = both (system.fromInput[0]), fromInput1 = both (system.fromInput[1]);
        const auto fromInput2 = both (system.fromInput[2]), fromInput3 = both (system.fromInput[3]);
        const auto nextState1 = both (system.nextFromState1), nextState2 = both (system.nextFromState2);
        const auto nextInput0 = both (system.nextFromInput[0]), nextInput1 = both (system.nextFromInput[1]);
        const auto nextInput2 = both (system.nextFromInput[2]), nextInput3 = both (system.nextFromInput[3]);
        // (left s1, s2, right s1, s2) to left s1, s2 below and right s1, s2 above.
        auto states = _mm256_insertf128_ps (_mm256_castps128_ps256 (stateInOut), _mm_movehl_ps (stateInOut, stateInOut), 1);
        auto finite = _mm256_setzero_ps();
        auto i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            const auto x = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (left + i)),
                                                 _mm_loadu_ps (right + i), 1);
            const auto s0 = _mm256_permute_ps (states, lane0), s1 = _mm256_permute_ps (states, lane1);
            const auto x0 = _mm256_permute_ps (x, lane0), x1 = _mm256_permute_ps (x, lane1);
            const auto x2 = _mm256_permute_ps (x, lane2), x3 = _mm256_permute_ps (x, lane3);

            const auto fromState = _mm256_add_ps (_mm256_mul_ps (fromState1, s0), _mm256_mul_ps (fromState2, s1));
            const auto early = _mm256_add_ps (_mm256_mul_ps (fromInput0, x0), _mm256_mul_ps (fromInput1, x1));
            const auto late = _mm256_add_ps (_mm256_mul_ps (fromInput2, x2), _mm256_mul_ps (fromInput3, x3));
            const auto y = _mm256_add_ps (fromState, _mm256_add_ps (early, late));

            const auto nextFromState = _mm256_add_ps (_mm256_mul_ps (nextState1, s0), _mm256_mul_ps (nextState2, s1));
            const auto nextEarly = _mm256_add_ps (_mm256_mul_ps (nextInput0, x0), _mm256_mul_ps (nextInput1, x1));
            const auto nextLate = _mm256_add_ps (_mm256_mul_ps (nextInput2, x2), _mm256_mul_ps (nextInput3, x3));
            states = _mm256_add_ps (nextFromState, _mm256_add_ps (nextEarly, nextLate));

            _mm_storeu_ps (left + i, _mm256_castps256_ps128 (y));
            _mm_storeu_ps (right + i, _mm256_extractf128_ps (y, 1));
            finite = _mm256_add_ps (finite, _mm256_sub_ps (y, y));
        }

        stateInOut = _mm_movelh_ps (_mm256_castps256_ps128 (states), _mm256_extractf128_ps (states, 1));
        finiteOut = _mm256_movemask_ps (_mm256_cmp_ps (finite, _mm256_setzero_ps(), _CMP_NEQ_UQ)) == 0;
        return i;
    }

    /** wide() with fused multiply-adds, for processors with AVX2 and FMA. The input terms do not
        depend on the state, so they are summed off the recursion, which is then a multiply-add and a
        product side by side and one add: a shorter chain from group to group than wide()'s. Each
        result is within a few roundings of wide()'s. */
    __attribute__ ((target ("avx2,fma"))) static int wideFused (const SvfBlockSystem& system, float* left,
                                                                float* right, int numSamples, __m128& stateInOut,
                                                                bool& finiteOut) noexcept
    {
        const auto fromState1 = both (system.fromState1), fromState2 = both (system.fromState2);
        const auto fromInput0 = both (system.fromInput[0]), fromInput1 = both (system.fromInput[1]);
        const auto fromInput2 = both (system.fromInput[2]), fromInput3 = both (system.fromInput[3]);
        const auto nextState1 = both (system.nextFromState1), nextState2 = both (system.nextFromState2);
        const auto nextInput0 = both (system.nextFromInput[0]), nextInput1 = both (system.nextFromInput[1]);
        const auto nextInput2 = both (system.nextFromInput[2]), nextInput3 = both (system.nextFromInput[3]);
        auto states = _mm256_insertf128_ps (_mm256_castps128_ps256 (stateInOut), _mm_movehl_ps (stateInOut, stateInOut), 1);
        auto finite = _mm256_setzero_ps();
        auto i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            const auto x = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (left + i)),
                                                 _mm_loadu_ps (right + i), 1);
            const auto x0 = _mm256_permute_ps (x, lane0), x1 = _mm256_permute_ps (x, lane1);
            const auto x2 = _mm256_permute_ps (x, lane2), x3 = _mm256_permute_ps (x, lane3);
            const auto inputs = _mm256_fmadd_ps (fromInput3, x3,
                                                 _mm256_fmadd_ps (fromInput2, x2,
                                                                  _mm256_fmadd_ps (fromInput1, x1,
                                                                                   _mm256_mul_ps (fromInput0, x0))));
            const auto nextInputs =
                _mm256_fmadd_ps (nextInput3, x3,
                                 _mm256_fmadd_ps (nextInput2, x2,
                                                  _mm256_fmadd_ps (nextInput1, x1, _mm256_mul_ps (nextInput0, x0))));

            const auto s0 = _mm256_permute_ps (states, lane0), s1 = _mm256_permute_ps (states, lane1);
            const auto y = _mm256_add_ps (_mm256_fmadd_ps (fromState1, s0, inputs), _mm256_mul_ps (fromState2, s1));
            states = _mm256_add_ps (_mm256_fmadd_ps (nextState1, s0, nextInputs), _mm256_mul_ps (nextState2, s1));

            _mm_storeu_ps (left + i, _mm256_castps256_ps128 (y));
            _mm_storeu_ps (right + i, _mm256_extractf128_ps (y, 1));
            finite = _mm256_add_ps (finite, _mm256_sub_ps (y, y));
        }

        stateInOut = _mm_movelh_ps (_mm256_castps256_ps128 (states), _mm256_extractf128_ps (states, 1));
        finiteOut = _mm256_movemask_ps (_mm256_cmp_ps (finite, _mm256_setzero_ps(), _CMP_NEQ_UQ)) == 0;
        return i;
    }
#endif
};

#endif

bool SvfBlockSystem::hasWideForm() noexcept
{
#if VELMORA_SVF_AVX
    return processorHasAvx();
#else
    return false;
#endif
}

bool SvfBlockSystem::hasFusedForm() noexcept
{
#if VELMORA_SVF_AVX
    return vectorKernelsUseFma();
#else
    return false;
#endif
}

bool SvfBlockSystem::run (float* left, float* right, int numSamples, float (&l)[2], float (&r)[2],
                          Form form) const noexcept
{
    // x - x is 0 for every finite x and NaN otherwise, so a sum of them is 0 exactly when all are finite.
    auto finiteTail = 0.0f;
    auto allFinite = true;
    auto i = 0;

#if VELMORA_SVF_SSE2
    auto state = _mm_setr_ps (l[0], l[1], r[0], r[1]);
#if VELMORA_SVF_AVX
    if (form == Form::widest && vectorKernelsUseFma())
        i = SvfBlockGroups::wideFused (*this, left, right, numSamples, state, allFinite);
    else if (form != Form::narrow && processorHasAvx())
        i = SvfBlockGroups::wide (*this, left, right, numSamples, state, allFinite);
    else
#endif
        i = SvfBlockGroups::narrow (*this, left, right, numSamples, state, allFinite);

    float states[4];
    _mm_storeu_ps (states, state);
    l[0] = states[0];
    l[1] = states[1];
    r[0] = states[2];
    r[1] = states[3];
#else
    (void) form;
    Lanes finite{};
    for (; i + 4 <= numSamples; i += 4)
    {
        groupOfFour (left + i, l, finite);
        groupOfFour (right + i, r, finite);
    }
    allFinite = finite[0] == 0.0f && finite[1] == 0.0f && finite[2] == 0.0f && finite[3] == 0.0f;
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
