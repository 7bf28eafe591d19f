// The AVX2 form of the reverb. It runs the same operations as the plain form in the same order (no fused
// multiply-adds, the branch sums added branch by branch), so the two give the same samples.
//
// A block is taken in runs no longer than the shortest network line is read back: within a run no
// network read reaches a sample the run itself writes. Each run goes in three passes:
//  1. eight frames at a time, the input, predelay and diffusers all eight at once (a diffuser's reads
//     within eight samples come from before them, its delay being longer), and beside them the line
//     lengths' glide frame by frame, the eight branches in the lanes of one vector;
//  2. branch by branch, eight frames to a vector: the network line reads, then the loop allpass;
//  3. eight frames at a time: the damping (frame by frame, the branches in the lanes), the branch sum,
//     the saturated feedback written to the network lines, and the wet and dry mix.
#include "fx/reverb/ReverbDsp.h"

#include "fx/FxCoreParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define HALVANE_REVERB_HAS_AVX2 1
#else
#define HALVANE_REVERB_HAS_AVX2 0
#endif

namespace halvane::dsp
{
#if HALVANE_REVERB_HAS_AVX2
#define HALVANE_REVERB_AVX2 __attribute__ ((target ("avx2")))

struct ReverbDsp::Avx2Form
{
    HALVANE_REVERB_AVX2 static __m256 finiteOrZero (__m256 x) noexcept
    {
        const auto magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x);
        const auto finite =
            _mm256_cmp_ps (magnitude, _mm256_set1_ps (std::numeric_limits<float>::infinity()), _CMP_LT_OQ);
        return _mm256_and_ps (x, finite);
    }

    /** std::clamp (x, low, high) lane by lane, a NaN passing as it does there. */
    HALVANE_REVERB_AVX2 static __m256 clamp (__m256 x, float low, float high) noexcept
    {
        return _mm256_min_ps (_mm256_set1_ps (high), _mm256_max_ps (_mm256_set1_ps (low), x));
    }

    /** fastSin of FastSaturation.h: the wrap into -pi..pi and JUCE's Pade approximant, term by term. */
    HALVANE_REVERB_AVX2 static __m256 fastSin (__m256 x) noexcept
    {
        constexpr auto pi = juce::MathConstants<float>::pi;
        constexpr auto twoPi = juce::MathConstants<float>::twoPi;
        const auto outside = _mm256_or_ps (_mm256_cmp_ps (x, _mm256_set1_ps (-pi), _CMP_LT_OQ),
                                           _mm256_cmp_ps (x, _mm256_set1_ps (pi), _CMP_GT_OQ));

        // The feedback seldom leaves -pi..pi: the wrap's division stays out of the way until it does.
        if (_mm256_movemask_ps (outside) != 0)
        {
            const auto turns =
                _mm256_floor_ps (_mm256_div_ps (_mm256_add_ps (x, _mm256_set1_ps (pi)), _mm256_set1_ps (twoPi)));
            x = _mm256_blendv_ps (x, _mm256_sub_ps (x, _mm256_mul_ps (_mm256_set1_ps (twoPi), turns)), outside);
        }

        const auto x2 = _mm256_mul_ps (x, x);
        auto numerator =
            _mm256_add_ps (_mm256_set1_ps ((float) -52785432), _mm256_mul_ps (x2, _mm256_set1_ps ((float) 479249)));
        numerator = _mm256_add_ps (_mm256_set1_ps ((float) 1640635920), _mm256_mul_ps (x2, numerator));
        numerator = _mm256_add_ps (_mm256_set1_ps ((float) -11511339840LL), _mm256_mul_ps (x2, numerator));
        numerator = _mm256_mul_ps (_mm256_xor_ps (x, _mm256_set1_ps (-0.0f)), numerator);
        auto denominator =
            _mm256_add_ps (_mm256_set1_ps ((float) 3177720), _mm256_mul_ps (x2, _mm256_set1_ps ((float) 18361)));
        denominator = _mm256_add_ps (_mm256_set1_ps ((float) 277920720), _mm256_mul_ps (x2, denominator));
        denominator = _mm256_add_ps (_mm256_set1_ps ((float) 11511339840LL), _mm256_mul_ps (x2, denominator));
        return _mm256_div_ps (numerator, denominator);
    }

    /** fastTanh of FastSaturation.h: clamped to +/-5, JUCE's Pade approximant, held to -1..1. */
    HALVANE_REVERB_AVX2 static __m256 fastTanh (__m256 x) noexcept
    {
        x = clamp (x, -5.0f, 5.0f);
        const auto x2 = _mm256_mul_ps (x, x);
        auto numerator = _mm256_add_ps (_mm256_set1_ps (378.0f), x2);
        numerator = _mm256_add_ps (_mm256_set1_ps (17325.0f), _mm256_mul_ps (x2, numerator));
        numerator = _mm256_add_ps (_mm256_set1_ps (135135.0f), _mm256_mul_ps (x2, numerator));
        numerator = _mm256_mul_ps (x, numerator);
        auto denominator = _mm256_add_ps (_mm256_set1_ps (3150.0f), _mm256_mul_ps (_mm256_set1_ps (28.0f), x2));
        denominator = _mm256_add_ps (_mm256_set1_ps (62370.0f), _mm256_mul_ps (x2, denominator));
        denominator = _mm256_add_ps (_mm256_set1_ps (135135.0f), _mm256_mul_ps (x2, denominator));
        return clamp (_mm256_div_ps (numerator, denominator), -1.0f, 1.0f);
    }

    /** The feedback saturator: f + (fastTanh (f + saturation fastSin (1.2 f)) - f) / 2. */
    HALVANE_REVERB_AVX2 static __m256 saturate (__m256 f, __m256 saturation) noexcept
    {
        const auto bent =
            _mm256_add_ps (f, _mm256_mul_ps (saturation, fastSin (_mm256_mul_ps (_mm256_set1_ps (1.2f), f))));
        return _mm256_add_ps (f, _mm256_mul_ps (_mm256_set1_ps (0.5f), _mm256_sub_ps (fastTanh (bent), f)));
    }

    HALVANE_REVERB_AVX2 static __m256 interpolate (__m256 first, __m256 second, __m256 fraction) noexcept
    {
        return _mm256_add_ps (first, _mm256_mul_ps (fraction, _mm256_sub_ps (second, first)));
    }

    /** The predelay for n frames (at most eight): each pushed, then read at the delay (whole, fraction).
        All eight at once where neither the writes nor the reads wrap: the reads before the writes when
        the delay reaches past the eight, else after them. */
    HALVANE_REVERB_AVX2 static __m256 predelayChunk (Line& line, const float* in, int n, int whole,
                                                     float fraction) noexcept
    {
        auto* samples = line.samples;
        const auto size = line.size;
        const auto write = line.writeIndex;
        auto first = write + 1 - whole;
        first += first < 0 ? size : 0;

        if (n == 8 && write + 8 <= size && first >= 1 && first + 8 <= size)
        {
            const auto x = _mm256_loadu_ps (in);
            __m256 a, b;

            if (whole <= 8)
            {
                _mm256_storeu_ps (samples + write, x);
                a = _mm256_loadu_ps (samples + first);
                b = _mm256_loadu_ps (samples + first - 1);
            }
            else
            {
                a = _mm256_loadu_ps (samples + first);
                b = _mm256_loadu_ps (samples + first - 1);
                _mm256_storeu_ps (samples + write, x);
            }

            line.writeIndex = write + 8 == size ? 0 : write + 8;
            return interpolate (a, b, _mm256_set1_ps (fraction));
        }

        alignas (32) float lanes[8]{};

        for (int j = 0; j < n; ++j)
        {
            line.push (in[j]);
            lanes[j] = line.readBeforePush (whole, fraction);
        }

        return _mm256_load_ps (lanes);
    }

    /** An allpass at a fixed delay for n frames (at most eight) of x: a diffuser, or a network branch's
        loop allpass. All eight at once where its delay is at least eight samples and neither its writes
        nor its reads wrap. */
    HALVANE_REVERB_AVX2 static __m256 allpassChunk (Allpass& allpass, __m256 x, int n, float coefficient) noexcept
    {
        auto& line = allpass.line;
        const auto whole = allpass.delayWhole;
        auto* samples = line.samples;
        const auto size = line.size;
        const auto write = line.writeIndex;
        auto first = write - whole;
        first += first < 0 ? size : 0;

        if (n == 8 && whole >= 8 && write + 8 <= size && first >= 1 && first + 8 <= size)
        {
            const auto coefficients = _mm256_set1_ps (coefficient);
            const auto delayed = interpolate (_mm256_loadu_ps (samples + first), _mm256_loadu_ps (samples + first - 1),
                                              _mm256_set1_ps (allpass.delayFraction));
            const auto v = _mm256_sub_ps (x, _mm256_mul_ps (coefficients, delayed));
            _mm256_storeu_ps (samples + write, v);
            line.writeIndex = write + 8 == size ? 0 : write + 8;
            return _mm256_add_ps (_mm256_mul_ps (coefficients, v), delayed);
        }

        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, x);

        for (int j = 0; j < n; ++j)
        {
            const auto delayed = allpass.read();
            const auto v = lanes[j] - coefficient * delayed;
            line.push (v);
            lanes[j] = coefficient * v + delayed;
        }

        return _mm256_load_ps (lanes);
    }

    /** The first count lanes of v to out. */
    HALVANE_REVERB_AVX2 static void storeFirst (float* out, __m256 v, int count) noexcept
    {
        if (count == 8)
        {
            _mm256_storeu_ps (out, v);
            return;
        }

        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, v);
        std::copy (lanes, lanes + count, out);
    }

    HALVANE_REVERB_AVX2 static void transpose (__m256 (&rows)[8]) noexcept
    {
        const auto t0 = _mm256_unpacklo_ps (rows[0], rows[1]), t1 = _mm256_unpackhi_ps (rows[0], rows[1]);
        const auto t2 = _mm256_unpacklo_ps (rows[2], rows[3]), t3 = _mm256_unpackhi_ps (rows[2], rows[3]);
        const auto t4 = _mm256_unpacklo_ps (rows[4], rows[5]), t5 = _mm256_unpackhi_ps (rows[4], rows[5]);
        const auto t6 = _mm256_unpacklo_ps (rows[6], rows[7]), t7 = _mm256_unpackhi_ps (rows[6], rows[7]);
        const auto u0 = _mm256_shuffle_ps (t0, t2, 0x44), u1 = _mm256_shuffle_ps (t0, t2, 0xee);
        const auto u2 = _mm256_shuffle_ps (t1, t3, 0x44), u3 = _mm256_shuffle_ps (t1, t3, 0xee);
        const auto u4 = _mm256_shuffle_ps (t4, t6, 0x44), u5 = _mm256_shuffle_ps (t4, t6, 0xee);
        const auto u6 = _mm256_shuffle_ps (t5, t7, 0x44), u7 = _mm256_shuffle_ps (t5, t7, 0xee);
        rows[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
        rows[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
        rows[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
        rows[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
        rows[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
        rows[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
        rows[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
        rows[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
    }

    /** The state of the line lengths' glide through a run. */
    struct Glide
    {
        __m256 smoothed, delay, target;
        float lfoPhase;
        int targetsLfoIndex;
    };

    /** Frames k .. k + n of the run, one by one, the eight branches in the lanes of one vector: the line
        lengths glide towards the modulated targets, their reads split into whole samples and fraction. */
    HALVANE_REVERB_AVX2 static void glide (ReverbDsp& dsp, const Settings& settings, Glide& state, int k,
                                           int n) noexcept
    {
        const auto smoothing = _mm256_set1_ps (delaySmoothing);
        const auto longest = _mm256_set1_ps (settings.maximumNetworkDelay);
        alignas (32) float targets[numBranches];

        for (int frame = k; frame < k + n; ++frame)
        {
            state.lfoPhase += settings.lfoIncrement;

            if (state.lfoPhase > 1.0f)
                state.lfoPhase -= 1.0f;

            const auto lfoIndex = (int) (state.lfoPhase * 1023.0f);

            if (lfoIndex != state.targetsLfoIndex)
            {
                for (size_t i = 0; i < numBranches; ++i)
                    targets[i] =
                        settings.baseSamples[i] +
                        dsp.sineTable[(size_t) ((lfoIndex + branchPhaseOffset * (int) i) & (sineTableSize - 1))] *
                            settings.modulationSamples;

                state.target = _mm256_load_ps (targets);
                state.targetsLfoIndex = lfoIndex;
            }

            state.smoothed =
                _mm256_add_ps (state.smoothed, _mm256_mul_ps (_mm256_sub_ps (state.target, state.smoothed), smoothing));
            state.delay = _mm256_blendv_ps (state.delay, _mm256_min_ps (longest, state.smoothed),
                                            _mm256_cmp_ps (state.smoothed, _mm256_setzero_ps(), _CMP_GE_OQ));
            const auto whole = _mm256_cvttps_epi32 (state.delay);
            _mm256_store_si256 ((__m256i*) (dsp.scratch.wholes.data() + 8 * frame), whole);
            _mm256_store_ps (dsp.scratch.fractions.data() + 8 * frame,
                             _mm256_sub_ps (state.delay, _mm256_cvtepi32_ps (whole)));
        }
    }

    /** Each network line read over the run and through its loop allpass into scratch.branches, eight
        frames to a vector where the read's whole samples stay the same through them and it does not wrap
        (nearly always: a read length moves by a hundredth of a sample per frame at most). */
    HALVANE_REVERB_AVX2 static void readNetwork (ReverbDsp& dsp, const Settings& settings, int count) noexcept
    {
        auto& scratch = dsp.scratch;
        const auto size = dsp.networkLines[0].size; // every network line has one size and one write index
        const auto firstWrite = dsp.networkLines[0].writeIndex;

        for (int g = 0; g < count; g += 8)
        {
            const auto frames = std::min (8, count - g);
            auto write = firstWrite + g;
            write -= write >= size ? size : 0;
            __m256 wholes[8], fractions[8];

            if (frames == 8)
            {
                for (int j = 0; j < 8; ++j)
                {
                    wholes[j] = _mm256_castsi256_ps (
                        _mm256_load_si256 ((const __m256i*) (scratch.wholes.data() + 8 * (g + j))));
                    fractions[j] = _mm256_load_ps (scratch.fractions.data() + 8 * (g + j));
                }

                transpose (wholes);
                transpose (fractions);
            }

            for (size_t i = 0; i < numBranches; ++i)
            {
                const auto* samples = dsp.networkLines[i].samples;
                auto* out = scratch.branches[i].data() + g;
                const auto whole = scratch.wholes[(size_t) (8 * g) + i];
                auto first = write - whole;
                first += first < 0 ? size : 0;

                __m256 read;

                if (frames == 8 && first >= 1 && first + 8 <= size &&
                    _mm256_movemask_ps (_mm256_castsi256_ps (
                        _mm256_cmpeq_epi32 (_mm256_castps_si256 (wholes[i]), _mm256_set1_epi32 (whole)))) == 0xff)
                {
                    read = interpolate (_mm256_loadu_ps (samples + first), _mm256_loadu_ps (samples + first - 1),
                                        fractions[i]);
                }
                else
                {
                    alignas (32) float lanes[8]{};

                    for (int j = 0; j < frames; ++j)
                    {
                        auto at = write + j;
                        at -= at >= size ? size : 0;
                        const auto index = (size_t) (8 * (g + j)) + i;
                        auto a = at - scratch.wholes[index];
                        a += a < 0 ? size : 0;
                        auto b = a - 1;
                        b += b < 0 ? size : 0;
                        lanes[j] = samples[a] + scratch.fractions[index] * (samples[b] - samples[a]);
                    }

                    read = _mm256_load_ps (lanes);
                }

                _mm256_storeu_ps (out, allpassChunk (dsp.loopAllpasses[i], read, frames, settings.allpassCoefficient));
            }
        }
    }

    /** Eight frames at a time: the damping, the feedback into the network lines and the output. */
    HALVANE_REVERB_AVX2 static void runFeedbackAndMix (ReverbDsp& dsp, const Settings& settings, float* left,
                                                       float* right, int count) noexcept
    {
        auto& scratch = dsp.scratch;
        const auto networkSize = dsp.networkLines[0].size;
        const auto networkWrite = dsp.networkLines[0].writeIndex;
        const auto gain = _mm256_set1_ps (settings.gain);
        const auto saturation = _mm256_set1_ps (settings.saturation);
        const auto wetGain = _mm256_set1_ps (settings.wetGain);
        const auto mix = _mm256_set1_ps (settings.mix);
        const auto dry = _mm256_set1_ps (1.0f - settings.mix);
        const auto dampCoefficient = _mm256_set1_ps (settings.dampCoefficient);
        auto damp = _mm256_loadu_ps (dsp.dampState.data());

        for (int g = 0; g < count; g += 8)
        {
            const auto frames = std::min (8, count - g);
            __m256 branch[8];

            for (size_t i = 0; i < numBranches; ++i)
                branch[i] = _mm256_loadu_ps (scratch.branches[i].data() + g);

            // The damping runs frame by frame, the branches in the lanes; then back to branch i's outputs
            // for the eight frames in branch[i].
            transpose (branch);

            for (int j = 0; j < frames; ++j)
            {
                damp = _mm256_add_ps (branch[j], _mm256_mul_ps (_mm256_sub_ps (damp, branch[j]), dampCoefficient));
                branch[j] = damp;
            }

            transpose (branch);

            auto sum = _mm256_add_ps (_mm256_setzero_ps(), branch[0]);

            for (int i = 1; i < 8; ++i)
                sum = _mm256_add_ps (sum, branch[i]);

            const auto mean = _mm256_mul_ps (_mm256_set1_ps (0.18f), sum);
            const auto diffusedL = _mm256_loadu_ps (scratch.diffusedL.data() + g);
            const auto diffusedR = _mm256_loadu_ps (scratch.diffusedR.data() + g);
            auto position = networkWrite + g;
            position -= position >= networkSize ? networkSize : 0;
            const auto contiguous = frames == 8 && position + 8 <= networkSize;

#pragma GCC unroll 8
            for (size_t i = 0; i < numBranches; ++i)
            {
                const auto f = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (branch[i], mean), gain),
                                              i < 4 ? diffusedL : diffusedR);
                const auto feedback = saturate (f, saturation);
                auto* samples = dsp.networkLines[i].samples;

                if (contiguous)
                {
                    _mm256_storeu_ps (samples + position, feedback);
                }
                else
                {
                    alignas (32) float lanes[8];
                    _mm256_store_ps (lanes, feedback);

                    for (int j = 0, p = position; j < frames; ++j)
                    {
                        samples[p] = lanes[j];
                        p = p + 1 == networkSize ? 0 : p + 1;
                    }
                }
            }

            const auto wetL = finiteOrZero (_mm256_mul_ps (
                wetGain, _mm256_add_ps (_mm256_add_ps (_mm256_add_ps (branch[0], branch[2]), branch[4]), branch[6])));
            const auto wetR = finiteOrZero (_mm256_mul_ps (
                wetGain, _mm256_add_ps (_mm256_add_ps (_mm256_add_ps (branch[1], branch[3]), branch[5]), branch[7])));

            if (settings.feedsAnalyzer)
            {
                alignas (32) float lanes[8];
                _mm256_store_ps (lanes, _mm256_mul_ps (_mm256_set1_ps (0.5f), _mm256_add_ps (wetL, wetR)));

                for (int j = 0; j < frames; ++j)
                    dsp.analyzer.pushSample (lanes[j]);
            }

            const auto inL = _mm256_loadu_ps (scratch.inL.data() + g);
            storeFirst (left + g, finiteOrZero (_mm256_add_ps (_mm256_mul_ps (inL, dry), _mm256_mul_ps (wetL, mix))),
                        frames);

            if (right != nullptr)
            {
                const auto inR = _mm256_loadu_ps (scratch.inR.data() + g);
                storeFirst (right + g,
                            finiteOrZero (_mm256_add_ps (_mm256_mul_ps (inR, dry), _mm256_mul_ps (wetR, mix))), frames);
            }
        }

        _mm256_storeu_ps (dsp.dampState.data(), damp);
        auto write = networkWrite + count;
        write -= write >= networkSize ? networkSize : 0;

        for (auto& line : dsp.networkLines)
            line.writeIndex = write;
    }

    /** One run of count frames (at most maximumRun, and shorter than every network read). */
    HALVANE_REVERB_AVX2 static void run (ReverbDsp& dsp, const Settings& settings, float* left, float* right,
                                         int count) noexcept
    {
        auto& scratch = dsp.scratch;
        const auto* rightIn = right != nullptr ? right : left;
        Glide state{ _mm256_loadu_ps (dsp.smoothedDelay.data()), _mm256_loadu_ps (dsp.networkDelay.data()),
                     _mm256_setzero_ps(), dsp.lfoPhase, -1 };

        // Eight frames at a time: the glide's frames one by one (its state carries from each to the next)
        // beside the input, predelay and diffusers, which run all eight at once.
        for (int k = 0; k < count; k += 8)
        {
            const auto n = std::min (8, count - k);
            glide (dsp, settings, state, k, n);

            for (int j = 0; j < n; ++j)
            {
                scratch.inL[(size_t) (k + j)] = velmora::fx::finiteOrZero (left[k + j]);
                scratch.inR[(size_t) (k + j)] = velmora::fx::finiteOrZero (rightIn[k + j]);
            }

            auto diffusedL = predelayChunk (dsp.predelay[0], scratch.inL.data() + k, n, settings.predelayWhole,
                                            settings.predelayFraction);
            auto diffusedR = predelayChunk (dsp.predelay[1], scratch.inR.data() + k, n, settings.predelayWhole,
                                            settings.predelayFraction);

            for (auto& diffuser : dsp.diffusers[0])
                diffusedL = allpassChunk (diffuser, diffusedL, n, diffuserCoefficient);

            for (auto& diffuser : dsp.diffusers[1])
                diffusedR = allpassChunk (diffuser, diffusedR, n, diffuserCoefficient);

            _mm256_store_ps (scratch.diffusedL.data() + k, diffusedL);
            _mm256_store_ps (scratch.diffusedR.data() + k, diffusedR);
        }

        _mm256_storeu_ps (dsp.smoothedDelay.data(), state.smoothed);
        _mm256_storeu_ps (dsp.networkDelay.data(), state.delay);
        dsp.lfoPhase = state.lfoPhase;

        readNetwork (dsp, settings, count);
        runFeedbackAndMix (dsp, settings, left, right, count);
    }

    HALVANE_REVERB_AVX2 static void process (ReverbDsp& dsp, const Settings& settings, float* left, float* right,
                                             int numSamples) noexcept
    {
        for (int start = 0; start < numSamples;)
        {
            // The shortest any network line is read at within the next run: the line lengths glide from
            // where they are towards targets no shorter than the shortest base length less the
            // modulation depth.
            auto shortest = settings.maximumNetworkDelay;

            for (size_t i = 0; i < numBranches; ++i)
                for (const auto length : { dsp.networkDelay[i], dsp.smoothedDelay[i],
                                           settings.baseSamples[i] - settings.modulationSamples })
                    shortest = length < shortest || std::isnan (length) ? length : shortest;

            if (! (shortest >= 16.0f))
            {
                dsp.processPlain (settings, left, right, start, numSamples);
                return;
            }

            const auto count = std::min ({ numSamples - start, maximumRun, (int) shortest - 2 });
            run (dsp, settings, left + start, right != nullptr ? right + start : nullptr, count);
            start += count;
        }
    }
};

#undef HALVANE_REVERB_AVX2
#endif

void ReverbDsp::processAvx2 (const Settings& settings, float* left, float* right, int numSamples) noexcept
{
#if HALVANE_REVERB_HAS_AVX2
    Avx2Form::process (*this, settings, left, right, numSamples);
#else
    processPlain (settings, left, right, 0, numSamples);
#endif
}
} // namespace halvane::dsp
