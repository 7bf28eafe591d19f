#include "engine/voice/play/RegionVoicePlay.h"

#include "engine/voice/ToneCcLayerCrossfade.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
using Target = sfz::ControllerTarget;

constexpr double settledDifference = 1.0e-6;

/** A small generator for the start's draws: the same seed gives the same draws, so a render repeats. */
struct StartRandom
{
    std::uint64_t state;

    double next() noexcept // 0..1
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (double) (state >> 11) * (1.0 / 9007199254740992.0);
    }
};

bool isLive (Target target) noexcept
{
    return target <= Target::ampVeltrack || target >= Target::eq1Frequency;
}

bool isEqTarget (Target target) noexcept
{
    return target >= Target::eq1Frequency && target <= Target::eq3Gain;
}

/** Calls visit (route, slot) for each live route a voice follows, slot its place among the voice's values. */
template <typename Visit>
void forEachLiveRoute (const sfz::RegionPlay& play, Visit&& visit) noexcept
{
    int k = 0;
    for (const auto& route : play.routes)
    {
        if (! isLive (route.target))
            continue;
        if (k >= RegionVoicePlay::maxRoutes)
            break;
        visit (route, (size_t) k++);
    }
}

double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

void addStage (RegionVoicePlay::StageOffsets& stages, int stage, double amount) noexcept
{
    switch (stage)
    {
        case 0: stages.delay += amount; break;
        case 1: stages.attack += amount; break;
        case 2: stages.hold += amount; break;
        case 3: stages.decay += amount; break;
        case 4: stages.sustainPercent += amount; break;
        default: stages.release += amount; break;
    }
    stages.any = true;
}

bool sameStages (const RegionVoicePlay::StageOffsets& a, const RegionVoicePlay::StageOffsets& b) noexcept
{
    return a.delay == b.delay && a.attack == b.attack && a.hold == b.hold && a.decay == b.decay &&
           a.sustainPercent == b.sustainPercent && a.release == b.release && a.any == b.any;
}
} // namespace

float RegionVoicePlay::controllerValue (const MidiModulationState& midi, int controller, int note, int velocity,
                                        const NoteEventControllers& noteEvent) noexcept
{
    namespace x = sfz::extended_controller;
    float value = 0.0f;
    if (controller >= 0 && controller < MidiModulationState::numControllers)
        value = midi.controllers[(size_t) controller];
    else if (controller == x::pitchBend)
        return std::isfinite (midi.pitchBend) ? std::clamp (midi.pitchBend, -1.0f, 1.0f) : 0.0f;
    else if (controller == x::channelAftertouch)
        value = midi.channelPressure;
    else if (controller == x::polyAftertouch && note >= 0 && note < MidiModulationState::numNotes)
        value = midi.polyPressure[(size_t) note];
    else if (controller == x::noteOnVelocity)
        value = (float) velocity / 127.0f;
    else if (controller == x::noteNumber)
        value = (float) std::clamp (note, 0, 127) / 127.0f;
    else if (controller == x::bipolarRandom)
        return std::isfinite (noteEvent.bipolarRandom) ? std::clamp (noteEvent.bipolarRandom, -1.0f, 1.0f) : 0.0f;
    else if (NoteEventControllers::countsKeys (controller))
    {
        const auto keys = noteEvent.valueOf (controller);
        return std::isfinite (keys) ? std::clamp (keys, -127.0f, 127.0f) : 0.0f;
    }
    else
        value = noteEvent.valueOf (controller);

    return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f;
}

double RegionVoicePlay::routeValue (const sfz::ControllerRoute& route, float value) noexcept
{
    // Pitch bend and the bipolar random read bipolar: a straight curve follows them as they are,
    // another one over 0..1. The key deltas count keys: the depth is per key.
    const auto bipolar = route.controller == sfz::extended_controller::pitchBend ||
                         route.controller == sfz::extended_controller::bipolarRandom;
    if (value < 0.0f || value > 1.0f || (bipolar && route.curveIndex == 0) ||
        NoteEventControllers::countsKeys (route.controller))
        return route.depth * (double) value;

    const auto position = std::clamp (value, 0.0f, 1.0f) * 127.0f;
    const auto below = std::min ((int) position, 126);
    const auto fraction = position - (float) below;
    const auto a = route.curve[(size_t) below];
    const auto b = route.curve[(size_t) below + 1];
    return route.depth * (double) (a + (b - a) * fraction);
}

void RegionVoicePlay::start (const sfz::RegionPlay& play, const MidiModulationState& midi, int note, int velocity,
                             const NoteEventControllers& noteEvent, double sampleRate, std::uint64_t seed) noexcept
{
    *this = RegionVoicePlay{};
    startVelocity = std::clamp (velocity, 1, 127);
    event = noteEvent;

    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    StartRandom random{ seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull };
    random.next();

    auto startDb = 0.0;
    if (play.ampRandomDb > 0.0)
        startDb += play.ampRandomDb * random.next();
    if (play.pitchRandomCents > 0.0)
        startPitchCents = play.pitchRandomCents * (2.0 * random.next() - 1.0);

    auto delaySeconds = play.delaySeconds;
    if (play.delayRandomSeconds > 0.0)
        delaySeconds += play.delayRandomSeconds * random.next();
    if (play.offsetRandomFrames > 0)
        extraOffset += (std::int64_t) std::floor ((double) play.offsetRandomFrames * random.next() + 0.5);

    startGain = (float) std::pow (10.0, startDb / 20.0);
    const auto& velocityFade = play.velocityCrossfade;
    if (velocityFade.hasFadeIn || velocityFade.hasFadeOut)
        startGain *= ToneCcLayerCrossfade::explicitGain ((float) velocity, velocityFade);
    const auto& keyFade = play.keyCrossfade;
    if (keyFade.hasFadeIn || keyFade.hasFadeOut)
        startGain *= ToneCcLayerCrossfade::explicitGain ((float) note, keyFade);

    auto ampStart = play.ampegStartPercent, filterStart = play.filegStartPercent,
         pitchStart = play.pitchegStartPercent;
    auto anyLive = false;
    eqMoves = false;
    for (const auto& route : play.routes)
    {
        if (isLive (route.target))
        {
            anyLive = true;
            eqMoves = eqMoves || isEqTarget (route.target);
            continue;
        }

        const auto amount = routeValue (route, controllerValue (midi, route.controller, note, velocity, event));
        const auto t = (int) route.target;
        if (route.target == Target::offset)
            extraOffset += (std::int64_t) std::llround (finiteOr (amount, 0.0));
        else if (route.target == Target::delay)
            delaySeconds += finiteOr (amount, 0.0);
        else if (route.target == Target::ampegStart)
            ampStart += finiteOr (amount, 0.0);
        else if (route.target == Target::filegStart)
            filterStart += finiteOr (amount, 0.0);
        else if (route.target == Target::pitchegStart)
            pitchStart += finiteOr (amount, 0.0);
        else if (route.target == Target::pitchegDepth)
            pitchDepthCents += finiteOr (amount, 0.0);
        else if (route.target == Target::volumeEnvelopeDepth)
            volumeEnvelopeDepthDb += finiteOr (amount, 0.0);
        else if (route.target == Target::filegDepth)
            filterDepthCents += finiteOr (amount, 0.0);
        else if (t >= (int) Target::pitchegDelay)
            addStage (pitchStages, t - (int) Target::pitchegDelay, finiteOr (amount, 0.0));
        else if (t >= (int) Target::filegDelay)
            addStage (filterStages, t - (int) Target::filegDelay, finiteOr (amount, 0.0));
        else
            addStage (ampStages, t - (int) Target::ampegDelay, finiteOr (amount, 0.0));
    }
    followsAmpStages = play.ampegDynamic && ampStages.any;
    anyLive = anyLive || followsAmpStages;

    const auto level = [] (double percent) { return (float) std::clamp (finiteOr (percent, 0.0) / 100.0, 0.0, 1.0); };
    startLevels = { level (ampStart), level (filterStart), level (pitchStart) };

    baseWidth = play.widthPercent;
    basePosition = play.position;
    routedWidth = baseWidth;
    routedPosition = basePosition;
    computeStereoMix (baseWidth, basePosition);

    extraOffset = std::max<std::int64_t> (extraOffset, 0);
    delayFrames = (std::int64_t) std::llround (std::clamp (delaySeconds, 0.0, 100.0) * rate);

    live = anyLive;
    eqAudible = play.hasEq();
    if (! live)
    {
        if (eqAudible)
            computeEq (play);
        return;
    }

    // The first block starts at the controllers' values, without a ramp from somewhere else.
    forEachLiveRoute (play, [&] (const sfz::ControllerRoute& route, size_t slot)
                      { current[slot] = routeValue (route, controllerValue (midi, route.controller, note, velocity, event)); });
    computeLive (play);
}

bool RegionVoicePlay::update (const sfz::RegionPlay& play, const MidiModulationState& midi, int note, int velocity,
                              int numSamples, double sampleRate) noexcept
{
    if (! live)
        return false;
    // The routes read the MIDI state, the note and the velocity alone: with the state as it was and
    // every route at its value, each would stay where it is.
    if (! settling && followedRevision != 0 && midi.revision == followedRevision)
        return false;

    const auto rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    auto changed = false;
    auto stillSettling = false;
    forEachLiveRoute (play, [&] (const sfz::ControllerRoute& route, size_t slot)
    {
        auto& now = current[slot];
        const auto wanted = routeValue (route, controllerValue (midi, route.controller, note, velocity, event));
        if (now == wanted)
            return;

        if (route.smoothMs <= 0.0 || std::abs (wanted - now) <= settledDifference * std::max (1.0, std::abs (wanted)))
        {
            now = wanted;
        }
        else
        {
            // A one-pole follower with the smoothing time as its time constant.
            const auto step = 1.0 - std::exp (-(double) std::max (numSamples, 1) / (route.smoothMs * 0.001 * rate));
            now += (wanted - now) * step;
        }
        stillSettling = stillSettling || now != wanted;
        changed = true;
    });

    followedRevision = midi.revision;
    settling = stillSettling;
    if (changed)
        computeLive (play);

    if (followsAmpStages)
    {
        const auto stages = ampStagesNow (play, midi, note, velocity);
        if (! sameStages (stages, ampStages))
        {
            ampStages = stages;
            ++revision;
            changed = true;
        }
    }
    return changed;
}

RegionVoicePlay::StageOffsets RegionVoicePlay::ampStagesNow (const sfz::RegionPlay& play, const MidiModulationState& midi,
                                                             int note, int velocity) const noexcept
{
    StageOffsets stages;
    for (const auto& route : play.routes)
        if (route.target >= Target::ampegDelay && route.target <= Target::ampegRelease)
            addStage (stages, (int) route.target - (int) Target::ampegDelay,
                      finiteOr (routeValue (route, controllerValue (midi, route.controller, note, velocity, event)), 0.0));
    return stages;
}

void RegionVoicePlay::computeLive (const sfz::RegionPlay& play) noexcept
{
    auto amplitude = 1.0;
    auto volumeDb = 0.0;
    auto veltrackPercent = 0.0;
    auto widthPercent = baseWidth;
    auto position = basePosition;
    panOffset = 0.0;
    pitchCents = 0.0;
    cutoffCents = {};
    resonanceDb = {};

    forEachLiveRoute (play, [&] (const sfz::ControllerRoute& route, size_t slot)
    {
        const auto value = finiteOr (current[slot], 0.0);
        switch (route.target)
        {
            case Target::amplitude: amplitude *= std::max (value, 0.0) / 100.0; break;
            case Target::volume: volumeDb += value; break;
            case Target::pan: panOffset += value; break;
            case Target::width: widthPercent += value; break;
            case Target::position: position += value; break;
            case Target::pitch: pitchCents += value; break;
            case Target::cutoff: cutoffCents[0] += value; break;
            case Target::cutoff2: cutoffCents[1] += value; break;
            case Target::resonance: resonanceDb[0] += value; break;
            case Target::resonance2: resonanceDb[1] += value; break;
            case Target::ampVeltrack: veltrackPercent += value; break;
            default: break;
        }
    });

    // Velocity tracking follows the level's curve in decibels: 100 % more tracking takes a velocity v a
    // further 40 log10 (v / 127) dB down, the square law of full tracking.
    if (veltrackPercent != 0.0)
        volumeDb += veltrackPercent / 100.0 * 40.0 * std::log10 ((double) startVelocity / 127.0);

    gain = (float) (amplitude * std::pow (10.0, std::clamp (volumeDb, -144.0, 48.0) / 20.0));
    routedGain = gain;
    routedPan = panOffset;
    routedPitchCents = pitchCents;
    routedCutoffCents = cutoffCents;
    routedResonanceDb = resonanceDb;
    combineWithLfos();
    routedWidth = widthPercent;
    routedPosition = position;
    computeStereoMix (widthPercent + lfoShifts.widthPercent, position);
    if (eqAudible)
        computeEq (play);
    ++revision;
}

void RegionVoicePlay::computeEq (const sfz::RegionPlay& play) noexcept
{
    // The velocity forms add their amount at velocity 127 and in proportion below it.
    const auto share = (double) startVelocity / 127.0;
    for (size_t b = 0; b < eqBands.size(); ++b)
    {
        const auto& stated = play.eqBands[b];
        eqBands[b] = { stated.frequencyHz + stated.velocityToFrequencyHz * share, stated.bandwidthOctaves,
                       stated.gainDb + stated.velocityToGainDb * share };
    }

    if (live)
        forEachLiveRoute (play, [&] (const sfz::ControllerRoute& route, size_t slot)
        {
            if (! isEqTarget (route.target))
                return;
            const auto offset = (int) route.target - (int) Target::eq1Frequency;
            auto& band = eqBands[(size_t) (offset / 3)];
            const auto value = finiteOr (current[slot], 0.0);
            switch (offset % 3)
            {
                case 0: band.frequencyHz += value; break;
                case 1: band.bandwidthOctaves += value; break;
                default: band.gainDb += value; break;
            }
        });

    for (size_t b = 0; b < eqBands.size(); ++b)
    {
        eqBands[b].frequencyHz += lfoShifts.eq[b].frequencyHz;
        eqBands[b].bandwidthOctaves += lfoShifts.eq[b].bandwidthOctaves;
        eqBands[b].gainDb += lfoShifts.eq[b].gainDb;
    }

    for (auto& band : eqBands)
    {
        band.frequencyHz = std::clamp (finiteOr (band.frequencyHz, 0.0), 0.0, 30000.0);
        band.bandwidthOctaves = std::clamp (finiteOr (band.bandwidthOctaves, 1.0), 0.001, 4.0);
        band.gainDb = std::clamp (finiteOr (band.gainDb, 0.0), -96.0, 24.0);
    }
}

void RegionVoicePlay::startEqForLfos (const sfz::RegionPlay& play) noexcept
{
    eqAudible = true;
    computeEq (play);
}

RegionVoicePlay::LfoMove RegionVoicePlay::moveByLfos (const sfz::RegionPlay& play, const LfoShifts& shifts) noexcept
{
    auto moved = shifts;
    const auto clean = [] (double& value, double fallback) { value = finiteOr (value, fallback); };
    clean (moved.widthPercent, 0.0);
    for (auto& band : moved.eq)
    {
        clean (band.frequencyHz, 0.0);
        clean (band.bandwidthOctaves, 0.0);
        clean (band.gainDb, 0.0);
    }
    clean (moved.pitchCents, 0.0);
    clean (moved.volumeDb, 0.0);
    clean (moved.amplitude, 1.0);
    moved.amplitude = std::max (moved.amplitude, 0.0);
    clean (moved.pan, 0.0);
    for (size_t k = 0; k < 2; ++k)
    {
        clean (moved.cutoffCents[k], 0.0);
        clean (moved.resonanceDb[k], 0.0);
    }

    LfoMove move;
    if (moved == lfoShifts)
        return move;

    if (moved.widthPercent != lfoShifts.widthPercent)
        computeStereoMix (routedWidth + moved.widthPercent, routedPosition);
    move.eq = eqAudible && moved.eq != lfoShifts.eq;
    move.controls = moved.pitchCents != lfoShifts.pitchCents || moved.volumeDb != lfoShifts.volumeDb ||
                    moved.amplitude != lfoShifts.amplitude || moved.pan != lfoShifts.pan ||
                    moved.cutoffCents != lfoShifts.cutoffCents || moved.resonanceDb != lfoShifts.resonanceDb;
    lfoShifts = moved;
    lfoMovesFilters = lfoMovesFilters || moved.cutoffCents != std::array<double, 2>{} ||
                      moved.resonanceDb != std::array<double, 2>{};

    if (move.eq)
        computeEq (play);
    if (move.controls)
    {
        combineWithLfos();
        ++revision;
    }
    return move;
}

void RegionVoicePlay::combineWithLfos() noexcept
{
    const auto& s = lfoShifts;
    gain = s.amplitude == 1.0 && s.volumeDb == 0.0
               ? routedGain
               : (float) (routedGain * s.amplitude * std::pow (10.0, std::clamp (s.volumeDb, -144.0, 48.0) / 20.0));
    panOffset = routedPan + s.pan;
    pitchCents = routedPitchCents + s.pitchCents;
    for (size_t k = 0; k < 2; ++k)
    {
        cutoffCents[k] = routedCutoffCents[k] + s.cutoffCents[k];
        resonanceDb[k] = routedResonanceDb[k] + s.resonanceDb[k];
    }
}

void RegionVoicePlay::computeStereoMix (double widthPercent, double position) noexcept
{
    // Width scales the side signal (0 % mono, -100 % the channels swapped); the position then moves
    // the image by the voice's balance law, the far side turned down.
    const auto w = (float) std::clamp (finiteOr (widthPercent, 100.0), -100.0, 100.0) / 100.0f;
    const auto p = (float) std::clamp (finiteOr (position, 0.0), -100.0, 100.0) / 100.0f;
    const auto leftGain = p > 0.0f ? 1.0f - p : 1.0f;
    const auto rightGain = p < 0.0f ? 1.0f + p : 1.0f;
    const auto same = 0.5f + 0.5f * w, other = 0.5f - 0.5f * w;
    stereoMix = { same * leftGain, other * leftGain, other * rightGain, same * rightGain };
    mixesStereo = w != 1.0f || p != 0.0f;
}

FilterSettings RegionVoicePlay::movedFilter (FilterSettings filter, int index) const noexcept
{
    if (! movesFilters() || index < 0 || index > 1)
        return filter;

    const auto cents = cutoffCents[(size_t) index];
    if (cents != 0.0)
        filter.cutoff = std::clamp (filter.cutoff * std::exp2 (cents / 1200.0), 20.0, 20000.0);
    const auto db = resonanceDb[(size_t) index];
    if (db != 0.0)
        filter.resonance = std::clamp (filter.resonance + db, 0.0, 40.0);
    return filter;
}

void RegionVoicePlay::applyStages (FlexEnvelopeSettings& envelope, const StageOffsets& offsets) noexcept
{
    if (! offsets.any)
        return;

    envelope.delay = std::max (envelope.delay + offsets.delay, 0.0);
    envelope.attack = std::max (envelope.attack + offsets.attack, 0.0);
    envelope.hold = std::max (envelope.hold + offsets.hold, 0.0);
    envelope.decay1 = std::max (envelope.decay1 + offsets.decay, 0.0);
    if (offsets.sustainPercent != 0.0)
    {
        const auto sustain = std::clamp (envelope.sustain2 + offsets.sustainPercent / 100.0, 0.0, 1.0);
        envelope.sustain1 = sustain;
        envelope.sustain2 = sustain;
    }
    envelope.release = std::max (envelope.release + offsets.release, 0.0);
}
} // namespace velmora::engine
