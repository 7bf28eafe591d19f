#include "engine/voice/SvfBlockSystem.h"

#include "engine/voice/ProcessorFeatures.h"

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

    /** Four samples of each channel: the left ones in the low half, the right ones in the high half. */
    __attribute__ ((target ("avx"))) static __m256 loadPair (const float* l, const float* r) noexcept
    {
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (l)), _mm_loadu_ps (r), 1);
    }

    __attribute__ ((target ("avx"))) static void storePair (float* l, float* r, __m256 y) noexcept
    {
        _mm_storeu_ps (l, _mm256_castps256_ps128 (y));
        _mm_storeu_ps (r, _mm256_extractf128_ps (y, 1));
    }

    /** wide() with fused multiply-adds, for processors with AVX2 and FMA, in groups of eight samples:
        the four earlier outputs of each channel as in wide(), the four later ones from the same state
        and all eight inputs, and the state after eight samples. The input terms do not depend on the
        state, so they are summed off the recursion, which is then a multiply-add and a product side by
        side and one add per eight samples, where wide() has a multiply and two adds per four. A last
        group of four takes the four-sample system. Each result is within a few roundings of the
        solved form's. With stopBeforeNonFinite the form stops before the first group with a non-finite
        output and returns the samples done, leaving that group's inputs and the rest in place and
        the states those before it (finiteOut is then not set). */
    template <bool stopBeforeNonFinite = false>
    __attribute__ ((target ("avx2,fma"))) static int wideFused (const SvfBlockSystem& system, float* left,
                                                                float* right, int numSamples, __m128& stateInOut,
                                                                bool& finiteOut) noexcept
    {
        static constexpr int firstPair = _MM_SHUFFLE (1, 1, 0, 0), secondPair = _MM_SHUFFLE (3, 3, 2, 2);
        static constexpr int upperPair = _MM_SHUFFLE (3, 2, 3, 2);
        const auto fromState1 = both (system.fromState1), fromState2 = both (system.fromState2);
        const auto fromInput0 = both (system.fromInput[0]), fromInput1 = both (system.fromInput[1]);
        const auto fromInput2 = both (system.fromInput[2]), fromInput3 = both (system.fromInput[3]);
        const auto lateState1 = both (system.lateFromState1), lateState2 = both (system.lateFromState2);
        const auto eightState1 = both (system.eightFromState1), eightState2 = both (system.eightFromState2);
        __m256 lateInput[8], pairInput[4];
        for (int j = 0; j < 8; ++j)
            lateInput[j] = both (system.lateFromInput[j]);
        for (int m = 0; m < 4; ++m)
            pairInput[m] = both (system.eightFromInputPairs[m]);
        auto states = _mm256_insertf128_ps (_mm256_castps128_ps256 (stateInOut), _mm_movehl_ps (stateInOut, stateInOut), 1);
        auto finite = _mm256_setzero_ps();
        auto i = 0;

        for (; i + 8 <= numSamples; i += 8)
        {
            // Lanes 0 to 3 of each half: samples i to i + 3 (early) and i + 4 to i + 7 (late).
            const auto early = loadPair (left + i, right + i), late = loadPair (left + i + 4, right + i + 4);
            const auto e0 = _mm256_permute_ps (early, lane0), e1 = _mm256_permute_ps (early, lane1);
            const auto e2 = _mm256_permute_ps (early, lane2), e3 = _mm256_permute_ps (early, lane3);
            const auto l0 = _mm256_permute_ps (late, lane0), l1 = _mm256_permute_ps (late, lane1);
            const auto l2 = _mm256_permute_ps (late, lane2), l3 = _mm256_permute_ps (late, lane3);

            const auto earlyInputs = _mm256_fmadd_ps (
                fromInput3, e3,
                _mm256_fmadd_ps (fromInput2, e2, _mm256_fmadd_ps (fromInput1, e1, _mm256_mul_ps (fromInput0, e0))));
            auto lateInputs = _mm256_mul_ps (lateInput[0], e0);
            lateInputs = _mm256_fmadd_ps (lateInput[1], e1, lateInputs);
            lateInputs = _mm256_fmadd_ps (lateInput[2], e2, lateInputs);
            lateInputs = _mm256_fmadd_ps (lateInput[3], e3, lateInputs);
            lateInputs = _mm256_fmadd_ps (lateInput[4], l0, lateInputs);
            lateInputs = _mm256_fmadd_ps (lateInput[5], l1, lateInputs);
            lateInputs = _mm256_fmadd_ps (lateInput[6], l2, lateInputs);
            lateInputs = _mm256_fmadd_ps (lateInput[7], l3, lateInputs);
            // Two inputs' next-state terms to a vector (lanes 0, 1 and 2, 3), folded together at the end.
            auto pairs = _mm256_mul_ps (pairInput[0], _mm256_permute_ps (early, firstPair));
            pairs = _mm256_fmadd_ps (pairInput[1], _mm256_permute_ps (early, secondPair), pairs);
            pairs = _mm256_fmadd_ps (pairInput[2], _mm256_permute_ps (late, firstPair), pairs);
            pairs = _mm256_fmadd_ps (pairInput[3], _mm256_permute_ps (late, secondPair), pairs);
            const auto nextInputs = _mm256_add_ps (pairs, _mm256_permute_ps (pairs, upperPair));

            const auto s0 = _mm256_permute_ps (states, lane0), s1 = _mm256_permute_ps (states, lane1);
            const auto yEarly =
                _mm256_add_ps (_mm256_fmadd_ps (fromState1, s0, earlyInputs), _mm256_mul_ps (fromState2, s1));
            const auto yLate =
                _mm256_add_ps (_mm256_fmadd_ps (lateState1, s0, lateInputs), _mm256_mul_ps (lateState2, s1));
            const auto before = states;
            states = _mm256_add_ps (_mm256_fmadd_ps (eightState1, s0, nextInputs), _mm256_mul_ps (eightState2, s1));

            storePair (left + i, right + i, yEarly);
            storePair (left + i + 4, right + i + 4, yLate);
            const auto groupFinite = _mm256_add_ps (_mm256_sub_ps (yEarly, yEarly), _mm256_sub_ps (yLate, yLate));
            if (! stopBeforeNonFinite)
                finite = _mm256_add_ps (finite, groupFinite);
            else if (__builtin_expect (hasNonFinite (groupFinite), 0))
            {
                // Stored before the test, which keeps the loop as short as the plain one's: the group's
                // inputs are still at hand to go back in place, with the states from before it.
                storePair (left + i, right + i, early);
                storePair (left + i + 4, right + i + 4, late);
                return handBack (i, before, stateInOut);
            }
        }

        if (i + 4 <= numSamples)
        {
            const auto nextState1 = both (system.nextFromState1), nextState2 = both (system.nextFromState2);
            const auto x = loadPair (left + i, right + i);
            const auto x0 = _mm256_permute_ps (x, lane0), x1 = _mm256_permute_ps (x, lane1);
            const auto x2 = _mm256_permute_ps (x, lane2), x3 = _mm256_permute_ps (x, lane3);
            const auto inputs = _mm256_fmadd_ps (
                fromInput3, x3,
                _mm256_fmadd_ps (fromInput2, x2, _mm256_fmadd_ps (fromInput1, x1, _mm256_mul_ps (fromInput0, x0))));
            const auto nextInputs = _mm256_fmadd_ps (
                both (system.nextFromInput[3]), x3,
                _mm256_fmadd_ps (both (system.nextFromInput[2]), x2,
                                 _mm256_fmadd_ps (both (system.nextFromInput[1]), x1,
                                                  _mm256_mul_ps (both (system.nextFromInput[0]), x0))));

            const auto s0 = _mm256_permute_ps (states, lane0), s1 = _mm256_permute_ps (states, lane1);
            const auto y = _mm256_add_ps (_mm256_fmadd_ps (fromState1, s0, inputs), _mm256_mul_ps (fromState2, s1));
            if (stopBeforeNonFinite && hasNonFinite (_mm256_sub_ps (y, y)))
                return handBack (i, states, stateInOut);
            states = _mm256_add_ps (_mm256_fmadd_ps (nextState1, s0, nextInputs), _mm256_mul_ps (nextState2, s1));
            storePair (left + i, right + i, y);
            finite = _mm256_add_ps (finite, _mm256_sub_ps (y, y));
            i += 4;
        }

        handBack (i, states, stateInOut);
        finiteOut = _mm256_movemask_ps (_mm256_cmp_ps (finite, _mm256_setzero_ps(), _CMP_NEQ_UQ)) == 0;
        return i;
    }

    /** A sum of x - x over outputs x has a NaN lane exactly where one of them was not finite. */
    __attribute__ ((target ("avx"))) static bool hasNonFinite (__m256 sum) noexcept
    {
        return _mm256_movemask_ps (_mm256_cmp_ps (sum, sum, _CMP_UNORD_Q)) != 0;
    }

    /** Hands back the states of the fused form (left s1, s2 below, right s1, s2 above) as (left s1, s2,
        right s1, s2) with the samples done. */
    __attribute__ ((target ("avx"))) static int handBack (int done, __m256 states, __m128& stateOut) noexcept
    {
        stateOut = _mm_movelh_ps (_mm256_castps256_ps128 (states), _mm256_extractf128_ps (states, 1));
        return done;
    }

#define VELMORA_SVF_AVX512 __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw,fma")))

    /** Two floats repeated across a 512-bit vector. */
    VELMORA_SVF_AVX512 static __m512 pairOf (const float (&pair)[2]) noexcept
    {
        double both;
        std::memcpy (&both, pair, sizeof (both));
        return _mm512_castpd_ps (_mm512_set1_pd (both));
    }

    /** The lanes given where y or z is infinite or NaN. */
    VELMORA_SVF_AVX512 static __mmask16 nonFinite (__mmask16 lanes, __m512 y, __m512 z) noexcept
    {
        constexpr int nanOrInfinite = 0x01 | 0x08 | 0x10 | 0x80; // quiet NaN, +infinity, -infinity, signalling NaN
        return _mm512_mask_fpclass_ps_mask (lanes, y, nanOrInfinite) | _mm512_mask_fpclass_ps_mask (lanes, z, nanOrInfinite);
    }

    /** The 512-bit form, for processors with AVX-512: each channel in groups of fourteen samples, one
        vector a group. Lane k < 14 is the output at sample k and lanes 14 and 15 the state after the
        group, so each input, broadcast from memory into its multiply-add, feeds the outputs and the
        next state at once, and the two channels' groups run side by side. The recursion from group to
        group is a broadcast of the state lanes and two multiply-adds, per fourteen samples. The
        samples after the last whole group make one shorter group. A group with a non-finite output
        is not stored: the form stops before it and returns the samples done, leaving that group's
        inputs and the rest in place and the states those before it. */
    VELMORA_SVF_AVX512 static int wide512 (const SvfBlockSystem& system, float* left, float* right, int numSamples,
                                           __m128& stateInOut) noexcept
    {
        constexpr int group = SvfBlockSystem::wideGroup;
        constexpr __mmask16 outputLanes = (1u << group) - 1u;
        __m512 fromInput[group];
        for (int j = 0; j < group; ++j)
        {
            // The pair A^(13 - j) B repeated across the vector, with the response loaded over lanes 0 to 13.
            fromInput[j] = _mm512_mask_loadu_ps (pairOf (system.wideFromInput[j]), outputLanes,
                                                 system.wideResponse + 16 - j);
        }
        const auto fromState1 = _mm512_loadu_ps (system.wideFromState1);
        const auto fromState2 = _mm512_loadu_ps (system.wideFromState2);
        const auto firstState = _mm512_set1_epi32 (group), secondState = _mm512_set1_epi32 (group + 1);

        float states[4];
        _mm_storeu_ps (states, stateInOut);
        auto l1 = _mm512_set1_ps (states[0]), l2 = _mm512_set1_ps (states[1]);
        auto r1 = _mm512_set1_ps (states[2]), r2 = _mm512_set1_ps (states[3]);
        auto i = 0;
        auto stopped = false;

        // Each group's outputs are stored after the next group's inputs are read: the masked store
        // spans the next group's first two inputs, and a read behind it would wait for it.
        auto lastLeft = _mm512_setzero_ps(), lastRight = _mm512_setzero_ps();
        for (; i + group <= numSamples; i += group)
        {
            const auto* xl = left + i;
            const auto* xr = right + i;
            // The inputs' terms in two sums side by side (even and odd inputs), so that a group does not
            // wait on one long chain; the state's terms come last, one on each.
            auto evenLeft = _mm512_mul_ps (fromInput[0], _mm512_set1_ps (xl[0]));
            auto evenRight = _mm512_mul_ps (fromInput[0], _mm512_set1_ps (xr[0]));
            auto oddLeft = _mm512_mul_ps (fromInput[1], _mm512_set1_ps (xl[1]));
            auto oddRight = _mm512_mul_ps (fromInput[1], _mm512_set1_ps (xr[1]));
            for (int j = 2; j < group; j += 2)
            {
                evenLeft = _mm512_fmadd_ps (fromInput[j], _mm512_set1_ps (xl[j]), evenLeft);
                evenRight = _mm512_fmadd_ps (fromInput[j], _mm512_set1_ps (xr[j]), evenRight);
                oddLeft = _mm512_fmadd_ps (fromInput[j + 1], _mm512_set1_ps (xl[j + 1]), oddLeft);
                oddRight = _mm512_fmadd_ps (fromInput[j + 1], _mm512_set1_ps (xr[j + 1]), oddRight);
            }
            const auto yl =
                _mm512_add_ps (_mm512_fmadd_ps (fromState1, l1, evenLeft), _mm512_fmadd_ps (fromState2, l2, oddLeft));
            const auto yr = _mm512_add_ps (_mm512_fmadd_ps (fromState1, r1, evenRight),
                                           _mm512_fmadd_ps (fromState2, r2, oddRight));
            if (nonFinite (outputLanes, yl, yr) != 0)
            {
                stopped = true;
                break;
            }

            l1 = _mm512_permutexvar_ps (firstState, yl);
            l2 = _mm512_permutexvar_ps (secondState, yl);
            r1 = _mm512_permutexvar_ps (firstState, yr);
            r2 = _mm512_permutexvar_ps (secondState, yr);
            if (i > 0)
            {
                _mm512_mask_storeu_ps (left + i - group, outputLanes, lastLeft);
                _mm512_mask_storeu_ps (right + i - group, outputLanes, lastRight);
            }
            lastLeft = yl;
            lastRight = yr;
        }

        // The last r samples make a group of r: the same outputs from the columns' lanes below r, and
        // the state after r samples in the top lanes from A^(r - 1 - j) B and A^r.
        const auto rest = numSamples - i;
        if (! stopped && rest > 0)
        {
            const auto restLanes = (__mmask16) ((1u << rest) - 1u);
            const auto* xl = left + i;
            const auto* xr = right + i;
            constexpr auto stateLanes = (__mmask16) ~outputLanes;
            const auto restState1 = _mm512_mask_mov_ps (fromState1, stateLanes, pairOf (system.widePowers[rest][0]));
            const auto restState2 = _mm512_mask_mov_ps (fromState2, stateLanes, pairOf (system.widePowers[rest][1]));
            auto yl = _mm512_fmadd_ps (restState2, l2, _mm512_mul_ps (restState1, l1));
            auto yr = _mm512_fmadd_ps (restState2, r2, _mm512_mul_ps (restState1, r1));
            for (int j = 0; j < rest; ++j)
            {
                const auto column = _mm512_mask_loadu_ps (pairOf (system.wideFromInput[group - rest + j]),
                                                          outputLanes, system.wideResponse + 16 - j);
                yl = _mm512_fmadd_ps (column, _mm512_set1_ps (xl[j]), yl);
                yr = _mm512_fmadd_ps (column, _mm512_set1_ps (xr[j]), yr);
            }
            if (nonFinite (restLanes, yl, yr) == 0)
            {
                l1 = _mm512_permutexvar_ps (firstState, yl);
                l2 = _mm512_permutexvar_ps (secondState, yl);
                r1 = _mm512_permutexvar_ps (firstState, yr);
                r2 = _mm512_permutexvar_ps (secondState, yr);
                _mm512_mask_storeu_ps (left + i, restLanes, yl);
                _mm512_mask_storeu_ps (right + i, restLanes, yr);
                i = numSamples;
            }
        }
        // The last whole group done, now that no later input is still to be read.
        const auto wholeGroupsEnd = numSamples - rest;
        if (wholeGroupsEnd > 0)
        {
            _mm512_mask_storeu_ps (left + wholeGroupsEnd - group, outputLanes, lastLeft);
            _mm512_mask_storeu_ps (right + wholeGroupsEnd - group, outputLanes, lastRight);
        }

        const auto leftState = _mm_unpacklo_ps (_mm512_castps512_ps128 (l1), _mm512_castps512_ps128 (l2));
        const auto rightState = _mm_unpacklo_ps (_mm512_castps512_ps128 (r1), _mm512_castps512_ps128 (r2));
        stateInOut = _mm_movelh_ps (leftState, rightState);
        return i;
    }
#undef VELMORA_SVF_AVX512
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

bool SvfBlockSystem::hasAvx512Form() noexcept
{
#if VELMORA_SVF_AVX
    return vectorKernelsUseAvx512();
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
    if (form == Form::widest && vectorKernelsUseAvx512())
    {
        // Past a non-finite output the fused form and single steps do the rest, which are reported.
        i = SvfBlockGroups::wide512 (*this, left, right, numSamples, state);
        if (i < numSamples)
        {
            i += SvfBlockGroups::wideFused (*this, left + i, right + i, numSamples - i, state, allFinite);
            allFinite = false;
        }
    }
    else if ((form == Form::widest || form == Form::wideFused) && vectorKernelsUseFma())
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

bool SvfBlockSystem::hasWhileFiniteForm() noexcept
{
    return hasAvx512Form() || hasFusedForm();
}

int SvfBlockSystem::runWhileFinite (float* left, float* right, int numSamples, float (&l)[2], float (&r)[2],
                                    Form form) const noexcept
{
#if VELMORA_SVF_AVX
    auto state = _mm_setr_ps (l[0], l[1], r[0], r[1]);
    auto done = 0;
    auto toSingleSteps = false;
    if (form == Form::widest && vectorKernelsUseAvx512())
        done = SvfBlockGroups::wide512 (*this, left, right, numSamples, state);
    else if ((form == Form::widest || form == Form::wideFused) && vectorKernelsUseFma())
    {
        auto unused = true;
        done = SvfBlockGroups::wideFused<true> (*this, left, right, numSamples, state, unused);
        // The fused form leaves fewer than four samples to single steps, each a group of its own.
        toSingleSteps = done == (numSamples & ~3);
    }
    else
        return 0;

    float states[4];
    _mm_storeu_ps (states, state);
    l[0] = states[0];
    l[1] = states[1];
    r[0] = states[2];
    r[1] = states[3];

    if (toSingleSteps)
    {
        for (; done < numSamples; ++done)
        {
            auto x = left[done], y = right[done];
            float nextL[2]{ l[0], l[1] }, nextR[2]{ r[0], r[1] };
            auto finite = 0.0f;
            step (x, nextL, finite);
            step (y, nextR, finite);
            if (! (finite == 0.0f))
                break;
            left[done] = x;
            right[done] = y;
            l[0] = nextL[0];
            l[1] = nextL[1];
            r[0] = nextR[0];
            r[1] = nextR[1];
        }
    }
    return done;
#else
    (void) left;
    (void) right;
    (void) numSamples;
    (void) l;
    (void) r;
    (void) form;
    return 0;
#endif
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
