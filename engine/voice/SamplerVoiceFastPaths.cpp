#include "engine/voice/RampedGainKernels.h"
#include "engine/voice/SamplerVoice.h"
#include "engine/voice/SamplerVoiceKernels.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
using voice_detail::SpanFrames;

constexpr float silentGain = 1.0e-6f;
constexpr float endLevel = 0.0001f;

int roundedFrame (double position) noexcept
{
    return static_cast<int> (std::round (position));
}

/** Walks the chunks of a unity-rate block from frame, calling write (frame, offset, count) for each.
    Returns false, having stopped, when a non-looping sample would end inside the block or the loop is
    degenerate. frame comes back as the frame after the block, wrapped into the loop. */
template <typename Write>
bool walkUnityChunks (const SampleReadRange& range, int& frame, int numSamples, Write&& write) noexcept
{
    const auto loopLength = range.loopLength();
    auto done = 0;

    if (! range.loop || loopLength <= 0)
    {
        // One run up to the end of the sample (two frames before it) or of the degenerate loop.
        const auto limit = range.loop ? range.loopEnd : std::max (range.length, 2) - 2;
        while (done < numSamples)
        {
            const auto chunk = std::min (numSamples - done, limit - frame);
            if (chunk <= 0)
                return false;

            write (frame, done, chunk);
            frame += chunk;
            done += chunk;
        }

        return true;
    }

    if (frame >= range.loopEnd)
        frame -= loopLength;

    while (done < numSamples)
    {
        const auto bound = frame < range.loopStart ? range.loopStart : range.loopEnd;
        const auto chunk = std::min (numSamples - done, bound - frame);
        if (chunk <= 0)
            return false;

        write (frame, done, chunk);
        frame += chunk;
        done += chunk;

        while (frame >= range.loopEnd)
            frame -= loopLength;
    }

    return true;
}

/** The copying path: whole chunks of source frames times one gain per channel, each chunk added by
    addFrames (channel, firstFrame, out, gain, count). Declines (false, nothing written, position
    unchanged) when the block would reach the end of a non-looping sample or a degenerate loop, so that
    the next path ends the voice on the right sample. */
template <typename AddFrames>
bool renderUnityPitch (juce::AudioBuffer<float>& output, int startSample, int numSamples, double& position,
                       const SampleReadRange& range, float gainLeft, float gainRight, AddFrames&& addFrames) noexcept
{
    if (range.length <= 0 || numSamples <= 0)
        return false;

    auto frame = roundedFrame (position);
    auto dryFrame = frame;
    if (! walkUnityChunks (range, dryFrame, numSamples, [] (int, int, int) {}))
        return false;

    const auto twoChannels = output.getNumChannels() >= 2;
    const auto writeLeft = std::abs (gainLeft) > silentGain;
    const auto writeRight = twoChannels && std::abs (gainRight) > silentGain;

    if (! writeLeft && ! writeRight)
    {
        position = dryFrame;
        return true;
    }

    auto* outLeft = output.getWritePointer (0, startSample);
    auto* outRight = twoChannels ? output.getWritePointer (1, startSample) : nullptr;

    walkUnityChunks (range, frame, numSamples,
                     [&] (int from, int offset, int count)
                     {
                         if (writeLeft)
                             addFrames (0, from, outLeft + offset, gainLeft, count);
                         if (writeRight)
                             addFrames (1, from, outRight + offset, gainRight, count);
                     });

    position = frame;
    return true;
}

/** The copying path over a preloaded buffer (right null for mono data). */
bool renderDirectUnityPitch (juce::AudioBuffer<float>& output, int startSample, int numSamples, const float* left,
                             const float* right, double& position, const SampleReadRange& range, float gainLeft,
                             float gainRight) noexcept
{
    const float* sources[2]{ left, right != nullptr ? right : left };
    return renderUnityPitch (output, startSample, numSamples, position, range, gainLeft, gainRight,
                             [&] (int channel, int from, float* out, float gain, int count)
                             { juce::FloatVectorOperations::addWithMultiply (out, sources[channel] + from, gain, count); });
}

/** The copying path over a sample preloaded as 16-bit values: each chunk's frames are turned back into
    floats first, so the output is the same to the bit as from the floats. */
bool renderCompactUnityPitch (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                              const CompactChannels& compact, double& position, const SampleReadRange& range,
                              float gainLeft, float gainRight) noexcept
{
    const std::int16_t* sources[2]{ compact.left, compact.right };
    return renderUnityPitch (output, startSample, numSamples, position, range, gainLeft, gainRight,
                             [&] (int channel, int from, float* out, float gain, int count)
                             {
                                 constexpr int piece = 256;
                                 float values[piece];
                                 for (int done = 0; done < count; done += piece)
                                 {
                                     const auto n = std::min (piece, count - done);
                                     voice_detail::convertCompactFrames (sources[channel] + from + done, n, 1.0f, values);
                                     juce::FloatVectorOperations::addWithMultiply (out + done, values, gain, n);
                                 }
                             });
}

/** The copying path through a paged sample's read spans: each chunk also stops at its span's end; a
    frame whose page is not loaded is skipped silently. Returns the samples handled; fewer than asked
    means the sample ended. */
int renderDirectUnityPitchFromSample (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                      const SampleData& sample, double& position, const SampleReadRange& range,
                                      float gainLeft, float gainRight) noexcept
{
    const auto twoChannels = output.getNumChannels() >= 2;
    const auto writeLeft = std::abs (gainLeft) > silentGain;
    const auto writeRight = twoChannels && std::abs (gainRight) > silentGain;
    auto* outLeft = output.getWritePointer (0, startSample);
    auto* outRight = twoChannels ? output.getWritePointer (1, startSample) : nullptr;
    const auto loopLength = range.loopLength();
    const auto end = std::max (range.length, 2) - 2;
    SpanFrames reader (sample);

    auto frame = roundedFrame (position);
    auto done = 0;

    while (done < numSamples)
    {
        if (range.loop && loopLength > 0)
            while (frame >= range.loopEnd)
                frame -= loopLength;

        int limit;
        if (! range.loop)
        {
            if (frame >= end)
                break;
            limit = range.length - 2;
        }
        else
        {
            limit = (loopLength > 0 && frame < range.loopStart) ? range.loopStart : range.loopEnd;
            if (frame >= limit)
                break;
        }

        const auto& span = reader.spanAt (frame);
        if (! SpanFrames::covers (span, frame))
        {
            ++frame; // the page is on its way; this frame stays silent
            ++done;
            continue;
        }

        const auto chunk = std::min ({ numSamples - done, limit - frame, span.endFrame - frame });
        const auto offset = frame - span.startFrame;
        if (writeLeft)
            juce::FloatVectorOperations::addWithMultiply (outLeft + done, span.left + offset, gainLeft, chunk);
        if (writeRight)
            juce::FloatVectorOperations::addWithMultiply (outRight + done, span.right + offset, gainRight, chunk);

        frame += chunk;
        done += chunk;
    }

    if (range.loop && loopLength > 0)
        while (frame >= range.loopEnd)
            frame -= loopLength;

    position = frame;
    return done;
}

/** The block path: a fixed rate, the amplitude envelope, the region's equaliser and the channel gains,
    fixed or moving to new targets, nothing else. Moving gains take the general path's factors in its
    order (the region's volume on the reads, then each sample's gain, level and glide gain), so the
    output is the general path's to the bit. Returns false when the voice ended inside the block. */
template <SampleInterpolationMode Mode, typename Reader>
bool renderBlockSamples (SamplerVoice& v, Reader& reader, const SamplerVoice::BlockSetup& s,
                         juce::AudioBuffer<float>& output, int startSample, int numSamples) noexcept
{
    const auto& range = s.range;
    const auto zones = voice_detail::InteriorZones::of<Mode> (range);
    const auto gainLeft = v.gainLeft * s.regionVolumeGain * v.portamentoGain;
    const auto gainRight = v.gainRight * s.regionVolumeGain * v.portamentoGain;
    const auto writeLeft = std::abs (gainLeft) > silentGain;
    const auto writeRight = output.getNumChannels() >= 2 && std::abs (gainRight) > silentGain;
    auto* outLeft = output.getWritePointer (0, startSample);
    auto* outRight = output.getNumChannels() >= 2 ? output.getWritePointer (1, startSample) : nullptr;
    auto& amp = v.envelopes[SamplerVoice::ampEnvelope];
    const auto settled = s.ampSettled;
    const auto settledLevel = amp.getLevel();
    const auto loopEnd = static_cast<double> (range.loopEnd);
    const auto loopLength = static_cast<double> (range.loopLength());
    const auto rate = s.rate;
    auto position = v.position;
    const auto ramps = ! s.gainsUnchanged;
    GainSmoothing::StereoRamp ramp (v.gainSmoothing, v.gainLeft, v.gainRight, s.targetLeft, s.targetRight);

    // In chunks: the positions, then the envelope levels, then the reads, then the output. The fused
    // reads work a rising run's positions out themselves, so with them a chunk is the whole of an
    // ordinary block and the read's set-up is paid once per block.
    constexpr int chunkSize = 64;
    constexpr int fusedChunkSize = 512;
    const auto fusedReads = voice_detail::readsFused<Mode>();
    const auto readLength = fusedReads ? fusedChunkSize : chunkSize;
    double positions[fusedChunkSize];
    float left[fusedChunkSize], right[fusedChunkSize], levels[fusedChunkSize];
    float gainsLeft[fusedChunkSize], gainsRight[fusedChunkSize];

    for (int done = 0; done < numSamples;)
    {
        auto n = std::min (readLength, numSamples - done);

        // A position past the loop's end (a start offset) wraps before it is read.
        if (range.loop)
            while (position >= loopEnd)
                position -= loopLength;
        auto run = voice_detail::PositionRun::any;
        auto ended =
            voice_detail::constantStepPositions (position, rate, range, positions, n, run, false, ! fusedReads);

        if (! settled)
        {
            // The envelope may end the voice after the sample it fades out on.
            const auto produced = amp.processBlockUntilEnded (levels, n, endLevel);
            if (produced < n || amp.getStage() == FlexEnvelope::Stage::idle ||
                (amp.isReleasing() && ! amp.hasPendingCrossfade() && amp.getLevel() <= endLevel))
            {
                n = produced;
                ended = true;
            }
        }

        voice_detail::readFrames<Mode> (reader, range, zones, positions, n, left, right, run,
                                        ramps ? s.regionVolumeGain : 1.0f, fusedReads ? rate : 0.0);
        if (s.equalising)
            s.equalise (v.eq, left, right, n);

        // Each channel adds gain * sample * level (a settled envelope's one level for all) to the output,
        // both in one pass where both are heard.
        const auto* chunkLevels = settled ? nullptr : levels;
        if (ramps && outRight != nullptr && voice_detail::addsRampedSamples())
        {
            voice_detail::addRampedStereoSamples (ramp, done, left, right, chunkLevels, settledLevel, v.portamentoGain,
                                                  outLeft + done, outRight + done, n);
            v.gainLeft = ramp.currentLeft();
            v.gainRight = ramp.currentRight();
        }
        else if (ramps)
        {
            const auto* rightGains = ramp.fill (done, gainsLeft, gainsRight, n);
            v.gainLeft = ramp.currentLeft();
            v.gainRight = ramp.currentRight();
            voice_detail::ChannelGains channelLeft{ gainsLeft, chunkLevels, nullptr, v.gainLeft, settledLevel,
                                                    v.portamentoGain };
            auto channelRight = channelLeft;
            channelRight.gains = rightGains;
            voice_detail::gainAndAddSamples (left, channelLeft, outLeft + done, false, n);
            if (outRight != nullptr)
                voice_detail::gainAndAddSamples (right, channelRight, outRight + done, false, n);
        }
        else if (writeLeft)
            voice_detail::addGainedStereoSamples (left, right, gainLeft, gainRight, chunkLevels, settledLevel, 1.0f,
                                                  outLeft + done, writeRight ? outRight + done : nullptr, n);
        else if (writeRight)
            voice_detail::addGainedStereoSamples (right, right, gainRight, gainRight, chunkLevels, settledLevel, 1.0f,
                                                  outRight + done, nullptr, n);

        if (ended)
        {
            v.reset();
            return false;
        }

        done += n;
    }

    if (range.loop)
        while (position >= loopEnd)
            position -= loopLength;

    v.position = position;
    return true;
}
} // namespace

bool SamplerVoice::renderCopying (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                  const BlockSetup& setup) noexcept
{
    const auto level = envelopes[ampEnvelope].getLevel();
    const auto gainL = gainLeft * setup.regionVolumeGain * level * portamentoGain;
    const auto gainR = gainRight * setup.regionVolumeGain * level * portamentoGain;

    if (setup.directLeft != nullptr)
        return renderDirectUnityPitch (output, startSample, numSamples, setup.directLeft,
                                       setup.stereo ? setup.directRight : nullptr, position, setup.range, gainL, gainR);
    if (setup.compact)
        return renderCompactUnityPitch (output, startSample, numSamples, setup.compact, position, setup.range, gainL,
                                        gainR);

    if (renderDirectUnityPitchFromSample (output, startSample, numSamples, *setup.sample, position, setup.range, gainL,
                                          gainR) < numSamples)
        reset();

    return true;
}

void SamplerVoice::renderBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples,
                                const BlockSetup& setup) noexcept
{
    voice_detail::withFrameReader (
        setup, [&] (auto mode, auto& reader)
        { renderBlockSamples<decltype (mode)::value> (*this, reader, setup, output, startSample, numSamples); });
}
} // namespace velmora::engine
