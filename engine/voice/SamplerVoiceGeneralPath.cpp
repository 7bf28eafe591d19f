#include "engine/voice/RampedGainKernels.h"
#include "engine/voice/SamplerVoice.h"
#include "engine/voice/SamplerVoiceKernels.h"
#include "engine/voice/SamplerVoiceThresholds.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
constexpr float endLevel = 0.0001f;
constexpr float twoPi = 6.2831853f;

bool hasEnded (const FlexEnvelope& amp) noexcept
{
    return amp.getStage() == FlexEnvelope::Stage::idle ||
           (amp.isReleasing() && ! amp.hasPendingCrossfade() && amp.getLevel() <= endLevel);
}

/** The amplitude levels times the gain of the volume envelope's levels, each depthDb at full level. */
void applyVolumeEnvelope (FlexEnvelope& envelope, float depthDb, float* levels, int numSamples) noexcept
{
    constexpr int runSize = 128;
    // 10^(dB / 20) as 2^(dB * log2 (10) / 20).
    const auto octavesPerLevel = depthDb * 0.16609640474f;
    float volume[runSize];
    for (int done = 0; done < numSamples; done += runSize)
    {
        const auto n = std::min (runSize, numSamples - done);
        envelope.processBlock (volume, n);
        for (int j = 0; j < n; ++j)
            levels[done + j] *= std::exp2 (volume[j] * octavesPerLevel);
    }
}

/** The general path: every part per sample, run stage by stage over chunks of samples so that each
    stage is one tight loop. The positions, the pitch envelope and the reads go chunk by chunk; the
    amplitude envelope, the filters and the stages after them take a pass of up to four chunks at
    once, the whole of an ordinary block, so a filter sets up once per block. Each part keeps its own state in sample order, so the result equals
    the sample-by-sample order of the parts. Returns false when the voice ended (and was reset). */
template <SampleInterpolationMode Mode, typename Reader>
bool renderGeneralSamples (SamplerVoice& v, Reader& reader, const SamplerVoice::BlockSetup& s, float* outLeft,
                           float* outRight, juce::AudioBuffer<float>* const* sends, int startSample,
                           int numSamples) noexcept
{
    // Short enough that a chunk's buffers stay in the first-level cache between the reading stages
    // (measured faster than 64 or 512), while a pass's buffers (14 KB) still fit there for the filters.
    // The glide's samples, read by the stages after the filters, are kept for one chunk only.
    constexpr int chunkSize = 128;
    constexpr int passSize = 4 * chunkSize;
    const auto passLength = s.glideOn ? chunkSize : passSize;
    const auto& range = s.range;
    const auto zones = voice_detail::InteriorZones::of<Mode> (range);
    const auto endPosition = static_cast<double> (std::max (range.length, 2) - 2);
    const auto loopLength = static_cast<double> (range.loopLength());
    const auto loopEnd = static_cast<double> (range.loopEnd);
    const auto wraps = range.loop && loopLength > 0.0;
    auto& amp = v.envelopes[SamplerVoice::ampEnvelope];
    auto& pitchEnvelope = v.envelopes[SamplerVoice::pitchEnvelope];
    const auto pitchDepth = s.pitchDepthCents;
    const auto pitchModulated = std::abs (pitchDepth) > pitchDepthThreshold;
    const auto* pointPitch = s.pointPitch;
    const auto pitchMoves = pitchModulated || pointPitch != nullptr;
    const auto pitchSettled = s.envelopeSettled[SamplerVoice::pitchEnvelope];
    const auto glideLowpassRuns = s.glideOn || v.repitchMark;
    // Fixed gains and no send reading the gained samples: they go straight into the output.
    const auto gainsIntoOutput = s.gainsUnchanged && ! s.glideOn && ! s.sendsActive;
    auto position = v.position;

    // Filter f's envelope, its envelope run per sample, and its LFO cutoff amount (group filters only).
    const auto filterEnvelope = [] (int f)
    {
        return (size_t) (f >= SamplerVoice::groupFilter1
                             ? SamplerVoice::groupFilterEnvelope1 + f - SamplerVoice::groupFilter1
                             : SamplerVoice::regionFilterEnvelope1 + f);
    };
    const auto envelopePerSample = [&] (int f)
    { return s.envelopeRuns[filterEnvelope (f)] && ! s.envelopeSettled[filterEnvelope (f)]; };
    const auto filterModulation = [&] (int f)
    { return f >= SamplerVoice::groupFilter1 ? s.groupModulation[(size_t) (f - SamplerVoice::groupFilter1)] : 0.0f; };

    // The fused reads work a rising run's positions out themselves. Without a glide or a pitch
    // envelope the positions array then holds little more than each chunk's first position, so those
    // voices read a whole pass as one chunk: the read's set-up is paid once per pass.
    const auto fusedReads = voice_detail::readsFused<Mode>();
    const auto readLength = fusedReads && ! s.glideOn && ! pitchMoves ? passSize : chunkSize;
    double positions[passSize];
    float left[passSize], right[passSize], levels[passSize], gainsLeft[passSize], gainsRight[passSize];
    float cents[passSize], portamentoGains[passSize], pointCents[chunkSize];
    // Written sample by sample only while a glide runs: left uninitialised for the voices without one.
    union GlideSamples
    {
        GlideSamples() noexcept {}
        PortamentoSample at[chunkSize];
    } glideSamples;
    auto* glides = glideSamples.at;
    auto filled = 0; // samples of the pass read so far

    // The amplitude envelope runs a pass ahead, in one call, and may end the voice after the sample it
    // fades out on: the pass's chunks then stop there. A settled one keeps its level, which the gain
    // stage takes as it is.
    auto ampProduced = 0; // levels of the pass the envelope has produced
    auto ampEnds = false; // the envelope ends on the last of them
    GainSmoothing::StereoRamp ramp (v.gainSmoothing, v.gainLeft, v.gainRight, s.targetLeft, s.targetRight);

    for (int done = 0; done < numSamples;)
    {
        if (filled == 0 && ! s.ampSettled)
        {
            const auto wanted = std::min (passLength, numSamples - done);
            ampProduced = amp.processBlockUntilEnded (levels, wanted, endLevel);
            ampEnds = ampProduced < wanted || hasEnded (amp);
            if (s.volumeRuns)
                applyVolumeEnvelope (v.volumeEnvelope, s.volumeDepthDb, levels, ampProduced);
            if (s.pointGain != nullptr)
                s.pointGain->applyGain (done, levels, ampProduced);
        }

        auto n = std::min (readLength, numSamples - done - filled);
        if (! s.ampSettled)
            n = std::min (n, ampProduced - filled);
        auto ended = false;
        auto run = voice_detail::PositionRun::any;

        // Positions, glide and pitch envelope, and the end of a one-shot sample.
        if (! s.glideOn && ! pitchMoves)
        {
            ended = voice_detail::constantStepPositions (position, s.rate, range, positions, n, run, false,
                                                         ! fusedReads);
        }
        else
        {
            if (pointPitch != nullptr)
                pointPitch->pitchCents (done + filled, pointCents, n);
            for (int j = 0; j < n; ++j)
            {
                if (! range.loop && position >= endPosition)
                {
                    n = j;
                    ended = true;
                    break;
                }

                positions[j] = position;
                auto step = s.rate;

                if (s.glideOn)
                {
                    glides[j] = v.portamento.processSample();
                    if (std::abs (glides[j].pitchOffset) > 0.0001f)
                        step *= std::exp2 (static_cast<double> (glides[j].pitchOffset) / 12.0);
                }

                if (pitchModulated)
                {
                    const auto envelopeLevel = pitchSettled ? pitchEnvelope.getLevel() : pitchEnvelope.processSample();
                    step *= std::exp2 (envelopeLevel * pitchDepth / 1200.0);
                }
                if (pointPitch != nullptr)
                    step *= std::exp2 (static_cast<double> (pointCents[j]) / 1200.0);

                position += step;
                if (wraps)
                    while (position >= loopEnd)
                        position -= loopLength;

                if (s.glideOn && glides[j].finished)
                {
                    n = j + 1;
                    ended = true;
                    break;
                }
            }
        }

        // The chunk that takes the envelope's last level ends the voice (unless the sample ended it first).
        if (ampEnds && filled + n == ampProduced)
            ended = true;

        voice_detail::readFrames<Mode> (reader, range, zones, positions, n, left + filled, right + filled, run,
                                        s.regionVolumeGain, fusedReads ? s.rate : 0.0);

        // The rest of the pass's chunks first, unless the voice ends in this one.
        filled += n;
        if (! ended && filled < passLength && done + filled < numSamples)
            continue;
        n = filled;
        filled = 0;

        for (int f = 0; f < SamplerVoice::numFilters; ++f)
        {
            if (! s.filterActive[(size_t) f])
                continue;

            const auto envelopeIndex = filterEnvelope (f);
            const auto depth = s.filterDepthCents[(size_t) f];
            auto& envelope = v.envelopes[envelopeIndex];
            auto& filter = v.filters[(size_t) f];

            if (envelopePerSample (f))
            {
                // An envelope that stays where it is (a decay to full level) gives one cutoff for the
                // chunk, which lets the filter run its stationary block form.
                const auto holds = envelope.holdsLevel();
                envelope.processBlock (cents, n);
                if (holds && n > 0 && cents[0] == cents[n - 1])
                {
                    filter.processStereoBlock (left, right, n, nullptr, cents[0] * depth, filterModulation (f));
                    continue;
                }
                for (int j = 0; j < n; ++j)
                    cents[j] *= depth;
                filter.processStereoBlock (left, right, n, cents, 0.0f, filterModulation (f));
            }
            else
            {
                const auto constant = s.envelopeSettled[envelopeIndex] ? envelope.getLevel() * depth : 0.0f;
                filter.processStereoBlock (left, right, n, nullptr, constant, filterModulation (f));
            }
        }

        if (s.equalising)
            s.equalise (v.eq, left, right, n);

        if (glideLowpassRuns)
        {
            const auto& lowpass = v.portamentoLowpass;
            for (int j = 0; j < n; ++j)
            {
                const PortamentoSample glide = s.glideOn ? glides[j] : PortamentoSample{};
                if (glide.lowpass || v.repitchMark)
                {
                    const auto cutoff = glide.lowpass ? glide.cutoff : 20000.0f;
                    const auto c = std::isnan (cutoff) ? 20000.0f : std::clamp (cutoff, 20.0f, 20000.0f);
                    const auto w = twoPi * c / static_cast<float> (lowpass.sampleRate);
                    const auto k = std::clamp (w / (w + 1.0f), 0.0f, 1.0f);
                    auto& state = v.portamentoLowpass;

                    if (! state.primed)
                    {
                        state.stateLeft = left[j];
                        state.stateRight = right[j];
                        state.primed = true;
                    }

                    const auto yLeft = state.stateLeft + k * (left[j] - state.stateLeft);
                    const auto yRight = state.stateRight + k * (right[j] - state.stateRight);
                    state.stateLeft = yLeft;
                    state.stateRight = yRight;

                    if (glide.fade || v.repitchMark)
                    {
                        left[j] = yLeft;
                        right[j] = yRight;
                    }
                    else
                    {
                        const auto m = std::clamp ((20000.0f - c) / 10000.0f, 0.0f, 1.0f);
                        const auto blend = (3.0f - 2.0f * m) * m * m;
                        if (blend >= 1.0f)
                        {
                            left[j] = yLeft;
                            right[j] = yRight;
                        }
                        else if (blend > 0.0f)
                        {
                            left[j] += blend * (yLeft - left[j]);
                            right[j] += blend * (yRight - right[j]);
                        }
                    }
                }
            }
        }

        if (s.mixesStereo)
        {
            const auto [ll, lr, rl, rr] = s.stereoMix;
            for (int j = 0; j < n; ++j)
            {
                const auto l = left[j], r = right[j];
                left[j] = ll * l + lr * r;
                right[j] = rl * l + rr * r;
            }
        }

        auto* chunkLeft = outLeft + startSample + done;
        auto* chunkRight = outRight != nullptr ? outRight + startSample + done : nullptr;

        // Channel gains: the smoothed gain times the glide's gain, per sample. Fixed gains with no send
        // reading the gained samples go straight into the output; otherwise each channel is gained and
        // added to the output in one pass, which keeps the gained samples for the sends.
        const auto* ampLevels = s.ampSettled ? nullptr : levels;
        const auto ampLevel = amp.getLevel();
        if (gainsIntoOutput)
        {
            voice_detail::addGainedStereoSamples (left, right, v.gainLeft, v.gainRight, ampLevels, ampLevel,
                                                  v.portamentoGain, chunkLeft, chunkRight, n);
        }
        else if (! s.gainsUnchanged && ! s.glideOn && ! s.sendsActive && chunkRight != nullptr &&
                 voice_detail::addsRampedSamples())
        {
            // Moving gains and nothing that reads the gained samples: the ramp's gains taken in one pass.
            voice_detail::addRampedStereoSamples (ramp, done, left, right, ampLevels, ampLevel, v.portamentoGain,
                                                  chunkLeft, chunkRight, n);
            v.gainLeft = ramp.currentLeft();
            v.gainRight = ramp.currentRight();
        }
        else
        {
            voice_detail::ChannelGains channelLeft{ nullptr, ampLevels, nullptr, v.gainLeft, ampLevel, v.portamentoGain };
            auto channelRight = channelLeft;
            channelRight.gain = v.gainRight;

            if (! s.gainsUnchanged)
            {
                channelRight.gains = ramp.fill (done, gainsLeft, gainsRight, n);
                channelLeft.gains = gainsLeft;
                v.gainLeft = ramp.currentLeft();
                v.gainRight = ramp.currentRight();
            }
            if (s.glideOn)
            {
                for (int j = 0; j < n; ++j)
                {
                    if (glides[j].gainValid)
                        v.portamentoGain = glides[j].gain;
                    portamentoGains[j] = v.portamentoGain;
                }
                channelLeft.glideGains = channelRight.glideGains = portamentoGains;
            }

            voice_detail::gainAndAddSamples (left, channelLeft, chunkLeft, s.sendsActive, n);
            voice_detail::gainAndAddSamples (right, channelRight, chunkRight, s.sendsActive, n);
        }

        if (s.sendsActive)
        {
            for (int k = 0; k < SamplerVoice::numSends; ++k)
            {
                auto* bus = sends[k];
                const auto level = s.sendLevels[(size_t) k];
                if (bus == nullptr || ! (level > sendThreshold))
                    continue;

                const auto count = std::min (n, bus->getNumSamples() - (startSample + done));
                if (count <= 0)
                    continue;

                auto* busLeft = bus->getWritePointer (0, startSample + done);
                for (int j = 0; j < count; ++j)
                    busLeft[j] += left[j] * level;
                if (bus->getNumChannels() >= 2)
                {
                    auto* busRight = bus->getWritePointer (1, startSample + done);
                    for (int j = 0; j < count; ++j)
                        busRight[j] += right[j] * level;
                }
            }
        }

        if (ended)
        {
            v.reset();
            return false;
        }

        done += n;
    }

    v.position = position;
    return true;
}
} // namespace

void SamplerVoice::renderGeneral (juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* const* sends,
                                  int startSample, int numSamples, const BlockSetup& setup) noexcept
{
    auto* outLeft = output.getWritePointer (0);
    auto* outRight = output.getNumChannels() >= 2 ? output.getWritePointer (1) : nullptr;

    voice_detail::withFrameReader (setup,
                                   [&] (auto mode, auto& reader)
                                   {
                                       renderGeneralSamples<decltype (mode)::value> (
                                           *this, reader, setup, outLeft, outRight, sends, startSample, numSamples);
                                   });
}
} // namespace velmora::engine
