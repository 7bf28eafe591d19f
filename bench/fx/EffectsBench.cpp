// Each effect's process against JUCE's own processor for the same job, on the same buffer in the same
// run: timesJuce is our time over JUCE's, both timed block by block in one loop.
#include "fx/FxSlotDefaults.h"
#include "fx/chorus/ChorusFxProcessor.h"
#include "fx/compressor/CompressorFxProcessor.h"
#include "fx/delay/DelayFxProcessor.h"
#include "fx/eq/EqFxProcessor.h"
#include "fx/phaser/PhaserFxProcessor.h"
#include "fx/reverb/ReverbFxProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;
using velmora::fx::EffectType;
using velmora::fx::FxParameterValues;

// Shared by every prepare call and buffer here: 512 frames at 48 kHz is about 10.7 ms of audio.
// The hand-written loops also run to blockFrames without asking the buffer for its length, so a
// buffer passed to them must hold at least that many.
constexpr double sampleRate = 48000.0;
constexpr int blockFrames = 512;

// The fixed seed gives every caller the same noise. nextFloat returns 0 up to but not including 1,
// so a draw of 0.75 becomes 0.3 * 0.5 = 0.15 and all samples stay within 0.3 of zero.
juce::AudioBuffer<float> makeSource()
{
    juce::AudioBuffer<float> buffer (2, blockFrames);
    juce::Random random (42);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockFrames; ++i)
            buffer.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

/** A JUCE processor that takes a stereo block in place. */
template <typename Processor>
struct JuceBlockReference
{
    // Not prepared here: the owner must call prepare, and set any parameters, before the first
    // process.
    Processor processor;

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        // The block only refers to the buffer's memory, so the replacing context writes the result
        // straight back into the buffer.
        juce::dsp::AudioBlock<float> block (buffer);
        processor.process (juce::dsp::ProcessContextReplacing<float> (block));
    }
};

/** JUCE's delay line used as a feedback echo, per sample as a modulated delay must be. */
struct JuceFeedbackDelay
{
    // The capacity of 768000 samples is 16 s at 48 kHz, far above the longest delay read below,
    // 24480 samples.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> line{ 768000 };

    JuceFeedbackDelay() { line.prepare ({ sampleRate, (juce::uint32) blockFrames, 2 }); }

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* samples = buffer.getWritePointer (c);

            for (int i = 0; i < blockFrames; ++i)
            {
                // Left reads 24000 samples back (0.5 s), right 24480 (0.51 s). The pop comes first
                // because its result feeds the push, and one pop with one push per sample keeps
                // the line's read and write positions in step.
                const auto echo = line.popSample (c, 24000.0f + (float) c * 480.0f);
                // An impulse of 1 comes back as 1, then 0.35, then 0.1225, so the loop decays.
                line.pushSample (c, samples[i] + 0.35f * echo);
                // Overwrites the input with the echo alone, which is only possible once the push
                // above has read the input.
                samples[i] = echo;
            }
        }
    }
};

// Needs ours and reference already prepared, since nothing here does it. Reference can be any type
// whose process takes the buffer and works in place.
template <typename Reference>
void runAgainstJuce (benchmark::State& state, velmora::fx::FxProcessor& ours, const FxParameterValues& params,
                     Reference& reference)
{
    const auto source = makeSource();
    juce::AudioBuffer<float> work (2, blockFrames), referenceWork (2, blockFrames);
    Clock::duration oursTime{}, referenceTime{};

    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
        {
            // Both sides overwrite their buffer, so it is refilled each iteration; otherwise each
            // block would process the previous output. The copies sit before the first clock
            // reading and stay out of both sums.
            work.copyFrom (c, 0, source, c, 0, blockFrames);
            referenceWork.copyFrom (c, 0, source, c, 0, blockFrames);
        }

        const auto start = Clock::now();
        ours.process (work, params);
        // One reading ends our span and starts the reference's, so no time falls between the two.
        const auto middle = Clock::now();
        reference.process (referenceWork);
        const auto end = Clock::now();
        oursTime += middle - start;
        referenceTime += end - middle;
        // Makes the outputs count as used, so the compiler can't drop the processing being timed.
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::DoNotOptimize (referenceWork.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // A stereo pair counts as one frame: 1000 iterations give 512000 frames, and 51.2 ms of our
    // time over them reads as 100 ns per stereo sample.
    const auto frames = (double) state.iterations() * blockFrames;
    state.SetItemsProcessed ((int64_t) frames);
    state.counters["nsPerStereoSample"] = std::chrono::duration<double, std::nano> (oursTime).count() / frames;
    // A ratio of the summed times, not a mean of per-block ratios, so one odd block weighs only by
    // its length. 2 ms against 4 ms gives 0.5; below 1 means ours is faster.
    state.counters["timesJuce"] =
        std::chrono::duration<double> (oursTime).count() / std::chrono::duration<double> (referenceTime).count();
}

// Returns the same object it was given, so an effect can be prepared inside the argument list,
// before the timed loop begins.
template <typename Effect>
Effect& prepared (Effect& effect)
{
    effect.prepare (sampleRate, blockFrames, 2);
    return effect;
}

void BM_DelayEffect (benchmark::State& state)
{
    velmora::fx::DelayFxProcessor delay;
    JuceFeedbackDelay reference;
    // The temporary parameter values live until this full expression ends, so the reference held
    // by runAgainstJuce stays valid for the whole run.
    runAgainstJuce (state, prepared (delay), velmora::fx::getDefaultParameterValues (EffectType::delay), reference);
}
BENCHMARK (BM_DelayEffect);

void BM_ChorusEffect (benchmark::State& state)
{
    velmora::fx::ChorusFxProcessor chorus;
    JuceBlockReference<juce::dsp::Chorus<float>> reference;
    reference.processor.prepare ({ sampleRate, (juce::uint32) blockFrames, 2 });
    reference.processor.setRate (0.4f);
    reference.processor.setDepth (0.3f);
    reference.processor.setCentreDelay (5.0f);
    reference.processor.setMix (0.5f);
    runAgainstJuce (state, prepared (chorus), velmora::fx::getDefaultParameterValues (EffectType::chorus), reference);
}
BENCHMARK (BM_ChorusEffect);

void BM_CompressorEffect (benchmark::State& state)
{
    velmora::fx::CompressorFxProcessor compressor;
    JuceBlockReference<juce::dsp::Compressor<float>> reference;
    reference.processor.prepare ({ sampleRate, (juce::uint32) blockFrames, 2 });
    // The noise peaks near 0.3, about -10.5 dB, which is above this threshold, so gain reduction
    // has work to do. At 3:1, a level 12 dB over the threshold comes out 4 dB over.
    reference.processor.setThreshold (-20.0f);
    reference.processor.setRatio (3.0f);
    reference.processor.setAttack (2.0f);
    reference.processor.setRelease (200.0f);
    runAgainstJuce (state, prepared (compressor), velmora::fx::getDefaultParameterValues (EffectType::compressor),
                    reference);
}
BENCHMARK (BM_CompressorEffect);

void BM_PhaserEffect (benchmark::State& state)
{
    velmora::fx::PhaserFxProcessor phaser;
    JuceBlockReference<juce::dsp::Phaser<float>> reference;
    reference.processor.prepare ({ sampleRate, (juce::uint32) blockFrames, 2 });
    reference.processor.setRate (1.5f);
    reference.processor.setDepth (0.5f);
    reference.processor.setCentreFrequency (735.0f);
    reference.processor.setFeedback (0.2f);
    reference.processor.setMix (0.5f);
    runAgainstJuce (state, prepared (phaser), velmora::fx::getDefaultParameterValues (EffectType::phaser), reference);
}
BENCHMARK (BM_PhaserEffect);

/** Six peaking biquads per channel, JUCE's plain IIR filter run block-wise. */
struct JuceSixBandEq
{
    // Indexed by channel, then band. Each filter holds the state of one mono signal, so the two
    // channels can't share one.
    std::array<std::array<juce::dsp::IIR::Filter<float>, 6>, 2> filters;

    JuceSixBandEq()
    {
        constexpr float frequencies[]{ 80.0f, 200.0f, 500.0f, 1250.0f, 3500.0f, 8000.0f };

        for (auto& channel : filters)
            for (int band = 0; band < 6; ++band)
            {
                // makePeakFilter takes a linear gain, hence the conversion: +3 dB is about 1.41
                // and -3 dB about 0.71.
                channel[(size_t) band].coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
                    sampleRate, frequencies[band], 0.63f,
                    juce::Decibels::decibelsToGain (band % 2 == 0 ? 3.0f : -3.0f));
                // Clears the state and fits it to the new coefficients' order now, rather than in
                // the first timed block.
                channel[(size_t) band].reset();
            }
    }

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            // A one-channel view of this channel, made from the address of the local pointer. Each
            // filter replaces the samples in place, so the six bands run in series.
            juce::dsp::AudioBlock<float> block (&samples, 1, (size_t) blockFrames);

            for (auto& filter : filters[(size_t) c])
                filter.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }
};

void BM_EqEffect (benchmark::State& state)
{
    velmora::fx::EqFxProcessor eq;
    auto params = velmora::fx::getDefaultParameterValues (EffectType::eq);

    // Writes indices 2, 6, 10, 14, 18 and 22 with the same alternating +3 and -3 as JuceSixBandEq;
    // a change to either pattern must be made in both.
    for (int band = 0; band < 6; ++band)
        params[(size_t) (4 * band + 2)] = band % 2 == 0 ? 3.0f : -3.0f;

    JuceSixBandEq reference;
    runAgainstJuce (state, prepared (eq), params, reference);
}
BENCHMARK (BM_EqEffect);

void BM_ReverbEffect (benchmark::State& state)
{
    velmora::fx::ReverbFxProcessor reverb;
    JuceBlockReference<juce::dsp::Reverb> reference;
    // No parameters are set after this, so JUCE's reverb runs on its own defaults.
    reference.processor.prepare ({ sampleRate, (juce::uint32) blockFrames, 2 });
    runAgainstJuce (state, prepared (reverb), velmora::fx::getDefaultParameterValues (EffectType::reverb), reference);
}
BENCHMARK (BM_ReverbEffect);

/** The reverb's plain form, run sample by sample on any processor, as the reference its widest form is
    timed against. */
struct PlainFormReverb
{
    velmora::fx::ReverbFxProcessor reverb;

    PlainFormReverb()
    {
        prepared (reverb);
        reverb.getDsp().limitForm (halvane::dsp::ReverbDsp::Form::plain);
    }

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        // Uses the same default parameters as the reverb it is timed against, so the form is what
        // differs.
        reverb.process (buffer, velmora::fx::getDefaultParameterValues (EffectType::reverb));
    }
};

// The reverb in the widest form this processor runs against its plain form, on the same noise in the
// same run: timesJuce is here the widest form's time over the plain form's. Goal: below 0.25.
void BM_ReverbWidestForm (benchmark::State& state)
{
    velmora::fx::ReverbFxProcessor reverb;
    PlainFormReverb plain;
    runAgainstJuce (state, prepared (reverb), velmora::fx::getDefaultParameterValues (EffectType::reverb), plain);
    // runAgainstJuce has stored the ratio under its usual name; it is copied before the erase, so
    // the report shows it only as timesPlain.
    state.counters["timesPlain"] = state.counters["timesJuce"];
    state.counters.erase ("timesJuce");
}
BENCHMARK (BM_ReverbWidestForm);

// A long silent tail after one impulse against the same reverb on noise, timed in turn: a tail that
// decays into denormal numbers would cost far more than signal.
void BM_ReverbTail (benchmark::State& state)
{
    auto params = velmora::fx::getDefaultParameterValues (EffectType::reverb);
    params[1] = 0.5f;
    // Two instances, because a reverb carries its state from block to block and the noise must not
    // reach the tail.
    velmora::fx::ReverbFxProcessor tail, signal;
    prepared (tail);
    prepared (signal);

    const auto source = makeSource();
    juce::AudioBuffer<float> tailWork (2, blockFrames), signalWork (2, blockFrames);
    // A new AudioBuffer's samples are not initialised, so it is cleared before the single impulse
    // goes into frame 0 of each channel.
    tailWork.clear();
    tailWork.setSample (0, 0, 1.0f);
    tailWork.setSample (1, 0, 1.0f);
    tail.process (tailWork, params);
    Clock::duration tailTime{}, signalTime{};

    for (auto _ : state)
    {
        // The last call left reverb output in this buffer; without the clear it would be fed back
        // in as input and the tail would not be fed silence.
        tailWork.clear();

        for (int c = 0; c < 2; ++c)
            signalWork.copyFrom (c, 0, source, c, 0, blockFrames);

        const auto start = Clock::now();
        tail.process (tailWork, params);
        const auto middle = Clock::now();
        signal.process (signalWork, params);
        const auto end = Clock::now();
        tailTime += middle - start;
        signalTime += end - middle;
        benchmark::DoNotOptimize (tailWork.getReadPointer (0));
        benchmark::DoNotOptimize (signalWork.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockFrames);
    // Near 1 means a block of decaying tail costs as much as a block of noise.
    state.counters["tailTimesSignal"] =
        std::chrono::duration<double> (tailTime).count() / std::chrono::duration<double> (signalTime).count();
}
// The tail runs on across iterations, each adding about 10.7 ms, so 1000 iterations reach some
// 10.7 s into the decay. The longer minimum time lets it get far down.
BENCHMARK (BM_ReverbTail)->MinTime (2.0);
} // namespace
