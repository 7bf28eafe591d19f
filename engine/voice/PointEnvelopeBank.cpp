#include "engine/voice/PointEnvelopeBank.h"

#include "engine/voice/EnvelopeCurveLaw.h"
#include "engine/voice/play/RegionVoicePlay.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::engine
{
namespace
{
using Target = PointEnvelopeTarget;
constexpr std::int64_t endOfTime = std::numeric_limits<std::int64_t>::max();
constexpr double longestSegmentSeconds = 3600.0;
constexpr int runSize = 128;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

bool targets (const std::array<float, PointEnvelopeSettings::numTargets>& depths, std::initializer_list<Target> list)
{
    for (const auto target : list)
        if (depths[(std::size_t) target] != 0.0f)
            return true;
    return false;
}
} // namespace

PointEnvelopeBank::PointEnvelopeBank (const PointEnvelopeBank& other)
{
    if (other.runners != nullptr)
        runners = std::make_unique<Runner[]> ((std::size_t) maxPointEnvelopes);
    copyRunning (other);
}

PointEnvelopeBank& PointEnvelopeBank::operator= (const PointEnvelopeBank& other) noexcept
{
    if (this != &other)
        copyRunning (other);
    return *this;
}

void PointEnvelopeBank::copyRunning (const PointEnvelopeBank& other) noexcept
{
    numRunning = runners != nullptr && other.runners != nullptr ? other.numRunning : 0;
    std::copy (other.runners.get(), other.runners.get() + numRunning, runners.get());
    clock = other.clock;
    sampleRate = other.sampleRate;
    values = other.values;
    const auto any = numRunning > 0;
    pitchMoves = any && other.pitchMoves;
    gainMoves = any && other.gainMoves;
    controlsMove = any && other.controlsMove;
    imageMoves = any && other.imageMoves;
    eqMoves = any && other.eqMoves;
}

void PointEnvelopeBank::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    if (runners == nullptr)
        runners = std::make_unique<Runner[]> ((std::size_t) maxPointEnvelopes);
}

void PointEnvelopeBank::reset() noexcept
{
    numRunning = 0;
    clock = 0;
    values = {};
    pitchMoves = gainMoves = controlsMove = imageMoves = eqMoves = false;
}

void PointEnvelopeBank::start (const PointEnvelopeSet& set, const MidiModulationState& midi, int note, int velocity,
                               const NoteEventControllers& noteEvent) noexcept
{
    reset();
    if (runners == nullptr)
        return;
    for (const auto& settings : set)
    {
        if (! settings.isActive() || numRunning >= maxPointEnvelopes)
            continue;

        auto points = settings.points;
        auto depths = settings.depths;
        const auto numPoints = std::clamp (settings.numPoints, 2, PointEnvelopeSettings::maxPoints);
        for (int c = 0; c < std::clamp (settings.numControllers, 0, PointEnvelopeSettings::maxControllers); ++c)
        {
            const auto& route = settings.controllers[(std::size_t) c];
            const auto moved =
                RegionVoicePlay::controllerValue (midi, route.controller, note, velocity, noteEvent) * route.amount;
            if (route.field == PointEnvelopeSettings::Field::depth && route.index < depths.size())
                depths[route.index] += finiteOr (moved, 0.0f);
            else if (route.field == PointEnvelopeSettings::Field::time && route.index < numPoints)
                points[route.index].timeSeconds += finiteOr (moved, 0.0f);
            else if (route.field == PointEnvelopeSettings::Field::level && route.index < numPoints)
                points[route.index].level += finiteOr (moved, 0.0f);
        }

        auto& runner = runners[(size_t) numRunning++];
        runner = {};
        runner.numPoints = numPoints;
        for (int k = 0; k < numPoints; ++k)
        {
            const auto& point = points[(std::size_t) k];
            const auto seconds = std::clamp ((double) finiteOr (point.timeSeconds, 0.0f), 0.0, longestSegmentSeconds);
            runner.lengths[(std::size_t) k] = (std::int64_t) std::llround (seconds * sampleRate);
            runner.levels[(std::size_t) k] = std::clamp (finiteOr (point.level, 0.0f), -1.0f, 1.0f);
            const auto bend = std::clamp ((double) finiteOr (point.shape, 0.0f), -9.0, 9.0);
            const auto straight = envelopeCurveIsStraight (bend);
            runner.bends[(std::size_t) k] = straight ? 0.0f : (float) bend;
            runner.divisors[(std::size_t) k] = straight ? 1.0f : (float) std::expm1 (bend);
        }
        for (auto& depth : depths)
            depth = finiteOr (depth, 0.0f);
        runner.depths = depths;
        const auto sustain = settings.sustainPoint;
        runner.heldPoint = sustain >= 0 && sustain < numPoints ? sustain : numPoints - 1;

        pitchMoves = pitchMoves || targets (depths, { Target::pitch });
        gainMoves = gainMoves || targets (depths, { Target::volume, Target::amplitude });
        controlsMove = controlsMove || targets (depths, { Target::pan, Target::cutoff, Target::resonance });
        const auto eq = targets (depths, { Target::eq1Gain, Target::eq1Frequency, Target::eq1Bandwidth, Target::eq2Gain,
                                           Target::eq2Frequency, Target::eq2Bandwidth, Target::eq3Gain,
                                           Target::eq3Frequency, Target::eq3Bandwidth });
        eqMoves = eqMoves || eq;
        imageMoves = imageMoves || eq || targets (depths, { Target::width });
    }
    if (controlsMove || imageMoves)
        updateBlockValues();
}

void PointEnvelopeBank::release() noexcept
{
    for (int r = 0; r < numRunning; ++r)
    {
        auto& runner = runners[(std::size_t) r];
        if (runner.releasedAt >= 0 || runner.heldPoint >= runner.numPoints - 1)
            continue;
        runner.releaseLevel = runner.levelAt (clock);
        runner.releasedAt = clock;
    }
}

float PointEnvelopeBank::Runner::levelAt (std::int64_t t) const noexcept
{
    float level = 0.0f;
    fill (t, &level, 1);
    return level;
}

void PointEnvelopeBank::Runner::fill (std::int64_t from, float* out, int numSamples) const noexcept
{
    for (int j = 0; j < numSamples;)
    {
        const auto t = from + j;
        const auto released = releasedAt >= 0 && t >= releasedAt;
        // Before the release the points up to the held one, from point 0 after its delay; after it the
        // points after the held one, from the level the release found.
        auto begin = released ? releasedAt : lengths[0];
        auto previous = released ? releaseLevel : levels[0];
        const auto first = released ? heldPoint + 1 : 1;
        const auto last = released ? numPoints - 1 : heldPoint;
        const auto limit = ! released && releasedAt >= 0 ? releasedAt : endOfTime;
        const auto take = [&] (std::int64_t end) { return (int) std::min<std::int64_t> (numSamples - j, end - t); };

        if (! released && t < begin)
        {
            const auto count = take (std::min (begin, limit));
            std::fill (out + j, out + j + count, previous);
            j += count;
            continue;
        }

        auto k = first;
        while (k <= last && t >= begin + lengths[(std::size_t) k])
        {
            begin += lengths[(std::size_t) k];
            previous = levels[(std::size_t) k];
            ++k;
        }
        if (k > last)
        {
            const auto count = take (limit);
            std::fill (out + j, out + j + count, previous);
            j += count;
            continue;
        }

        const auto i = (std::size_t) k;
        const auto length = (double) lengths[i];
        const auto change = levels[i] - previous;
        const auto bend = (double) bends[i];
        const auto divisor = (double) divisors[i];
        const auto count = take (std::min (begin + lengths[i], limit));
        for (int n = 0; n < count; ++n)
        {
            const auto fraction = (double) (t + n - begin) / length;
            const auto curve = bend == 0.0 ? fraction : std::expm1 (bend * fraction) / divisor;
            out[j + n] = previous + change * (float) curve;
        }
        j += count;
    }
}

void PointEnvelopeBank::pitchCents (int offset, float* cents, int numSamples) const noexcept
{
    std::fill (cents, cents + numSamples, 0.0f);
    float levels[runSize];
    for (int r = 0; r < numRunning; ++r)
    {
        const auto& runner = runners[(std::size_t) r];
        const auto depth = runner.depths[(std::size_t) Target::pitch];
        if (depth == 0.0f)
            continue;
        for (int done = 0; done < numSamples; done += runSize)
        {
            const auto n = std::min (runSize, numSamples - done);
            runner.fill (clock + offset + done, levels, n);
            for (int j = 0; j < n; ++j)
                cents[done + j] += levels[j] * depth;
        }
    }
}

void PointEnvelopeBank::applyGain (int offset, float* levels, int numSamples) const noexcept
{
    float envelope[runSize];
    for (int r = 0; r < numRunning; ++r)
    {
        const auto& runner = runners[(std::size_t) r];
        const auto volumeDb = runner.depths[(std::size_t) Target::volume];
        const auto amplitude = runner.depths[(std::size_t) Target::amplitude] / 100.0f;
        if (volumeDb == 0.0f && amplitude == 0.0f)
            continue;
        // 10^(dB / 20) as 2^(dB * log2 (10) / 20).
        const auto octavesPerLevel = volumeDb * 0.16609640474f;
        for (int done = 0; done < numSamples; done += runSize)
        {
            const auto n = std::min (runSize, numSamples - done);
            runner.fill (clock + offset + done, envelope, n);
            auto* to = levels + done;
            if (volumeDb != 0.0f)
                for (int j = 0; j < n; ++j)
                    to[j] *= std::exp2 (envelope[j] * octavesPerLevel);
            if (amplitude != 0.0f)
                for (int j = 0; j < n; ++j)
                    to[j] *= std::max (amplitude * std::clamp (envelope[j], 0.0f, 1.0f), 0.0f);
        }
    }
}

bool PointEnvelopeBank::updateBlockValues() noexcept
{
    BlockValues now;
    for (int r = 0; r < numRunning; ++r)
    {
        const auto& runner = runners[(std::size_t) r];
        const auto level = (double) runner.levelAt (clock);
        const auto at = [&runner, level] (Target target) { return level * runner.depths[(std::size_t) target]; };
        now.panPercent += at (Target::pan);
        now.widthPercent += at (Target::width);
        now.cutoffCents += at (Target::cutoff);
        now.resonanceDb += at (Target::resonance);
        for (int b = 0; b < 3; ++b)
        {
            const auto first = (int) Target::eq1Gain + 3 * b;
            now.eqGainDb[(std::size_t) b] += at ((Target) first);
            now.eqFrequencyHz[(std::size_t) b] += at ((Target) (first + 1));
            now.eqBandwidthOctaves[(std::size_t) b] += at ((Target) (first + 2));
        }
    }
    const auto changed = ! (now == values);
    values = now;
    return changed;
}
} // namespace velmora::engine
