/*
 * Turns a voice into a playing instance of one instrument region and works out the pitch ratio and
 * channel gains it plays with. A start stores its inputs, clears the state of the previous note,
 * starts the LFOs, and then lets the region's play settings and point envelopes settle before
 * gains, read position, envelopes and filters are derived from them. That order matters, because
 * the later steps read members such as regionPlay, pointEnvelopes and startActivity that the
 * earlier ones fill. Pitch and gain go through a shared set of terms gathered from the region, the
 * modifiers and the voice, so both come from the same inputs. Bad numbers are mostly replaced by
 * neutral values, and a region that cannot be played leaves the voice inactive.
 */
#include "engine/voice/ModulationProcessor.h"
#include "engine/voice/EnvelopeCurveLaw.h"
#include "engine/voice/ModulationRouteInspector.h"
#include "engine/voice/SamplerVoice.h"
#include "engine/voice/SamplerVoiceThresholds.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine
{
namespace
{
constexpr double defaultSampleRate = 44100.0;
// Upper limit for the glide time in startPortamentoRepitchSource, applied before the time is
// turned into samples.
constexpr float maxGlideMs = 5291.6665f;

double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

/** The level a held note's amplitude envelope would have reached after heldSeconds, so that a release
    sample starts where the note had decayed to. */
float heldTimeGain (const FlexEnvelopeSettings& amp, double heldSeconds) noexcept
{
    // The inner call removes NaN and infinity before the max, so a bad or negative held time
    // counts as no time held and gives full level.
    const auto t = std::max (finiteOr (heldSeconds, 0.0), 0.0);
    const auto h = std::max (finiteOr (amp.hold, 0.0), 0.0);

    if (t <= h)
        return 1.0f;

    const auto s = std::clamp (finiteOr (amp.sustain2, 1.0), 0.0, 1.0);
    const auto d = std::max (finiteOr (amp.decay2, 0.0), 0.0);

    // A decay of zero jumps straight to the sustain level, which also keeps the division below
    // away from zero.
    if (d == 0.0)
        return static_cast<float> (s);

    // With a hold of 0.5, a decay of 2 and 1.5 seconds held, x is 0.5. If the curve law then gives
    // y as 0.5 and the sustain is 0.2, the result is (0.2 - 1) * 0.5 + 1 = 0.6.
    const auto x = std::clamp ((t - h) / d, 0.0, 1.0);
    const auto c = finiteOr (amp.decay2Shape, 0.0);
    const auto y = envelopeCurveLaw (x, c);

    return static_cast<float> ((s - 1.0) * y + 1.0);
}

/** "note:0" to "note:127", built once before audio runs so that naming a drum context never allocates. */
const std::array<juce::String, 128>& drumContextNames()
{
    // A function-local static is built on the first call, which is why prepare calls this function
    // and ignores the result.
    static const auto names = []
    {
        std::array<juce::String, 128> built;
        for (int n = 0; n < 128; ++n)
            built[(size_t) n] = "note:" + juce::String (n);
        return built;
    }();
    return names;
}

// The cents to add for a note. A per-note table takes precedence over the twelve-degree scale, and
// an inactive or empty scale adds nothing.
float microtuningCents (const MicrotuningScale& scale, int note) noexcept
{
    if (! scale.active || ! scale.hasActiveCents())
        return 0.0f;

    const auto n = std::clamp (note, 0, 127);

    if (scale.noteCentsEnabled)
        return static_cast<float> (scale.noteCents[(size_t) n]);

    // Keys below 1 count as 0, so the remainder cannot turn negative.
    const auto key = std::min (scale.key, 127);
    const auto k = key >= 1 ? key % 12 : 0;
    // Adding 12 before the last remainder keeps the index in 0 to 11 when the key lies above the
    // note's pitch class. Note 60 with key 2 gives (0 - 2 + 12) % 12 = 10.
    const auto degree = ((n % 12) - k + 12) % 12;
    return static_cast<float> (scale.cents[(size_t) degree]);
}
} // namespace

// Counts frames from the start of the sample, not from the region's offset, so callers compare a
// read position with it directly. Without an end the whole sample plays.
int SampleReadRange::playableFrames (const sfz::EffectiveRegion& region, const SampleData& sample) noexcept
{
    const auto length = std::max (sample.getLengthInFrames(), 0);
    if (! region.end)
        return length;

    // As players do, an end before the start offset silences the region rather than playing backwards.
    if (*region.end < std::max<std::int64_t> (region.offset, 0))
        return 0;

    // The end is the last frame played, so one is added: in a sample of 1000 frames, an end of 499
    // gives 500 and an end of 5000 gives 1000. The minimum is taken in 64 bits, so the cast to int
    // cannot overflow.
    return static_cast<int> (std::min<std::int64_t> (*region.end + 1, length));
}

// Loop points are clamped to the playable length, while the decision to loop uses the region's own
// values. The loop must span at least two frames: with a start of 100, an end of 101 does not loop
// and 102 does. A voice that plays once ignores the loop altogether.
SampleReadRange SampleReadRange::of (const sfz::EffectiveRegion& region, const SampleData& sample,
                                     bool playsOnce) noexcept
{
    SampleReadRange range;
    range.length = playableFrames (region, sample);
    range.loopStart = static_cast<int> (std::clamp<std::int64_t> (region.loopStart, 0, range.length));
    // Allowing one past the length keeps a loop end beyond the region distinct from one that falls
    // exactly on its end.
    range.loopEnd = static_cast<int> (std::clamp<std::int64_t> (region.loopEnd, 0, (std::int64_t) range.length + 1));
    // A loop that ends past the region's end is never reached: the sample stops at its end first.
    range.loop =
        ! playsOnce && region.loopEnabled && region.loopEnd <= range.length && region.loopEnd > region.loopStart + 1;
    return range;
}

// Hands one valid rate to everything that counts time in samples. Start uses the stored rate for
// the region's play settings and the sample rate ratio, so a new rate must be set here before the
// next start.
void SamplerVoice::prepare (double sampleRate)
{
    // NaN, infinity, zero and negative rates fall back to the default, because the rate is later
    // used as a divisor.
    const auto rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : defaultSampleRate;
    outputSampleRate = rate;
    drumContextNames();
    gainSmoothing.prepare (rate);

    for (auto& envelope : envelopes)
        envelope.prepare (rate);
    volumeEnvelope.prepare (rate);
    pointEnvelopes.prepare (rate);
    extraLfos.prepare (rate);

    for (int i = 0; i < numFilters; ++i)
    {
        filters[(size_t) i].setLadderModel (i == 1 || i == 3);
        filters[(size_t) i].prepare (rate);
    }

    for (auto& lfo : lfos)
        lfo.prepare (rate);

    eq.prepare (rate);

    portamento.sampleRate = rate;
    // Assigning an empty value also wipes the rate, so it is set again right after.
    portamentoLowpass = {};
    portamentoLowpass.sampleRate = rate;

    // The rate and gains worked out for the old rate no longer hold.
    parameterCacheValid = false;
    controls.valid = false;
}

// Returns the region looked up at the start as long as the instrument and index are unchanged, and
// otherwise looks it up again. The raw pointer stays good because the voice itself holds the
// instrument that owns the region.
const PlaybackRegion* SamplerVoice::getRegion() const noexcept
{
    if (instrument.get() == regionOwner && regionIndex == ownedRegionIndex)
        return ownedRegion;
    return regionOfInstrument();
}

// A missing instrument or an index outside its regions gives null, which start takes as a reason
// to leave the voice inactive.
const PlaybackRegion* SamplerVoice::regionOfInstrument() const noexcept
{
    if (instrument == nullptr || regionIndex < 0 || regionIndex >= (int) instrument->regions.size())
        return nullptr;

    return &instrument->regions[(size_t) regionIndex];
}

// The trigger is checked first, so a start with trigger 4 plays once whatever the region says.
// Otherwise the region's one-shot flag decides, and no region means false.
bool SamplerVoice::playsOnce() const noexcept
{
    if (startModifiers.trigger == 4)
        return true;

    const auto* region = getRegion();
    return region != nullptr && region->region.oneShot;
}

void SamplerVoice::resetPortamento() noexcept
{
    // The rate is carried across the reset, since only prepare sets it and glide lengths are
    // computed from it.
    const auto rate = portamento.sampleRate;
    portamento = {};
    portamento.sampleRate = rate;
    portamentoLowpass.stateLeft = 0.0f;
    portamentoLowpass.stateRight = 0.0f;
    portamentoLowpass.primed = false;
}

// Returns everything that belongs to one note to its resting value. The instrument, region index,
// note, velocity and start modifiers are not touched, so start can store them first and call this
// afterwards. Whatever start or startLfos sets on regionPlay, delayRemaining or hasExtraLfos must
// come later, or it would be lost here.
void SamplerVoice::clearRuntimeState() noexcept
{
    position = 0.0;
    phraseId = 0;

    for (auto& envelope : envelopes)
        envelope.reset();
    volumeEnvelope.reset();
    volumeEnvelopeStarted = false;
    pointEnvelopes.reset();
    // The flag is tested before it is lowered, so the bank is cleared only if the last note used
    // it.
    if (hasExtraLfos)
        extraLfos.clear();
    hasExtraLfos = false;

    for (auto& filter : filters)
        filter.reset();

    eq.bypass();
    eq.reset();
    eqBandsSet = false;

    resetPortamento();
    cachedState.reset(); // the owner keeps every snapshot a voice held, so this never frees
    cachedGroupName = juce::String();
    cachedNameRegion = nullptr;
    cachedGroupEntry = nullptr;
    cachedNote = -1;
    cachedMode = 0;
    // The live modifiers are left as they are, marked not valid: nothing reads them until a render call
    // builds them again (clearing their 3.6 KB at every start and end cost more than the rest of this).
    // The cached ratio and gains are likewise unread until they are worked out again.
    liveModifiersValid = false;
    parameterCacheValid = false;
    cachedMidiRevision = 0;
    cachedPitchRatio = 1.0;
    cachedGainLeft = 0.0f;
    cachedGainRight = 0.0f;
    releaseTriggerGain = 1.0f;
    portamentoGain = 1.0f;
    repitchMark = false;
    lfoValues = {};
    regionPlay = RegionVoicePlay{};
    delayRemaining = 0;
    controls.valid = false;
}

// Works out each LFO's settings at the note-on and starts it. The first three LFOs listen only to
// their own matrix, and only if a route there targets their controls; the others pass through all
// four matrices.
void SamplerVoice::startLfos() noexcept
{
    const auto& m = startModifiers;
    // No LFO has produced a value yet, so the matrices are evaluated with all LFO sources at rest.
    const LfoValues zero{};
    const auto lfoSettings = [&] (int index, const ModulationMatrix* a, const ModulationMatrix* b,
                                  const ModulationMatrix* c, const ModulationMatrix* d)
    {
        return ModulationProcessor::applyLfoMatrices (m.lfos[(size_t) index], index, a, b, c, d, m.midiState, zero,
                                                      m.keytracks, velocity, note)
            .settings;
    };

    std::array<LfoSettings, numLfos> settings = m.lfos;

    if (ModulationRouteInspector::targetsLfoControls (m.ampMatrix, 0))
        settings[0] = lfoSettings (0, &m.ampMatrix, nullptr, nullptr, nullptr);

    // If both filter matrices have routes to this LFO, the first one wins and the second is not
    // consulted.
    if (ModulationRouteInspector::targetsLfoControls (m.filterMatrices[0], 1))
        settings[1] = lfoSettings (1, &m.filterMatrices[0], nullptr, nullptr, nullptr);
    else if (ModulationRouteInspector::targetsLfoControls (m.filterMatrices[1], 1))
        settings[1] = lfoSettings (1, &m.filterMatrices[1], nullptr, nullptr, nullptr);

    if (ModulationRouteInspector::targetsLfoControls (m.pitchMatrix, 2))
        settings[2] = lfoSettings (2, &m.pitchMatrix, nullptr, nullptr, nullptr);

    for (int k = 3; k < numLfos; ++k)
        settings[(size_t) k] =
            lfoSettings (k, &m.ampMatrix, &m.filterMatrices[0], &m.filterMatrices[1], &m.pitchMatrix);

    // The controller forms give the rate, delay and fade-in at the note-on, and a controller's value then
    // moves the start phase round the cycle.
    lfoControls.start (m.lfos, m.midiState, note, velocity, m.noteEvent);
    for (int k = 0; k < numLfos; ++k)
    {
        lfoControls.adjustStart (k, settings[(size_t) k], m.midiState);
        lfos[(size_t) k].start (settings[(size_t) k], m.lfoStartSeconds);
    }

    // An identifier that finds no set is treated like an empty one: the voice plays without extra
    // LFOs. The set is started with lfoControls, so this has to follow lfoControls.start.
    if (const auto* extra = m.extraLfos.isEmpty() ? nullptr : ExtraLfoSets::find (m.extraLfos); extra != nullptr)
    {
        extraLfos.start (extra, lfoControls, m.midiState, m.lfoStartSeconds);
        hasExtraLfos = extraLfos.isActive();
    }
}

// A negative or NaN held time fails the comparison, so a start without a known held time is
// treated as an ordinary one.
bool SamplerVoice::isReleaseTriggerStart() const noexcept
{
    return startModifiers.trigger == 1 && startModifiers.noteHeldSeconds >= 0.0;
}

// For a release sample, heldTimeGain has already turned the hold and decay into a fixed gain. They
// are flattened here so that the decay is not applied a second time, and the envelope stays at its
// first sustain level.
FlexEnvelopeSettings SamplerVoice::adjustedAmpSettings (FlexEnvelopeSettings settings) const noexcept
{
    if (isReleaseTriggerStart())
    {
        settings.hold = 0.0;
        settings.decay2 = 0.0;
        settings.sustain2 = settings.sustain1;
    }

    RegionVoicePlay::applyStages (settings, regionPlay.ampStages);

    // The floor comes before the multiplication, so even an attack of zero is lengthened: 0
    // becomes 0.005 and 0.02 becomes 0.1.
    if (retriggerHandover)
        settings.attack = std::max (settings.attack, 0.001) * 5.0;

    return settings;
}

namespace
{
/** The first filter moved by the point envelopes' cutoff and resonance at the start of the block. */
FilterSettings movedByPointEnvelopes (FilterSettings filter, const PointEnvelopeBank& envelopes) noexcept
{
    if (! envelopes.movesControls())
        return filter;
    const auto& values = envelopes.blockValues();
    // Cents are turned into a frequency factor, 1200 to the octave, so a cutoff of 1000 moved by
    // 1200 becomes 2000. The clamp applies only when there is a move; otherwise the setting passes
    // through as it is.
    if (values.cutoffCents != 0.0)
        filter.cutoff = std::clamp (filter.cutoff * std::exp2 (values.cutoffCents / 1200.0), 20.0, 20000.0);
    if (values.resonanceDb != 0.0)
        filter.resonance = std::clamp (filter.resonance + values.resonanceDb, 0.0, 40.0);
    return filter;
}
} // namespace

// Only the first filter follows the point envelopes, and only if its type is set. Otherwise
// moveGroupFilters gives that movement to the group's first filter.
FilterSettings SamplerVoice::regionFilter (const sfz::EffectiveRegion& region, int k) const noexcept
{
    const auto moved = regionPlay.movedFilter (region.filters[(size_t) k], k);
    return k == 0 && moved.type != 0 ? movedByPointEnvelopes (moved, pointEnvelopes) : moved;
}

// An override of the filter envelope by the modifiers takes the region's filters out of play, even
// where their type is set.
bool SamplerVoice::regionFilterPlays (const sfz::EffectiveRegion& region, const VoiceStartModifiers& m, int k) noexcept
{
    return ! m.filterEnvelopeOverride && region.filters[(size_t) k].type != 0;
}

// Applies the region's movements to the group's filters where the region has no playing filter of
// its own. Both arrays are changed in place, so they must already hold the result of the filter
// matrices.
void SamplerVoice::moveGroupFilters (const sfz::EffectiveRegion& region, const VoiceStartModifiers& m,
                                     std::array<FilterSettings, 2>& groupFilters,
                                     std::array<FlexEnvelopeSettings, 2>& groupEnvelopes) const noexcept
{
    // Each slot is decided separately: the group's second filter can be moved although the region
    // supplies the first.
    if (regionPlay.movesFilters())
        for (int k = 0; k < 2; ++k)
            if (! regionFilterPlays (region, m, k))
                groupFilters[(size_t) k] = regionPlay.movedFilter (groupFilters[(size_t) k], k);
    if (regionFilterPlays (region, m, 0))
        return;
    // The point envelopes and the region's filter envelope routes move the first filter that plays:
    // the region's own, or else the group's.
    groupFilters[0] = movedByPointEnvelopes (groupFilters[0], pointEnvelopes);
    RegionVoicePlay::applyStages (groupEnvelopes[0], regionPlay.filterStages);
    // The sum is held to ten octaves either way, so a depth of 11000 with 2400 added ends at
    // 12000.
    if (regionPlay.filterDepthCents != 0.0)
        groupFilters[0].depth = std::clamp (groupFilters[0].depth + regionPlay.filterDepthCents, -12000.0, 12000.0);
}

FlexEnvelopeSettings SamplerVoice::regionFilterEnvelope (const sfz::EffectiveRegion& region, int k) const noexcept
{
    auto settings = region.filterEnvelopes[(size_t) k];
    RegionVoicePlay::applyStages (settings, regionPlay.filterStages);
    return settings;
}

// The extra depth belongs to the first filter. Without it, the region's depth is returned
// unclamped.
double SamplerVoice::regionFilterDepthCents (const sfz::EffectiveRegion& region, int k) const noexcept
{
    const auto depth = region.filters[(size_t) k].depth;
    return k == 0 && regionPlay.filterDepthCents != 0.0
               ? std::clamp (depth + regionPlay.filterDepthCents, -12000.0, 12000.0)
               : depth;
}

// Starts the voice on a region, replacing whatever it played. The voice becomes active only if the
// region exists and has at least two playable frames; on either early return the envelopes and
// filters are left reset. A crossfade gain scales the initial channel gains, and a retrigger
// handover lengthens the attack.
void SamplerVoice::start (std::shared_ptr<const PlaybackInstrument> newInstrument, int newRegionIndex, int newNote,
                          int newVelocity, std::uint64_t newStartOrder, VoiceStartModifiers modifiers, bool isPreview,
                          float crossfadeGain, bool isRetriggerHandover) noexcept
{
    startedSinceReset = true;
    retriggerHandover = isRetriggerHandover;
    // The previous instrument is kept alive by its publisher until no voice holds it, so replacing it
    // here never frees on the audio thread.
    instrument = std::move (newInstrument);
    regionIndex = newRegionIndex;
    // These three members form the cache getRegion relies on. The lookup reads the instrument and
    // index, so both have to be set before it.
    regionOwner = instrument.get();
    ownedRegionIndex = regionIndex;
    ownedRegion = regionOfInstrument();
    note = newNote;
    startOrder = newStartOrder;
    // Velocity is kept within 1 to 127. A zero would make the power below zero or infinite,
    // depending on the sign of the depth.
    velocity = newVelocity > 0 ? std::min (newVelocity, 127) : 1;

    startModifiers = modifiers;
    effectiveSource = nullptr;
    startActivity = inspectModulationActivity (startModifiers);

    // Must run before startLfos, because it clears the LFO values and the flag for the extra LFOs.
    clearRuntimeState();
    startLfos();

    shortFading = false;
    preview = isPreview;
    sustainedByPedal = false;
    heldByOwnPedal = false;
    sostenutoLatched = false;
    heldBySostenuto = false;
    portamentoSource = false;
    gainsInitialised = false;
    liveModifiersValid = false;
    parameterCacheValid = false;
    // Lowered before the region is looked up, so that a failed start leaves the voice idle.
    setActive (false);

    const auto* playbackRegion = getRegion();
    if (playbackRegion == nullptr)
        return;

    const auto& region = playbackRegion->region;
    const auto& m = startModifiers;
    const LfoValues zero{};

    // A velocity curve replaces the velocity tracking of the level, which the routes still apply.
    velocityCurveGain = 1.0f;
    if (! region.velocityCurve.empty())
    {
        auto depth = 0.0;
        for (const auto& route : m.ampMatrix.routes)
            if (route.source == modulation_source::velocity && route.destination == ModulationDestination::volume)
                depth += std::clamp (route.depth, -1.0, 1.0);

        // Dividing the curve's gain by the tracking cancels the part the routes apply. At velocity
        // 64 with a depth of 1 the tracking is (64 / 127)^2, about 0.254, so a curve gain of 0.5
        // is stored as about 1.97, and the product is 0.5 again.
        const auto tracked = std::pow (velocity / 127.0, 2.0 * depth);
        velocityCurveGain = tracked > 0.0 && std::isfinite (tracked)
                                ? (float) (sfz::velocityCurveGain (region.velocityCurve, velocity) / tracked)
                                : 0.0f;
    }

    // The region index fills the upper 32 bits of the last argument, so two regions started with
    // the same order number still get different values. The cast through an unsigned 32-bit type
    // stops a sign from spreading.
    regionPlay.start (region.play, m.midiState, note, velocity, m.noteEvent, outputSampleRate,
                      startOrder ^ ((std::uint64_t) (std::uint32_t) regionIndex << 32));
    delayRemaining = regionPlay.delayFrames;
    if (m.pointEnvelopes != nullptr)
        pointEnvelopes.start (*m.pointEnvelopes, m.midiState, note, velocity, m.noteEvent);
    // Has to follow the start of the LFOs and point envelopes and precede the test of eqAudible,
    // since it prepares the equaliser for movement that the region's own bands may not ask for.
    if (std::any_of (m.lfos.begin(), m.lfos.end(), [] (const LfoSettings& lfo) { return lfo.movesEq(); }) ||
        pointEnvelopes.movesEq() || (hasExtraLfos && extraLfos.movesEq()))
        regionPlay.startEqForLfos (region.play);
    if (regionPlay.eqAudible)
    {
        eq.start (regionPlay.eqBands);
        eqBandsSet = true;
    }
    // A release sample of a long-held note starts lower by the region's decay per second held.
    if (isReleaseTriggerStart() && region.play.rtDecayDbPerSecond > 0.0)
        regionPlay.startGain *= (float) std::pow (10.0, -region.play.rtDecayDbPerSecond *
                                                            std::max (m.noteHeldSeconds, 0.0) / 20.0);

    double ratio = 1.0;
    // Reads regionPlay.startGain and the point envelopes' pan, so both must be final by now. Only
    // the gains are kept; the ratio goes to a local.
    updatePlaybackParameters (*playbackRegion, m, zero, ratio, gainLeft, gainRight);
    // A NaN crossfade gain counts as silence, because clamp would pass it through.
    const auto startGain = std::isnan (crossfadeGain) ? 0.0f : std::clamp (crossfadeGain, 0.0f, 1.0f);
    gainLeft *= startGain;
    gainRight *= startGain;
    gainsInitialised = true;

    const auto length = playbackRegion->sampleData != nullptr
                            ? SampleReadRange::playableFrames (region, *playbackRegion->sampleData)
                            : 0;
    // Two frames are the minimum because the read position is limited to length - 2, which keeps
    // the frame after it inside the range too.
    setActive (length >= 2);

    if (! active)
        return;

    const auto offset = std::max<std::int64_t> (region.offset, 0) + regionPlay.extraOffset;
    // An offset past the end starts near the end instead of failing: with 1000 frames, an offset
    // of 5000 starts at 998.
    position = static_cast<double> (std::min<std::int64_t> (offset, length - 2));

    auto pitchSettings = m.pitchEnvelope;
    if (startActivity.pitchRoutesActive)
        pitchSettings =
            ModulationProcessor::applyPitchMatrix (m.tuneCents, m.pitchEnvelopeDepthCents, m.pitchEnvelope,
                                                   m.pitchMatrix, m.midiState, zero, m.keytracks, velocity, note)
                .envelope;
    RegionVoicePlay::applyStages (pitchSettings, regionPlay.pitchStages);
    envelopes[pitchEnvelope].start (pitchSettings, regionPlay.startLevels.pitch);

    // The amplitude matrix changes the envelope only when the modifiers override it. A region's
    // own envelope is not routed through the matrix here.
    auto ampSettings = m.ampEnvelopeOverride ? m.ampEnvelope : region.ampEnvelope;
    if (m.ampEnvelopeOverride && startActivity.ampRoutesActive)
        ampSettings = ModulationProcessor::applyAmpMatrix (m.volumeDb, m.pan, ampSettings, m.ampMatrix, m.midiState,
                                                           zero, m.keytracks, velocity, note)
                          .envelope;

    if (isReleaseTriggerStart())
    {
        // Uses the settings before adjustedAmpSettings flattens them, since the hold and decay are
        // what this gain is computed from.
        releaseTriggerGain = heldTimeGain (ampSettings, m.noteHeldSeconds);
        gainLeft *= releaseTriggerGain;
        gainRight *= releaseTriggerGain;
    }

    auto& amp = envelopes[ampEnvelope];
    amp.start (adjustedAmpSettings (ampSettings), regionPlay.startLevels.amp);
    // The two depths are added before the threshold test, so +6 and -6 cancel and the envelope is
    // not started.
    if (std::abs (m.volumeEnvelopeDepthDb + regionPlay.volumeEnvelopeDepthDb) > volumeEnvelopeThresholdDb)
    {
        volumeEnvelope.start (m.volumeEnvelope);
        volumeEnvelopeStarted = true;
    }
    else
    {
        volumeEnvelope.reset();
        volumeEnvelopeStarted = false;
    }

    // A release sample that plays once to its end is not stopped by its envelope either: no note-off
    // follows the one that started it.
    if (isReleaseTriggerStart() && ! playsOnce())
    {
        amp.setReleaseAtSustain (true);
        // The envelope may already be in its sustain stage after the start, in which case the
        // release is entered by hand. The floor keeps the release from having no length.
        if (amp.getStage() == FlexEnvelope::Stage::sustain)
            amp.enterRelease (std::max (amp.getClampedSettings().release, 0.001));
    }

    envelopes[regionFilterEnvelope1].start (regionFilterEnvelope (region, 0), regionPlay.startLevels.filter);
    envelopes[regionFilterEnvelope1 + 1].start (regionFilterEnvelope (region, 1));

    auto groupEnvelopes = m.filterEnvelopes;
    auto groupFilters = m.filters;

    // Each matrix receives both filters and returns both, so the second pass builds on what the
    // first changed. The envelopes stay separate, one for each matrix.
    for (int k = 0; k < 2; ++k)
    {
        const auto routesActive = k == 0 ? startActivity.filter1RoutesActive : startActivity.filter2RoutesActive;
        if (! routesActive)
            continue;

        const auto result = ModulationProcessor::applyFilterMatrix (groupEnvelopes[(size_t) k], groupFilters[0],
                                                                    groupFilters[1], m.filterMatrices[(size_t) k], k,
                                                                    m.midiState, zero, m.keytracks, velocity, note);
        groupEnvelopes[(size_t) k] = result.envelope;
        groupFilters = result.filters;
    }

    // Comes after the matrices so that the region's movements are added to their result, and
    // before the group's envelopes and filters are started from it.
    moveGroupFilters (region, m, groupFilters, groupEnvelopes);
    // The file's filter envelope is the first filter's, the region's or, where it has none, the group's.
    envelopes[groupFilterEnvelope1].start (groupEnvelopes[0], regionPlay.startLevels.filter);
    envelopes[groupFilterEnvelope1 + 1].start (groupEnvelopes[1]);

    // Reads the filter movement held in regionPlay and the point envelopes, both started earlier.
    filters[regionFilter1].start (regionFilter (region, 0));
    filters[regionFilter1 + 1].start (regionFilter (region, 1));
    filters[groupFilter1].start (groupFilters[0]);
    filters[groupFilter1 + 1].start (groupFilters[1]);
}

// Computes pitch ratio and gains for the given modifiers and LFO values without changing the
// voice. Matrices without active routes are skipped and the plain settings used instead.
void SamplerVoice::updatePlaybackParameters (const PlaybackRegion& playbackRegion, const VoiceStartModifiers& m,
                                             const LfoValues& lfo, double& pitchRatio, float& left,
                                             float& right) const noexcept
{
    const auto& midi = m.midiState;

    auto pitchCents = m.tuneCents;
    if (ModulationRouteInspector::hasActiveRoutes (m.pitchMatrix))
        pitchCents = ModulationProcessor::applyPitchMatrix (m.tuneCents, m.pitchEnvelopeDepthCents, m.pitchEnvelope,
                                                            m.pitchMatrix, midi, lfo, m.keytracks, velocity, note)
                         .pitchCents;
    pitchRatio = pitchRatioFor (playbackRegion, m, pitchCents);

    auto volumeDb = m.volumeDb;
    auto pan = m.pan;
    if (ModulationRouteInspector::hasActiveRoutes (m.ampMatrix))
    {
        const auto result = ModulationProcessor::applyAmpMatrix (m.volumeDb, m.pan, m.ampEnvelope, m.ampMatrix, midi,
                                                                 lfo, m.keytracks, velocity, note,
                                                                 m.lfo1VolumeInDecibels);
        volumeDb = result.volumeDb;
        pan = result.pan;
    }
    channelGainsFor (playbackRegion.region, m, volumeDb, pan, left, right);
}

double SamplerVoice::pitchRatioFor (const PlaybackRegion& playbackRegion, const VoiceStartModifiers& m,
                                    double pitchCents) const noexcept
{
    return pitchRatioWith (parameterTermsFor (playbackRegion.region, playbackRegion.sampleData.get(), m), pitchCents);
}

void SamplerVoice::channelGainsFor (const sfz::EffectiveRegion& region, const VoiceStartModifiers& m, double volumeDb,
                                    double pan, float& left, float& right) const noexcept
{
    // The sample is needed only for the rate factor, which gains do not use, so null is passed.
    channelGainsWith (parameterTermsFor (region, nullptr, m), volumeDb, pan, left, right);
}

// Gathers everything that does not depend on the modulated pitch, volume or pan, so pitchRatioWith
// and channelGainsWith can combine these terms with different modulated values.
SamplerVoice::ParameterTerms SamplerVoice::parameterTermsFor (const sfz::EffectiveRegion& region,
                                                              const SampleData* sampleData,
                                                              const VoiceStartModifiers& m) const noexcept
{
    const auto& midi = m.midiState;
    ParameterTerms terms;
    const auto bend = std::isfinite (midi.pitchBend) ? std::clamp (midi.pitchBend, -1.0f, 1.0f) : 0.0f;
    // Each direction has its own range, and the bend keeps its sign: -0.5 with a bendDown of 2
    // gives -1 semitone.
    const auto bendSemitones = bend * (bend < 0.0f ? m.bendDown : m.bendUp);

    // A negative value in the region means it sets none, and the modifiers' value is used.
    const auto keytrack = std::clamp (
        region.pitchKeytrackCentsPerKey >= 0 ? region.pitchKeytrackCentsPerKey : m.pitchKeytrackCentsPerKey, 0, 200);
    // The modifiers' transpose moves the key centre and so scales with the key tracking; the
    // region's is added in full. Note 64, centre 60, transpose 12 and 50 cents per key give (64 -
    // 48) * 0.5 = 8 semitones, plus the region's transpose.
    const auto keySemitones = (note - (region.pitchKeycenter - m.transpose)) * (keytrack / 100.0) + region.transpose;
    terms.bendAndKeySemitones = bendSemitones + keySemitones;
    terms.microtuningCents = microtuningCents (region.microtuning, note);
    terms.tuneCents = region.tuneCents;
    terms.startPitchCents = regionPlay.startPitchCents;
    terms.playPitchCents = regionPlay.pitchCents;
    const auto sourceRate = sampleData != nullptr ? sampleData->getSampleRate() : outputSampleRate;
    // A sample at 44100 played at an output rate of 88200 advances half a frame per output frame.
    // Without a sample the factor is 1.
    terms.rateFactor = sourceRate / outputSampleRate;

    terms.expression = std::isfinite (midi.expression) ? std::clamp (midi.expression, 0.0f, 1.0f) : 0.0f;
    terms.playGain = regionPlay.startGain * regionPlay.gain;
    terms.regionPan = finiteOr (region.pan, 0.0);
    terms.panOffset = finiteOr (regionPlay.panOffset, 0.0);
    terms.pointPan = pointEnvelopes.blockValues().panPercent;
    return terms;
}

double SamplerVoice::pitchRatioWith (const ParameterTerms& t, double pitchCents) noexcept
{
    const auto totalSemitones =
        t.bendAndKeySemitones +
        (pitchCents + t.microtuningCents + t.tuneCents + t.startPitchCents + t.playPitchCents) / 100.0;
    return finiteOr (std::exp2 (totalSemitones / 12.0) * t.rateFactor, 1.0);
}

// Volume is in decibels: -20 gives 10^-1 = 0.1, and -100 or less gives silence.
void SamplerVoice::channelGainsWith (const ParameterTerms& t, double volumeDb, double pan, float& left,
                                     float& right) noexcept
{
    // A NaN volume or pan counts as silence or the centre, never as a poisoned gain.
    auto gain = volumeDb > -100.0 ? std::pow (10.0f, 0.05f * static_cast<float> (volumeDb)) : 0.0f;
    if (! std::isfinite (gain))
        gain = 0.0f;
    gain *= t.expression;
    gain *= t.playGain;
    // Checked again because the factors just applied can themselves overflow or be NaN.
    if (! std::isfinite (gain))
        gain = 0.0f;

    // The pans are added before the limit is applied, so opposite values can cancel: 150 and -60
    // end at 90, not at 40.
    const auto totalPan = finiteOr (pan, 0.0) + t.regionPan + t.panOffset + t.pointPan;
    const auto p =
        static_cast<float> (totalPan < -100.0 ? -1.0 : std::clamp (std::min (totalPan, 100.0) / 100.0, -1.0, 1.0));

    // Panning lowers the far channel and leaves the near one at full gain, so the centre is not
    // attenuated. A p of 0.5 halves the left, and -0.25 brings the right to 0.75.
    left = p > 0.0f ? gain * (1.0f - p) : gain;
    right = p > 0.0f ? gain : gain * (1.0f + p);
}

// Drum mode names the context by note, tone mode or no state by the group's label, or its id if
// the label is empty, and other modes by the id alone. Without a region the name is empty.
juce::String SamplerVoice::getPlaybackContextName (const GroupPlaybackState* state) const noexcept
{
    const auto* playbackRegion = getRegion();
    if (playbackRegion == nullptr)
        return {};

    if (state != nullptr && state->mode == InstrumentPlaybackMode::drums)
        return drumContextNames()[(size_t) std::clamp (note, 0, 127)];

    const auto& region = playbackRegion->region;

    if (state != nullptr && state->mode != InstrumentPlaybackMode::tone)
        return region.groupId;

    return region.groupLabel.isNotEmpty() ? region.groupLabel : region.groupId;
}

// Makes this voice the source of a repitch glide, fading while its pitch moves. It may be called
// again during a glide, and then carries on from the gain, cutoff and lowpass state it has
// reached.
void SamplerVoice::startPortamentoRepitchSource (float glideMs, float fromPitch, float toPitch, bool sameSampleData,
                                                 float curve) noexcept
{
    startedSinceReset = true;
    // These two values depend on the old mode and mark, so they must be read before both are
    // overwritten below.
    const auto alreadyGliding = portamento.mode == PortamentoVoiceState::modeRepitch ||
                                (portamento.mode == PortamentoVoiceState::modeGlideIn && portamento.fadeEnabled);
    const auto restart = ! alreadyGliding && ! repitchMark;

    sustainedByPedal = false;
    shortFading = false;
    repitchMark = false;
    portamentoSource = true;

    const auto ms = std::isnan (glideMs) ? 0.0f : std::clamp (glideMs, 0.0f, maxGlideMs);
    // The glide lasts at least one millisecond: at a rate of 48000, 0 ms gives 48 samples and 100
    // ms gives 4800.
    auto total = std::round (std::max (1.0f, ms) * 0.001 * portamento.sampleRate);
    total = std::max (total, 1.0);

    portamento.mode = PortamentoVoiceState::modeRepitch;
    portamento.fromPitch = fromPitch;
    portamento.toPitch = toPitch;
    portamento.baseNote = note;
    // The glide is kept relative to the voice's own note: a start from 62 on note 60 gives an
    // offset of 2.
    portamento.pitchOffset = fromPitch - static_cast<float> (note);
    portamento.totalSamples = static_cast<std::int32_t> (std::min (total, 2147483647.0));
    portamento.elapsedSamples = 0;
    portamento.boostEnabled = restart && ! sameSampleData;
    portamento.boostGain = portamento.boostEnabled ? 1.4125376f : 1.2589254f;
    portamento.toneCutoff = 2000.0f;
    portamento.lowpassEnabled = true;
    portamento.fadeEnabled = true;
    portamento.linearFade = sameSampleData;
    portamento.curve = std::isnan (curve) ? 0.0f : std::clamp (curve, -100.0f, 100.0f);
    // Three milliseconds, 144 samples at 48000, but not longer than the glide itself.
    const auto fade = std::max (std::round (0.003 * portamento.sampleRate), 1.0);
    portamento.fadeSamples = static_cast<std::int32_t> (std::min<double> (fade, portamento.totalSamples));

    // The comparison is false for NaN too, so a bad gain becomes 0. The fade begins at the current
    // gain, which avoids a jump in level.
    const auto gain = portamentoGain > 0.0f ? portamentoGain : 0.0f;
    portamentoGain = gain;
    portamento.startGain = gain;
    portamento.gain = gain;

    const auto cutoff = std::isnan (portamento.cutoff) ? 20000.0f : std::clamp (portamento.cutoff, 20.0f, 20000.0f);
    portamento.startCutoff = cutoff;
    portamento.cutoff = cutoff;

    // The filter's memory is cleared only for a fresh glide. Clearing it in the middle of one
    // would make the output jump.
    if (restart)
    {
        portamentoLowpass.stateLeft = 0.0f;
        portamentoLowpass.stateRight = 0.0f;
        portamentoLowpass.primed = false;
    }
}
} // namespace velmora::engine
